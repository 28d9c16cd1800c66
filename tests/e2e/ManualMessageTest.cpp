// Manual messages typed on the engineering tab and sent with the Tx buttons,
// against the simulator, with the message log open beside them.
#include "e2e/Clicks.h"
#include "e2e/Harness.h"

#include "link/Mme.h"
#include "platform/Clock.h"
#include "tools/Msglog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <algorithm>

namespace {

// Fixture for the Tx buttons: the connected program with the repeater kId listed and selected, the
// configuration tab and its engineering page brought to the front, and relayed sending checked,
// which is the default each test starts from.
class ManualMessages : public JobsEndToEnd {
protected:
    void SetUp() override
    {
        JobsEndToEnd::SetUp();
        // Both pages are brought forward so the Tx buttons are visible; a click on a hidden button
        // would not reach it, so SetUp stops at once if one stays hidden.
        form->pageMain->setCurrentWidget(form->tabConfig);
        form->pageKvt->setCurrentWidget(form->tabEngineering);
        ASSERT_TRUE(form->btnSend1->isVisible());
        ASSERT_TRUE(form->checkSendToRepeater->isChecked()) << "relayed is the default";
    }
    void TearDown() override
    {
        // Only tests that call OpenLog have a log window; it is closed before the base teardown.
        if (formMsgLog)
            formMsgLog->close();
        JobsEndToEnd::TearDown();
    }
    // Types the text into the editor with the keyboard, from its start.
    void TypeInto(QLineEdit* edit, const std::string& text)
    {
        // Clearing and putting the caret at 0 makes every typed key land from the mask's first
        // place, so the digits show as "3A 02 " whatever the editor held before.
        edit->clear();
        edit->setCursorPosition(0);
        for (char c : text)
            clicks::Type(edit, c);
    }
    void OpenLog()
    {
        // Bit 2 of the distributor's option word is what makes the Message Log entry appear in
        // Tools, as the options test shows; the log is then opened through the menus as a user
        // would.
        form->distOptions |= 2;
        ApplyMessageLogOption(form);
        QMenuBar* bar = form->menubar;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(form->menuTools->menuAction()).center());
        ASSERT_TRUE(form->menuTools->isVisible());
        QTest::mouseClick(form->menuTools, Qt::LeftButton, {},
                          form->menuTools->actionGeometry(form->menuMessageLog).center());
        ASSERT_NE(formMsgLog, nullptr);
    }
    std::vector<std::string> LogLines() const
    {
        std::vector<std::string> out;
        for (int i = 0; i < formMsgLog->lines->Count(); ++i)
            out.push_back(formMsgLog->lines->Line(i));
        return out;
    }
    // Times of the relayed frames with this repeater command, counted from the given moment: for a
    // silent repeater that is 0, 5000 and 10000.
    std::vector<int64_t> SendTimes(uint8_t repeaterCommand, int64_t from) const
    {
        std::vector<int64_t> t;
        for (const auto& f : sim->RelaysWithCommand(repeaterCommand))
            t.push_back(f.timeMs - from);
        return t;
    }
};

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

} // namespace

TEST_F(ManualMessages, DirectMessageReachesTheUnitByteForByteAndTheLogShowsBothWays)
{
    // The log is opened first, so both the outgoing record and the unit's reply are logged.
    OpenLog();
    QTest::mouseClick(form->checkSendToRepeater, Qt::LeftButton);
    ASSERT_FALSE(form->checkSendToRepeater->isChecked());
    TypeInto(form->editManualMsg1, "3a02");
    // Lower-case digits show upper-case, with a blank after each pair.
    EXPECT_EQ(form->editManualMsg1->displayText().left(6).toStdString(), "3A 02 ");
    clicks::Click(form->btnSend1);
    Advance(100);
    const auto sent = FramesWithCommand(0x3A);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].wire, RecordOf({0x24, 0x04, 0xC0, 0x3A, 0x02, 0x04}));
    EXPECT_EQ(form->StatusText(), "  Queueing Message");
    const auto lines = LogLines();
    // A log line is each byte as a blank and two upper-case hex digits, with no frame bytes around
    // the record.
    EXPECT_TRUE(Contains(lines, " C0 3A 02"));
    const auto replies = sim->SentWithId(0x3A);
    ASSERT_FALSE(replies.empty()) << "the keep-alive was answered";
    std::string reply;
    // The reply is turned into the same form, e.g. 7B 3A becomes " 7B 3A": b >> 4 gives the high
    // digit, b & 15 the low one.
    for (uint8_t b : replies.back().message) {
        static const char hex[] = "0123456789ABCDEF";
        reply += ' ';
        reply += hex[b >> 4];
        reply += hex[b & 15];
    }
    EXPECT_TRUE(Contains(lines, reply)) << reply;
}

TEST_F(ManualMessages, EveryTxButtonSendsItsOwnEditor)
{
    QLineEdit* edits[] = {form->editManualMsg1, form->editManualMsg2, form->editManualMsg3, form->editManualMsg4,
                          form->editManualMsg5, form->editManualMsg6, form->editManualMsg7, form->editManualMsg8};
    QPushButton* buttons[] = {form->btnSend1, form->btnSend2, form->btnSend3, form->btnSend4,
                              form->btnSend5, form->btnSend6, form->btnSend7, form->btnSend8};
    QTest::mouseClick(form->checkSendToRepeater, Qt::LeftButton);
    // Commands 70 to 77 each get their own editor, so every received record shows which editor was
    // sent.
    for (int i = 0; i < 8; ++i)
        TypeInto(edits[i], "7" + std::to_string(i)); // 70 .. 77: commands the unit ignores
    // Clicked from the eighth button down, so the first record must be 77: a button sending
    // another editor's text shows as a wrong value at that place.
    for (int i = 7; i >= 0; --i)
        clicks::Click(buttons[i]);
    Advance(100);
    std::vector<sim::Bytes> records;
    // Only two-byte records in 70..77 are counted, leaving out the keep-alive and the
    // signal-strength polls.
    for (const auto& f : sim->Received())
        if (f.record.size() == 2 && f.record[1] >= 0x70 && f.record[1] <= 0x77)
            records.push_back(f.record);
    ASSERT_EQ(records.size(), 8u);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(records[size_t(i)], RecordOf({0xC0, uint8_t(0x77 - i)}));
}

TEST_F(ManualMessages, EmptyEditorSendsNothingAndLeavesTheStatus)
{
    form->SetStatusText("  before");
    TypeInto(form->editManualMsg2, "");
    clicks::Click(form->btnSend2);
    Advance(100);
    // With an empty editor the only frames out are relayed 0xCC polls, and the status keeps the
    // text set before.
    for (const auto& f : sim->Received())
        EXPECT_TRUE(f.IsRelay() && f.RepeaterCommand() == 0xCC) << "only the signal-strength poll went out";
    EXPECT_EQ(form->StatusText(), "  before");
}

TEST_F(ManualMessages, KeysOtherThanHexDigitsBackspaceAndBlankTypeNothing)
{
    QLineEdit* edit = form->editManualMsg3;
    TypeInto(edit, "g-x!AbCdEfaBcDeF");
    // Letters, minus signs and punctuation are refused; both cases of a to f are taken and shown
    // upper-case.
    EXPECT_EQ(ManualMessageDigits(edit->text().toStdString()), "ABCDEFABCDEF") << "every letter in both cases";
    TypeInto(edit, "c8 0d");
    // A typed blank is accepted but adds no digit.
    EXPECT_EQ(ManualMessageDigits(edit->text().toStdString()), "C80D");
    QTest::keyClick(edit, Qt::Key_Backspace);
    EXPECT_EQ(ManualMessageDigits(edit->text().toStdString()), "C80");
    TypeInto(edit, "a b");
    // "a b" shows as A, the mask's blank and the typed blank, then B.
    EXPECT_EQ(edit->displayText().left(4).toStdString(), "A  B") << "the blank shows";
}

TEST_F(ManualMessages, EndKeyPutsTheCaretAfterTheLastTypedCharacter)
{
    QLineEdit* edit = form->editManualMsg4;
    TypeInto(edit, "3A02");
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_End);
    // After 3A 02, not at the end of the mask; the edit itself steps over the
    // blank that separates the pairs, to where the next digit goes.
    EXPECT_EQ(edit->cursorPosition(), 6);
    // With nothing typed End goes to 0, even from a caret left at 7; with one digit it stops after
    // it, at 1.
    TypeInto(edit, "");
    edit->setCursorPosition(7);
    QTest::keyClick(edit, Qt::Key_End);
    EXPECT_EQ(edit->cursorPosition(), 0);
    TypeInto(edit, "1");
    edit->setCursorPosition(0);
    QTest::keyClick(edit, Qt::Key_End);
    EXPECT_EQ(edit->cursorPosition(), 1);
}

TEST_F(ManualMessages, RelayedMessageWhoseAnswerComesBackIsSentOnce)
{
    OpenLog();
    // Item 0x0D holds 05, so the relayed read of it is answered with that byte.
    repeater->SetItem(0x0D, {0x05});
    form->checkSendToRepeater->setChecked(true);
    TypeInto(form->editManualMsg1, "C80D");
    const int64_t start = platform::MonotonicMs();
    clicks::Click(form->btnSend1);
    EXPECT_EQ(form->StatusText(), "  Queueing Message");
    Advance(20000);
    // The answer came in time, so the request went out once, at the moment of the click, and was
    // never resent within 20 seconds.
    EXPECT_EQ(SendTimes(0xC8, start), (std::vector<int64_t>{0}));
    const auto sent = sim->RelaysWithCommand(0xC8);
    ASSERT_EQ(sent.size(), 1u);
    // A relayed record is C0 7A, the repeater command, the selected repeater's address 12 34 56
    // from kId, then the typed arguments.
    EXPECT_EQ(sent[0].record, RecordOf({0xC0, 0x7A, 0xC8, 0x12, 0x34, 0x56, 0x0D}));
    EXPECT_EQ(form->StatusText(), "  Queueing Message") << "no failure reported";
    EXPECT_TRUE(beeps.empty());
    EXPECT_FALSE(form->timerMsgTimeout->Enabled());
    const auto lines = LogLines();
    EXPECT_TRUE(Contains(lines, " C0 7A C8 12 34 56 0D"));
    // The answer comes back with command C9 and item 0x0D, followed by its value 05.
    EXPECT_TRUE(Contains(lines, " 7B C9 12 34 56 0D 05")) << "the answer is in the log";
}

TEST_F(ManualMessages, RelayedMessageRefusedByTheRepeaterIsAnsweredToo)
{
    // A refusal with error code 2 stops the resends as an answer would: one send and no beep.
    repeater->Reject(0xC8, 0x02);
    form->checkSendToRepeater->setChecked(true);
    TypeInto(form->editManualMsg1, "C80D");
    const int64_t start = platform::MonotonicMs();
    clicks::Click(form->btnSend1);
    Advance(20000);
    EXPECT_EQ(SendTimes(0xC8, start), (std::vector<int64_t>{0}));
    EXPECT_TRUE(beeps.empty());
}

TEST_F(ManualMessages, SilentRepeaterGetsThreeSendsAndNoResponse)
{
    repeater->SetSilent(true);
    form->checkSendToRepeater->setChecked(true);
    TypeInto(form->editManualMsg1, "C8");
    const int64_t start = platform::MonotonicMs();
    clicks::Click(form->btnSend1);
    // At 14.9 seconds the three sends are out and the failure is not yet reported; it is shown by
    // 15.1 seconds, with a single beep 0x10.
    Advance(14900);
    const auto times = SendTimes(0xC8, start);
    for (int64_t t : {0, 5000, 10000})
        EXPECT_NE(std::find(times.begin(), times.end(), t), times.end()) << t;
    EXPECT_EQ(form->StatusText(), "  Queueing Message");
    Advance(200);
    EXPECT_EQ(form->StatusText(), "  No Response from Repeater");
    EXPECT_EQ(beeps, (std::vector<uint32_t>{0x10}));
    for (const auto& f : sim->RelaysWithCommand(0xC8))
        EXPECT_EQ(f.record, RecordOf({0xC0, 0x7A, 0xC8, 0x12, 0x34, 0x56}));
}

TEST_F(ManualMessages, AnswerFromAnotherRepeaterOrToAnotherCommandDoesNotCount)
{
    // The selected repeater stays silent; the other one answers the same
    // command sent to it directly, which is not the manual message's answer.
    repeater->SetSilent(true);
    form->checkSendToRepeater->setChecked(true);
    TypeInto(form->editManualMsg1, "C8");
    clicks::Click(form->btnSend1);
    TMsgRecord other;
    const uint8_t otherAddress[3] = {0x00, 0x24, 0x1F}; // 9247
    // The same command is sent straight to another address while the manual message waits, so an
    // answer from there must not end the wait.
    ASSERT_TRUE(BuildManualMessage("C8 0D", true, otherAddress, other));
    SendFrame(&other, form->portVigilator);
    Advance(15100);
    EXPECT_EQ(form->StatusText(), "  No Response from Repeater");
}

TEST_F(ManualMessages, DirectOrEmptyMessageDuringARelayedOneLeavesTheRequestThatIsResent)
{
    repeater->SetSilent(true);
    form->checkSendToRepeater->setChecked(true);
    TypeInto(form->editManualMsg1, "C8");
    clicks::Click(form->btnSend1);
    // An empty send and a direct send come while the relayed C8 is still waiting for its answer.
    TypeInto(form->editManualMsg3, "");
    clicks::Click(form->btnSend3);
    form->checkSendToRepeater->setChecked(false);
    TypeInto(form->editManualMsg2, "3A02");
    clicks::Click(form->btnSend2);
    // Six bytes is the wire length of a direct 3A 02 frame, as in the first test.
    EXPECT_EQ(form->txMsg.length, 6);
    Advance(5100);
    // After 5.1 seconds the pending relayed request is resent unchanged, so neither later click
    // replaced it.
    const auto resent = sim->RelaysWithCommand(0xC8);
    ASSERT_GE(resent.size(), 2u);
    EXPECT_EQ(resent.back().record, RecordOf({0xC0, 0x7A, 0xC8, 0x12, 0x34, 0x56}));
    EXPECT_EQ(FramesWithCommand(0x3A).size(), 1u) << "the direct message went out once";
}

TEST_F(ManualMessages, WithNoRepeaterSelectedTheRelayCarriesFFFFFF)
{
    // With no repeater selected the address bytes of a relayed record are FF FF FF.
    form->ClearRepeaterSelection();
    form->checkSendToRepeater->setChecked(true);
    TypeInto(form->editManualMsg1, "C8 0D");
    clicks::Click(form->btnSend1);
    Advance(100);
    const auto sent = sim->RelaysWithCommand(0xC8);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].record, RecordOf({0xC0, 0x7A, 0xC8, 0xFF, 0xFF, 0xFF, 0x0D}));
}
