// Every window of the program, the main one with every page of its tabs, in
// English and in a language whose every text is longer: no caption is wider
// than its control, no control sticks out of its parent, no two controls side
// by side overlap and every window lies on the test programs' 1024 x 768
// screen (and on a laptop's 1366 x 768 one, tests/CMakeLists.txt). The main
// window's page controls lie in the part of it in view, and a page scrolls
// inside itself only when its page control could be no wider. A switch of
// the main window to the other language and back gives every control the
// place and size of a fresh start. With KVT_SCREENSHOT_DIR
// set, each window is also saved there as a PNG.
#include "app/LangTestSupport.h"
#include "app/Languages.h"
#include "platform/Registry.h"
#include "platform/ScreenFit.h"
#include "link/Replies.h"
#include "support/OnOwnXServer.h"
#include "link/Serial.h"
#include "tools/Rftest.h"
#include "tools/About.h"
#include "tools/Author.h"
#include "tools/Comms.h"
#include "tools/Distoptions.h"
#include "tools/History.h"
#include "tools/Options.h"
#include "tools/Msglog.h"
#include "tools/MultiRowTabs.h"
#include "tools/Password.h"
#include "tools/Readconfig.h"
#include "tools/Readdebuglogs.h"
#include "tools/Rtfm.h"
#include "tools/Splashscreen.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace {

// Controls whose geometry is the window's own (not those inside Qt's compound widgets).
bool IsOurs(const QWidget* w)
{
    const QString name = w->objectName();
    return !name.isEmpty() && !name.startsWith("qt_");
}

// The widget that holds a page's controls: what its scroll area scrolls.
QWidget* ControlsOf(QWidget* page)
{
    auto* area = page->findChild<QScrollArea*>(QString(), Qt::FindDirectChildrenOnly);
    return area ? area->widget() : page;
}

// What is wrong with the window's sizing, one line per fault.
std::vector<std::string> SizingFaults(QWidget& window)
{
    std::vector<std::string> faults;
    auto fault = [&](const QWidget* w, const std::string& what) {
        faults.push_back(window.objectName().toStdString() + "." + w->objectName().toStdString() + ": " + what);
    };
    for (QWidget* w : window.findChildren<QWidget*>()) {
        if (!IsOurs(w) || w->isHidden())
            continue;
        // Inside its parent, clear of the controls beside it.
        const QWidget* parent = w->parentWidget();
        if (IsOurs(parent) || parent == &window) {
            if (!parent->rect().contains(w->geometry()))
                fault(w, "outside its parent");
            for (const QObject* o : parent->children()) {
                const auto* sibling = qobject_cast<const QWidget*>(o);
                if (sibling && sibling != w && IsOurs(sibling) && !sibling->isHidden() &&
                    w->objectName() < sibling->objectName() && w->geometry().intersects(sibling->geometry()))
                    fault(w, "overlaps " + sibling->objectName().toStdString());
            }
        }
        if (auto* box = qobject_cast<QCheckBox*>(w)) {
            const QStyle* style = box->style();
            const int mark = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                             (box->text().isEmpty() ? 0 : style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box));
            if (CaptionWidth(box, box->text()) + mark > box->width())
                fault(w, "caption wider than the box");
        } else if (auto* button = qobject_cast<QPushButton*>(w)) {
            if (CaptionWidth(button, button->text()) + 8 > button->width())
                fault(w, "caption wider than the button");
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->pixmap().isNull() && !label->wordWrap() && label->sizeHint().width() > label->width())
                fault(w, "text wider than the label");
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            // A list keeps the measure of its first items: a new one measures them now.
            QComboBox fresh;
            fresh.setFont(combo->font());
            for (int i = 0; i < combo->count(); ++i)
                fresh.addItem(combo->itemText(i));
            if (!combo->isEditable() && fresh.sizeHint().width() > combo->width())
                fault(w, "items wider than the list");
        } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
            if (CaptionWidth(group, group->title()) + 16 > group->width())
                fault(w, "title wider than the frame");
        } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
            int sum = 0;
            for (int i = 0; i < tabs->count(); ++i) {
                const int tab = tabs->tabBar()->tabRect(i).width();
                if (CaptionWidth(tabs->tabBar(), tabs->tabText(i)) > tab)
                    fault(w, "tab caption wider than its tab");
                sum += tab;
            }
            if (sum > tabs->width() && !tabs->usesScrollButtons())
                fault(w, "tabs out of reach");
        } else if (auto* view = qobject_cast<QTreeWidget*>(w)) {
            // A cell cut: the list scrolls sideways rather.
            int room = view->viewport()->width();
            for (int c = 0; c < view->columnCount(); ++c)
                room -= view->columnWidth(c);
            for (int r = 0; r < view->topLevelItemCount(); ++r)
                for (int c = 0; c < view->columnCount(); ++c)
                    if (view->sizeHintForIndex(view->model()->index(r, c)).width() > view->columnWidth(c))
                        fault(w, "cell of column " + std::to_string(c) + " cut");
            // A caption cut while part of the list stays empty (but for the
            // room a vertical scroll bar takes once the rows fill the list).
            const int spare = room - (view->verticalScrollBar()->isVisible()
                                          ? 0
                                          : view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view));
            for (int c = 0; c < view->columnCount(); ++c)
                if (view->header()->sectionSizeHint(c) > view->columnWidth(c) && spare > 0)
                    fault(w, "caption of column " + std::to_string(c) + " cut with " + std::to_string(spare) +
                                 " px of the list empty");
        } else if (auto* rows = qobject_cast<TMultiRowTabs*>(w)) {
            for (int i = 0; i < rows->count(); ++i) {
                if (CaptionWidth(rows, rows->tabText(i)) > rows->tabRect(i).width())
                    fault(w, "tab caption wider than its tab");
                if (!rows->rect().contains(rows->tabRect(i)))
                    fault(w, "tab outside the control");
            }
        }
    }
    if (&window == formMain) {
        // The page controls and the window grow only for what they hold: no
        // empty band right of every page, none right of the page control.
        // The telephone-book buttons stand at their page's right edge.
        const std::set<QString> followPage = {"btnHostNum", "btnEngNum", "btnAlarmNum"};
        auto* scroll = qobject_cast<QScrollArea*>(formMain->centralWidget());
        QScrollBar* bar = scroll->horizontalScrollBar();
        bar->setValue(bar->minimum());
        const QRect inView = scroll->viewport()->rect();
        for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
            const QRect shown(tabs->mapTo(scroll->viewport(), QPoint()), tabs->size());
            if (!inView.contains(shown))
                fault(tabs, "wider than the window shows");
            int right = 0;
            for (int i = 0; i < tabs->count(); ++i) {
                const QWidget* controls = ControlsOf(tabs->widget(i));
                if (controls->width() > tabs->widget(i)->width() &&
                    shown.right() < platform::LargestClientSize(&window).width() - 16)
                    fault(tabs->widget(i), "scrolls while its page control has room to grow");
                for (QObject* o : controls->children()) {
                    auto* w = qobject_cast<QWidget*>(o);
                    if (!w || !IsOurs(w) || w->isHidden())
                        continue;
                    if (!followPage.count(w->objectName()))
                        right = std::max(right, w->geometry().right());
                    else if (w->geometry().right() + 1 != w->parentWidget()->width() - 8)
                        fault(w, "not at the right edge of its page");
                }
            }
            if (tabs->widget(0)->width() - right > 16)
                faults.push_back(tabs->objectName().toStdString() + ": wider than its pages need");
        }
        int right = 0;
        for (QObject* o : formMain->centralwidget->children())
            if (auto* w = qobject_cast<QWidget*>(o); w && w != formMain->panelHeader && !w->isHidden())
                right = std::max(right, w->geometry().right());
        if (window.width() - right > 16)
            faults.push_back("formMain: wider than its controls need");
        // The lamps and the battery gauge stay in view however far the window is scrolled.
        for (const int value : {bar->maximum(), bar->minimum()}) {
            bar->setValue(value);
            for (const QWidget* lamp : std::initializer_list<const QWidget*>{formMain->ledTx, formMain->ledRx, formMain->imageBattery100})
                if (!scroll->viewport()->rect().contains(QRect(lamp->mapTo(scroll->viewport(), QPoint()), lamp->size())))
                    fault(lamp, "out of view");
        }
    }
    if (!platform::AvailableArea(&window).contains(window.frameGeometry()))
        faults.push_back(window.objectName().toStdString() + ": not all on the screen");
    return faults;
}

void Screenshot(QWidget& window, const std::string& language)
{
    const char* dir = std::getenv("KVT_SCREENSHOT_DIR");
    if (!dir || !*dir)
        return;
    window.grab().save(QString("%1/%2-%3.png").arg(dir, window.objectName(), QString::fromStdString(language)));
}

using Window = std::unique_ptr<QWidget>;
using Factory = std::function<Window(TformMain*)>;

std::vector<Factory> Windows()
{
    return {
        [](TformMain* f) { return Window(new TformPassword(f)); },
        [](TformMain* f) { return Window(new TformComms(f)); },
        [](TformMain* f) { return Window(new TformAdminOptions(f)); },
        [](TformMain* f) { return Window(new TformDistOptions(f)); },
        [](TformMain* f) { return Window(new TformAbout(f)); },
        [](TformMain* f) { return Window(new TformHistory(f)); },
        [](TformMain* f) { return Window(new TformAuthor(f)); },
        [](TformMain* f) { return Window(new TformSplash(f)); },
        [](TformMain* f) { return Window(new TformRTFM(f)); },
        [](TformMain* f) { return Window(new TformReadConfig(f)); },
        [](TformMain* f) { return Window(new TformDebugLogs(f)); },
        [](TformMain* f) { return Window(new TformMsgLog(f)); },
    };
}

class WindowSizing : public MainWindowTest, public ::testing::WithParamInterface<const char*> {};

} // namespace

// Every page of every tab control of the window in turn, with the pages that
// hold that tab control in front; each is checked and, when asked, saved.
void CheckEveryPage(QWidget& window, const std::string& library)
{
    std::vector<std::function<void()>> pages;
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            pages.push_back([tabs, i] {
                for (QWidget* w = tabs; w; w = w->parentWidget())
                    if (auto* outer = qobject_cast<QTabWidget*>(w->parentWidget() ? w->parentWidget()->parentWidget() : nullptr))
                        outer->setCurrentWidget(w);
                tabs->setCurrentIndex(i);
            });
    for (TMultiRowTabs* tabs : window.findChildren<TMultiRowTabs*>())
        for (int i = 0; i < tabs->count(); ++i)
            pages.push_back([tabs, i] { tabs->setCurrentIndex(i); });
    if (pages.empty())
        pages.push_back([] {});
    for (size_t i = 0; i < pages.size(); ++i) {
        pages[i]();
        QCoreApplication::processEvents();
        for (const std::string& fault : SizingFaults(window))
            ADD_FAILURE() << library << ": " << fault;
        Screenshot(window, pages.size() == 1 ? library : library + "-" + std::to_string(i));
    }
}

// Where every control of the main window is and how large, in the order of
// the window's children; the window by its size alone (a larger one may have
// been moved to stay on the screen).
using Places = std::vector<std::pair<std::string, QRect>>;

Places PlacesOf(TformMain& f)
{
    Places places = {{"window", QRect(QPoint(), f.size())}};
    // Not the menus, nor the scroll arrows of a row of tabs.
    for (QWidget* w : f.findChildren<QWidget*>())
        if (IsOurs(w) && !w->isWindow() && !qobject_cast<QTabBar*>(w->parentWidget()))
            places.emplace_back(w->objectName().toStdString(), w->geometry());
    for (int c = 0; c < f.viewDatabase->columnCount(); ++c)
        places.emplace_back("viewDatabase column " + std::to_string(c), QRect(0, 0, f.viewDatabase->columnWidth(c), 0));
    return places;
}

// The user picks a language from the Language menu.
void PickLanguage(TformMain& f, int index)
{
    QMenu* menu = f.menuLanguage;
    menu->popup(f.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(menu->actions().at(index)).center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(menu->actions().at(index)->isChecked());
}

// The language library's first language has the longer texts, its second is English.
constexpr int kLonger = 0, kEnglish = 1;

TEST_P(WindowSizing, NoCaptionWiderThanItsControlAndAllOnTheScreen)
{
    const std::string library = GetParam();
    const int language = library == "English" ? kEnglish : kLonger;
    StoreLanguage(language);
    TformMain& f = Create("Longer.dll");
    // The main window with every tab on show, as the administrator and the
    // distributor see it, without its reminder and connection.
    f.show();
    f.timerPostShow->SetEnabled(false);
    f.adminOptions |= 1;
    f.distOptions |= 1;
    f.ShowConfigurationTab(true);
    f.ShowEngineeringTab(true);
    // A row of the database list, as a read of the repeater's database gives it.
    TMsgRecord entry;
    const uint8_t bytes[] = {0xA8, 0xE9, 1, 2, 3, 0, 0x65, 0x4A, 0x3B, 0x2C, 0x12, 0x34, 0x56, 0x85, 0x84, 200, 0x0F};
    entry.length = sizeof bytes;
    std::copy(std::begin(bytes), std::end(bytes), entry.data);
    AddLoggerRecord(&f, &entry);
    // Settled: with no window manager the window is fitted to the screen
    // once more when it has waited for its frame.
    QTRY_VERIFY_WITH_TIMEOUT(f.findChild<QObject*>("frameWait") == nullptr, 20000);
    QCoreApplication::processEvents();
    const Places fresh = PlacesOf(f);

    // To the other language and back: every control as at a fresh start.
    PickLanguage(f, language == kEnglish ? kLonger : kEnglish);
    const Places other = PlacesOf(f);
    for (const std::string& fault : SizingFaults(f))
        ADD_FAILURE() << "after a switch from " << library << ": " << fault;
    PickLanguage(f, language);
    const Places back = PlacesOf(f);
    ASSERT_EQ(back.size(), fresh.size());
    for (size_t i = 0; i < fresh.size(); ++i)
        EXPECT_EQ(back[i], fresh[i]) << "after a switch and back";
    // Fields for numbers and texts are never narrower than in English.
    const Places& english = language == kEnglish ? fresh : other;
    const Places& longer = language == kEnglish ? other : fresh;
    for (size_t i = 0; i < fresh.size(); ++i) {
        const auto* w = f.findChild<QWidget*>(QString::fromStdString(fresh[i].first));
        const auto* combo = qobject_cast<const QComboBox*>(w);
        if (qobject_cast<const QLineEdit*>(w) || (combo && combo->isEditable())) {
            EXPECT_GE(longer[i].second.width(), english[i].second.width()) << fresh[i].first;
        }
    }

    // The selected repeater's longest text, as its signal reply gives it.
    f.repeaterAddr[0] = 0x00, f.repeaterAddr[1] = 0x24, f.repeaterAddr[2] = 0x1F;
    const uint8_t notLoggedOn[] = {0xC0, 0xFF, 0x00, 0x24, 0x1F, 0xCC, 5};
    entry.length = sizeof notLoggedOn;
    std::copy(std::begin(notLoggedOn), std::end(notLoggedOn), entry.data);
    ProcessRepeaterReply(&f, &entry);
    QCoreApplication::processEvents();
    CheckEveryPage(f, library);
    for (const Factory& make : Windows()) {
        Window window = make(&f);
        window->setAttribute(Qt::WA_DeleteOnClose, false); // the test frees it
        window->show();
        QCoreApplication::processEvents();
        CheckEveryPage(*window, library);
        window->close();
    }
}

std::string LanguageName(const ::testing::TestParamInfo<const char*>& param)
{
    return param.param;
}

INSTANTIATE_TEST_SUITE_P(Languages, WindowSizing, ::testing::Values("English", "Longer"), LanguageName);

// ------------------------------------------------------------------ placement

namespace {

// The tool windows as the menus open them on a 1024 x 768 screen with a
// window manager, which the offscreen platform is not: there a window is
// neither framed nor placed. So each row runs again in a process of its own,
// on an X server of its own with openbox.
class WindowPlacement : public MainWindowTest {
protected:
    // The main window framed: the window manager runs.
    TformMain& ShowMain(bool framed = true)
    {
        TformMain& f = Create();
        f.show();
        f.timerPostShow->SetEnabled(false); // no reminder, no connection
        EXPECT_TRUE(QTest::qWaitFor([&] { return !f.windowHandle()->frameMargins().isNull() || !framed; }, 20000))
            << "the main window was not framed";
        return f;
    }

    // The read-back window's place as a close stores it; none: not stored.
    void StoreReadPlace(std::optional<QPoint> place)
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Drosen\\KVT Config Tool", true));
        const std::pair<const char*, int> values[] = {
            {"Read Top", place ? place->y() : 0}, {"Read Height", 439}, {"Read Left", place ? place->x() : 0}, {"Read Width", 535}};
        for (const auto& [name, value] : values) {
            if (place)
                reg.WriteInteger(name, value);
            else
                reg.DeleteValue(name);
        }
        reg.CloseKey();
    }
};

// Framed (unless there is nothing to frame it), placed and settled.
void WaitPlaced(QWidget* window, bool framed = true)
{
    EXPECT_TRUE(QTest::qWaitFor(
        [window, framed] {
            return window->windowHandle()->isExposed() &&
                   (!window->windowHandle()->frameMargins().isNull() || !framed) &&
                   !window->findChild<QObject*>("frameWait");
        },
        20000))
        << window->objectName().toStdString() << " not framed";
    QCoreApplication::processEvents();
}

// Where the window manager puts a plain window of that size, shown as the
// tool windows are.
QPoint ManagersPlace(TformMain& f, QSize size)
{
    QWidget plain(&f, Qt::Window);
    plain.resize(size);
    plain.show();
    WaitPlaced(&plain);
    return plain.frameGeometry().topLeft();
}

struct Placement {
    const char* name;
    std::function<QWidget*(TformMain&)> open;
    std::optional<QPoint> saved; // the read-back window's stored place, if any
    // Where the frame must stand, from the screen's free area, the window
    // manager's place for the window and the main window's frame; none: only
    // on the screen.
    std::function<std::optional<QPoint>(QRect area, QPoint managers, QSize size, QRect main)> expected;
    QSize screen = {1024, 768};
    // Closed and opened again in the same run, it is where the user left it.
    bool reopensWhereLeft = false;
};

QWidget* OpenReadBack(TformMain& f)
{
    f.menuReadConfigClick();
    return formReadConfig;
}

QWidget* OpenMessageLog(TformMain& f)
{
    f.menuMessageLogClick();
    return formMsgLog;
}

// The message log's place beside the main window, clear of its title and
// menus, as far as the screen has room for it there.
std::optional<QPoint> BesideMain(QRect area, QPoint, QSize frame, QRect main)
{
    const QPoint place = main.topLeft() + QPoint(367, 225);
    return QPoint(std::min(place.x(), area.right() + 1 - frame.width()),
                  std::min(place.y(), area.bottom() + 1 - frame.height()));
}

const Placement kPlacements[] = {
    {"ReadBackUnsaved", OpenReadBack, std::nullopt, [](QRect, QPoint managers, QSize, QRect) { return std::optional(managers); }},
    {"ReadBackSavedInTheCorner", OpenReadBack, QPoint(0, 0), [](QRect, QPoint, QSize, QRect) { return std::optional(QPoint(0, 0)); }},
    {"ReadBackSaved", OpenReadBack, QPoint(300, 200), [](QRect, QPoint, QSize, QRect) { return std::optional(QPoint(300, 200)); }},
    {"ReadBackSavedOffTheScreen", OpenReadBack, QPoint(900, 700),
     [](QRect area, QPoint, QSize frame, QRect) { return std::optional(area.bottomRight() + QPoint(1, 1) - QPoint(frame.width(), frame.height())); }},
    {"MessageLog", OpenMessageLog, std::nullopt, BesideMain, {1024, 768}, true},
    // The main window mid-screen: the log must not open over its menus.
    {"MessageLogOnALargeScreen", OpenMessageLog, std::nullopt, BesideMain, {1920, 1080}, true},
    {"DebugLogs", [](TformMain& f) -> QWidget* { f.menuViewLogsClick(); return formDebugLogs; }, std::nullopt,
     [](QRect, QPoint, QSize, QRect) { return std::optional<QPoint>(); }},
};

void PrintTo(const Placement& row, std::ostream* out) { *out << row.name; }

class WindowPlacementRows : public WindowPlacement, public ::testing::WithParamInterface<Placement> {};

} // namespace

// Without a window manager nothing frames a window: it is seen at once, and
// at once pulled onto the screen when it lies off it; nothing waits for a
// frame that does not come.
TEST_F(WindowPlacement, WithoutAWindowManagerNothingWaitsForAFrame)
{
    if (!testsupport::OnOwnXServer(false))
        return;
    StoreReadPlace(QPoint(900, 700));
    TformMain& f = ShowMain(false);
    QPointer<QWidget> window = OpenReadBack(f);
    WaitPlaced(window, false);
    const QRect area = window->screen()->availableGeometry();
    EXPECT_EQ(window->frameGeometry().bottomRight(), area.bottomRight());
    for (const QTimer* timer : window->findChildren<QTimer*>())
        EXPECT_FALSE(timer->isActive()) << "a timer runs: " << timer->objectName().toStdString();
    window->close();
}

// A window opens where the window manager puts it, or at the place the
// program gives it, moved only when it would lie off the screen; shown again
// (restored, brought to the front) it stays where the user left it, even
// partly off the screen.
TEST_P(WindowPlacementRows, OpensWhereItShouldAndStaysWhenShownAgain)
{
    const Placement& row = GetParam();
    if (!testsupport::OnOwnXServer(true, row.screen.width(), row.screen.height()))
        return;
    TformMain& f = ShowMain();
    // The size the window opens at, for the window manager's place of it.
    QSize size;
    {
        QWidget* probe = row.open(f);
        size = probe->size();
        probe->close();
        QCoreApplication::processEvents();
    }
    StoreReadPlace(row.saved); // the probe's close stored its own
    const QPoint managers = ManagersPlace(f, size);

    QPointer<QWidget> window = row.open(f);
    ASSERT_TRUE(window);
    WaitPlaced(window);
    const QRect area = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << "frame at " << frame.x() << "," << frame.y();
    if (const auto where = row.expected(area, managers, frame.size(), f.frameGeometry())) {
        EXPECT_EQ(frame.topLeft(), *where) << "frame at " << frame.x() << "," << frame.y() << ", not "
                                           << where->x() << "," << where->y();
    }

    // The user puts it partly off the screen, minimises it, restores it and
    // picks it from the menu again: it stays.
    const QPoint put(-60, 40);
    window->move(put);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().topLeft() == put; }, 20000)) << "not moved";
    window->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->windowHandle()->isExposed(); }, 20000)) << "not minimised";
    window->showNormal();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window, 20000)) << "not restored";
    QCoreApplication::processEvents();
    EXPECT_EQ(window->frameGeometry().topLeft(), put) << "restored";
    EXPECT_EQ(row.open(f), window.data());
    QCoreApplication::processEvents();
    EXPECT_EQ(window->frameGeometry().topLeft(), put) << "brought to the front";
    if (row.reopensWhereLeft) {
        // Left elsewhere on the screen, closed and opened again.
        const QPoint left = area.topLeft() + QPoint(40, 30);
        window->move(left);
        EXPECT_TRUE(QTest::qWaitFor([&] { return window->frameGeometry().topLeft() == left; }, 20000)) << "not moved";
        window->close();
        QCoreApplication::processEvents();
        window = row.open(f);
        WaitPlaced(window);
        EXPECT_EQ(window->frameGeometry().topLeft(), left) << "opened again";
    }
    window->close();
}

std::string PlacementName(const ::testing::TestParamInfo<Placement>& param)
{
    return param.param.name;
}

INSTANTIATE_TEST_SUITE_P(ToolWindows, WindowPlacementRows, ::testing::ValuesIn(kPlacements), PlacementName);
