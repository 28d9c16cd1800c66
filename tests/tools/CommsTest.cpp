// The serial port dialog and the Communications entry, driven by clicks and
// keys through the modal hook, on a recorded port list whose names lead to a
// pseudo-terminal through a device folder of the test's own.
#include "app/LangTestSupport.h"
#include "app/Languages.h"
#include "platform/Clock.h"
#include "platform/CommDevice.h"
#include "platform/CommKernel.h"
#include "platform/Dialogs.h"
#include "platform/ExceptionDisplay.h"
#include "platform/SerialPorts.h"
#include "serial/PortControls.h"
#include "support/Pty.h"
#include "tools/Comms.h"
#include "tools/ModalScript.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QGroupBox>
#include <QPushButton>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string S(const QString& text) { return text.toStdString(); }

// Clicks with the left button at the widget's centre, in the widget's own coordinates.
void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center()); }

// Returns the entries in list order, for comparison with an expected vector.
std::vector<std::string> Items(const TComComboBox* combo)
{
    std::vector<std::string> items;
    for (int i = 0; i < combo->count(); ++i)
        items.push_back(S(combo->itemText(i)));
    return items;
}

// A reference dynamic_cast throws std::bad_cast when the modal dialog is some other form, so the
// test fails instead of using a wrong type.
TformComms& Comms(QDialog& dialog) { return dynamic_cast<TformComms&>(dialog); }

// Opens the list with a click and clicks the entry.
void ChooseWithMouse(TComComboBox* combo, const QString& text)
{
    Click(combo);
    QAbstractItemView* view = combo->view();
    // An ASSERT here returns only from this helper; the calling test goes on, already marked
    // failed.
    ASSERT_TRUE(ServeUntil([&] { return view->isVisible(); }));
    // The rectangle is taken once, in viewport coordinates, which is what clicks on viewport()
    // use.
    const QRect item = view->visualRect(view->model()->index(combo->findText(text), 0));
    // The list ignores a release that comes as quickly as a double click's:
    // the user clicks again until it takes one.
    for (int click = 0; click < 200 && view->isVisible(); ++click) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, item.center());
        // Each try waits a short while for the list to close before the next click, up to 200
        // tries.
        ServeUntil([&] { return !view->isVisible(); }, 50);
    }
    ASSERT_FALSE(view->isVisible()) << "the list took no click on " << S(text);
}

// Fixture with a sysfs folder and a device folder of its own, virtual time, and message boxes,
// beeps and exception displays caught by hooks; TearDown sets every seam back to its default.
class CommsDialog : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        platform::TimeControl::UseVirtualTime(); // the link's timers stay still after a reconnect
        // Sorted, letter case ignored: rfcomm0 (bound, away), ttyACM1, ttyUSB0 (the pty); ttyS4 has no UART.
        for (const char* name : {"ttyUSB0", "rfcomm0", "ttyACM1", "ttyS4"})
            fs::create_directories(fs::path(sysfs.Path()) / "class" / "tty" / name);
        // Only ttyS4 gets a type file; the three without one are still listed, as the expected
        // list in the tests shows.
        std::ofstream(sysfs.File("class/tty/ttyS4/type")) << "0\n";
        // Port listing reads this folder from now on; TearDown sets /sys back.
        platform::SetSysfsRoot(sysfs.Path());
        // Device names differ in letter case, the list does not care.
        for (const char* name : {"ttyUSB0", "TTYUSB0"})
            EXPECT_EQ(::symlink(pty.SlavePath().c_str(), devices.File(name).c_str()), 0);
        // Port names resolve under the test's device folder, where both spellings lead to the same
        // pty slave.
        platform::comm::SetDeviceRoot(devices.Path());
        // Every box is recorded and answered OK at once, so no modal box waits for a user.
        platform::SetMessageDlgHook([this](const std::string& text, platform::MsgDlgType, uint32_t) {
            messages.push_back(text);
            return int(platform::mrOk);
        });
        platform::SetBeepHook([](uint32_t) {});
        // Collected so that tests can expect no exception display, or exactly one.
        platform::SetExceptionDisplayHook([this](const std::string& text) { exceptions.push_back(text); });
        // Created last, after every seam is set, so that whatever happens at creation already goes
        // through them.
        f = &Create();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        platform::TimeControl::UseRealTime();
        platform::SetExceptionDisplayHook({});
        platform::SetBeepHook({});
        platform::SetMessageDlgHook({});
        // Reset although SetUp never sets it: UnreadablePortListIsReportedAndChangesNothing
        // replaces it.
        platform::SetDirectoryReader({});
        platform::comm::SetDeviceRoot("/dev");
        platform::SetSysfsRoot("/sys");
    }

    // The port open on `name`, with a status text the connect would replace.
    void OpenOn(const std::string& name)
    {
        f->portVigilator->SetPort(name);
        f->portVigilator->Open();
        // Set after the open, so that "  before" still showing later proves the connect command
        // did not run.
        f->SetStatusText("  before");
    }

    // Vigilator > Connect on `port`, which does not open; the one message box.
    std::string FailingConnectOn(const std::string& port)
    {
        f->portVigilator->SetPort(port);
        messages.clear();
        // The action runs the connect before returning, so the hook has already collected any box
        // when the checks below run.
        f->menuConnect->trigger();
        EXPECT_FALSE(f->portVigilator->Connected());
        EXPECT_EQ(f->StatusText(), "  NOT CONNECTED");
        EXPECT_EQ(messages.size(), 1u);
        // An empty string when no box came makes ExpectReason fail on its first check instead of
        // reading past the end.
        return messages.empty() ? std::string() : messages[0];
    }

    // The box: the two lines it always had, an empty line, then the port's
    // path and each part of the reason.
    static void ExpectReason(const std::string& box, const std::string& path, const std::vector<std::string>& reason)
    {
        const std::string always = "Failed to connect to the Vigilator Interface Unit.\n"
                                   "Please check the PC's Bluetooth settings and the Interface power.";
        EXPECT_EQ(box.substr(0, always.size()), always) << box;
        // One line end closes the fixed text and a second leaves the empty line; with a path of
        // /dev/x the rest must begin "\n\n/dev/x".
        EXPECT_EQ(box.substr(always.size(), 2 + path.size()), "\n\n" + path) << box;
        for (const std::string& part : reason)
            EXPECT_NE(box.find(part, always.size()), std::string::npos) << part << " in " << box;
    }

    TempDir sysfs, devices;
    Pty pty;
    TformMain* f = nullptr;
    std::vector<std::string> messages, exceptions;
};

} // namespace

TEST_F(CommsDialog, TextsListAndWidthRules)
{
    {
        // In its own scope, so this first window is destroyed before the loop makes others.
        TformComms window(f);
        EXPECT_EQ(S(window.windowTitle()), " Communications");
        EXPECT_EQ(S(window.groupInterface->title()), "  Vigilator Interface  ");
        EXPECT_EQ(S(window.btnCheckVigilator->text()), "Test &Vigilator");
        EXPECT_EQ(S(window.btnOk->text()), "&OK");
        EXPECT_EQ(S(window.btnCancel->text()), "&Cancel");
        EXPECT_FALSE(window.comboPortVigilator->isEditable());
        EXPECT_FALSE(window.comboPortVigilator->AutoApply());
        EXPECT_EQ(window.comboPortVigilator->ComPort(), f->portVigilator);
        // ttyS4 is left out and the order ignores letter case; TTYUSB0 exists only as a device
        // node, with no sysfs entry, so it is not listed.
        EXPECT_EQ(Items(window.comboPortVigilator), (std::vector<std::string>{"rfcomm0", "ttyACM1", "ttyUSB0"}));
        // With 16 px margins the window is 315 + 32 = 347 wide, as the loop below also expects.
        EXPECT_EQ(window.clientArea->geometry(), QRect(16, 16, 315, 161)) << "the English texts fit the design width";
    }
    for (const std::string library : {"", "Longer.dll"}) {
        SCOPED_TRACE(library);
        TformComms window(&Create(library));
        const int client = window.clientArea->width();
        // OK and Cancel share one width: the wider caption plus 48, never under 75; captions of 40
        // and 60 px give 108.
        const int buttons = std::max({75, CaptionWidth(window.btnOk, window.btnOk->text()) + 48,
                                      CaptionWidth(window.btnCancel, window.btnCancel->text()) + 48});
        // Both buttons and a 16 px gap must fit: buttons of 160 give max(315, 336) = 336, buttons
        // of 75 keep 315.
        EXPECT_EQ(client, std::max(315, 2 * buttons + 16)) << "widened only when the buttons need it";
        EXPECT_EQ(window.size(), QSize(client + 32, 193));
        EXPECT_EQ(window.groupInterface->geometry(), QRect(0, 0, client, 121));
        EXPECT_EQ(window.comboPortVigilator->geometry().topLeft(), QPoint(24, 24));
        EXPECT_EQ(window.comboPortVigilator->width(), client - 50);
        QPushButton* check = window.btnCheckVigilator;
        EXPECT_FALSE(check->isEnabled());
        EXPECT_EQ(check->width(), std::max(75, CaptionWidth(check, check->text()) + 24));
        // Centred across the client area: a client of 315 and a button of 75 put its left edge at
        // 157 - 37 = 120.
        EXPECT_EQ(check->geometry().topLeft(), QPoint(client / 2 - check->width() / 2, 72));
        // Right-aligned with 16 px between them: buttons of 75 in a client of 315 put OK at
        // 149..224 and Cancel at 240..315.
        EXPECT_EQ(window.btnOk->geometry(), QRect(client - 2 * buttons - 16, 136, buttons, 25));
        EXPECT_EQ(window.btnCancel->geometry(), QRect(client - buttons, 136, buttons, 25));
    }
}

TEST_F(CommsDialog, UsersAnswersAndWhatTheyDoToThePort)
{
    // reconnected also means the dialog returned 1; otherwise it returned 2 and the status text
    // stays "  before".
    struct Case {
        const char* name;
        std::string portBefore; // open on it
        std::function<void(TformComms&)> user;
        std::string portAfter;
        bool reconnected; // closed, then the connect command ran
        bool connected;
    };
    const std::string pts = pty.SlavePath(); // not among the listed ports
    // Builds a user action that presses the given keys, in order, in the port combo box.
    auto keys = [](std::initializer_list<Qt::Key> list) {
        return [pressed = std::vector<Qt::Key>(list)](TformComms& w) {
            for (Qt::Key key : pressed)
                QTest::keyClick(w.comboPortVigilator, key);
        };
    };
    // Chains two user actions, so a choice can be followed by the click or key that closes the
    // dialog.
    auto then = [](std::function<void(TformComms&)> first, std::function<void(TformComms&)> next) {
        return [first, next](TformComms& w) {
            first(w);
            next(w);
        };
    };
    auto ok = [](TformComms& w) { Click(w.btnOk); };
    auto cancel = [](TformComms& w) { Click(w.btnCancel); };
    auto escape = [](TformComms& w) { ModalScript::Escape(w.comboPortVigilator); };
    auto closeBox = [](TformComms& w) { ModalScript::CloseBox(w); };
    auto enter = [](TformComms& w) { QTest::keyClick(w.comboPortVigilator, Qt::Key_Return); };
    // With pts open the list is pts, rfcomm0, ttyACM1, ttyUSB0, so three Downs from 0 reach
    // ttyUSB0; with ttyUSB0 open, Home reaches rfcomm0, which has no device and does not connect.
    const Case cases[] = {
        {"cancel after a choice", "ttyUSB0", then(keys({Qt::Key_Up}), cancel), "ttyUSB0", false, true},
        {"escape after a choice", "ttyUSB0", then(keys({Qt::Key_Home}), escape), "ttyUSB0", false, true},
        {"close box after a choice", pts, then(keys({Qt::Key_Down}), closeBox), pts, false, true},
        {"OK on the same port", "ttyUSB0", ok, "ttyUSB0", true, true},
        {"OK on a differently cased name", "TTYUSB0", ok, "ttyUSB0", true, true},
        {"OK on the stored pty, listed first", pts, ok, pts, true, true},
        {"Enter on the stored pty", pts, enter, pts, true, true},
        {"a listed port by keys", pts, then(keys({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}), ok), "ttyUSB0", true, true},
        {"an absent port", "ttyUSB0", then(keys({Qt::Key_Home}), ok), "rfcomm0", true, false},
        {"a listed port by mouse", pts, then([](TformComms& w) { ChooseWithMouse(w.comboPortVigilator, "ttyUSB0"); }, ok),
         "ttyUSB0", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenOn(c.portBefore);
        // Stops the test, because every later check assumes the case began connected.
        ASSERT_TRUE(f->portVigilator->Connected());
        messages.clear();
        const TformComms* during = nullptr;
        // -2 is left in place if the step never ran.
        int indexShown = -2;
        {
            ModalScript script;
            // Runs while the dialog is shown modally, so formComms is read while the dialog is up.
            script.Then([&](QDialog& d) {
                during = formComms;
                indexShown = Comms(d).comboPortVigilator->ItemIndex();
                c.user(Comms(d));
            });
            f->menuComms->trigger();
            EXPECT_EQ(script.opened, std::vector<std::string>{"formComms"});
            ASSERT_EQ(script.results.size(), 1u);
            // 1 when the dialog was accepted with OK or Enter; 2 for Cancel, Escape or the close
            // box.
            EXPECT_EQ(script.results[0], c.reconnected ? 1 : 2);
        }
        EXPECT_NE(during, nullptr);
        // formComms is set only while the dialog is open and is null again once it has closed.
        EXPECT_EQ(formComms, nullptr);
        // A stored port that is not present is listed first and chosen.
        EXPECT_EQ(indexShown, c.portBefore == pts ? 0 : (c.portBefore == "ttyUSB0" || c.portBefore == "TTYUSB0") ? 2 : 0);
        // TTYUSB0 ends as ttyUSB0: accepting stores the listed spelling.
        EXPECT_EQ(f->portVigilator->Port(), c.portAfter);
        EXPECT_EQ(f->portVigilator->Connected(), c.connected);
        if (!c.reconnected) {
            EXPECT_EQ(f->StatusText(), "  before");
        } else {
            EXPECT_EQ(f->StatusText(), c.connected ? "  Unidentified port opened" : "  NOT CONNECTED");
            EXPECT_EQ(f->menuConnect->isChecked(), c.connected);
        }
        // Only the failed connect shows a box.
        EXPECT_EQ(messages.size(), c.connected ? 0u : 1u);
        // Closed so that the next case's OpenOn starts from a closed port.
        f->portVigilator->Close();
    }
    EXPECT_TRUE(exceptions.empty());
}

TEST_F(CommsDialog, UnreadablePortListIsReportedAndChangesNothing)
{
    OpenOn("ttyUSB0");
    // Every directory read fails with EIO, so no port list can be built.
    platform::SetDirectoryReader([](const std::string&, std::vector<std::string>&, int* error) {
        *error = EIO;
        return false;
    });
    ModalScript script;
    f->menuComms->trigger();
    // The dialog never opens: the error goes to the exception display, and the port and status
    // text stay as they were.
    EXPECT_TRUE(script.opened.empty());
    ASSERT_EQ(exceptions.size(), 1u);
    EXPECT_EQ(formComms, nullptr);
    EXPECT_TRUE(f->portVigilator->Connected());
    EXPECT_EQ(f->portVigilator->Port(), "ttyUSB0");
    EXPECT_EQ(f->StatusText(), "  before");
    f->portVigilator->Close();
}

TEST_F(CommsDialog, ConnectFailureNamesThePortAndWhy)
{
    const std::string fifo = devices.File("fifo");
    // A named pipe exists and opens, but it is not a terminal.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0) << std::strerror(errno);
    // A node that this user may not open, of a group other than the usual
    // dialout (the group named is the node's own): as root every node opens,
    // so the kernel's refusal comes through the device layer's seam.
    const std::string node = devices.File("ttyUSB9");
    std::ofstream(node) << "";
    const struct group* uucp = getgrnam("uucp");
    // Falls back to group id 10 when there is no uucp group; the asserts below check that this id
    // exists and is not dialout.
    const gid_t gid = uucp ? uucp->gr_gid : 10;
    ASSERT_EQ(chown(node.c_str(), uid_t(-1), gid), 0) << std::strerror(errno);
    ASSERT_NE(getgrgid(gid), nullptr);
    const std::string group = getgrgid(gid)->gr_name;
    ASSERT_NE(group, "dialout");
    // Puts the kernel call table back when the test leaves this scope, even after a failed
    // assertion, so the refused open does not carry into later tests.
    struct RestoreKernel {
        platform::comm::KernelCalls saved = platform::comm::Kernel();
        ~RestoreKernel() { platform::comm::Kernel() = saved; }
    } restore;
    auto refused = [](const char*, int) {
        // Every open fails as the kernel fails it for a user outside the node's group.
        errno = EACCES;
        return -1;
    };
    // Holds the pty open for the "open elsewhere" case; it is closed after the loop.
    platform::comm::Handle other = platform::comm::kInvalidHandle;

    struct Case {
        const char* name;
        std::string port, path;
        std::vector<std::string> reason;
        std::function<void()> before;
    };
    // Each before step stays in effect for the cases after it, so the refusing open must come last
    // or every later open would fail too.
    const Case cases[] = {
        {"listed, but no device", "rfcomm0", devices.File("rfcomm0"),
         {" is not there.", "plugged in", "rfcomm device bound"}, {}},
        {"a pipe", fifo, fifo, {" is not a serial port."}, {}},
        {"not a tty", "/dev/null", "/dev/null", {" is not a serial port."}, {}},
        {"open elsewhere", "ttyUSB0", devices.File("ttyUSB0"), {" is in use by another program."},
         [&] { other = platform::comm::Open(pty.SlavePath()); }},
        {"refused", node, node,
         {": not allowed.", "group \"" + group + "\"", "sudo usermod -aG " + group + " $USER", "log in again"},
         [&] { platform::comm::Kernel().open = refused; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before)
            c.before();
        // The box names the resolved path: a listed name such as rfcomm0 maps into the device
        // folder, while a full path is shown as given.
        ExpectReason(FailingConnectOn(c.port), c.path, c.reason);
    }
    // Closed only after every case, so the pty stays busy through the refused case too.
    platform::comm::Close(other);
    EXPECT_TRUE(exceptions.empty());
}

TEST_F(CommsDialog, StoredPortNotPresentIsListedFirstAndChosen)
{
    // rfcomm5 has neither a sysfs entry nor a device node.
    f->portVigilator->SetPort("rfcomm5");
    std::vector<std::string> listed;
    int chosen = -2;
    {
        ModalScript script;
        script.Then([&](QDialog& d) {
            listed = Items(Comms(d).comboPortVigilator);
            chosen = Comms(d).comboPortVigilator->ItemIndex();
            Click(Comms(d).btnOk);
        });
        messages.clear();
        f->menuComms->trigger();
        // The dialog is accepted even though the port cannot open; the connect that follows fails
        // with exactly one box.
        ASSERT_EQ(script.results, std::vector<int>{1});
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"rfcomm5", "rfcomm0", "ttyACM1", "ttyUSB0"}));
    EXPECT_EQ(chosen, 0);
    // The stored name stays even though the connect failed.
    EXPECT_EQ(f->portVigilator->Port(), "rfcomm5");
    ASSERT_EQ(messages.size(), 1u);
    ExpectReason(messages[0], devices.File("rfcomm5"), {" is not there."});
}
