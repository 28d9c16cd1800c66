// The Options entry on a connected program: both options windows switch the
// configuration and engineering tabs and the message-log menu entry, while
// the link to the interface unit goes on; the words are back after a restart.
#include "e2e/Harness.h"

#include "tools/Distoptions.h"
#include "tools/ModalScript.h"
#include "tools/Options.h"
#include "tools/Password.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace {

// Left click at the widget's centre, without modifiers.
void Click(QWidget* widget)
{
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
}

ModalScript::Step Code(const char* code)
{
    // A step for the password window: types the code and presses Return; the reference
    // dynamic_cast throws if another window opened, failing the test.
    return [code](QDialog& d) {
        auto& password = dynamic_cast<TformPassword&>(d);
        QTest::keyClicks(password.editPassword, code);
        QTest::keyClick(password.editPassword, Qt::Key_Return);
    };
}

template <class Window>
ModalScript::Step Tick(std::vector<QCheckBox* Window::*> boxes, bool ok = true)
{
    // A step for an options window of the given class: clicks each named box, which toggles it,
    // then OK or, with ok false, Cancel.
    return [boxes, ok](QDialog& d) {
        auto& window = dynamic_cast<Window&>(d);
        for (auto box : boxes)
            Click(window.*box);
        Click(ok ? window.btnOk : window.btnCancel);
    };
}

} // namespace

TEST_F(EndToEnd, OptionsWindowsSwitchTheTabsAndTheMessageLogEntry)
{
    StartAndConnect();
    auto configTab = [this] { return form->pageMain->isTabVisible(form->pageMain->indexOf(form->tabConfig)); };
    auto engineeringTab = [this] { return form->pageKvt->isTabVisible(form->pageKvt->indexOf(form->tabEngineering)); };
    // 10 is the administrator word of a first run; each run starts from it here.
    ASSERT_EQ(form->adminOptions, 10u); // the first run's defaults
    // With the tab hidden, Abort stands in Configure's place, disabled while idle.
    auto abortStandsIdle = [this] { return form->btnAbort->isVisibleTo(form) && !form->btnAbort->isEnabled(); };
    ASSERT_FALSE(configTab());
    EXPECT_TRUE(abortStandsIdle()) << "at start";
    ASSERT_FALSE(form->menuMessageLog->isVisible());
    {
        ModalScript script;
        // The script answers the windows in the order they open: the password window, then the
        // administrator options with Show Configuration Tab ticked.
        script.Then(Code("Ketro")).Then(Tick<TformAdminOptions>({&TformAdminOptions::checkShowConfig}));
        form->menuOptions->trigger();
        EXPECT_TRUE(configTab());
        EXPECT_TRUE(form->btnConfig->isVisible());
        EXPECT_FALSE(engineeringTab());

        // OK with only "Show Engineering Tab" changed shows the tab at once,
        // and the next time hides it.
        for (bool shown : {true, false}) {
            script.Then(Code("vombrel")).Then(Tick<TformDistOptions>({&TformDistOptions::checkShowEngTab}));
            form->menuOptions->trigger();
            EXPECT_EQ(form->distOptions, shown ? 1u : 0u);
            EXPECT_EQ(engineeringTab(), shown);
            EXPECT_FALSE(form->menuMessageLog->isVisible());
        }

        // A code with blanks around it still opens the distributor window; ticking both boxes sets
        // bits 1 and 2, giving 3 and showing the log entry.
        script.Then(Code(" vombrel "))
            .Then(Tick<TformDistOptions>({&TformDistOptions::checkShowEngTab, &TformDistOptions::checkAllowLog}));
        form->menuOptions->trigger();
        EXPECT_EQ(form->distOptions, 3u);
        EXPECT_TRUE(engineeringTab());
        EXPECT_TRUE(form->menuMessageLog->isVisible());

        script.Then(Code("vombrel"))
            .Then(Tick<TformDistOptions>({&TformDistOptions::checkShowEngTab, &TformDistOptions::checkAllowLog}, false));
        form->menuOptions->trigger();
        EXPECT_EQ(form->distOptions, 3u); // Cancel
        EXPECT_TRUE(engineeringTab());
        EXPECT_TRUE(form->menuMessageLog->isVisible());

        // Boxes ticked on the configuration tab are to be cleared when the administrator hides it;
        // the engineering bit is dropped too, leaving only the log bit, 2.
        for (QCheckBox* box : {form->boxRxDuration, form->boxEcuNum, form->boxSerialNum})
            box->setChecked(true);
        // The administrator code opens its window in mixed, lower and upper case: "Ketro", "ketro"
        // and later "KETRO".
        script.Then(Code("ketro")).Then(Tick<TformAdminOptions>({&TformAdminOptions::checkShowConfig}));
        form->menuOptions->trigger();
        EXPECT_FALSE(configTab());
        EXPECT_TRUE(abortStandsIdle()) << "after the administrator hid the tab";
        EXPECT_FALSE(engineeringTab());
        for (QCheckBox* box : {form->boxRxDuration, form->boxEcuNum, form->boxSerialNum})
            EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString() << " of the hidden tab";
        EXPECT_EQ(form->distOptions, 2u);
        EXPECT_TRUE(form->menuMessageLog->isVisible());
        // Six password windows, each followed by the options window its code opens.
        EXPECT_EQ(script.opened, (std::vector<std::string>{"formPassword", "formAdminOptions", "formPassword",
                                                           "formDistOptions", "formPassword", "formDistOptions",
                                                           "formPassword", "formDistOptions", "formPassword",
                                                           "formDistOptions", "formPassword", "formAdminOptions"}));
    }
    // The link went on meanwhile: the keep-alive still gets its replies.
    const size_t before = sim->Received().size();
    // A minute of virtual time with the windows shut: more frames arrive, so the keep-alive kept
    // running through the option changes.
    Advance(61000);
    EXPECT_GT(sim->Received().size(), before);
    EXPECT_TRUE(dialogs.empty());

    // The option words outlive the program.
    {
        ModalScript script;
        // Ticking the box again shows the configuration tab, so the administrator word is no
        // longer 10.
        script.Then(Code("KETRO")).Then(Tick<TformAdminOptions>({&TformAdminOptions::checkShowConfig}));
        form->menuOptions->trigger();
    }
    const uint32_t admin = form->adminOptions;
    ASSERT_NE(admin, 10u);
    form->close();
    delete form;
    form = nullptr;
    // The global main-window pointer is cleared with form, so the restart starts from no window
    // and reads the words back.
    formMain = nullptr;
    StartAndConnect();
    EXPECT_EQ(form->adminOptions, admin);
    EXPECT_EQ(form->distOptions, 2u);
    EXPECT_TRUE(configTab());
    EXPECT_FALSE(engineeringTab());
    EXPECT_TRUE(form->menuMessageLog->isVisible());
}
