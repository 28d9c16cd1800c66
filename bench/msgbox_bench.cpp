// Fitting a message box to its text: milliseconds for the longest texts a
// box may be given (a long path, one long word, many words), on the
// offscreen platform's 1024 x 768 screen unless QT_QPA_PLATFORM says otherwise.
#include "platform/Dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QString>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    QString path = "/home/eng";
    while (path.size() < 4000)
        path += QString("/site-%1").arg(path.size());
    QString words;
    while (words.size() < 20000)
        words += QString("word%1 ").arg(words.size());
    const struct {
        const char* what;
        QString text;
    } rows[] = {
        {"a sentence", "Failed to connect to the Vigilator Interface Unit."},
        {"a 4,000-character path", path.left(4000) + "\nFile not found."},
        {"a 20,000-character word", QString(20000, QLatin1Char('W'))},
        {"a 40,000-character word (linear: twice the time)", QString(40000, QLatin1Char('W'))},
        {"20,000 characters of words", words.left(20000)},
    };
    for (const auto& row : rows) {
        QMessageBox box;
        box.setWindowTitle("Vantelox SMS Repeater Installation Utility");
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setText(row.text);
        QElapsedTimer timer;
        timer.start();
        platform::FitToText(box);
        std::printf("%s: %.1f ms\n", row.what, timer.nsecsElapsed() / 1e6);
    }
    return 0;
}
