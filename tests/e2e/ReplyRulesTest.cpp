// The rules by which replies move a job on: whose reply counts, the poll
// replies short and long, the outcome bits, the ECU options merge, the ends
// of single sends and failed reads, discovery lengths, the comms-mode reply
// and the signal-strength gauge.
#include "e2e/Clicks.h"
#include "e2e/Harness.h"

#include "link/Requests.h"
#include "platform/Clock.h"
#include "platform/SymbolFont.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

namespace {

// Command byte of the poll request and the first byte of every poll reply. Polls() picks sent
// frames out by it, and PollReply starts each reply with it.
constexpr uint8_t kPoll = 0x2D;
// First byte of every reply relayed from a repeater, followed by a reply code and the repeater's
// three address bytes.
constexpr uint8_t kChirpReply = 0x7B;

// A poll reply of `length` data bytes; from 7 bytes on it carries the
// outcome, the reason code and a repeater address.
sim::Bytes PollReply(size_t length, uint8_t outcome = 0, uint8_t reason = 0, uint32_t address = 0x123456)
{
    // Byte 1 holds the reason, byte 2 the outcome, byte 3 zero, and bytes 4 to 6 the address with
    // its high byte first. The default 0x123456 gives 0x12, 0x34, 0x56, and the tables treat that
    // default as the selected repeater.
    sim::Bytes m {kPoll, reason, outcome, 0, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
    // resize pads with zeros or cuts the message short. PollReply(16) is the seven header bytes
    // plus nine zeros; a length under 7 would drop part of the address.
    m.resize(length, 0);
    return m;
}

// A relayed reply of the repeater at `address`: code, address, payload.
sim::Bytes RelayReply(uint8_t code, uint32_t address, std::initializer_list<uint8_t> payload)
{
    // Only the low 24 bits of the address are sent, high byte first, so 0x563412 and 0x123456
    // differ in their first and last address bytes.
    sim::Bytes m {kChirpReply, code, uint8_t(address >> 16), uint8_t(address >> 8), uint8_t(address)};
    for (const uint8_t b : payload)
        m.push_back(b);
    return m;
}

// True only when the tick is shown, holds glyph 0xFB of the symbol font, and is drawn in pure red.
// A hidden tick, another glyph or another colour all count as not failed.
bool TickIsFailed(const QLabel* tick)
{
    return !tick->isHidden() && tick->text() == platform::SymbolGlyph(0xFB) &&
           tick->palette().color(QPalette::WindowText) == QColor(255, 0, 0);
}

// Keeps the frames' order and makes each time relative to start, so a resend schedule can be
// compared with exact millisecond offsets.
std::vector<int64_t> TimesFrom(const std::vector<sim::ReceivedFrame>& frames, int64_t start)
{
    std::vector<int64_t> times;
    for (const auto& f : frames)
        times.push_back(f.timeMs - start);
    return times;
}

} // namespace

// Adds helpers that force a job state without its requests, feed in a single frame, and list the
// polls the program sent.
class ReplyRules : public JobsEndToEnd {
protected:
    // Puts the program in `state` as a job would, with its controls greyed.
    void EnterState(TOpState state)
    {
        // Greys the controls first, so the form looks mid-job. opState is then set directly, which
        // skips every request the job would have sent, so the next Deliver is the only input.
        form->EnableControls(false);
        form->opState = state;
    }

    // One frame from the interface unit, taken by the next receive tick.
    void Deliver(const sim::Bytes& message)
    {
        sim->SendMessage(message);
        // 20 ms gives the receive tick one period to take the frame, so a test can read the form's
        // state right after Deliver returns.
        Advance(20);
    }

    // Reads the simulator's record of sent frames, so only polls since the last ClearReceived are
    // counted.
    std::vector<sim::ReceivedFrame> Polls() const { return sim->FramesWithCommand(kPoll); }
};

// ---------------------------------------------------------------- whose reply

TEST_F(ReplyRules, OnlyTheSelectedRepeatersRepliesAreRead)
{
    // Keeps the repeater's own signal-strength replies out, so only the frames built below reach
    // the form.
    repeater->SetSilent(true); // nothing of its own arrives meanwhile
    // Each address differs from the default PollReply address in exactly one place: the high,
    // middle or low byte, or the byte order.
    const uint32_t others[] = {0x133456, 0x123556, 0x123457, 0x563412};

    // The signal-strength tail: another repeater's value changes nothing.
    for (uint32_t other : others) {
        // From the selected repeater, this same frame shows the gauge at 20 and sets gsmLogonState
        // to 2, as the kId delivery below checks.
        Deliver(RelayReply(0xCD, other, {0x00, 0x00, 20}));
        // A second kind of relayed reply, also from the other address. It too must leave the
        // log-on state at 0.
        Deliver(RelayReply(0xFF, other, {0xCC, 0x05}));
        EXPECT_TRUE(form->guageRssi->isHidden()) << std::hex << other;
        EXPECT_EQ(form->gsmLogonState, 0) << std::hex << other;
    }
    Deliver(RelayReply(0xCD, kId, {0x00, 0x00, 20}));
    EXPECT_FALSE(form->guageRssi->isHidden());
    EXPECT_EQ(form->guageRssi->value(), 20);
    EXPECT_EQ(form->gsmLogonState, 2);

    // A job's step: the options read of a deployment waits for its own repeater.
    clicks::Click(form->btnDeploy);
    ASSERT_EQ(form->opState, osEcuOptionsRead);
    Advance(20); // the read goes out
    // Cleared only after the read has gone out, so Relays() below holds just what the options
    // replies trigger.
    sim->ClearReceived();
    for (uint32_t other : others) {
        // An options reply for item 0x0D from any other address must neither move the job on nor
        // cause a write.
        Deliver(RelayReply(0xC9, other, {0x0D, 0x01}));
        EXPECT_EQ(form->opState, osEcuOptionsRead) << std::hex << other;
    }
    EXPECT_TRUE(Relays().empty()) << "no options write for another repeater's options";
    // The selected repeater's own reply moves the job to osDeploy and sends exactly one write.
    Deliver(RelayReply(0xC9, kId, {0x0D, 0x01}));
    EXPECT_EQ(form->opState, osDeploy);
    const auto relays = Relays();
    ASSERT_EQ(relays.size(), 1u);
    // The write carries the item code 0x0D, then 0x00, 0x01, and the merged value. Here the stored
    // 0x01 goes out as 0x03.
    EXPECT_EQ(relays[0].RepeaterArgs(), (sim::Bytes {0x0D, 0x00, 0x01, 0x03}));
}

// ---------------------------------------------------------------- poll replies

TEST_F(ReplyRules, PollRepliesByLengthAddressAndState)
{
    // The simulator sends no reply of its own to a poll, so each case's reply is the only one, and
    // any poll counted is the form's reaction to it.
    sim->DropRepliesTo(kPoll); // the replies are the test's own
    struct Case {
        const char* what;
        TOpState state;
        sim::Bytes reply;
        TOpState after;
        // polledAgain means exactly one new poll follows the reply; otherwise none does.
        bool polledAgain;
    };
    const Case cases[] = {
        // 15 data bytes are a short reply, 16 a long one.
        {"short 15 steps the patrol poll", osPatrolPoll, PollReply(15, 0x01), osPatrolOutcome, true},
        {"short 2 steps the patrol poll", osPatrolPoll, {kPoll, 0x00}, osPatrolOutcome, true},
        {"a long report before any short one", osPatrolPoll, PollReply(16), osPatrolPoll, true},
        {"short 15 is no outcome", osPatrolOutcome, PollReply(15), osPatrolOutcome, true},
        {"long 16 is the outcome", osPatrolOutcome, PollReply(16), osIdle, false},
        {"long 17 is the outcome", osPatrolOutcome, PollReply(17), osIdle, false},
        {"another repeater's report (high)", osPatrolOutcome, PollReply(16, 0, 0, 0x133456), osPatrolOutcome, true},
        {"another repeater's report (middle)", osPatrolOutcome, PollReply(16, 0, 0, 0x123556), osPatrolOutcome, true},
        {"another repeater's report (low)", osPatrolOutcome, PollReply(16, 0, 0, 0x123457), osPatrolOutcome, true},
        {"log-on poll", osLogOnPoll, PollReply(15), osLogOnOutcome, true},
        {"test SMS poll", osTestSmsPoll, PollReply(15), osTestSmsOutcome, true},
        {"log-off poll", osLogOffPoll, PollReply(15), osLogOffOutcome, true},
        {"FTP test poll", osTestFtpPoll, PollReply(15), osTestFtpOutcome, true},
        {"deployment log-off poll", osDeployLogOffPoll, PollReply(15), osDeployLogOffOutcome, true},
        {"long report in the log-on poll", osLogOnPoll, PollReply(16, 0x01), osLogOnPoll, true},
        // The calibration check has no short step: it polls on.
        {"short reply in the calibration check", osCalibrationCheck, PollReply(15, 0x51), osCalibrationCheck, true},
        {"another's report in the calibration check", osCalibrationCheck, PollReply(16, 0, 0, 0x123457),
         osCalibrationCheck, true},
        // Idle: a late reply is left alone.
        {"short reply while idle", osIdle, PollReply(15), osIdle, false},
        {"long report while idle", osIdle, PollReply(16), osIdle, false},
    };
    // Each case starts from an ended job and then jumps straight to its state, so one case's
    // leftovers cannot carry into the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->EndOperation();
        EnterState(c.state);
        // Clears the record, so Polls() counts only the reaction to this one reply.
        sim->ClearReceived();
        Deliver(c.reply);
        EXPECT_EQ(form->opState, c.after);
        EXPECT_EQ(Polls().size(), c.polledAgain ? 1u : 0u);
        if (c.polledAgain) {
            // The follow-up poll must be the plain framed poll request, with nothing after the
            // command byte.
            EXPECT_EQ(Polls()[0].record, RecordOf({0xC0, kPoll}));
        }
    }
    // Leaves the form idle for the fixture's teardown.
    form->EndOperation();
}

TEST_F(ReplyRules, OutcomeBitsAndTheirTexts)
{
    sim->DropRepliesTo(kPoll);
    struct Case {
        TOpState state;
        uint8_t outcome;
        uint8_t reason;
        const char* status;
        uint32_t beep;
        // Each case resets gsmLogonState to 0, so -1 expects it still at 0 after the reply.
        int logonState; // -1: unchanged
    };
    // Each job tests a single bit. Outcome 0xFE has bit 0 clear, so the log-on fails even with
    // every other bit set. The reason code only picks the failure text: 0x27 beside outcome 0x01
    // is still a success. 0xFD clears bit 1 and 0xEF clears bit 4. Log-off reads bit 0 the other
    // way round.
    const Case cases[] = {
        {osPatrolOutcome, 0x00, 0x00, "  Patrol complete", 0x40, -1},
        // Bit 0: logged on.
        {osLogOnOutcome, 0x01, 0x27, "  Log-on successful", 0x40, 2},
        {osLogOnOutcome, 0xFF, 0x00, "  Log-on successful", 0x40, 2},
        {osLogOnOutcome, 0xFE, 0x27, "  Logon Failed - Illegal GSM Band", 0x10, 1},
        {osLogOnOutcome, 0x00, 0x33, "  Logon Failed - SIM Card Not Detected", 0x10, 1},
        {osLogOnOutcome, 0x00, 0x34, "  Logon Failed - SIM Error", 0x10, 1},
        {osLogOnOutcome, 0x00, 0x2F, "  Logon Failed - Modem Communication Error", 0x10, 1},
        {osLogOnOutcome, 0x00, 0x50, "  Logon Failed - Unknown Error", 0x10, 1},
        // Log-off: bit 0 clear is success.
        {osLogOffOutcome, 0x00, 0x00, "  Log-off successful", 0x40, -1},
        {osLogOffOutcome, 0xFE, 0x00, "  Log-off successful", 0x40, -1},
        {osLogOffOutcome, 0x01, 0x00, "  Repeater could not log off the network!!", 0x10, -1},
        // Bit 1: SMS sent; bit 4: FTP test passed.
        {osTestSmsOutcome, 0x02, 0x00, "  SMS Successfully Sent", 0x40, -1},
        {osTestSmsOutcome, 0xFD, 0x00, "  SMS Send Failed", 0x10, -1},
        {osTestFtpOutcome, 0x10, 0x00, "  FTP Test Successful", 0x40, -1},
        {osTestFtpOutcome, 0xEF, 0x00, "  FTP Test Failed", 0x10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.state)) + " outcome " + std::to_string(c.outcome));
        // Reset here so cases that leave the log-on state alone still show 0.
        form->gsmLogonState = 0;
        // Cleared, so each case can expect exactly its one beep.
        beeps.clear();
        EnterState(c.state);
        // Starts the flash timer with the text at its hidden half. The outcome must then both stop
        // the timer and leave the text shown.
        form->timerTextFlash->SetEnabled(true);
        form->SetSimplePanel(false); // the flashing text, at its dark half
        sim->ClearReceived();
        // A 16-byte reply with the default address is the long report from the selected repeater,
        // which carries the outcome.
        Deliver(PollReply(16, c.outcome, c.reason));
        EXPECT_EQ(form->StatusText(), c.status);
        EXPECT_FALSE(form->timerTextFlash->Enabled()) << "the text stops flashing";
        EXPECT_TRUE(form->SimplePanel()) << "and stays shown";
        // One beep per outcome: 0x40 on every success row in the table, 0x10 on every failure row.
        EXPECT_EQ(beeps, (std::vector<uint32_t> {c.beep}));
        EXPECT_EQ(form->opState, osIdle);
        EXPECT_TRUE(form->pageMain->isEnabled()) << "the job ended";
        EXPECT_TRUE(Polls().empty());
        EXPECT_EQ(form->gsmLogonState, c.logonState < 0 ? 0 : c.logonState);
    }
    // None of the outcomes opens a dialog; they report through the status text alone.
    EXPECT_TRUE(dialogs.empty());
}

TEST_F(ReplyRules, PollsAreResentEveryQuarterSecond)
{
    // No poll reply at all: the link timer resends the calibration poll
    // every 250 ms, five sends in all, then the link error.
    sim->DropRepliesTo(kPoll);
    // Only entry 0 is ticked, so the Config job has a single item behind its calibration check.
    TickOnly({0});
    // Taken before the click, so send times count from the moment the job starts.
    const int64_t start = platform::MonotonicMs();
    clicks::Click(form->btnConfig);
    // 1240 ms covers sends at 0 to 1000 but stops just before the fifth send's 250 ms run out at
    // 1250. The Advance(20) below crosses that point.
    Advance(1240);
    EXPECT_EQ(TimesFrom(Polls(), start), (std::vector<int64_t> {0, 250, 500, 750, 1000}));
    EXPECT_TRUE(dialogs.empty()) << "the fifth send has its 250 ms too";
    Advance(20);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "A problem was found while communicating with the Vigilator");
    EXPECT_EQ(form->opState, osIdle);
    // The job fails at its first step, so no item is ever relayed.
    EXPECT_TRUE(Relays().empty());
}

TEST_F(ReplyRules, TheCalibrationCheckPollsOnThroughShortReplies)
{
    // Every poll gets a short reply until QueuePollReport adds a long one.
    sim->SetIdlePollReports(false); // short replies only, until a report is queued
    TickOnly({0});
    clicks::Click(form->btnConfig);
    Advance(1000);
    EXPECT_EQ(form->opState, osCalibrationCheck);
    // In osCalibrationCheck, each short reply brings the next poll at once, so 1000 ms gives at
    // least five.
    const size_t polls = Polls().size();
    EXPECT_GE(polls, 5u) << "each short reply is answered by the next poll";
    EXPECT_TRUE(dialogs.empty());
    EXPECT_TRUE(Relays().empty());

    // A report from the selected address is sent as the next long poll reply, and it ends the
    // check.
    sim::PollReport report;
    report.address = kId;
    sim->QueuePollReport(report);
    Advance(2000);
    ASSERT_EQ(Relays().size(), 1u) << "the report lets the items go";
    // The one write is for the only ticked entry.
    EXPECT_EQ(Relays()[0].RepeaterArgs()[0], 0x11);
    // rfind(prefix, 0) == 0 is a starts-with test; the time taken follows the prefix.
    EXPECT_EQ(form->StatusText().rfind("  Configuration successfully completed in", 0), 0u);
}

// ---------------------------------------------------------------- deployment log-off

TEST_F(ReplyRules, AFailedDeploymentLogOffStillEndsInTheDeployedDialog)
{
    // Logged on, so the deployment runs its log-off poll.
    repeater->SetLoggedOn(true);
    repeater->Gsm().logOffSucceeds = false;
    // 1600 ms lets a signal-strength reply arrive and set gsmLogonState to 2.
    Advance(1600);
    ASSERT_EQ(form->gsmLogonState, 2);
    beeps.clear();
    clicks::Click(form->btnDeploy);
    Advance(8000);
    // The log-off failure text stays as the status, while the deployment still ends with the
    // success dialog below.
    EXPECT_EQ(form->StatusText(), "  Repeater could not log off the network!!");
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].text, "SMS Repeater Successfully Deployed");
    // Only the failure beep 0x10 is heard.
    EXPECT_EQ(beeps, (std::vector<uint32_t> {0x10})) << "the dialog adds no beep";
    // 0xFF in the first address byte marks that no repeater is selected.
    EXPECT_EQ(form->repeaterAddr[0], 0xFF) << "selection cleared";
    EXPECT_EQ(form->opState, osIdle);
}

// ---------------------------------------------------------------- ECU options

TEST_F(ReplyRules, OptionsAreMergedFieldByField)
{
    struct Case {
        const char* what;
        int entry;      // 7 low-noise amplifier, 13 report format
        bool single;    // single send, else a job with the entry alone ticked
        uint8_t stored;
        bool lna;
        int format;
        uint8_t written;
    };
    // Format 0 clears bits 3 and 4, so 0xFF becomes 0xE7. Format 1 sets bit 3 and clears bit 4, so
    // 0xFF becomes 0xEF and 0x10 becomes 0x08. The amplifier sets or clears bit 0: 0xFF becomes
    // 0xFE and 0x18 becomes 0x19. In the single rows, the control not being sent has no effect on
    // the value.
    const Case cases[] = {
        // The report format owns bits 3 and 4; everything else is kept.
        {"format 0 over FF", 13, false, 0xFF, false, 0, 0xE7},
        {"format 1 over FF", 13, false, 0xFF, false, 1, 0xEF},
        {"format 1 over 10", 13, false, 0x10, false, 1, 0x08},
        {"format 0 over FF, single", 13, true, 0xFF, true, 0, 0xE7},
        {"format 1 over 10, single", 13, true, 0x10, true, 1, 0x08},
        // The amplifier owns bit 0.
        {"LNA off over FF", 7, false, 0xFF, false, 1, 0xFE},
        {"LNA on over 00", 7, false, 0x00, true, 1, 0x01},
        {"LNA off over FF, single", 7, true, 0xFF, false, 0, 0xFE},
        {"LNA on over 18, single", 7, true, 0x18, true, 0, 0x19},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Seeds the repeater's stored one-byte value for item 0x0D, which the read returns and the
        // merge starts from.
        repeater->SetItem(0x0D, {c.stored});
        (c.lna ? form->radioEnableLna : form->radioDisableLna)->setChecked(true);
        form->comboReportFormat->setCurrentIndex(c.format);
        // A single send ticks nothing, so only the popup's own entry can go out. A job ticks that
        // entry alone.
        TickOnly(c.single ? std::initializer_list<int> {} : std::initializer_list<int> {c.entry});
        sim->ClearReceived();
        if (c.single) {
            clicks::ChooseFromPopup(form->configItems[size_t(c.entry)].box, form->menuPopup,
                                    form->menuSendSingleMsg);
        } else {
            clicks::Click(form->btnConfig);
        }
        Advance(4000);
        const auto relays = Relays();
        // Exactly two relays: the read of the stored value, then the merged write.
        ASSERT_EQ(relays.size(), 2u);
        EXPECT_EQ(relays[0].RepeaterCommand(), 0xC8) << "read first";
        EXPECT_EQ(relays[1].RepeaterArgs(), (sim::Bytes {0x0D, 0x00, 0x01, c.written}));
        // The repeater now holds the merged byte, not the byte the form would write from scratch.
        EXPECT_EQ(*repeater->Item(0x0D), (sim::Bytes {c.written}));
        EXPECT_EQ(form->opState, osIdle);
    }
}

TEST_F(ReplyRules, ASingleSendEndsWithItsOwnEntry)
{
    // Four entries ticked, and three of them sent one at a time from the popup. Entry 5 is never
    // chosen.
    TickOnly({0, 4, 5, 45});
    for (int entry : {0, 4, 45}) {
        SCOPED_TRACE(entry);
        sim->ClearReceived();
        clicks::ChooseFromPopup(form->configItems[size_t(entry)].box, form->menuPopup, form->menuSendSingleMsg);
        Advance(4000);
        const auto relays = Relays();
        ASSERT_EQ(relays.size(), 1u) << "the ticked entries after it stay unsent";
        // The one relay carries the chosen entry's own item code as its first argument.
        EXPECT_EQ(relays[0].RepeaterArgs()[0], form->configItems[size_t(entry)].code);
        EXPECT_EQ(form->StatusText().rfind("  Configuration successfully completed in", 0), 0u);
        EXPECT_EQ(form->opState, osIdle);
        for (int other : {0, 4, 5, 45}) {
            if (other != entry) {
                // No other entry, ticked or not, gets a result mark from a single send.
                EXPECT_TRUE(form->configItems[size_t(other)].tick->isHidden()) << other;
            }
        }
    }
}

TEST_F(ReplyRules, ARedCrossWhenTheOptionsReadIsNeverAnswered)
{
    struct Case {
        const char* what;
        int entry;
        bool single;
        bool linkGivesUp; // else the reply timer does
    };
    const Case cases[] = {
        {"job, link", 13, false, true},     {"job, link (amplifier)", 7, false, true},
        {"job, reply timer", 13, false, false}, {"single amplifier, reply timer", 7, true, false},
        {"single format, reply timer", 13, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.clear();
        // Clears the previous case's dropped replies before the next line drops them again.
        repeater->ClearFaults();
        // The repeater never answers the options read, so the write that should follow it never
        // happens.
        repeater->DropReplies(0xC8);
        // A link that gives up before the reply timer does, or the reverse.
        form->linkTimeoutMs = c.linkGivesUp ? 1000 : 3500;
        TickOnly(c.single ? std::initializer_list<int> {} : std::initializer_list<int> {c.entry});
        sim->ClearReceived();
        if (c.single)
            clicks::ChooseFromPopup(form->configItems[size_t(c.entry)].box, form->menuPopup,
                                    form->menuSendSingleMsg);
        else
            clicks::Click(form->btnConfig);
        // 20 s covers every resend and whichever timer fires.
        Advance(20000);
        EXPECT_TRUE(TickIsFailed(form->configItems[size_t(c.entry)].tick));
        EXPECT_EQ(form->opState, osIdle);
        // When the link gives up, the communications error dialog is shown. When the reply timer
        // ends the job, there is no dialog, only the no-response status.
        if (c.linkGivesUp) {
            ASSERT_EQ(dialogs.size(), 1u);
            EXPECT_EQ(dialogs[0].text, "A problem was found while communicating with the Vigilator");
        } else {
            EXPECT_TRUE(dialogs.empty());
            EXPECT_EQ(form->StatusText(), "  No Response from Repeater");
        }
        // Every relay sent is a read; a write never goes out.
        for (const auto& f : Relays())
            EXPECT_EQ(f.RepeaterCommand(), 0xC8) << "no write without the read";
    }
}

// ---------------------------------------------------------------- the interface unit's own replies

TEST_F(ReplyRules, ADiscoveryReplyOfTheWrongLengthIsIgnoredWhole)
{
    QListWidget* list = form->boxRepeaters;
    // The fixture starts with two repeaters listed.
    ASSERT_EQ(list->count(), 2);
    sim->DropRepliesTo(0x78);
    // Neither discovery command gets an automatic reply, so only the delivered frames count.
    // CountCommand(0x79) then shows whether the form asked for more.
    sim->DropRepliesTo(0x79);
    // Lengths 3, 5, 7, 7, 9 and 11: none is 2 plus a multiple of 4. The 0x79 row is rejected on
    // length too.
    const sim::Bytes bad[] = {
        {0x78, 0x00, 0x00},
        {0x78, 0x00, 0x00, 0x00, 0x24},
        {0x78, 0x00, 0x00, 0x00, 0x24, 0x1F, 0x00},
        {0x78, 0x01, 0x00, 0x00, 0x24, 0x1F, 0x00}, // its more-follows flag too
        {0x79, 0x00, 0x00, 0x00, 0x24, 0x1F, 0x00, 0x00, 0x00},
        {0x78, 0x00, 0x00, 0x00, 0x24, 0x1F, 0x00, 0x00, 0x00, 0x01, 0x00},
    };
    for (const sim::Bytes& reply : bad) {
        SCOPED_TRACE(reply.size());
        sim->ClearReceived();
        Deliver(reply);
        // A frame of the wrong length changes nothing in the list and sends no follow-up request.
        EXPECT_EQ(list->count(), 2);
        EXPECT_EQ(sim->CountCommand(0x79), 0u);
    }
    // 2 + 4k bytes: the cycle's one repeater is all that is listed.
    Deliver({0x78, 0x00, 0x00, 0x00, 0x24, 0x1F});
    ASSERT_EQ(list->count(), 1);
    // The address bytes 0x00 0x00 0x24 0x1F read as 9247 and are shown as 0000-9247.
    EXPECT_EQ(list->item(0)->text().toStdString(), " 0000-9247");
    // Two bytes is 2 + 4 × 0, so a cycle with no repeaters empties the list.
    Deliver({0x78, 0x00});
    EXPECT_EQ(list->count(), 0);
}

TEST_F(ReplyRules, TheCommsModeReplyStopsTheReplyTimer)
{
    // The options read goes unanswered, so the reply timer is still running when the comms-mode
    // reply arrives.
    repeater->DropReplies(0xC8);
    clicks::Click(form->btnDeploy);
    ASSERT_EQ(form->opState, osEcuOptionsRead);
    ASSERT_TRUE(form->timerMsgTimeout->Enabled());
    // A reply from the interface unit itself, not relayed. It stops the reply timer and ends the
    // job with its own status text.
    Deliver({0xA5, 0x01});
    EXPECT_FALSE(form->timerMsgTimeout->Enabled());
    EXPECT_EQ(form->opState, osIdle);
    EXPECT_EQ(form->StatusText(), "  Vigilator-Repeater Communications set");
    sim->ClearReceived();
    // Well past any reply time-out, so a timer that was still running would have resent the read
    // or shown the no-response text.
    Advance(20000);
    EXPECT_TRUE(sim->RelaysWithCommand(0xC8).empty()) << "the read is not resent";
    EXPECT_NE(form->StatusText(), "  No Response from Repeater");
    EXPECT_TRUE(dialogs.empty());

    // Also outside a job: a request sent while idle waits for no more replies.
    ASSERT_EQ(form->opState, osIdle);
    // Sends an options request outside any job, which starts the reply timer just as a job step
    // does.
    QueueCheckOptions(form);
    ASSERT_TRUE(form->timerMsgTimeout->Enabled());
    Deliver({0xA5, 0x01});
    EXPECT_FALSE(form->timerMsgTimeout->Enabled());
    sim->ClearReceived();
    Advance(20000);
    EXPECT_TRUE(sim->RelaysWithCommand(0xC8).empty());
    EXPECT_NE(form->StatusText(), "  No Response from Repeater");
}

// ---------------------------------------------------------------- signal strength

TEST_F(ReplyRules, GaugeColourAndValueBySignalStrength)
{
    // Logged on, so each signal-strength reply carries a value, not a refusal.
    repeater->SetLoggedOn(true);
    const QColor red(255, 0, 0), green(0, 0x80, 0);
    struct Case {
        uint8_t strength;
        int bar;
        const char* text;
        QColor colour;
    };
    const Case cases[] = {
        {0, 0, "0.0%", red},      {2, 2, "6.3%", red},        {6, 6, "18.8%", red},       {7, 7, "21.9%", green},
        {16, 16, "50.0%", green}, {32, 32, "100.0%", green},  {40, 32, "100.0%", green},
        {0xFF, 0, "???", red},    {7, 7, "21.9%", green},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.strength));
        repeater->SetSignalStrength(c.strength);
        // 1600 ms covers one 1.5 s request cycle and its reply.
        Advance(1600);
        EXPECT_FALSE(form->guageRssi->isHidden());
        EXPECT_EQ(form->guageRssi->value(), c.bar);
        EXPECT_EQ(form->textRssiValue->text().toStdString(), c.text);
        // The bar's fill colour is the palette's Highlight role.
        EXPECT_EQ(form->guageRssi->palette().color(QPalette::Highlight), c.colour);
    }
}

TEST_F(ReplyRules, SignalStrengthRefusalLampAndRequestTimer)
{
    // Logged on, then not: the refusal hides the gauge and says so in its two texts.
    repeater->SetLoggedOn(true);
    Advance(1600);
    ASSERT_FALSE(form->guageRssi->isHidden());
    ASSERT_FALSE(form->textRssiValue->isHidden());
    ASSERT_TRUE(form->textRssiError->isHidden());
    ASSERT_TRUE(form->btnLogOff->isEnabled() && !form->btnLogOn->isEnabled());
    repeater->SetLoggedOn(false);
    Advance(1600);
    EXPECT_TRUE(form->guageRssi->isHidden());
    EXPECT_TRUE(form->textRssiValue->isHidden());
    // The value text is reset to 0% even though it is hidden.
    EXPECT_EQ(form->textRssiValue->text().toStdString(), "0%");
    EXPECT_FALSE(form->textRssiError->isHidden());
    EXPECT_EQ(form->textRssiError->text().toStdString(), "<Not Logged on to GSM Network>");
    // The selected-repeater line gets the not-logged-on text after the repeater's id.
    EXPECT_EQ(form->textSelectedRepeater->text().toStdString(), "0119-3046, Not logged on to GSM Network");
    EXPECT_TRUE(form->btnLogOn->isEnabled());
    EXPECT_FALSE(form->btnLogOff->isEnabled());

    // A reply lights the signal lamp lime; the receive lamp's timer puts it back.
    std::vector<QColor> lamp;
    // Records every Window colour the lamp takes while watch is alive.
    const auto watch = clicks::WatchPalette(form->ledRssi, QPalette::Window, lamp);
    repeater->SetLoggedOn(true);
    Advance(1600);
    // Lime only needs to appear once; the receive lamp's timer may already have put it back.
    EXPECT_NE(std::find(lamp.begin(), lamp.end(), QColor(0, 255, 0)), lamp.end());

    // Each answer restarts the 1.5 s request timer: the next request comes
    // 1.5 s after the answer, not after the request before.
    auto requests = [this] {
        std::vector<int64_t> times;
        for (const auto& f : sim->Received())
            if (f.IsRelay() && f.RepeaterCommand() == 0xCC)
                times.push_back(f.timeMs);
        return times;
    };
    sim->ClearReceived();
    // Waits for a request, so the point in the 1.5 s cycle is known.
    while (requests().empty())
        Advance(10);
    // 700 ms into the cycle. A timer counting from the request would fire 800 ms after the answer;
    // one restarted by the answer fires 1500 ms after it.
    Advance(700);
    const int64_t answered = platform::MonotonicMs();
    Deliver(RelayReply(0xCD, kId, {0x00, 0x00, 0x10}));
    const size_t before = requests().size();
    Advance(1600);
    const auto times = requests();
    ASSERT_GT(times.size(), before);
    EXPECT_GE(times[before] - answered, 1500);
    // The next request falls within one 20 ms receive tick after 1500 ms from the answer.
    EXPECT_LT(times[before] - answered, 1500 + 20);

    // In a language whose every text names its id, the texts of both replies.
    NameEveryTextByItsId();
    Advance(1600);
    // The logged-on text now shows as its id, 253.
    EXPECT_EQ(form->textSelectedRepeater->text().toStdString(), "0119-3046, ~253");
    repeater->SetLoggedOn(false);
    Advance(1600);
    // The not-logged-on text shows as id 248, both in the error text and in the selected-repeater
    // line.
    EXPECT_EQ(form->textRssiError->text().toStdString(), "<~248>");
    EXPECT_EQ(form->textSelectedRepeater->text().toStdString(), "0119-3046, ~248");
}
