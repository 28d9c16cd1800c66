// The configuration job against a simulated repeater: every request on the
// wire, every tick, the ends of a job and single-entry sends.
#include "e2e/Harness.h"

#include "app/Rxcallback.h"
#include "e2e/Clicks.h"
#include "link/Responses.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SymbolFont.h"
#include "support/TimeZone.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <regex>

namespace {

// The request an entry's reply check waits for: command and, where it has
// one, the item (or log) byte that follows the address.
std::pair<int, int> ExpectedRequest(const TConfigItem& item)
{
    // The reply check alone picks the request. -1 stands for "no item byte", the same mark the
    // full-configuration test gives any sent command other than 0xCA, 0xF0 and 0xF2, so the two
    // lists compare pair by pair.
    if (item.replyCheck == ReplyCheckD1)
        return {0xD0, -1};
    if (item.replyCheck == ReplyCheckE5)
        return {0xE4, -1};
    if (item.replyCheck == ReplyCheckED)
        return {0xEC, -1};
    // F1 and F3 checks wait for a request that carries the entry's code as its first argument.
    if (item.replyCheck == ReplyCheckF1)
        return {0xF0, item.code};
    if (item.replyCheck == ReplyCheckF3)
        return {0xF2, item.code};
    // Every other check waits for the ordinary 0xCA item write, with the entry's code.
    return {0xCA, item.code};
}

bool TickIsDone(const QLabel* tick)
{
    // Being shown, having the 0xFC glyph and being pure green must all hold. A tick hidden at the
    // start of a job, or left red from a failure, does not count as done.
    return !tick->isHidden() && tick->text() == platform::SymbolGlyph(0xFC) &&
           tick->palette().color(QPalette::WindowText) == QColor(0, 255, 0);
}

bool TickIsFailed(const QLabel* tick)
{
    // This is the counterpart of TickIsDone: shown, the 0xFB glyph and pure red.
    return !tick->isHidden() && tick->text() == platform::SymbolGlyph(0xFB) &&
           tick->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
}

} // namespace

TEST_F(JobsEndToEnd, FullConfigurationOfEveryEntry)
{
    form->editSerialNum->setText("9247");
    form->editEcuNum->setText("BEEF");
    form->editLowRfThresh->setText("13");
    form->comboHostTel->setEditText("+44 7700 900123");
    form->editApn->setText("internet");
    for (auto& item : form->configItems)
        item.box->setChecked(true);
    // The job starts on the click itself. The calibration check, the disabled page and buttons,
    // and the visible abort button are all checked before any simulated time passes.
    form->btnConfigClick();
    EXPECT_EQ(form->StatusText(), "  Checking Repeater calibration");
    EXPECT_EQ(form->opState, osCalibrationCheck);
    EXPECT_FALSE(form->pageMain->isEnabled());
    EXPECT_FALSE(form->btnDeploy->isEnabled());
    EXPECT_FALSE(form->btnAbandon->isEnabled());
    EXPECT_TRUE(form->btnAbort->isVisibleTo(form));
    // The start is taken after the click. The duration the status reports is then compared with
    // relay times measured from the same clock.
    const int64_t start = platform::MonotonicMs();
    Advance(60000);

    EXPECT_EQ(form->opState, osIdle);
    EXPECT_TRUE(form->btnDeploy->isEnabled());
    EXPECT_TRUE(form->btnAbandon->isEnabled());
    std::smatch m;
    const std::string status = form->StatusText();
    // The minutes part is optional and takes a singular or plural form. For example, "1 minute,
    // 2.345 seconds" gives m[2]=1, m[3]=2 and m[4]=345, so reported = 60000 + 2000 + 345 = 62345
    // ms.
    ASSERT_TRUE(std::regex_match(status, m, std::regex("  Configuration successfully completed in "
                                                       "(([0-9]+) minutes?, )?([0-9]+)\\.([0-9]{3}) seconds")))
        << status;
    const int64_t reported = (m[2].matched ? std::stoll(m[2]) * 60000 : 0) + std::stoll(m[3]) * 1000 + std::stoll(m[4]);
    const auto relays = Relays();
    ASSERT_FALSE(relays.empty());
    // The last reply is taken as one 20 ms receive tick after the last relay. The reported time
    // must fall between the last request and that reply, with 40 ms of slack.
    const int64_t lastReply = relays.back().timeMs + 20;
    EXPECT_GE(reported, relays.back().timeMs - start);
    EXPECT_LE(reported, lastReply - start + 40);

    // One request per ticked, visible entry, in table order; an entry whose
    // box is out of sight (the GPS co-ordinates) is unticked and not sent.
    std::vector<std::pair<int, int>> expected;
    for (int i = 0; i < kConfigItemCount; ++i) {
        const TConfigItem& item = form->configItems[size_t(i)];
        // An entry whose box is hidden must also be unticked, even though the loop above ticked
        // every box. It is left out of the expected requests.
        if (item.box->isHidden()) {
            EXPECT_FALSE(item.box->isChecked()) << "entry " << i << " is out of sight";
            continue;
        }
        expected.push_back(ExpectedRequest(item));
        EXPECT_TRUE(TickIsDone(item.tick)) << "entry " << i;
    }
    std::vector<std::pair<int, int>> sent;
    for (const auto& f : relays) {
        // Every relay must carry 0x7A as its second record byte.
        EXPECT_EQ(f.record[1], 0x7A) << "chirp-triggered";
        // The repeater address on the wire is the low 24 bits of kId.
        EXPECT_EQ(f.RepeaterAddress(), kId & 0xFFFFFF);
        const auto args = f.RepeaterArgs();
        const int command = f.RepeaterCommand();
        // Only these three commands carry an item byte. Any other command is recorded with -1, to
        // match ExpectedRequest.
        const bool withItem = command == 0xCA || command == 0xF0 || command == 0xF2;
        sent.emplace_back(command, withItem && !args.empty() ? args[0] : -1);
    }
    EXPECT_EQ(sent, expected);
    // A pause of 0.25 s before each item.
    for (size_t i = 1; i < relays.size(); ++i)
        EXPECT_GE(relays[i].timeMs - relays[i - 1].timeMs, 250);

    // The values arrived as the repeater stores them.
    EXPECT_EQ(repeater->Item(0x00) ? *repeater->Item(0x00) : sim::Bytes(), (sim::Bytes{0x00, 0x24, 0x1F}));
    // "BEEF" in the ECU field arrives as the two bytes BE EF. On the line above, serial 9247
    // arrives as three bytes, since 9247 = 0x00241F.
    EXPECT_EQ(repeater->Item(0x01) ? *repeater->Item(0x01) : sim::Bytes(), (sim::Bytes{0xBE, 0xEF}));
    EXPECT_EQ(repeater->ItemText(0x30), "internet");
    // A threshold of 13 is stored as one byte.
    EXPECT_EQ(repeater->Item(0x16) ? *repeater->Item(0x16) : sim::Bytes(), (sim::Bytes{13}));
    EXPECT_TRUE(form->pageMain->isEnabled());
    // The job ends with at least one beep, and the last beep must be 0x40.
    EXPECT_TRUE(beeps.size() >= 1 && beeps.back() == 0x40) << "information beep";
}

TEST_F(JobsEndToEnd, ExactRequestBytesOnTheWire)
{
    // Hour index 23 and minute index 45 end the first record as the bytes 0x23 0x45.
    form->comboPatrolHour->setCurrentIndex(23);
    form->comboPatrolMinute->setCurrentIndex(45);
    // 12999999 = 0xC65D3F, the three last bytes of the second record. In each record the byte
    // before the value counts the value bytes: 2 for entry 4 and 3 for entry 45.
    form->editSerialNum->setText("12999999");
    TickOnly({4, 45});
    form->btnConfigClick();
    Advance(3000);
    const auto relays = Relays();
    ASSERT_EQ(relays.size(), 2u);
    EXPECT_EQ(relays[0].record, RecordOf({0xC0, 0x7A, 0xCA, 0x12, 0x34, 0x56, 0x05, 0x00, 0x02, 0x23, 0x45}));
    EXPECT_EQ(relays[1].record, RecordOf({0xC0, 0x7A, 0xCA, 0x12, 0x34, 0x56, 0x00, 0x00, 0x03, 0xC6, 0x5D, 0x3F}));
    // Only one 0x2D calibration poll may go out for the whole job.
    EXPECT_EQ(sim->CountCommand(0x2D), 1u) << "one calibration poll";
}

TEST_F(JobsEndToEnd, ClockEntrySendsTheLocalClockMovedByTheBoxsOffset)
{
    // The clock entry is found by its box, not by a fixed index.
    int clockEntry = 0;
    while (form->configItems[size_t(clockEntry)].box != form->boxClock)
        ++clockEntry;
    TickOnly({clockEntry});
    // The local wall clock, west of Greenwich (-3:30) and then, at the next
    // job, east of it (+13:45), each moved by the whole hours in the box.
    struct Case {
        const char* zone;
        int box;
        TClockTime expected;
    };
    // 02:00 UTC read in the west zone is 22:30 on the day before, and two hours on gives 00:30 on
    // 1 January. In the east zone it is 15:45, and twelve hours back gives 03:45.
    const Case cases[] = {{kZoneWest, 2, {2010, 1, 1, 5, 0, 30, 0}}, {kZoneEast, -12, {2010, 1, 1, 5, 3, 45, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        TimeZoneScope zone(c.zone);
        form->spinnerTimeZone->setValue(c.box);
        sim->ClearReceived();
        // The wall clock is set just before the click, so each case starts from the same instant
        // whatever the previous case advanced.
        platform::TimeControl::SetWallClock(Utc(2010, 1, 1, 2, 0, 0));
        const int64_t start = platform::MonotonicMs();
        QTest::mouseClick(form->btnConfig, Qt::LeftButton);
        Advance(3000);
        const auto relays = Relays();
        ASSERT_EQ(relays.size(), 1u);
        // The send must come within a second of the click, or the packed clock could differ from
        // the expected one.
        ASSERT_LT(relays[0].timeMs - start, 1000) << "sent within the second the clock was set to";
        EXPECT_EQ(relays[0].RepeaterCommand(), 0xD0);
        EXPECT_EQ(relays[0].RepeaterArgs(), PackedClock(c.expected));
        EXPECT_TRUE(TickIsDone(form->tickClock));
    }
}

TEST_F(JobsEndToEnd, RejectionEndsTheJobWithARedCross)
{
    // A job that went well leaves its ticks until the next one starts.
    TickOnly({4, 45});
    clicks::Click(form->btnConfig);
    Advance(5000);
    ASSERT_TRUE(TickIsDone(form->configItems[4].tick) && TickIsDone(form->configItems[45].tick));
    sim->ClearReceived();

    TickOnly({0, 4, 45});
    repeater->Reject(0xCA, 3, 1); // the first write is refused
    clicks::Click(form->btnConfig);
    // The calibration check starts at the click. At that moment the ticks of the previous job are
    // already hidden.
    ASSERT_EQ(form->opState, osCalibrationCheck);
    for (int i : {4, 45})
        EXPECT_TRUE(form->configItems[size_t(i)].tick->isHidden()) << "the last job's tick " << i;
    Advance(5000);
    EXPECT_EQ(form->StatusText(), "  Configuration rejected by the Repeater - Check firmware version");
    EXPECT_TRUE(TickIsFailed(form->configItems[0].tick));
    // Entry 4 comes after the refused entry, so it is never reached and its tick stays hidden.
    EXPECT_TRUE(form->configItems[4].tick->isHidden());
    EXPECT_EQ(Relays().size(), 1u) << "the entries after it are not sent";
    EXPECT_EQ(form->opState, osIdle);
    // The failure beep 0x10 is the same one the connection tests expect with their dialogs.
    EXPECT_EQ(beeps.back(), 0x10u);
}

TEST_F(JobsEndToEnd, NoResponseMarksTheEntryInProgress)
{
    TickOnly({0, 4});
    repeater->DropReplies(0xCA);
    form->btnConfigClick();
    Advance(20000);
    EXPECT_EQ(form->StatusText(), "  No Response from Repeater");
    // Seven relays follow: the first send, two resends from the reply timer and four from the link
    // timer.
    EXPECT_TRUE(TickIsFailed(form->configItems[0].tick));
    // Both timers resend: the reply timer at 5 and 10 s, the link timer at
    // 3.5, 7, 10.5 and 14 s; the reply timer gives up at 15 s.
    EXPECT_EQ(Relays().size(), 7u);
    EXPECT_TRUE(dialogs.empty());
    EXPECT_EQ(form->opState, osIdle);
}

TEST_F(JobsEndToEnd, LinkFailureShowsTheDialogAndMarksTheEntry)
{
    TickOnly({0});
    // No frame at all after the request, and a link timer that gives up
    // before the reply timer does.
    form->linkTimeoutMs = 1000;
    // With no frame coming back at all, the shortened link timer gives up first and raises the
    // dialog. The reply timer's "No Response" status does not.
    sim->DropRepliesTo(0x7A);
    form->btnConfigClick();
    Advance(20000);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "A problem was found while communicating with the Vigilator");
    EXPECT_TRUE(TickIsFailed(form->configItems[0].tick));
    EXPECT_EQ(form->opState, osIdle);
}

TEST_F(JobsEndToEnd, CalibrationErrorAnsweredNoAndYes)
{
    // The repeater whose address is 0 is configured like any other.
    repeater = &AddAndSelect(0);
    // The hook below answers No, so the job stops after the calibration check and sends no write.
    repeater->SetCalibrationError(true);
    TickOnly({0});
    platform::SetMessageDlgHook([this](const std::string& text, platform::MsgDlgType type, uint32_t) {
        dialogs.push_back({text, int(type)});
        return int(platform::mrNo);
    });
    clicks::Click(form->btnConfig);
    Advance(2000);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "An internal calibration error has been detected in the Repeater.\n"
                               "Do you want to continue with the configuration?");
    EXPECT_EQ(form->StatusText(), "  Internal calibration error");
    EXPECT_TRUE(Relays().empty());
    EXPECT_EQ(form->opState, osIdle);

    dialogs.clear();
    // This time the hook answers Yes, and the job goes on to the single write.
    platform::SetMessageDlgHook([this](const std::string& text, platform::MsgDlgType type, uint32_t) {
        dialogs.push_back({text, int(type)});
        return int(platform::mrYes);
    });
    clicks::Click(form->btnConfig);
    Advance(3000);
    EXPECT_EQ(dialogs.size(), 1u);
    const auto relays = Relays();
    ASSERT_EQ(relays.size(), 1u);
    // Bytes 3 to 5 of the record are the repeater address, all zero for repeater 0.
    EXPECT_EQ(sim::Bytes(relays[0].record.begin() + 3, relays[0].record.begin() + 6), (sim::Bytes {0, 0, 0}));
    EXPECT_TRUE(TickIsDone(form->configItems[0].tick));
}

TEST_F(JobsEndToEnd, AbortInTheMiddle)
{
    TickOnly({0, 4, 5, 6, 45});
    form->btnConfigClick();
    // At 700 ms at least one write has gone out, so the abort lands in the middle of the job.
    Advance(700);
    const size_t before = Relays().size();
    ASSERT_GE(before, 1u);
    form->btnAbortClick();
    EXPECT_EQ(form->StatusText(), "  Action aborted by user");
    EXPECT_EQ(form->opState, osIdle);
    Advance(10000);
    // After the abort, ten more seconds bring no relay at all: no retry and no next entry.
    EXPECT_LE(Relays().size(), before + 0) << "nothing more is sent";
    EXPECT_TRUE(form->pageMain->isEnabled());
}

TEST_F(JobsEndToEnd, SingleEntrySends)
{
    // An unticked entry goes all the same, without a calibration check.
    TickOnly({});
    form->editSerialNum->setText("7");
    // Setting popupBox stands for the popup having been opened on the serial-number box.
    form->popupBox = form->boxSerialNum;
    form->menuSendSingleMsgClick();
    Advance(3000);
    EXPECT_TRUE(TickIsDone(form->configItems[45].tick));
    // A single send skips the calibration poll entirely.
    EXPECT_EQ(sim->CountCommand(0x2D), 0u);
    EXPECT_NE(form->StatusText().find("Configuration successfully completed in"), std::string::npos);

    // The options entry reads the repeater's options first and changes only its bit.
    sim->ClearReceived();
    // The repeater holds 0xF2 in its options. Enabling the LNA sets the lowest bit, so 0xF3 is
    // written after the 0xC8 read.
    repeater->SetItem(0x0D, {0xF2});
    form->radioEnableLna->setChecked(true);
    clicks::ChooseFromPopup(form->boxLowNoiseAmp, form->menuPopup, form->menuSendSingleMsg);
    // The tick of the previous single send is hidden as soon as the menu item is chosen, before
    // any time passes.
    EXPECT_TRUE(form->configItems[45].tick->isHidden()) << "the last send's tick goes as this one starts";
    Advance(3000);
    const auto relays = Relays();
    ASSERT_EQ(relays.size(), 2u);
    EXPECT_EQ(relays[0].RepeaterCommand(), 0xC8);
    EXPECT_EQ(relays[1].record, RecordOf({0xC0, 0x7A, 0xCA, 0x12, 0x34, 0x56, 0x0D, 0x00, 0x01, 0xF3}));
    EXPECT_TRUE(TickIsDone(form->configItems[7].tick));

    // Boxes outside the table do nothing at all.
    sim->ClearReceived();
    // The alarm telephone box has no entry in the table, so choosing send on it neither disables
    // the page nor sends anything.
    form->popupBox = form->boxAlarmTel;
    form->menuSendSingleMsgClick();
    EXPECT_TRUE(form->pageMain->isEnabled());
    Advance(1000);
    EXPECT_TRUE(Relays().empty());
}

TEST_F(JobsEndToEnd, InvalidInputIsRefusedBeforeAnythingIsSent)
{
    TickOnly({17, 45});
    // 256 does not fit the one-byte threshold.
    form->editLowRfThresh->setText("256");
    // 13000000 is one more than the 12999999 accepted earlier, so it is refused. Entry 17 comes
    // first in table order and is the only one marked.
    form->editSerialNum->setText("13000000");
    form->btnConfigClick();
    EXPECT_EQ(form->StatusText(), "  User input error - Configuration aborted");
    EXPECT_TRUE(TickIsFailed(form->configItems[17].tick));
    EXPECT_TRUE(form->configItems[45].tick->isHidden()) << "only the first invalid entry is marked";
    Advance(1000);
    EXPECT_EQ(sim->CountCommand(0x2D), 0u);
    EXPECT_TRUE(Relays().empty());

    // A text that would not fit a message is refused, not cut short.
    TickOnly({34});
    // A 300-character APN makes the job fail with a cross on entry 34. The text is not trimmed to
    // fit.
    form->editApn->setText(QString(300, 'a'));
    form->btnConfigClick();
    EXPECT_EQ(form->StatusText(), "  User input error - Configuration aborted");
    EXPECT_TRUE(TickIsFailed(form->configItems[34].tick));
    EXPECT_TRUE(form->configItems[17].tick->isHidden()) << "the last job's cross is gone";

    // A list without a selection is invalid input.
    TickOnly({0});
    // Index -1 leaves the list with no selection.
    form->comboGsmBand->setCurrentIndex(-1);
    form->btnConfigClick();
    EXPECT_EQ(form->StatusText(), "  User input error - Configuration aborted");
    Advance(1000);
    EXPECT_TRUE(Relays().empty());
}

TEST_F(JobsEndToEnd, RefusalsWithoutPortOrRepeater)
{
    TickOnly({});
    clicks::Click(form->btnConfig);
    EXPECT_EQ(form->StatusText(), "  No configurations selected");
    EXPECT_EQ(form->opState, osIdle);
    EXPECT_TRUE(form->pageMain->isEnabled()) << "the controls are back";
    TickOnly({0});
    // After the double click the test expects no repeater to be selected.
    form->boxRepeatersDblClick();
    form->btnConfigClick();
    EXPECT_EQ(form->StatusText(), "  No Repeater selected");
    EXPECT_EQ(form->opState, osIdle);
    // With both the port closed and no repeater selected, the status reports the closed port. The
    // port is checked before the repeater.
    form->portVigilator->Close();
    form->btnConfigClick();
    EXPECT_EQ(form->StatusText(), "  Not connected to a Vigilator");
    EXPECT_TRUE(form->pageMain->isEnabled());

    // In a language whose every text names its id, each refusal by its own.
    NameEveryTextByItsId();
    form->btnConfigClick();
    EXPECT_EQ(form->StatusText(), "  ~178");
    form->portVigilator->Open();
    ASSERT_TRUE(form->portVigilator->Connected());
    form->btnConfigClick();
    EXPECT_EQ(form->StatusText(), "  ~148");
    Select(kId);
    TickOnly({});
    clicks::Click(form->btnConfig);
    EXPECT_EQ(form->StatusText(), "  ~179");
    TickOnly({17});
    form->editLowRfThresh->setText("256");
    clicks::Click(form->btnConfig);
    // An input error shows two texts joined by " - ", the second naming the abort.
    EXPECT_EQ(form->StatusText(), "  ~180 - ~181");
    EXPECT_TRUE(sim->RelaysWithCommand(0xCA).empty());
    form->editLowRfThresh->setText("13");
    clicks::Click(form->btnConfig);
    // With valid input the job starts, so the status shows its first step (~182) rather than a
    // refusal.
    EXPECT_EQ(form->StatusText(), "  ~182");
    clicks::Click(form->btnAbort);
    EXPECT_EQ(form->StatusText(), "  ~183");
    EXPECT_EQ(form->opState, osIdle);
}

TEST_F(JobsEndToEnd, LatePollReplyNeverReplacesTheOutstandingRequest)
{
    TickOnly({0});
    // Only the first write is dropped, so the retry is answered and the job completes.
    repeater->DropReplies(0xCA, 1); // the first write goes unanswered: it is resent
    form->btnConfigClick();
    // By 300 ms the calibration check is over and the write is waiting for its reply.
    Advance(300);
    ASSERT_EQ(form->opState, osConfigItems);
    const sim::Bytes request = Relays().back().record;
    sim->ClearReceived();
    // A duplicate of the calibration report arrives now.
    sim::Bytes report(16, 0);
    report[0] = 0x2D;
    // Bytes 4 to 6 of the report carry the selected repeater's address, 12 34 56, so the report
    // matches the running job.
    report[4] = 0x12;
    report[5] = 0x34;
    report[6] = 0x56;
    sim->SendMessage(report);
    // A short 0x2D message follows. Neither message may start a new poll.
    sim->SendMessage({0x2D, 0x00});
    Advance(6000);
    EXPECT_EQ(sim->CountCommand(0x2D), 0u) << "no poll in answer";
    const auto resent = Relays();
    ASSERT_FALSE(resent.empty());
    // The retry must resend the original write. Had the late report replaced txMsg, a poll would
    // go out instead.
    EXPECT_EQ(resent.front().record, request) << "the retry resends the request, not a poll";
    EXPECT_NE(form->StatusText().find("Configuration successfully completed"), std::string::npos);
}
