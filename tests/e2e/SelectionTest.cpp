// Repeater selection and the logger database view.
#include "e2e/Harness.h"

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "support/TimeZone.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>
#include <QLineEdit>
#include <QSpinBox>
#include <QCheckBox>
#include <QTest>

TEST_F(EndToEnd, SelectingAndClearingARepeater)
{
    // 1234567 is 0x12D687, so the three address bytes checked below are 0x12, 0xD6 and 0x87. The
    // list shows the same number as eight decimal digits, 0123-4567.
    sim->AddRepeater(1234567);
    sim->AddRepeater(5);
    StartAndConnect();
    Advance(200);
    QListWidget* box = form->boxRepeaters;
    ASSERT_EQ(box->count(), 2);
    // The test does not rely on the order of the list. It picks whichever row's text is exactly "
    // 0123-4567", leading space included.
    box->setCurrentRow(box->findItems(" 0123-4567", Qt::MatchExactly).front() == box->item(0) ? 0 : 1);
    form->boxRepeatersClick();
    // The label drops the leading space that the list item carries.
    EXPECT_EQ(form->textSelectedRepeater->text().toStdString(), "0123-4567");
    EXPECT_EQ(form->textRssiError->text().toStdString(), "Wait ...");
    EXPECT_TRUE(form->btnDeploy->isEnabled());
    EXPECT_FALSE(form->btnLogOn->isEnabled()) << "the signal-strength reply enables the GSM buttons";
    EXPECT_EQ(form->repeaterAddr[0], 0x12);
    EXPECT_EQ(form->repeaterAddr[1], 0xD6);
    EXPECT_EQ(form->repeaterAddr[2], 0x87);

    // A double click clears the selection. The address goes back to 0xFF,
    // GetSelectedRepeaterAddress returns -1 and Deploy is disabled again.
    form->boxRepeatersDblClick();
    EXPECT_EQ(form->textSelectedRepeater->text().toStdString(), "<None>");
    EXPECT_EQ(form->textRssiError->text().toStdString(), "<No Repeater selected>");
    EXPECT_EQ(form->repeaterAddr[0], 0xFF);
    EXPECT_FALSE(form->btnDeploy->isEnabled());
    EXPECT_EQ(form->GetSelectedRepeaterAddress(), -1);
}

TEST_F(EndToEnd, ClockOnSelectionOnlyWhileIdle)
{
    // The two repeaters give two rows. The loop below clicks row 0 and then row 1, one row per
    // time-zone case.
    sim->AddRepeater(0x123456);
    sim->AddRepeater(5);
    StartAndConnect();
    Advance(200);
    form->adminOptions |= 0x4;
    form->spinnerTimeZone->setValue(-5); // the selection sends an offset of 0 whatever the box holds
    // Collects the arguments of every relayed repeater command 0xD0 received since the last
    // ClearReceived. Each case clears first, so it sees only what its own click sent.
    auto clockSent = [this] {
        std::vector<sim::Bytes> sent;
        for (const auto& f : sim->Received())
            if (f.IsRelay() && f.RepeaterCommand() == 0xD0)
                sent.push_back(f.RepeaterArgs());
        return sent;
    };
    // A real mouse click on the row's centre through the viewport, so the list's own signals drive
    // the selection.
    auto clickRow = [this](int row) {
        QListWidget* box = form->boxRepeaters;
        QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(row)).center());
    };
    // The local wall clock, in a zone west of Greenwich and, at the next
    // selection, in one east of it.
    struct Case {
        const char* zone;
        TClockTime expected;
    };
    // Both cases share the UTC time 16:15:30 on 15 June 2009. The local time is 13:45:30 the same
    // day in the west and 05:00:30 on the 16th in the east, so offsets in half and quarter hours
    // and a date roll-over are all covered. The fourth field moves from 1 to 2 with the day.
    const Case cases[] = {{kZoneWest, {2009, 6, 15, 1, 13, 45, 30}}, {kZoneEast, {2009, 6, 16, 2, 5, 0, 30}}};
    for (int row = 0; row < 2; ++row) {
        SCOPED_TRACE(cases[row].zone);
        // The zone holds for this iteration only and ends with the scope.
        TimeZoneScope zone(cases[row].zone);
        platform::TimeControl::SetWallClock(Utc(2009, 6, 15, 16, 15, 30));
        form->SetStatusText("  before");
        sim->ClearReceived();
        clickRow(row);
        EXPECT_EQ(form->StatusText(), "  before") << "the status text stays";
        EXPECT_FALSE(form->timerMsgTimeout->Enabled()) << "the link retry alone covers it";
        Advance(100);
        // Exactly one clock frame per selection, packed from the expected local time. It is looked
        // for only after 100 ms of simulated time have passed.
        EXPECT_EQ(clockSent(), std::vector<sim::Bytes>{PackedClock(cases[row].expected)});
    }
    sim->ClearReceived();
    // While an operation is under way the same click sends no clock. opState is put back to osIdle
    // afterwards so the form is left idle.
    form->opState = osClearDatabase;
    clickRow(0);
    Advance(100);
    EXPECT_TRUE(clockSent().empty());
    form->opState = osIdle;
}

TEST_F(JobsEndToEnd, OneCalibrationQuestionAtATime)
{
    repeater->SetCalibrationError(true);
    TickOnly({0});
    int asked = 0;
    // Every question is answered Yes. While the first is still open, the hook sends an identical
    // report and lets 200 ms pass, so a second question raised from inside the first would push
    // asked to 2.
    platform::SetMessageDlgHook([&](const std::string& text, platform::MsgDlgType type, uint32_t) {
        dialogs.push_back({text, int(type)});
        ++asked;
        // While the question is open, a duplicate report comes in.
        sim::Bytes report(16, 0);
        report[0] = 0x2D;
        report[2] = 0x51;
        report[4] = 0x12;
        report[5] = 0x34;
        report[6] = 0x56;
        sim->SendMessage(report);
        Advance(200);
        return int(platform::mrYes);
    });
    form->btnConfigClick();
    Advance(3000);
    EXPECT_EQ(asked, 1);
    EXPECT_NE(form->StatusText().find("Configuration successfully completed"), std::string::npos);
}

TEST_F(EndToEnd, UpDownsStepTheirEdits)
{
    Start();
    // The time-zone spinner copies its value into editTimezone as plain text.
    form->spinnerTimeZone->setValue(-5);
    EXPECT_EQ(form->editTimezone->text().toStdString(), "-5");
    form->editSerialNum->setText("7");
    // A step works on the number in the text and writes it back as eight zero-padded digits, so 7
    // becomes 00000008.
    form->spinnerSerialNumClick(true);
    EXPECT_EQ(form->editSerialNum->text().toStdString(), "00000008");
    form->editSerialNum->setText("0");
    // 0 is the bottom: stepping down leaves it at 0.
    form->spinnerSerialNumClick(false);
    EXPECT_EQ(form->editSerialNum->text().toStdString(), "00000000");
    form->editSerialNum->setText("16777215");
    // 16777215, which is 2^24 - 1, is the top: stepping up leaves it unchanged.
    form->spinnerSerialNumClick(true);
    EXPECT_EQ(form->editSerialNum->text().toStdString(), "16777215");
    form->editSerialNum->setText("x1");
    // Text that is not a number is left as typed.
    form->spinnerSerialNumClick(true);
    EXPECT_EQ(form->editSerialNum->text().toStdString(), "x1");
    // While the ECU number follows the serial number, its edit is disabled. Unticking the box
    // enables it again.
    form->boxEcuUsesSerial->setChecked(true);
    EXPECT_FALSE(form->editEcuNum->isEnabled());
    form->boxEcuUsesSerial->setChecked(false);
    EXPECT_TRUE(form->editEcuNum->isEnabled());
}

TEST_F(EndToEnd, SerialUpDownNeverRunsOutOfRange)
{
    Start();
    // The spinner's own steps go through the same edit. 10 stepped up five times is 15, then
    // stepped down seven times is 8, padded each time.
    form->editSerialNum->setText("00000010");
    for (int i = 0; i < 5; ++i)
        form->spinnerSerialNum->stepUp();
    EXPECT_EQ(form->editSerialNum->text().toStdString(), "00000015");
    for (int i = 0; i < 7; ++i)
        form->spinnerSerialNum->stepDown();
    EXPECT_EQ(form->editSerialNum->text().toStdString(), "00000008");
}
