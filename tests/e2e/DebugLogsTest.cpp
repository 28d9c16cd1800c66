// The debug counters and logs window against the simulator: opened from the
// Tools menu, Read All, single reads, Abort, the window closed mid-read.
#include "e2e/Harness.h"

#include "platform/Clock.h"
#include "tools/MultiRowTabs.h"
#include "tools/Readdebuglogs.h"

#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>

namespace {

// Fixture that seeds seven counters and seven logs of 16 entries in the simulated repeater, then
// opens the debug logs window with real mouse clicks on the menus. The tests read results through
// w, Reads() and Rows().
class DebugLogsEndToEnd : public JobsEndToEnd {
protected:
    void SetUp() override
    {
        // The default locale is saved here and restored in TearDown. The expected texts, such as
        // "01-Jan-1970", assume English month names.
        keptLocale_ = QLocale();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
        JobsEndToEnd::SetUp();
        // This overwrites the 1 | 2 that JobsEndToEnd::SetUp stores. It keeps the
        // configuration-tab bit and drops the chirp-triggered bit.
        form->adminOptions = 1;
        // Counter i holds the bytes {i, i*16}. The expectations below read them high byte first,
        // so counter i shows 272*i; for example, 3 gives 3*256 + 48 = 816.
        for (int i = 0; i < 7; ++i)
            repeater->SetItem(kDebugCounters[size_t(i)].code, {uint8_t(i), uint8_t(i * 16)});
        // Each log is one day apart and each entry one second. Log 2, entry 1 is 172801 s, which
        // shows as 03-Jan-1970, 00:00:01.
        for (uint8_t log = 0; log < 7; ++log)
            for (uint8_t entry = 0; entry < 16; ++entry)
                repeater->SetDebugLogEntry(log, entry, 86400u * log + entry);
        // With the top bit set, this time is -2147483648 s when read as signed 32 bits. The
        // "signed times" check in the Read All test expects it in the last row of viewSmsSuccess.
        repeater->SetDebugLogEntry(5, 15, 0x80000000u);
        // Tools, then View Debug Logs, with the mouse.
        QMenuBar* bar = form->menubar;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->menuTools->menuAction()).center());
        // The item can only be clicked at its geometry once the Tools menu is open.
        ASSERT_TRUE(form->menuTools->isVisible());
        QTest::mouseClick(form->menuTools, Qt::LeftButton, {}, form->menuTools->actionGeometry(form->menuViewLogs).center());
        // formDebugLogs is only set once the menu action has opened the window, so a null value
        // here means the click missed.
        w = formDebugLogs;
        ASSERT_NE(w, nullptr);
        EXPECT_TRUE(w->isVisible());
    }
    void TearDown() override
    {
        JobsEndToEnd::TearDown();
        // The locale is restored after the base TearDown has deleted the form.
        QLocale::setDefault(keptLocale_);
    }
    // The reads the simulator received: (command, first argument, second argument).
    std::vector<std::tuple<int, int, int>> Reads() const
    {
        std::vector<std::tuple<int, int, int>> reads;
        for (const auto& f : Relays()) {
            const auto a = f.RepeaterArgs();
            // A missing argument becomes -1. A counter read, which has one argument, therefore
            // compares equal to (0xC8, code, -1).
            reads.emplace_back(f.RepeaterCommand(), a.empty() ? -1 : a[0], a.size() < 2 ? -1 : a[1]);
        }
        return reads;
    }
    std::vector<std::string> Rows(QTreeWidget* view) const
    {
        std::vector<std::string> rows;
        for (int i = 0; i < view->topLevelItemCount(); ++i)
            rows.push_back(view->topLevelItem(i)->text(0).toStdString());
        return rows;
    }
    TformDebugLogs* w = nullptr;

private:
    QLocale keptLocale_;
};

} // namespace

TEST_F(DebugLogsEndToEnd, ReadAllReadsCountersThenLogsInTabOrder)
{
    // The test starts away from the summary tab so that tabsSeen shows every tab switch that Read
    // All makes, from the summary onward.
    QTest::mouseClick(w->pageControl, Qt::LeftButton, {},
                      w->pageControl->tabRect(w->pageControl->indexOf(w->tabSimFails)).center());
    std::vector<QWidget*> tabsSeen;
    QObject::connect(w->pageControl, &TMultiRowTabs::currentChanged,
                     [&](int index) { tabsSeen.push_back(w->pageControl->widget(index)); });
    QTest::mouseClick(w->btnReadAll, Qt::LeftButton);
    for (QPushButton* b : w->ReadButtons())
        EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString() << " greyed while the read runs";
    EXPECT_TRUE(w->btnReadAll->isHidden());
    EXPECT_FALSE(w->btnAbort->isHidden());
    EXPECT_FALSE(form->pageMain->isEnabled());
    EXPECT_EQ(w->counterValues[6]->text(), "Wait ...");
    // The wait is bounded at 60000 ms by platform::MonotonicMs. On each step it flags "Read
    // Complete" if that status shows while the job has not yet gone idle.
    const int64_t start = platform::MonotonicMs();
    bool completeTooSoon = false;
    while (form->opState != osIdle && platform::MonotonicMs() - start < 60000) {
        Advance(20);
        completeTooSoon = completeTooSoon || (form->opState != osIdle && form->StatusText() == "  Read Complete");
    }
    EXPECT_FALSE(completeTooSoon);
    EXPECT_EQ(form->StatusText(), "  Read Complete");
    EXPECT_FALSE(w->btnReadAll->isHidden());
    EXPECT_TRUE(w->btnAbort->isHidden());

    // The reply time-out runs on from the first request (a request does not
    // restart the running timer), so now and then it sends the outstanding
    // request once more: such a repeat follows its original.
    auto reads = Reads();
    const size_t all = reads.size();
    // std::unique drops only adjacent equal reads, which is exactly a repeat straight after its
    // original. 119 is 7 counter reads plus 7*16 log-entry reads, and at most 6 repeats are
    // tolerated.
    reads.erase(std::unique(reads.begin(), reads.end()), reads.end());
    ASSERT_EQ(reads.size(), 119u);
    EXPECT_LE(all - reads.size(), 6u);
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(reads[i], std::make_tuple(0xC8, int(kDebugCounters[i].code), -1)) << i;
    // Log reads follow the kDebugLogTabs order, entries 0 to 15. Log l, entry e sits at index 7 +
    // 16*l + e; for example, l=2, e=3 gives 42.
    for (int l = 0; l < 7; ++l)
        for (int e = 0; e < 16; ++e)
            EXPECT_EQ(reads[size_t(7 + 16 * l + e)], std::make_tuple(0xEE, int(kDebugLogTabs[size_t(l)].log), e));
    const char* values[] = {"0", "272", "544", "816", "1088", "1360", "1632"};
    for (size_t i = 0; i < 7; ++i)
        EXPECT_EQ(w->counterValues[i]->text().toStdString(), values[i]);
    for (uint8_t log = 0; log < 7; ++log) {
        ASSERT_EQ(Rows(w->LogView(log)).size(), 16u) << int(log);
        // Entry 1 of log l is 86400*l + 1, the first second of day 1+l.
        EXPECT_EQ(Rows(w->LogView(log))[1], QString("0%1-Jan-1970, 00:00:01").arg(1 + log).toStdString());
    }
    EXPECT_EQ(Rows(w->viewSmsSuccess)[15], "13-Dec-1901, 20:45:52") << "signed times";
    EXPECT_EQ(tabsSeen, (std::vector<QWidget*> {w->tabSummary, w->tabSmsSuccess, w->tabSmsFails, w->tabRadioFails, w->tabLogonFails,
                                                w->tabSimFails, w->tabModemFails, w->tabSmsReceived}));
}

TEST_F(DebugLogsEndToEnd, SingleReadsTouchOnlyTheirOwnTab)
{
    // Late or stray replies (another counter, another log or entry) land
    // under no counter and in no row.
    auto stray = [this](std::initializer_list<uint8_t> payload) {
        sim::Bytes m {0x7B, 0xC9, 0x12, 0x34, 0x56};
        m.insert(m.end(), payload);
        sim->SendMessage(m);
    };
    QTest::mouseClick(w->btnReadCounters, Qt::LeftButton);
    stray({0x15, 0xFF, 0xFF});
    Advance(2000);
    EXPECT_EQ(w->counterValues[0]->text(), "0");
    EXPECT_EQ(form->StatusText(), "  Read Complete");
    // Only the seven counters are read, and the stray value does not replace counter 0's "0".
    EXPECT_EQ(Reads().size(), 7u);
    EXPECT_EQ(w->counterValues[6]->text(), "1632");

    // These seeded rows check that reading one log clears only its own view. "old" must be
    // replaced, and "kept" must survive.
    new QTreeWidgetItem(w->viewSmsFails, QStringList {"kept"});
    new QTreeWidgetItem(w->viewRadioFails, QStringList {"old"});
    QTest::mouseClick(w->pageControl, Qt::LeftButton, {},
                      w->pageControl->tabRect(w->pageControl->indexOf(w->tabRadioFails)).center());
    // Clearing here makes Reads() count only the requests of the single log read.
    sim->ClearReceived();
    QTest::mouseClick(w->btnReadRadioFails, Qt::LeftButton);
    stray({0, 5, 0x12, 0x34, 0x56, 0x78, 0});
    stray({4, 0, 0x12, 0x34, 0x56, 0x78, 0});
    Advance(3000);
    EXPECT_EQ(form->StatusText(), "  Read Complete");
    EXPECT_EQ(Reads().size(), 16u) << "one log alone ends after its 16 entries";
    EXPECT_EQ(Rows(w->viewRadioFails).size(), 16u);
    // The radio-fails view is expected to hold time 0, which is entry 0 of log 0.
    EXPECT_EQ(Rows(w->viewRadioFails)[0], "01-Jan-1970, 00:00:00");
    EXPECT_EQ(Rows(w->viewSmsFails), (std::vector<std::string> {"kept"}));
}

TEST_F(DebugLogsEndToEnd, AbortOrATimeOutKeepsWhatWasRead)
{
    QTest::mouseClick(w->btnReadAll, Qt::LeftButton);
    // The test waits until counter 2 is filled, so the abort lands partway through the counter
    // reads.
    while (w->counterValues[2]->text() == "Wait ...")
        Advance(20);
    QTest::mouseClick(w->btnAbort, Qt::LeftButton);
    EXPECT_EQ(form->opState, osIdle);
    EXPECT_FALSE(w->btnReadAll->isHidden());
    EXPECT_FALSE(w->readAll);
    // After Abort, no further request is sent. Values already read stay, and unread counters keep
    // "Wait ...".
    const size_t sent = Reads().size();
    Advance(5000);
    EXPECT_EQ(Reads().size(), sent);
    EXPECT_EQ(w->counterValues[2]->text(), "544");
    EXPECT_EQ(w->counterValues[6]->text(), "Wait ...");

    repeater->Reject(0xC8, 2); // not a reply the step takes: the time-out ends it
    QTest::mouseClick(w->btnReadCounters, Qt::LeftButton);
    // The reply time-out lands between 2900 and 3100 ms after the click.
    Advance(2900);
    EXPECT_EQ(form->opState, osReadCounters);
    Advance(200);
    EXPECT_EQ(form->StatusText(), "  No Response from Repeater");
    // Counter 0 is the rejected read, so its placeholder stays.
    EXPECT_EQ(w->counterValues[0]->text(), "Wait ...");
    EXPECT_TRUE(w->btnReadAll->isEnabled() && !w->btnReadAll->isHidden());
}

TEST_F(DebugLogsEndToEnd, ClosingTheWindowEndsTheJobAtTheNextReply)
{
    QTest::mouseClick(w->btnReadAll, Qt::LeftButton);
    Advance(500);
    // After 500 ms the job has moved on to the log entries. Received frames are cleared so that
    // only traffic after the close is counted.
    ASSERT_EQ(form->opState, osReadDebugLog);
    sim->ClearReceived();
    w->close();
    // Closing deletes the window and nulls the pointer. The job still ends on the next reply, with
    // no dialog, and the main page is enabled again.
    EXPECT_EQ(formDebugLogs, nullptr);
    Advance(200);
    EXPECT_EQ(form->opState, osIdle);
    Advance(10000);
    EXPECT_LE(Reads().size(), 1u);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(form->pageMain->isEnabled());
}

TEST_F(DebugLogsEndToEnd, ReadNeedsASelectedRepeater)
{
    // A double-click clears the selection, and every read button greys out.
    form->boxRepeatersDblClick();
    for (QPushButton* b : w->ReadButtons())
        EXPECT_FALSE(b->isEnabled());
    Select(kId);
    EXPECT_TRUE(w->btnReadAll->isEnabled());
    form->boxRepeatersDblClick();
    // This direct call bypasses the disabled button. The job must refuse without starting and
    // leave the counters untouched.
    w->btnReadCountersClick(w->btnReadCounters); // as Read All's chain would
    EXPECT_EQ(form->StatusText(), "  No Repeater selected");
    EXPECT_EQ(form->opState, osIdle);
    EXPECT_EQ(w->counterValues[0]->text(), "<Not Read>");

    // The repeater whose address is 0 is read like any other.
    sim::Repeater& zero = AddAndSelect(0);
    // Each value is {0x01, i}, so counter 6 reads 256 + 6 = 262.
    for (int i = 0; i < 7; ++i)
        zero.SetItem(kDebugCounters[size_t(i)].code, {0x01, uint8_t(i)});
    ASSERT_TRUE(w->btnReadCounters->isEnabled());
    QTest::mouseClick(w->btnReadCounters, Qt::LeftButton);
    Advance(2000);
    EXPECT_EQ(form->StatusText(), "  Read Complete");
    EXPECT_EQ(w->counterValues[6]->text(), "262");
    const auto reads = Relays();
    EXPECT_EQ(reads.size(), 7u);
    for (const auto& f : reads)
        EXPECT_EQ(sim::Bytes(f.record.begin() + 3, f.record.begin() + 6), (sim::Bytes {0, 0, 0}));
}
