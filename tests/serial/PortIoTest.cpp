// The port on a real tty (the slave of a pseudo-terminal): opening, raw I/O,
// receive events on the user-interface thread, failures and hang-up.
#include "platform/ExceptionDisplay.h"
#include "serial/PortCore.h"
#include "support/CommBaudCheck.h"
#include "support/PortOnPty.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QThread>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <termios.h>

namespace {

// The system's own port settings.
void SetUpLikeTheSystem(TComPort& port, const std::string& path)
{
    // Sets every setting the tests rely on: 115200 baud, eight data bits, one stop bit, no parity
    // and no flow control. Only the receive-character event is asked for, which is what makes Open
    // start the event thread (compare the test where no events means no thread).
    port.SetPort(path);
    port.SetBaudRate(br115200);
    port.SetDataBits(dbEight);
    port.SetStopBits(sbOneStopBit);
    port.Parity()->SetBits(prNone);
    port.FlowControl()->SetFlowControl(fcNone);
    port.SetEvents(TComEvents{evRxChar});
}

// Fixture that collects every message passed to the exception display hook into shown. It also
// owns a pseudo-terminal whose master end the tests drive as the far end of the line.
class PortIo : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::SetExceptionDisplayHook([this](const std::string& m) { shown.push_back(m); });
    }
    // The installed hook captures this, so it is reset to an empty hook before the fixture goes
    // away.
    void TearDown() override { platform::SetExceptionDisplayHook({}); }

    // Reads what OnRxChar reports, as the system's receive handler does.
    void CollectReceived(TComPort& port)
    {
        // Besides collecting data, the handler asserts that it is called with the port as sender
        // and on the application's main thread, which is where events land under the port's
        // default sync method.
        port.OnRxChar = [this, &port](QObject* sender, int32_t count) {
            EXPECT_EQ(sender, &port);
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            counts.push_back(count);
            std::vector<uint8_t> buf(static_cast<size_t>(count));
            // Read may return fewer bytes than the event reported.
            const int32_t n = port.Read(buf.data(), count);
            // Only the n bytes actually read are appended, so a short read never adds the zeros
            // the buffer was filled with.
            received.insert(received.end(), buf.begin(), buf.begin() + n);
        };
    }

    // Cooked, as a UART comes up: the port must make it raw.
    Pty pty{Pty::Line::KernelDefaults};
    // Messages the exception display hook received, in order.
    std::vector<std::string> shown;
    // The count each OnRxChar call reported, kept so a test can check that no event reported zero
    // bytes.
    std::vector<int32_t> counts;
    // Every byte read inside OnRxChar, in arrival order, across reopens of the port.
    std::vector<uint8_t> received;
};

// Returns the values 0 to 255 once each in ascending order, so any translation of a byte (CR to
// LF, a stripped eighth bit, a dropped control byte) shows up as a mismatch.
std::vector<uint8_t> AllByteValues()
{
    std::vector<uint8_t> v(256);
    for (int i = 0; i < 256; ++i)
        v[size_t(i)] = uint8_t(i);
    return v;
}

double CpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    // Sums user and system CPU time of the whole process, so time spent on the port's event thread
    // counts too; e.g. 0.2 s user plus 0.05 s system gives 0.25.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

} // namespace

TEST_F(PortIo, EveryByteValueCrossesBothWaysUnaltered)
{
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    CollectReceived(port);
    port.Open();
    ASSERT_TRUE(port.Connected());
    // With evRxChar set, opening also starts the event thread.
    EXPECT_TRUE(port.ThreadCreated());

    const std::vector<uint8_t> all = AllByteValues();
    pty.Write(all);
    // The 256 bytes may arrive over several OnRxChar calls; the wait ends once at least that many
    // have been collected.
    ASSERT_TRUE(ServeUntil([&] { return received.size() >= all.size(); }));
    EXPECT_EQ(received, all) << "the device must be in full raw mode";
    for (int32_t c : counts)
        EXPECT_GT(c, 0);

    const std::string text(all.begin(), all.end());
    // WriteStr returns the number of bytes written, all 256 here.
    EXPECT_EQ(port.WriteStr(text), 256);
    EXPECT_EQ(pty.Read(256), all);
    // Nothing was echoed back to us: what comes next is the far end's own.
    pty.Write(std::string("!"));
    // Exactly one byte more than the 256 shows that nothing written was looped back into the
    // port's own input.
    ASSERT_TRUE(ServeUntil([&] { return received.size() > all.size(); }));
    EXPECT_EQ(received.size(), all.size() + 1);
    EXPECT_EQ(received.back(), '!');
    port.Close();
    EXPECT_FALSE(port.Connected());
    // Close also ends the event thread.
    EXPECT_FALSE(port.ThreadCreated());
}

TEST_F(PortIo, ATtyAtTheKernelsSettingsIsMadeRawByThePort)
{
    // As the kernel leaves it: CR would become LF, a line would be held back
    // until its end, and every byte would be echoed to the far end.
    termios t {};
    ASSERT_EQ(tcgetattr(pty.MasterFd(), &t), 0);
    // Precondition: the pty really starts cooked; otherwise the checks below would pass without
    // the port changing anything.
    ASSERT_TRUE((t.c_iflag & ICRNL) && (t.c_lflag & ECHO) && (t.c_lflag & ICANON));
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    CollectReceived(port);
    port.Open();
    // The frame puts a CR LF pair between other bytes, so both translation and line buffering
    // would change what arrives or when.
    const std::vector<uint8_t> frame = {0x24, 0x0D, 0x0A, 0x5A};
    pty.Write(frame);
    EXPECT_TRUE(ServeUntil([&] { return received.size() >= frame.size(); }, 5000)) << received.size();
    EXPECT_EQ(received, frame);
    // An echo leaves as the bytes arrive, so it would come before this.
    port.WriteStr("!");
    EXPECT_EQ(pty.Read(1), std::vector<uint8_t>{'!'}) << "nothing is echoed to the far end";
}

TEST_F(PortIo, ReadReturnsAtOnceWithWhatWaits)
{
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    // With no events there is no event thread, so nothing reads the input behind the test's back.
    port.SetEvents(TComEvents());
    port.Open();
    EXPECT_FALSE(port.ThreadCreated()) << "no events: no thread";
    uint8_t buf[64] = {};
    // Read does not block: with nothing waiting it returns 0 at once.
    EXPECT_EQ(port.Read(buf, 64), 0);
    pty.Write(std::string("abc"));
    // Polls the waiting count instead of reading at once, since the bytes may still be on their
    // way from the master.
    ASSERT_TRUE(ServeUntil([&] { return port.InputCount() == 3; }));
    EXPECT_EQ(port.Read(buf, 64), 3) << "more than waiting returns only what waits";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "abc");

    std::string s = "untouched";
    // A count of 0 returns 0 and still replaces the string's contents with nothing.
    EXPECT_EQ(port.ReadStr(s, 0), 0);
    EXPECT_TRUE(s.empty());
    pty.Write(std::string("xy"));
    ASSERT_TRUE(ServeUntil([&] { return port.InputCount() == 2; }));
    // The string is sized to what was read, 2 bytes here, not to the 10 asked for.
    EXPECT_EQ(port.ReadStr(s, 10), 2);
    EXPECT_EQ(s, "xy");
}

TEST_F(PortIo, OpenAndCloseRunTheirNotificationsInOrder)
{
    TComPort port;
    // The path does not exist; OnBeforeOpen repairs it, so the open succeeding proves the device
    // is chosen only after that handler has run.
    SetUpLikeTheSystem(port, pty.SlavePath() + "-absent");
    std::vector<std::string> seen;
    TComLink link;
    link.OnConn = [&](QObject*, bool on) { seen.push_back(on ? "link conn on" : "link conn off"); };
    link.OnCTSChange = [&](QObject*, bool on) { seen.push_back(std::string("link cts ") + (on ? "on" : "off")); };
    link.OnTx = [&](QObject*, bool on) { seen.push_back(std::string("link tx ") + (on ? "on" : "off")); };
    link.OnTxBuf = [&](QObject*, const void*, int32_t n) { seen.push_back("link txbuf " + std::to_string(n)); };
    // The registered link hears connection, CTS, transmit and transmit-buffer notifications
    // alongside the port's own handlers.
    port.RegisterLink(&link);
    // Open is set before the settings are applied and cleared before the
    // close is reported.
    auto state = [&] { return port.Connected() ? " (open)" : " (closed)"; };
    port.OnBeforeOpen = [&](QObject*) {
        seen.push_back(std::string("before open") + state());
        port.SetPort(pty.SlavePath()); // still in time to choose the device
    };
    port.OnAfterOpen = [&](QObject*) { seen.push_back(std::string("after open") + state()); };
    port.OnCTSChange = [&](QObject*, bool on) { seen.push_back(std::string("cts ") + (on ? "on" : "off")); };
    port.OnDSRChange = [&](QObject*, bool) { seen.push_back("dsr"); };
    port.OnRLSDChange = [&](QObject*, bool) { seen.push_back("rlsd"); };
    port.OnBeforeClose = [&](QObject*) { seen.push_back(std::string("before close") + state()); };
    port.OnAfterClose = [&](QObject*) { seen.push_back(std::string("after close") + state()); };
    port.Open();
    port.Open(); // already open: nothing
    EXPECT_EQ(port.WriteStr(""), 0) << "an empty text touches neither device nor links";
    port.WriteStr("ab");
    port.Close();
    port.Close(); // already closed: nothing
    // On a pty without modem lines, CTS, DSR and RLSD each report once after the open and again
    // before the close, and the link hears CTS before the port's handler. The second Open and
    // Close add nothing.
    const std::vector<std::string> expected = {
        "before open (closed)", "link conn on", "after open (open)", "link cts off", "cts off", "dsr", "rlsd", // no lines
        "link tx on", "link txbuf 2", // the write
        "link cts off", "cts off", "dsr", "rlsd", "before close (open)", "link conn off", "after close (closed)"};
    EXPECT_EQ(seen, expected);
    // The link is declared after the port and so is destroyed first; it is unregistered here
    // before that happens.
    port.UnRegisterLink(&link);
}

TEST_F(PortIo, LinesAndEscapesOnADeviceWithoutModemLines)
{
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    port.Open();
    // A pty reports no modem signals, yet setting DTR or RTS and clearing both buffers are
    // accepted.
    EXPECT_TRUE(port.Signals().Empty());
    EXPECT_NO_THROW(port.SetDTR(true));
    EXPECT_NO_THROW(port.SetRTS(false));
    EXPECT_NO_THROW(port.ClearBuffer(true, true));
    // After the clear there are no recorded line errors and no pending output.
    EXPECT_TRUE(port.LastErrors().Empty());
    EXPECT_EQ(port.OutputCount(), 0);
    port.TransmitChar('Z');
    EXPECT_EQ(pty.Read(1), std::vector<uint8_t>{'Z'});
    // Xoff holds the output; a write then ends by its time-out, whose part
    // per byte counts as well as its fixed part.
    port.Timeouts()->SetWriteTotalC(10);
    port.Timeouts()->SetWriteTotalM(20);
    // Passing false holds the output, as a received Xoff would; true releases it again.
    port.SetXonXoff(false);
    const auto start = std::chrono::steady_clock::now();
    // The timed-out write raises code 2, the same code a write on a closed port raises, rather
    // than returning a short count.
    EXPECT_EQ(CodeOf([&] { port.WriteStr("held!"); }), 2) << "the output was not held";
    // "held!" is 5 bytes: 10 + 5 × 20 = 110 ms, and at least 100 ms must have passed.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100)) << "10 ms + 5 x 20 ms";
    port.SetXonXoff(true);
    EXPECT_EQ(port.WriteStr("go"), 2);
    // The first two bytes at the far end are 'g' and 'o', so the timed-out write left none of its
    // own bytes queued.
    EXPECT_EQ(pty.Read(2), (std::vector<uint8_t>{'g', 'o'}));
    // Settings change on the open device at once.
    EXPECT_NO_THROW(port.SetBaudRate(br256000));
    // Read back through the master, the rate set on the open slave shows at once.
    EXPECT_EQ(ReadBackOtherBaud(pty.MasterFd()), 256000u);
    EXPECT_NO_THROW(port.SetBaudRate(br14400));
    port.SetBaudRate(brCustom);
    port.SetCustomBaudRate(250000);
    // brCustom is chosen first, then the number; the device ends up at 250000.
    EXPECT_EQ(ReadBackOtherBaud(pty.MasterFd()), 250000u) << "the custom rate reaches the device";
    EXPECT_NO_THROW(port.Parity()->SetBits(prEven));
    // Changing the sync method or the thread priority while open raises 14 and leaves the old
    // value in place.
    EXPECT_EQ(CodeOf([&] { port.SetSyncMethod(smNone); }), 14);
    EXPECT_EQ(port.SyncMethod(), smThreadSync);
    EXPECT_EQ(CodeOf([&] { port.SetEventThreadPriority(tpHighest); }), 14);
    EXPECT_EQ(port.EventThreadPriority(), tpNormal);
}

TEST_F(PortIo, OperationsOnAClosedPortRaiseTheirCodes)
{
    TComPort port;
    // Every operation on a never-opened port raises its own code instead of touching a device.
    EXPECT_EQ(CodeOf([&] { port.InputCount(); }), 10);
    EXPECT_EQ(CodeOf([&] { port.Signals(); }), 11);
    EXPECT_EQ(CodeOf([&] { port.SetDTR(true); }), 12);
    EXPECT_EQ(CodeOf([&] { port.TransmitChar('a'); }), 13);
    EXPECT_EQ(CodeOf([&] { port.ClearBuffer(true, false); }), 5);
    EXPECT_EQ(CodeOf([&] { port.WriteStr("x"); }), 2);
    uint8_t b;
    EXPECT_EQ(CodeOf([&] { port.Read(&b, 1); }), 3);
    PAsync none = nullptr;
    // Both async calls raise 4 here, with a null record passed.
    EXPECT_EQ(CodeOf([&] { port.WaitForAsync(none); }), 4);
    EXPECT_EQ(CodeOf([&] { port.WriteAsync(&b, 1, none); }), 4);
}

TEST_F(PortIo, OpenFailuresSayWhatIsWrong)
{
    TComPort port;
    port.SetPort("/dev/kvt-no-such-device");
    try {
        port.Open();
        FAIL();
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), 1);
        // WinCode carries the errno of the failed open, ENOENT for a missing path. The message
        // starts with the generic text and the number, then names the path.
        EXPECT_EQ(e.WinCode(), ENOENT);
        const std::string m = e.what();
        EXPECT_EQ(m.rfind("Unable to open com port (win error code: 2)", 0), 0u) << m;
        EXPECT_NE(m.find("/dev/kvt-no-such-device"), std::string::npos) << m;
    }
    EXPECT_FALSE(port.Connected());
    // A failed open leaves no handle behind.
    EXPECT_EQ(port.Handle(), platform::comm::kInvalidHandle);

    // A bare name is looked for under /dev.
    port.SetPort("kvtNoSuchPort7");
    try {
        port.Open();
        FAIL();
    } catch (const EComPort& e) {
        EXPECT_NE(std::string(e.what()).find("/dev/kvtNoSuchPort7"), std::string::npos);
    }

    // Two ports on one device: the second open fails while the first holds it, with the same code
    // 1 but a message naming the cause.
    TComPort first, second;
    first.SetPort(pty.SlavePath());
    second.SetPort(pty.SlavePath());
    first.Open();
    try {
        second.Open();
        FAIL();
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), 1);
        EXPECT_NE(std::string(e.what()).find("in use by another program"), std::string::npos) << e.what();
    }
    EXPECT_FALSE(second.Connected());
    first.Close();
    EXPECT_NO_THROW(second.Open()) << "free again once the first closed";

    TempDir dir;
    // A regular file that exists, so the failure is not the missing-path case; it is rejected
    // because it is not a tty.
    std::ofstream(dir.File("plain")) << "not a tty";
    TComPort plain;
    plain.SetPort(dir.File("plain"));
    try {
        plain.Open();
        FAIL();
    } catch (const EComPort& e) {
        EXPECT_NE(std::string(e.what()).find("is not a serial port"), std::string::npos) << e.what();
    }
}

TEST_F(PortIo, LoadedOpensAPortStoredAsConnected)
{
    struct Case {
        std::string path;
        bool opens;
    };
    const Case cases[] = {{pty.SlavePath(), true}, {"/dev/kvt-no-such-device", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // shown is emptied for each case, since both cases share the fixture.
        shown.clear();
        TComPort port;
        port.BeginLoading();
        SetUpLikeTheSystem(port, c.path);
        // Between BeginLoading and Loaded, SetConnected(true) only records the wish; Loaded then
        // opens with the settings made meanwhile.
        port.SetConnected(true); // while loading: only stored
        EXPECT_EQ(port.Handle(), platform::comm::kInvalidHandle);
        CollectReceived(port);
        port.Loaded();
        EXPECT_EQ(port.Connected(), c.opens);
        EXPECT_EQ(port.ThreadCreated(), c.opens);
        if (c.opens) {
            // A failed open during Loaded does not throw: it goes to the exception display, once,
            // and the port stays closed without a thread.
            EXPECT_TRUE(shown.empty());
            // 115200 is the rate SetUpLikeTheSystem stored while loading.
            EXPECT_EQ(ReadBackOtherBaud(pty.MasterFd()), 115200u) << "the stored settings reach the device";
            pty.Write(std::string("up"));
            EXPECT_TRUE(ServeUntil([&] { return received.size() == 2; }, 5000));
            port.Close();
        } else {
            // A failed open is shown and goes no further.
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].rfind("Unable to open com port", 0), 0u) << shown[0];
        }
    }
}

TEST_F(PortIo, HandlerThatClosesThePortDoesNotDeadlock)
{
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    int calls = 0;
    port.OnRxChar = [&](QObject*, int32_t) {
        ++calls;
        // Closes the port from inside its own event; the test only finishes if that returns and
        // the event thread ends.
        port.Close();
    };
    port.Open();
    pty.Write(std::string("x"));
    ASSERT_TRUE(ServeUntil([&] { return !port.Connected(); }));
    // One call only: the close stops any further events.
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(port.ThreadCreated());
    // And it opens again and works.
    CollectReceived(port);
    port.Open();
    pty.Write(std::string("y"));
    ASSERT_TRUE(ServeUntil([&] { return !received.empty(); }));
    EXPECT_EQ(received.back(), 'y');
}

TEST_F(PortIo, CloseWhileAHandOverIsPendingDoesNotDeadlock)
{
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    int calls = 0;
    port.OnRxChar = [&](QObject*, int32_t) { ++calls; };
    port.Open();
    pty.Write(std::string("x"));
    // The event thread now waits for us to serve its hand-over; we close instead.
    ServeFor(0);
    // The 50 ms sleep lets the event thread see the byte while the test serves nothing, so the
    // hand-over is still pending when Close runs.
    QThread::msleep(50);
    port.Close();
    EXPECT_FALSE(port.Connected());
    ServeFor(50);
    // The handler may have run once or not at all, depending on whether the hand-over was served
    // before the close.
    EXPECT_LE(calls, 1);
}

TEST_F(PortIo, HandlerExceptionIsShownAndEndsTheEvents)
{
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    int calls = 0;
    port.OnRxChar = [&](QObject*, int32_t n) {
        ++calls;
        std::vector<uint8_t> b(static_cast<size_t>(n));
        port.Read(b.data(), n);
        // Code 2 with error 5 builds the message asserted below.
        throw EComPort(2, 5);
    };
    port.Open();
    pty.Write(std::string("a"));
    ASSERT_TRUE(ServeUntil([&] { return !shown.empty(); }));
    EXPECT_EQ(shown[0], "WriteFile function failed (win error code: 5)");
    pty.Write(std::string("b"));
    ServeFor(100);
    // The second byte raised no event: after the handler threw, events stay stopped until a
    // reopen.
    EXPECT_EQ(calls, 1) << "no further events until the port is reopened";
    port.Close();
    CollectReceived(port);
    // Close and reopen restore event delivery, this time to a collecting handler.
    port.Open();
    pty.Write(std::string("c"));
    ASSERT_TRUE(ServeUntil([&] { return !received.empty(); }));
}

TEST_F(PortIo, HangUpEndsTheEventThreadWithoutSpinning)
{
    // A pty of its own for the hang-up, so the fixture's pty stays usable for the reopen below.
    auto pty2 = std::make_unique<Pty>();
    TComPort port;
    SetUpLikeTheSystem(port, pty2->SlavePath());
    CollectReceived(port);
    port.Open();
    pty2->Write(std::string("last"));
    ASSERT_TRUE(ServeUntil([&] { return received.size() == 4; }));
    pty2->HangUp();
    // The first 100 ms let the thread react to the hang-up; only the following 500 ms are
    // measured.
    ServeFor(100);
    const double before = CpuSeconds();
    ServeFor(500);
    const double used = CpuSeconds() - before;
    // Under a quarter of a second of CPU in half a second of wall time; a busy loop would use
    // close to the full 0.5 s.
    EXPECT_LT(used, 0.25) << "the event wait must end on a hang-up, not spin";
    EXPECT_NO_THROW(port.Close());
    EXPECT_FALSE(port.Connected());

    // A new device (the link comes back) opens and works.
    port.SetPort(pty.SlavePath());
    port.Open();
    pty.Write(std::string("again"));
    // 9 is the 4 bytes of "last" plus the 5 of "again", since received keeps growing across the
    // reopen.
    ASSERT_TRUE(ServeUntil([&] { return received.size() == 9; }));
    port.Close();
}

TEST_F(PortIo, WindowAndUnsynchronisedDispatch)
{
    // smWindowSync must run the handler on the main thread and smNone elsewhere, which is why the
    // counters here are atomic.
    for (TSyncMethod method : {smWindowSync, smNone}) {
        TComPort port;
        SetUpLikeTheSystem(port, pty.SlavePath());
        port.SetSyncMethod(method);
        std::atomic<int> total{0};
        std::atomic<bool> onUiThread{false};
        port.OnRxChar = [&](QObject*, int32_t n) {
            onUiThread = QThread::currentThread() == qApp->thread();
            std::vector<uint8_t> b(static_cast<size_t>(n));
            total += port.Read(b.data(), n);
        };
        port.Open();
        pty.Write(std::string("12345"));
        // Waits for all 5 bytes of "12345", however many calls they took.
        ASSERT_TRUE(ServeUntil([&] { return total == 5; })) << int(method);
        EXPECT_EQ(onUiThread.load(), method == smWindowSync);
        port.Close();
    }
}

TEST_F(PortIo, LinkThatTakesTheDataGetsItInsteadOfOnRxChar)
{
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    int rxChar = 0;
    port.OnRxChar = [&](QObject*, int32_t) { ++rxChar; };
    std::string portBuf, link1, link2;
    // The port's own OnRxBuf also gets the bytes, in addition to each link.
    port.OnRxBuf = [&](QObject*, const void* b, int32_t n) { portBuf.append(static_cast<const char*>(b), size_t(n)); };
    TComLink a, b;
    a.OnRxBuf = [&](QObject*, const void* buf, int32_t n) { link1.append(static_cast<const char*>(buf), size_t(n)); };
    b.OnRxBuf = [&](QObject*, const void* buf, int32_t n) { link2.append(static_cast<const char*>(buf), size_t(n)); };
    std::vector<bool> rxSignal;
    b.OnRx = [&](QObject*, bool on) { rxSignal.push_back(on); };
    port.RegisterLink(&a);
    port.RegisterLink(&b);
    port.Open();
    pty.Write(std::string("hello"));
    // Waits on the second link, then checks that the port's OnRxBuf and the first link got the
    // same bytes.
    ASSERT_TRUE(ServeUntil([&] { return link2.size() == 5; }));
    EXPECT_EQ(portBuf, "hello");
    EXPECT_EQ(link1, "hello");
    // With a link that takes the data registered, OnRxChar is never called.
    EXPECT_EQ(rxChar, 0);
    ASSERT_FALSE(rxSignal.empty());
    // The second link's OnRx first reports the receive signal on.
    EXPECT_TRUE(rxSignal.front());
    port.Close();
    port.UnRegisterLink(&a);
    port.UnRegisterLink(&b);
}

TEST_F(PortIo, WaitForEventWithoutTheThread)
{
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    port.Open();
    TComEvents events{evRxChar};
    try {
        // With the event thread running, a direct WaitForEvent raises code 20.
        port.WaitForEvent(events, nullptr, 10);
        FAIL();
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), 20);
    }
    port.Close();

    // With no events set there is no thread, so WaitForEvent may be called directly.
    port.SetEvents(TComEvents());
    port.Open();
    events = TComEvents{evRxChar};
    port.WaitForEvent(events, nullptr, 30);
    // A wait that runs out of time clears the set passed in.
    EXPECT_TRUE(events.Empty()) << "a time-out reports no event";
    pty.Write(std::string("q"));
    events = TComEvents{evRxChar};
    port.WaitForEvent(events, nullptr, 2000);
    EXPECT_EQ(events, TComEvents{evRxChar});
    platform::Event stop(true);
    events = TComEvents{evRxChar, evCTS};
    uint8_t b;
    // The waiting byte is read first, so no pending receive can answer the next wait before stop
    // does.
    port.Read(&b, 1);
    port.WaitForEvent(events, &stop, 2000);
    EXPECT_TRUE(events.Empty()) << "a stop reports no event";
    uint32_t fired = 0;
    EXPECT_EQ(platform::comm::WaitEvent(port.Handle(), nullptr, 0, &fired), platform::comm::WaitResult::Failed)
        << "the device's event mask is set back to none";
    // A wait the device fails (it has gone away) raises, with the device's error.
    pty.HangUp();
    events = TComEvents{evRxChar};
    try {
        port.WaitForEvent(events, nullptr, 5000);
        ADD_FAILURE() << "a failed wait raised nothing";
    } catch (const EComPort& e) {
        EXPECT_EQ(e.Code(), 21);
        // The errno of the failed wait, EIO after the hang-up, is carried in WinCode under code
        // 21.
        EXPECT_EQ(e.WinCode(), EIO);
    }
    port.Close();
}

TEST_F(PortIo, AsynchronousWriteSendsItsOwnCopy)
{
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    port.Open();
    PAsync async = nullptr;
    // InitAsync fills the pointer that DoneAsync later sets back to null.
    InitAsync(async);
    std::string data = "original";
    port.WriteAsync(data.data(), int32_t(data.size()), async);
    // The source is overwritten right after the call; the far end still reads "original", so the
    // write used its own copy.
    data.assign(data.size(), 'X');
    // WaitForAsync returns the number of bytes sent, 8.
    EXPECT_EQ(port.WaitForAsync(async), 8);
    EXPECT_TRUE(port.IsAsyncCompleted(async));
    DoneAsync(async);
    EXPECT_EQ(async, nullptr);
    const std::vector<uint8_t> got = pty.Read(8);
    EXPECT_EQ(std::string(got.begin(), got.end()), "original");
}

TEST_F(PortIo, BlockingWriteThatTimesOutShortRaises)
{
    TComPort port;
    SetUpLikeTheSystem(port, pty.SlavePath());
    // No per-byte part and a fixed 200 ms: the whole write must finish within 200 ms or fail.
    port.Timeouts()->SetWriteTotalM(0);
    port.Timeouts()->SetWriteTotalC(200);
    port.Open();
    // The far end reads nothing: the tty fills up and the write cannot end.
    const std::string big(256 * 1024, 'w');
    try {
        port.WriteStr(big);
        FAIL() << "a short write must not pass as sent";
    } catch (const EComPort& e) {
        // Code 2, the same as other failed writes, instead of a short count that would look like
        // success.
        EXPECT_EQ(e.Code(), 2);
    }
    port.Close();
}
