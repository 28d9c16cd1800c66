// The port's settings on a closed port: defaults, setter rules, the control
// block built from them, batched updates and the library's error texts.
#include "serial/PortCore.h"

#include <gtest/gtest.h>

namespace comm = platform::comm;

namespace {

// Records the apply calls instead of touching a device, as if it were open.
class RecordingPort : public TComPort {
public:
    // Each apply override appends its tag here in call order, so a check can compare the exact
    // sequence of applies a setter or batch caused.
    std::vector<std::string> calls;
    // None of the three overrides calls the base method, so an apply only leaves its tag and no
    // device is reached.
    void ApplyBuffer() override { calls.push_back("buffer"); }
    void ApplyDCB() override { calls.push_back("dcb"); }
    void ApplyTimeouts() override { calls.push_back("timeouts"); }
};

} // namespace

TEST(PortSettings, DefaultsMatchTheLibrary)
{
    TComPort port;
    EXPECT_FALSE(port.Connected());
    EXPECT_EQ(port.Port(), "COM1");
    EXPECT_EQ(port.BaudRate(), br9600);
    EXPECT_EQ(port.CustomBaudRate(), 9600);
    EXPECT_EQ(port.StopBits(), sbOneStopBit);
    EXPECT_EQ(port.DataBits(), dbEight);
    EXPECT_FALSE(port.DiscardNull());
    EXPECT_EQ(port.EventChar(), 0);
    // This is the event set's own bit form, which is separate from the device mask that
    // EventMaskMapping checks through EventsToMask.
    EXPECT_EQ(port.Events().ToBits(), 0x03FF);
    EXPECT_EQ(port.SyncMethod(), smThreadSync);
    EXPECT_EQ(port.StoredProps(), TStoredProps{spBasic});
    EXPECT_TRUE(port.TriggersOnRxChar());
    EXPECT_EQ(port.EventThreadPriority(), tpNormal);
    EXPECT_EQ(port.Handle(), comm::kInvalidHandle);

    // The read interval defaults to -1 while both read totals are 0, whereas writes default to a
    // multiplier of 100 and a constant of 1000.
    EXPECT_EQ(port.Timeouts()->ReadInterval(), -1);
    EXPECT_EQ(port.Timeouts()->ReadTotalMultiplier(), 0);
    EXPECT_EQ(port.Timeouts()->ReadTotalConstant(), 0);
    EXPECT_EQ(port.Timeouts()->WriteTotalMultiplier(), 100);
    EXPECT_EQ(port.Timeouts()->WriteTotalConstant(), 1000);
    EXPECT_EQ(port.Buffer()->InputSize(), 1024);
    EXPECT_EQ(port.Buffer()->OutputSize(), 1024);
    EXPECT_EQ(port.Parity()->Bits(), prNone);
    EXPECT_FALSE(port.Parity()->Check());
    EXPECT_EQ(port.FlowControl()->XonChar(), 17);
    EXPECT_EQ(port.FlowControl()->XoffChar(), 19);
    EXPECT_EQ(port.FlowControl()->ControlDTR(), dtrDisable);
    EXPECT_EQ(port.FlowControl()->ControlRTS(), rtsDisable);
    EXPECT_EQ(port.FlowControl()->FlowControl(), fcNone);
    // The sub-objects point back to the port that owns them, which is how a sub-object setter such
    // as Parity()->SetBits reaches the port's apply methods in the recording test.
    EXPECT_EQ(port.Timeouts()->ComPort(), &port);
    EXPECT_EQ(port.Buffer()->ComPort(), &port);
}

TEST(PortSettings, ControlBlockOfTheDefaultsAndTheSystemsPort)
{
    TComPort port;
    // BuildDCB needs no open device: it turns the current settings into a control block, so each
    // field can be checked on a closed port.
    comm::DeviceControlBlock dcb = port.BuildDCB();
    EXPECT_EQ(dcb.DCBlength, 28u);
    EXPECT_EQ(dcb.BaudRate, 9600u);
    // With defaults only bit 0x0001 is set, and the flags test adds each switch on top of that bit
    // one at a time.
    EXPECT_EQ(dcb.Flags, 0x0001u);
    // Both limits follow the input buffer size: 1024 gives 256 here, and an input of 1022 gives
    // 255 in OddBufferSizesBecomeEven, which is consistent with a quarter of the size rounded
    // down.
    EXPECT_EQ(dcb.XonLim, 256);
    EXPECT_EQ(dcb.XoffLim, 256);
    EXPECT_EQ(dcb.ByteSize, 8);
    EXPECT_EQ(dcb.Parity, 0);
    EXPECT_EQ(dcb.StopBits, 0);
    EXPECT_EQ(dcb.XonChar, 17);
    EXPECT_EQ(dcb.XoffChar, 19);
    EXPECT_EQ(dcb.ErrorChar, 0);
    EXPECT_EQ(dcb.EvtChar, 0);

    port.SetBaudRate(br115200);
    EXPECT_EQ(port.BuildDCB().BaudRate, 115200u);
    // The custom rate is used only while BaudRate is brCustom, so the enum is switched first and
    // then the number is set.
    port.SetBaudRate(brCustom);
    port.SetCustomBaudRate(250000);
    EXPECT_EQ(port.BuildDCB().BaudRate, 250000u);
    const int32_t rates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 14400, 19200, 38400, 56000, 57600, 115200,
                             128000, 256000};
    // The table is indexed by enum value minus one, which relies on br110 directly following
    // brCustom. For example, br9600 reads rates[6], which is 9600.
    for (int i = br110; i <= br256000; ++i) {
        port.SetBaudRate(TBaudRate(i));
        EXPECT_EQ(port.BuildDCB().BaudRate, uint32_t(rates[i - 1]));
    }
}

TEST(PortSettings, EveryFlagOfTheControlBlock)
{
    TComPort port;
    // The lambda rebuilds the block on every call, so each check sees the settings as they are at
    // that moment.
    auto flags = [&] { return port.BuildDCB().Flags; };
    // Turning on parity checking adds 0x0002 to the base bit, which gives 0x0003.
    port.Parity()->SetCheck(true);
    EXPECT_EQ(flags(), 0x0003u);
    port.Parity()->SetReplace(true);
    port.Parity()->SetReplaceChar('?');
    // Replacement adds 0x0400, and the replace character travels in ErrorChar rather than in
    // Flags.
    EXPECT_EQ(flags(), 0x0403u);
    EXPECT_EQ(port.BuildDCB().ErrorChar, '?');
    port.Parity()->SetCheck(false); // replacement needs checking
    // Even though Replace is still on, both the 0x0002 and 0x0400 bits disappear and ErrorChar
    // goes back to 0 once checking is off.
    EXPECT_EQ(flags(), 0x0001u);
    EXPECT_EQ(port.BuildDCB().ErrorChar, 0);

    TComFlowControl& f = *port.FlowControl();
    // Each switch is turned on alone and then reset, so every expected value is the base bit plus
    // one field. For example, CTS flow gives 0x0001 | 0x0004.
    f.SetOutCTSFlow(true);
    EXPECT_EQ(flags(), 0x0005u);
    f.SetOutCTSFlow(false);
    f.SetOutDSRFlow(true);
    EXPECT_EQ(flags(), 0x0009u);
    f.SetOutDSRFlow(false);
    f.SetControlDTR(dtrEnable);
    EXPECT_EQ(flags(), 0x0011u);
    f.SetControlDTR(dtrHandshake);
    // DTR is a two-value field, with enable at 0x0010 and handshake at 0x0020, so handshake
    // replaces enable rather than adding to it.
    EXPECT_EQ(flags(), 0x0021u);
    f.SetControlDTR(dtrDisable);
    f.SetDSRSensitivity(true);
    EXPECT_EQ(flags(), 0x0041u);
    f.SetDSRSensitivity(false);
    f.SetTxContinueOnXoff(true);
    EXPECT_EQ(flags(), 0x0081u);
    f.SetTxContinueOnXoff(false);
    f.SetXonXoffOut(true);
    EXPECT_EQ(flags(), 0x0101u);
    f.SetXonXoffIn(true);
    // With Xon/Xoff output already on at 0x0100, input adds 0x0200, which gives 0x0301.
    EXPECT_EQ(flags(), 0x0301u);
    f.SetXonXoffOut(false);
    f.SetXonXoffIn(false);
    port.SetDiscardNull(true);
    EXPECT_EQ(flags(), 0x0801u);
    port.SetDiscardNull(false);
    // RTS is a two-bit field in steps of 0x1000 and is indexed by the enum value, so rtsDisable
    // maps to 0 and rtsToggle maps to 0x3000.
    const uint32_t rts[] = {0x0000, 0x1000, 0x2000, 0x3000};
    for (int r = rtsDisable; r <= rtsToggle; ++r) {
        f.SetControlRTS(TRTSFlowControl(r));
        EXPECT_EQ(flags(), 0x0001u | rts[r]);
    }
    EXPECT_EQ(flags() & 0x4000u, 0u) << "abort on error is never set";

    port.SetDataBits(dbFive);
    port.SetStopBits(sbOne5StopBits);
    port.Parity()->SetBits(prSpace);
    port.SetEventChar('\n');
    f.SetXonChar('A');
    f.SetXoffChar('B');
    const comm::DeviceControlBlock dcb = port.BuildDCB();
    EXPECT_EQ(dcb.ByteSize, 5);
    // The enums do not map to the device numbers one to one: sbOne5StopBits becomes 1 and prSpace
    // becomes 4.
    EXPECT_EQ(dcb.StopBits, 1);
    EXPECT_EQ(dcb.Parity, 4);
    EXPECT_EQ(dcb.EvtChar, '\n');
    EXPECT_EQ(dcb.XonChar, 'A');
    EXPECT_EQ(dcb.XoffChar, 'B');
}

TEST(PortSettings, OddBufferSizesBecomeEven)
{
    TComPort port;
    // An odd input size is rounded down to even, so 1023 is stored as 1022, and the limits then
    // become 255.
    port.Buffer()->SetInputSize(1023);
    EXPECT_EQ(port.Buffer()->InputSize(), 1022);
    EXPECT_EQ(port.BuildDCB().XonLim, 255);
    EXPECT_EQ(port.BuildDCB().XoffLim, 255);
    port.Buffer()->SetOutputSize(1);
    // Rounding down applies to 1 as well, which leaves an output size of 0.
    EXPECT_EQ(port.Buffer()->OutputSize(), 0);
    port.Buffer()->SetInputSize(-3);
    // A negative odd size is kept exactly as given.
    EXPECT_EQ(port.Buffer()->InputSize(), -3);
}

TEST(PortSettings, FlowControlSummary)
{
    TComFlowControl f;
    // The summary is derived from the individual switches, so it changes whenever one of those
    // switches changes.
    EXPECT_EQ(f.GetFlowControl(), fcNone);
    // Hardware sets RTS to handshake and turns CTS output flow on.
    f.SetFlowControl(fcHardware);
    EXPECT_EQ(f.ControlRTS(), rtsHandshake);
    EXPECT_TRUE(f.OutCTSFlow());
    EXPECT_EQ(f.GetFlowControl(), fcHardware);
    // Software undoes the hardware switches and turns both Xon/Xoff directions on.
    f.SetFlowControl(fcSoftware);
    EXPECT_EQ(f.ControlRTS(), rtsDisable);
    EXPECT_FALSE(f.OutCTSFlow());
    EXPECT_TRUE(f.XonXoffIn());
    EXPECT_TRUE(f.XonXoffOut());
    EXPECT_EQ(f.GetFlowControl(), fcSoftware);
    f.SetXonXoffIn(false);
    // Clearing a single Xon/Xoff direction no longer matches software, so the summary reports
    // fcCustom.
    EXPECT_EQ(f.GetFlowControl(), fcCustom);
    f.SetFlowControl(fcCustom); // touches no switch
    EXPECT_FALSE(f.XonXoffIn());
    EXPECT_TRUE(f.XonXoffOut());
    // fcNone clears every switch that takes part in the summary, so fcNone is reported again.
    f.SetFlowControl(fcNone);
    EXPECT_EQ(f.GetFlowControl(), fcNone);
    // DTR, DSR flow and the other switches do not take part.
    f.SetControlDTR(dtrHandshake);
    f.SetOutDSRFlow(true);
    EXPECT_EQ(f.GetFlowControl(), fcNone);
    // Any RTS state other than disabled takes the summary away from fcNone.
    f.SetControlRTS(rtsEnable);
    EXPECT_EQ(f.GetFlowControl(), fcCustom);
    // CTS flow with both Xon/Xoff switches is neither hardware nor software.
    f.SetFlowControl(fcSoftware);
    f.SetOutCTSFlow(true);
    EXPECT_EQ(f.GetFlowControl(), fcCustom);
    // Software needs RTS disabled.
    f.SetFlowControl(fcSoftware);
    f.SetControlRTS(rtsEnable);
    EXPECT_EQ(f.GetFlowControl(), fcCustom);
    // Hardware needs both Xon/Xoff switches off, the output one too.
    for (const bool out : {true, false}) {
        f.SetFlowControl(fcHardware);
        (out ? f.SetXonXoffOut(true) : f.SetXonXoffIn(true));
        EXPECT_EQ(f.GetFlowControl(), fcCustom) << (out ? "output" : "input");
    }
}

TEST(PortSettings, SettersApplyOnlyChangedValuesExceptWholeObjects)
{
    RecordingPort port;
    // Setting a value equal to the current one triggers no apply, so the three calls below leave
    // the log empty.
    port.SetBaudRate(br9600); // unchanged
    port.Parity()->SetBits(prNone);
    port.Buffer()->SetInputSize(1024);
    EXPECT_TRUE(port.calls.empty());

    port.SetBaudRate(br115200);
    port.Timeouts()->SetReadInterval(5);
    port.Buffer()->SetOutputSize(2048);
    port.FlowControl()->SetXonChar(1);
    port.FlowControl()->SetFlowControl(fcCustom); // re-applies without a change
    // Each setter applies only what it touches. The baud rate and Xon char go to the control
    // block, the read interval to timeouts and the output size to the buffer. The fifth entry is
    // the fcCustom call, which re-applies the block even though nothing changed.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"dcb", "timeouts", "buffer", "dcb", "dcb"}));
    port.calls.clear();
    port.SetCustomBaudRate(250000);
    port.SetStopBits(sbTwoStopBits);
    port.SetDataBits(dbSeven);
    port.SetDiscardNull(true);
    port.SetEventChar('#');
    // Each of the five port-level setters changes one value and applies the control block once.
    EXPECT_EQ(port.calls, std::vector<std::string>(5, "dcb"));

    port.calls.clear();
    TComParity parity;
    parity.SetBits(prEven);
    port.SetParity(parity);
    port.SetParity(parity); // whole objects are applied without comparing
    TComTimeouts timeouts;
    port.SetTimeouts(timeouts);
    TComBuffer buffer;
    port.SetBuffer(buffer);
    TComFlowControl flow;
    port.SetFlowControl(flow);
    // Parity and flow control apply the control block, timeouts apply timeouts and the buffer
    // applies the buffer, and the repeated parity call counts twice.
    EXPECT_EQ(port.calls, (std::vector<std::string>{"dcb", "dcb", "timeouts", "buffer", "dcb"}));
    EXPECT_EQ(port.Parity()->Bits(), prEven);
    EXPECT_EQ(port.Parity()->ComPort(), &port) << "copying keeps the back pointer";
}

TEST(PortSettings, AssignCopiesWithoutApplying)
{
    TComPort port;
    TComTimeouts t;
    t.SetReadInterval(7);
    t.SetWriteTotalC(9);
    // AssignTo copies values into the target in place, so the target keeps its back pointer to the
    // port instead of taking the source's.
    t.AssignTo(*port.Timeouts());
    EXPECT_EQ(port.Timeouts()->ReadInterval(), 7);
    EXPECT_EQ(port.Timeouts()->WriteTotalConstant(), 9);
    EXPECT_EQ(port.Timeouts()->ComPort(), &port);

    // Every field of the flow control, none left at its default.
    TComFlowControl f;
    f.SetOutCTSFlow(true);
    f.SetOutDSRFlow(true);
    f.SetControlDTR(dtrHandshake);
    f.SetControlRTS(rtsToggle);
    f.SetXonXoffOut(true);
    f.SetXonXoffIn(true);
    f.SetDSRSensitivity(true);
    f.SetTxContinueOnXoff(true);
    f.SetXonChar('A');
    f.SetXoffChar('B');
    f.AssignTo(*port.FlowControl());
    const TComFlowControl& got = *port.FlowControl();
    EXPECT_TRUE(got.OutCTSFlow());
    EXPECT_TRUE(got.OutDSRFlow());
    EXPECT_EQ(got.ControlDTR(), dtrHandshake);
    EXPECT_EQ(got.ControlRTS(), rtsToggle);
    EXPECT_TRUE(got.XonXoffOut());
    EXPECT_TRUE(got.XonXoffIn());
    EXPECT_TRUE(got.DSRSensitivity());
    EXPECT_TRUE(got.TxContinueOnXoff());
    EXPECT_EQ(got.XonChar(), 'A');
    EXPECT_EQ(got.XoffChar(), 'B');
    EXPECT_EQ(got.ComPort(), &port);

    TComParity p;
    p.SetBits(prMark);
    p.SetCheck(true);
    p.SetReplace(true);
    p.SetReplaceChar('?');
    // Check and Replace are copied as separate values, and both are on here.
    p.AssignTo(*port.Parity());
    EXPECT_EQ(port.Parity()->Bits(), prMark);
    EXPECT_TRUE(port.Parity()->Check());
    EXPECT_TRUE(port.Parity()->Replace());
    EXPECT_EQ(port.Parity()->ReplaceChar(), '?');

    TComBuffer b;
    b.SetInputSize(100);
    b.SetOutputSize(200);
    b.AssignTo(*port.Buffer());
    EXPECT_EQ(port.Buffer()->InputSize(), 100);
    EXPECT_EQ(port.Buffer()->OutputSize(), 200);
}

TEST(PortSettings, BatchedUpdatesApplyOnceInOrder)
{
    TComPort port;
    // Updates nest: the inner EndUpdate at the next step only lowers the depth, and it is the
    // outer one that would apply.
    port.BeginUpdate();
    port.BeginUpdate();
    port.SetBaudRate(br57600);
    port.EndUpdate();
    port.SetDataBits(dbSeven);
    port.EndUpdate(); // a closed port: nothing to apply, and no error
    // An EndUpdate with no matching BeginUpdate is accepted without an error and changes nothing.
    port.EndUpdate(); // unbalanced: ignored
    EXPECT_EQ(port.BaudRate(), br57600);

    RecordingPort rec;
    rec.BeginUpdate();
    rec.BeginUpdate();
    rec.EndUpdate();
    // Nothing is applied until the depth returns to zero.
    EXPECT_TRUE(rec.calls.empty()) << "the inner end of a nested batch";
    rec.EndUpdate();
    // The outermost EndUpdate applies all three parts once, in the order buffer, control block,
    // timeouts, even though no setting changed inside the batch.
    EXPECT_EQ(rec.calls, (std::vector<std::string>{"buffer", "dcb", "timeouts"}));
}

TEST(PortSettings, SyncMethodAndTriggersRules)
{
    TComPort port;
    // The sync method and thread priority can both be changed freely while the port is closed.
    port.SetSyncMethod(smWindowSync); // closed: free
    EXPECT_EQ(port.SyncMethod(), smWindowSync);
    port.SetEventThreadPriority(tpHigher);
    EXPECT_EQ(port.EventThreadPriority(), tpHigher);

    // A link that does not take received data leaves the switch alone.
    TComLink watcher;
    // This link has only OnRx and OnTxBuf handlers, so it does not take received data.
    watcher.OnRx = [](QObject*, bool) {};
    watcher.OnTxBuf = [](QObject*, const void*, int32_t) {};
    port.RegisterLink(&watcher);
    EXPECT_TRUE(port.TriggersOnRxChar());
    // With only such a link registered, setting the switch is still allowed.
    EXPECT_NO_THROW(port.SetTriggersOnRxChar(true));

    TComLink link;
    link.OnRxBuf = [](QObject*, const void*, int32_t) {};
    // A link with OnRxBuf makes TriggersOnRxChar report false regardless of its stored value.
    port.RegisterLink(&link);
    EXPECT_FALSE(port.TriggersOnRxChar()) << "a link that takes the data overrides the switch";
    try {
        port.SetTriggersOnRxChar(true);
        FAIL();
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), 22);
        EXPECT_STREQ(e.what(), "A component is linked to OnRxBuf event");
    }
    for (const bool on : {true, false})
        EXPECT_THROW(port.SetTriggersOnRxChar(on), EComPort) << on;
    // Registering the same link a second time fails with an EComPort.
    EXPECT_THROW(port.RegisterLink(&link), EComPort);
    port.UnRegisterLink(&link);
    // Once the link is unregistered, the earlier stored value shows again.
    EXPECT_TRUE(port.TriggersOnRxChar());
    try {
        // Unregistering a link that is not registered throws code 18.
        port.UnRegisterLink(&link);
        FAIL();
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), 18);
    }
    // This leaves the port with no registered links before the local links go out of scope.
    port.UnRegisterLink(&watcher);
}

TEST(PortSettings, ErrorTexts)
{
    const char* expected[] = {"Unable to open com port",
                              "WriteFile function failed",
                              "ReadFile function failed",
                              "Invalid Async parameter",
                              "PurgeComm function failed",
                              "Unable to get async status",
                              "SetCommState function failed",
                              "SetCommTimeouts failed",
                              "SetupComm function failed",
                              "ClearCommError function failed",
                              "GetCommModemStatus function failed",
                              "EscapeCommFunction function failed",
                              "TransmitCommChar function failed",
                              "Cannot set property while connected",
                              "EnumPorts function failed",
                              "Failed to store settings",
                              "Failed to load settings",
                              "Link (un)registration failed",
                              "Cannot change led state if ComPort is selected",
                              "Cannot wait for event if event thread is created",
                              "WaitForEvent method failed",
                              "A component is linked to OnRxBuf event",
                              "Registry error"};
    // Codes run from 1 to 23 and index the table at code minus one.
    for (int code = 1; code <= 23; ++code) {
        EComPort plain(code);
        EXPECT_EQ(plain.what(), std::string(expected[code - 1]));
        // Without a second argument the system code is -1 and the text carries no suffix.
        EXPECT_EQ(plain.WinCode(), -1);
        EComPort withCode(code, 5);
        // When a system code is given, it is appended in parentheses after the text.
        EXPECT_EQ(withCode.what(), std::string(expected[code - 1]) + " (win error code: 5)");
        EXPECT_EQ(withCode.Code(), code);
        EXPECT_EQ(withCode.WinCode(), 5);
    }
}

TEST(PortSettings, EventMaskMapping)
{
    EXPECT_EQ(EventsToMask(TComEvents{evRxChar}), 0x0001u);
    EXPECT_EQ(EventsToMask(TComEvents{evRxFlag}), 0x0002u);
    EXPECT_EQ(EventsToMask(TComEvents{evTxEmpty}), 0x0004u);
    EXPECT_EQ(EventsToMask(TComEvents{evCTS}), 0x0008u);
    EXPECT_EQ(EventsToMask(TComEvents{evDSR}), 0x0010u);
    EXPECT_EQ(EventsToMask(TComEvents{evRLSD}), 0x0020u);
    EXPECT_EQ(EventsToMask(TComEvents{evBreak}), 0x0040u);
    EXPECT_EQ(EventsToMask(TComEvents{evError}), 0x0080u);
    EXPECT_EQ(EventsToMask(TComEvents{evRing}), 0x0100u);
    // The mask skips 0x0200, so evRx80Full lands on 0x0400 and all events together give 0x05FF.
    EXPECT_EQ(EventsToMask(TComEvents{evRx80Full}), 0x0400u);
    EXPECT_EQ(EventsToMask(kAllComEvents), 0x05FFu);
    EXPECT_EQ(MaskToEvents(0x05FF), kAllComEvents);
    // MaskToEvents drops bits that match no event, so 0x0200 and 0x0800 give an empty set.
    EXPECT_EQ(MaskToEvents(0x0200 | 0x0800), TComEvents()) << "other bits are ignored";
}

TEST(PortSettings, TextForms)
{
    EXPECT_EQ(StrToBaudRate("115200"), br115200);
    EXPECT_EQ(StrToBaudRate("custom"), brCustom);
    // Empty or unknown text falls back to each converter's own default, such as br9600 here,
    // prNone, sbOneStopBit and dbEight.
    EXPECT_EQ(StrToBaudRate(""), br9600);
    EXPECT_EQ(StrToBaudRate("115201"), br9600);
    EXPECT_EQ(StrToParity("even"), prEven);
    EXPECT_EQ(StrToParity("x"), prNone);
    EXPECT_EQ(StrToStopBits("1.5"), sbOne5StopBits);
    EXPECT_EQ(StrToStopBits("3"), sbOneStopBit);
    EXPECT_EQ(StrToDataBits("7"), dbSeven);
    EXPECT_EQ(StrToDataBits(""), dbEight);
    EXPECT_EQ(StrToFlowControl("hardware"), fcHardware);
    // Unlike the other converters, unknown flow control text gives fcCustom rather than fcNone.
    EXPECT_EQ(StrToFlowControl("?"), fcCustom);
    // The matching ignores letter case, so "HANDSHAKE" is accepted.
    EXPECT_EQ(StrToDTR("HANDSHAKE"), dtrHandshake);
    EXPECT_EQ(StrToDTR("?"), dtrDisable);
    EXPECT_EQ(StrToRTS("toggle"), rtsToggle);
    EXPECT_EQ(StrToRTS("?"), rtsDisable);
    for (int i = brCustom; i <= br256000; ++i)
        EXPECT_EQ(StrToBaudRate(BaudRateToStr(TBaudRate(i))), TBaudRate(i));
    EXPECT_EQ(ParityToStr(prMark), "Mark");
    EXPECT_EQ(FlowControlToStr(fcNone), "None");

    EXPECT_EQ(BoolToYesNo(true), "Yes");
    EXPECT_EQ(BoolToYesNo(false), "No");
    EXPECT_TRUE(YesNoToBool("yEs"));
    // Only the whole word "yes" in any case counts as true, while "Y" and an empty string count as
    // false.
    EXPECT_FALSE(YesNoToBool("Y"));
    EXPECT_FALSE(YesNoToBool(""));

    // Codes from 0 through 32 and codes above 127 are written as '#' followed by the decimal code.
    // Other characters, including 127, are written as themselves.
    EXPECT_EQ(CharToStr(0), "#0");
    EXPECT_EQ(CharToStr(17), "#17");
    EXPECT_EQ(CharToStr(' '), "#32");
    EXPECT_EQ(CharToStr('!'), "!");
    EXPECT_EQ(CharToStr(127), std::string(1, char(127)));
    EXPECT_EQ(CharToStr(char(200)), "#200");
    EXPECT_EQ(StrToChar(""), 0);
    EXPECT_EQ(StrToChar("A"), 'A');
    // Plain text gives its first character, and an empty string gives 0.
    EXPECT_EQ(StrToChar("AB"), 'A');
    // A lone '#' has no number after it and is read as the character itself.
    EXPECT_EQ(StrToChar("#"), '#');
    EXPECT_EQ(StrToChar("#17"), 17);
    EXPECT_EQ(uint8_t(StrToChar("#200")), 200);
    // The number after '#' is cut to its low byte, so 300 becomes 44.
    EXPECT_EQ(StrToChar("#300"), char(300 & 0xFF));
    // A '#' followed by something other than digits gives 0.
    EXPECT_EQ(StrToChar("#x"), 0);
}
