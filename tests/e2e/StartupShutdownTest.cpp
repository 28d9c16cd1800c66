// Start-up and shutdown that meet a fault, and the termination signals.
#include "e2e/Harness.h"

#include "platform/Clock.h"
#include "platform/Modal.h"
#include "platform/Registry.h"
#include "platform/TerminationSignals.h"
#include "tools/Rtfm.h"

#include <QCoreApplication>
#include <QDialog>
#include <QTabWidget>
#include <QTest>
#include <algorithm>
#include <csignal>
#include <fstream>

namespace {

// Takes the presence of the Language value under the tool's key as the sign that the settings were
// written. The key is opened read-only, so the check itself writes nothing.
bool SettingsSaved()
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_CURRENT_USER);
    return reg.OpenKeyReadOnly("\\Software\\Drosen\\KVT Config Tool") && reg.ValueExists("Language");
}

// Looks up the tab by its index in pageMain, so the check does not depend on the tab's position.
bool ConfigurationTabShown(TformMain* form)
{
    return form->pageMain->isTabVisible(form->pageMain->indexOf(form->tabConfig));
}

} // namespace

TEST_F(EndToEnd, ABadStoredPortSettingEndsTheLoadSilentlyAndStartUpGoesOn)
{
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Drosen\\KVT Config Tool\\portVigilator", true));
        // Stores an integer where the store keeps BaudRate as text, so the value has the wrong
        // type when the port settings are read.
        reg.WriteInteger("BaudRate", 9600); // a text in a good store
        reg.CloseKey();
    }
    StartAndConnect();
    // No exception reaches the harness. The start-up steps after the load are each checked below:
    // title, tab rules, reminder, connection and handshake.
    EXPECT_TRUE(exceptions.empty()) << "the load ends silently, as at any other value of the wrong type";
    EXPECT_EQ(form->windowTitle().toStdString(), " Vantelox SMS Repeater Installation Utility - V1.01.00")
        << "the language pass ran";
    // The bad value is not applied, so the port keeps br115200.
    EXPECT_EQ(form->portVigilator->BaudRate(), br115200);
    EXPECT_FALSE(ConfigurationTabShown(form)) << "the tab rules ran (administrator options 10)";
    EXPECT_NE(std::find(modals.begin(), modals.end(), "TformRTFM"), modals.end()) << "the reminder came";
    EXPECT_TRUE(form->portVigilator->Connected());
    Advance(300);
    EXPECT_GE(sim->CountCommand(0xA5), 1u) << "the handshake ran";
}

TEST_F(EndToEnd, AFailedSaveLosesNeitherCommsOffNorTheClosedPort)
{
    StartAndConnect();
    Advance(300);
    sim->ClearReceived();
    // A plain file is made first, so the registry path below needs a folder where a file already
    // stands, and the save fails.
    std::ofstream(dir.File("plain-file")) << "x";
    platform::SetRegistryFile(dir.File("plain-file/registry.txt")); // no folder can be made there
    form->close();
    // Exactly one exception is recorded; it is cleared before the remaining checks.
    EXPECT_EQ(exceptions.size(), 1u) << "the save failure is shown";
    exceptions.clear();
    EXPECT_FALSE(form->portVigilator->Connected());
    Advance(10);
    // Even though the save failed, exactly one 0xA5 frame went out, carrying the record C0 A5 00.
    const auto off = sim->FramesWithCommand(0xA5);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].record, RecordOf({0xC0, 0xA5, 0x00}));
}

TEST_F(EndToEnd, AFailedCommsOffWriteLosesNeitherTheSaveNorTheClosedPort)
{
    StartAndConnect();
    Advance(300);
    // With the link hung up, the last write may fail, so either no exception or one is accepted.
    // The settings must still be saved and the port closed.
    sim->HangUp(); // the device is gone: the last write fails
    form->close();
    EXPECT_LE(exceptions.size(), 1u);
    exceptions.clear();
    EXPECT_TRUE(SettingsSaved());
    EXPECT_FALSE(form->portVigilator->Connected());
}

// Runs the same test once for each signal listed in INSTANTIATE_TEST_SUITE_P.
class SignalEndToEnd : public EndToEnd, public ::testing::WithParamInterface<int> {};

TEST_P(SignalEndToEnd, ASignalClosesTheWayTheCloseBoxDoes)
{
    StartAndConnect();
    Advance(300);
    sim->ClearReceived();
    // The watcher calls CloseOnSignal for the raised signal. It lives only as long as this test
    // body.
    platform::TerminationSignals watcher([this](int) { form->CloseOnSignal(); });
    ASSERT_EQ(std::raise(GetParam()), 0);
    // Events are processed once before the checks, so the close asked for by the signal has taken
    // effect.
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->portVigilator->Connected());
    EXPECT_TRUE(SettingsSaved());
    // After 10 ms a single 0xA5 frame, C0 A5 00, has gone out: the same frame a normal close sends
    // in the failed-save test above.
    Advance(10);
    const auto off = sim->FramesWithCommand(0xA5);
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].record, RecordOf({0xC0, 0xA5, 0x00}));
}

INSTANTIATE_TEST_SUITE_P(TermIntHup, SignalEndToEnd, ::testing::Values(SIGTERM, SIGINT, SIGHUP));

TEST_F(EndToEnd, ASignalWhileTheReminderIsUpClosesWithoutConnecting)
{
    platform::TerminationSignals watcher([this](int) { form->CloseOnSignal(); });
    // Every dialog is recorded and answered with 2. The reminder raises SIGTERM and processes
    // events while it is still up, so the close runs before start-up gets as far as the port.
    platform::SetModalHook([this](QDialog& dialog) {
        modals.push_back(dialog.objectName().toStdString());
        if (dialog.objectName() == "TformRTFM") {
            std::raise(SIGTERM);
            QCoreApplication::processEvents();
        }
        return 2;
    });
    StartAndConnect();
    Advance(300);
    EXPECT_NE(std::find(modals.begin(), modals.end(), "TformRTFM"), modals.end());
    EXPECT_FALSE(form->portVigilator->Connected());
    // Nothing at all reached the simulator, yet the settings were saved.
    EXPECT_EQ(sim->Received().size(), 0u);
    EXPECT_TRUE(SettingsSaved());
}

TEST_F(EndToEnd, TheReminderTickedOffStaysAwayAtTheNextStart)
{
    int reminders = 0;
    bool tick = false;
    // Dialogs other than the reminder wait 3000 ms and return 0. The reminder is shown, ticked
    // only when tick is set, and closed with OK, returning the dialog's own result.
    platform::SetModalHook([&](QDialog& dialog) {
        if (dialog.objectName() != "TformRTFM") { // the splash closes itself after its time
            platform::BusyWait(3000);
            return 0;
        }
        ++reminders;
        auto& reminder = dynamic_cast<TformRTFM&>(dialog);
        dialog.show();
        if (tick)
            QTest::mouseClick(reminder.checkNoShow, Qt::LeftButton);
        QTest::mouseClick(reminder.btnOk, Qt::LeftButton);
        return dialog.result();
    });
    // The form is closed before it is deleted, and both form pointers are cleared so nothing
    // refers to the deleted window.
    auto restart = [this] {
        form->close();
        delete form;
        form = nullptr;
        formMain = nullptr;
        StartAndConnect();
    };
    // OK alone: the reminder comes again at the next start, where the user
    // ticks "Do not show this message again"; the start after that has none.
    StartAndConnect();
    ASSERT_EQ(reminders, 1);
    // The tick is set only from the second start on. So the first two starts each show the
    // reminder and the third shows none.
    tick = true;
    restart();
    EXPECT_EQ(reminders, 2) << "OK without the tick keeps the reminder";
    restart();
    EXPECT_EQ(reminders, 2) << "ticked off";
    EXPECT_TRUE(form->portVigilator->Connected()) << "the start connects all the same";
}
