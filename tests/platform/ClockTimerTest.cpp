// Tests of the program clock and the form timers (platform/Clock.h,
// platform/FormTimer.h): on virtual time every firing is at an exact
// millisecond, so the timers' schedule is checked to the tick.
#include "platform/Clock.h"
#include "platform/ExceptionDisplay.h"
#include "platform/FormTimer.h"
#include "support/Pty.h"
#include "support/TimeZone.h"

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using platform::TimeControl;

namespace {

// Fixture that runs each test on virtual time and returns to real time afterwards; log entries
// carry times relative to t0_, so expected strings do not depend on where the virtual clock
// started.
class ClockVirtualTime : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Virtual time must be on before t0_ is read, so that t0_ is a virtual reading and Now()
        // starts at exactly 0.
        TimeControl::UseVirtualTime();
        t0_ = platform::MonotonicMs();
    }
    void TearDown() override
    {
        // The exception test installs a hook that captures a local vector by reference; clearing
        // the hook here keeps it from outliving that vector.
        platform::SetExceptionDisplayHook({});
        // FormTimerRealTime has no fixture and asserts that virtual time is off, so every fixture
        // test must switch back.
        TimeControl::UseRealTime();
    }

    // Milliseconds of virtual time since the test began.
    int64_t Now() const { return platform::MonotonicMs() - t0_; }

    // Arms timer with interval ms and a handler that logs "name@time".
    void Arm(TTimer& timer, uint32_t interval, const std::string& name)
    {
        timer.SetInterval(interval);
        // The handler reads Now() when it runs, so each entry records the virtual millisecond of
        // the firing; name is captured by value.
        timer.SetOnTimer([this, name](QObject*) { log_.push_back(name + "@" + std::to_string(Now())); });
    }

    int64_t t0_ = 0;
    std::vector<std::string> log_;
};

using Log = std::vector<std::string>;

// ------------------------------------------------------------ the clock

TEST_F(ClockVirtualTime, StandsStillUntilMovedAndMovesTheWallClockAlong)
{
    const auto wall0 = platform::WallClockNow();
    // Real time passes here, but the virtual monotonic and wall clocks must not move with it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(Now(), 0);
    EXPECT_EQ(platform::WallClockNow(), wall0);

    TimeControl::Advance(5000);
    EXPECT_EQ(Now(), 5000);
    EXPECT_EQ(platform::WallClockNow() - wall0, std::chrono::milliseconds(5000));

    // BusyWait advances virtual time too: 5000 + 250 = 5250, and the wall clock moves by the same
    // amount.
    platform::BusyWait(250);
    EXPECT_EQ(Now(), 5250);
    EXPECT_EQ(platform::WallClockNow() - wall0, std::chrono::milliseconds(5250));
}

TEST_F(ClockVirtualTime, DateTimeIsTheLocalDateAndTime)
{
    using namespace std::chrono;
    // Days since 30 December 1899, as the local clock on the wall reads.
    const auto wall = [](int y, unsigned m, unsigned d, int h, int min, int s, int ms) {
        const auto days = sys_days(year_month_day(year(y), month(m), day(d))) - sys_days(1899y / December / 30);
        // The fraction of the day is in milliseconds; for example, 6:30:00.250 gives 23400250 /
        // 86400000 ≈ 0.2708.
        return double(days.count()) + double(((h * 60 + min) * 60 + s) * 1000 + ms) / 86400000.0;
    };
    // Offsets implied by the rows: the west zone is 3:30 behind UTC in January and 2:30 behind in
    // July, and the east zone is 13:45 ahead in January and 12:45 ahead in July.
    const struct {
        const char* zone;
        system_clock::time_point now;
        double local;
    } rows[] = {
        {kZoneWest, Utc(2026, 1, 15, 10, 0, 0) + 250ms, wall(2026, 1, 15, 6, 30, 0, 250)},
        {kZoneEast, Utc(2026, 1, 15, 10, 0, 0) + 250ms, wall(2026, 1, 15, 23, 45, 0, 250)},
        // Across midnight, each way, in the other season.
        {kZoneWest, Utc(2026, 7, 1, 1, 15, 9), wall(2026, 6, 30, 22, 45, 9, 0)},
        {kZoneEast, Utc(2026, 7, 1, 12, 0, 0), wall(2026, 7, 2, 0, 45, 0, 0)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.zone);
        TimeZoneScope zone(row.zone);
        TimeControl::SetWallClock(row.now);
        // The tolerance 0.001 / 86400 of a day is one millisecond.
        EXPECT_NEAR(platform::DateTimeNow(), row.local, 0.001 / 86400);
        // Ninety minutes is 5400000 ms, or 1.5 / 24 of a day, which the next check adds.
        TimeControl::Advance(90 * 60 * 1000);
        EXPECT_NEAR(platform::DateTimeNow(), row.local + 1.5 / 24, 0.001 / 86400) << "moves with the clock";
    }
}

// ------------------------------------------------------------ schedule

TEST_F(ClockVirtualTime, TimersFireAtTheirTimesInOrder)
{
    TTimer slow, fast, mid;
    Arm(slow, 100, "slow");
    Arm(fast, 30, "fast");
    Arm(mid, 70, "mid");
    TimeControl::Advance(120);
    // fast fires at 30, 60, 90 and 120, mid at 70, and slow at 100; the tick at 120 fires, so
    // Advance includes its end point, and mid's next tick at 140 is not reached.
    EXPECT_EQ(log_, (Log{"fast@30", "fast@60", "mid@70", "fast@90", "slow@100", "fast@120"}));
    EXPECT_EQ(Now(), 120);
}

TEST_F(ClockVirtualTime, TimersDueTogetherFireInTheOrderTheyWereStarted)
{
    TTimer a, b, c;
    // b, c and a are started in this order, and ties fire in start order, not in declaration
    // order.
    Arm(b, 50, "b");
    Arm(c, 50, "c");
    Arm(a, 50, "a");
    TimeControl::Advance(100);
    EXPECT_EQ(log_, (Log{"b@50", "c@50", "a@50", "b@100", "c@100", "a@100"}));
    // Started again: now the last of the three.
    b.SetEnabled(false);
    // Disabling and then enabling restarts b at 100, so it is due at 150 again but is now the last
    // started.
    b.SetEnabled(true);
    TimeControl::Advance(50);
    // The first six entries come from the first advance.
    EXPECT_EQ(std::vector<std::string>(log_.begin() + 6, log_.end()), (Log{"c@150", "a@150", "b@150"}));
}

TEST_F(ClockVirtualTime, PeriodicTimerFiresEveryIntervalAcrossSteps)
{
    TTimer timer;
    Arm(timer, 100, "t");
    TimeControl::Advance(99);
    EXPECT_TRUE(log_.empty());
    TimeControl::Advance(1);
    TimeControl::Advance(250);
    // The steps add up to 1000 ms, giving ten ticks at 100, 200, …, 1000; splitting the time into
    // steps does not shift the phase.
    TimeControl::Advance(650);
    EXPECT_EQ(log_.size(), 10u);
    EXPECT_EQ(log_.front(), "t@100");
    EXPECT_EQ(log_.at(2), "t@300");
    EXPECT_EQ(log_.back(), "t@1000");
}

TEST_F(ClockVirtualTime, SettingTheSameValueDoesNotRestart)
{
    TTimer timer;
    Arm(timer, 100, "t");
    TimeControl::Advance(60);
    timer.SetEnabled(true);
    // Neither call changes a value, so the due time stays at 100 and 60 + 40 lands on it.
    timer.SetInterval(100);
    TimeControl::Advance(40);
    EXPECT_EQ(log_, Log{"t@100"});
}

TEST_F(ClockVirtualTime, ChangingIntervalOrEnabledRearms)
{
    TTimer timer;
    Arm(timer, 100, "t");
    TimeControl::Advance(60);
    timer.SetInterval(50); // re-armed from now: due at 110
    TimeControl::Advance(49);
    EXPECT_TRUE(log_.empty());
    TimeControl::Advance(1);
    EXPECT_EQ(log_, Log{"t@110"});

    timer.SetEnabled(false);
    // From 110 to 610 the disabled timer must not fire.
    TimeControl::Advance(500);
    EXPECT_EQ(log_.size(), 1u);
    timer.SetEnabled(true); // at 610: due at 660
    TimeControl::Advance(50);
    EXPECT_EQ(log_, (Log{"t@110", "t@660"}));
}

TEST_F(ClockVirtualTime, IntervalZeroOrNoHandlerNeverFires)
{
    TTimer zero;
    Arm(zero, 0, "zero");
    TTimer noHandler;
    noHandler.SetInterval(10);
    TTimer cleared;
    Arm(cleared, 10, "cleared");
    cleared.SetOnTimer(nullptr);
    TimeControl::Advance(10000);
    EXPECT_TRUE(log_.empty());
    // A timer with interval 0, one with no handler, and one whose handler was cleared all report
    // not armed, not just silent.
    EXPECT_FALSE(zero.IsArmed());
    EXPECT_FALSE(noHandler.IsArmed());
    EXPECT_FALSE(cleared.IsArmed());
}

TEST_F(ClockVirtualTime, HandlerMayDisableOrRearmItsOwnTimer)
{
    TTimer once;
    once.SetInterval(100);
    once.SetOnTimer([&](QObject* sender) {
        log_.push_back("once@" + std::to_string(Now()));
        // The sender passed to the handler is the timer itself.
        EXPECT_EQ(sender, &once);
        once.SetEnabled(false);
    });
    TTimer stretch;
    stretch.SetInterval(70);
    stretch.SetOnTimer([&](QObject*) {
        log_.push_back("stretch@" + std::to_string(Now()));
        stretch.SetInterval(250); // from now on every 250 ms
    });
    TimeControl::Advance(1000);
    // stretch fires at 70, then re-arms with 250 ms from then: 320, 570, 820; its next tick, 1070,
    // is past 1000. once fires only at 100 because it disables itself.
    EXPECT_EQ(log_, (Log{"stretch@70", "once@100", "stretch@320", "stretch@570", "stretch@820"}));
    EXPECT_FALSE(once.IsArmed());
}

// ------------------------------------------------------------ busy waits

TEST_F(ClockVirtualTime, BusyWaitMovesTimeWithoutFiringAndTheOverdueTimerFiresNext)
{
    TTimer timer;
    Arm(timer, 100, "t");
    // BusyWait moves time past the due time of 100 but serves no timers.
    platform::BusyWait(150);
    EXPECT_EQ(Now(), 150);
    EXPECT_TRUE(log_.empty());
    // Advance(0) serves the overdue tick at the current time, 150.
    TimeControl::Advance(0);
    EXPECT_EQ(log_, Log{"t@150"});
    TimeControl::Advance(100); // the period keeps its phase
    EXPECT_EQ(log_, (Log{"t@150", "t@200"}));
}

TEST_F(ClockVirtualTime, MissedTicksOfABusyWaitAreNotMadeUp)
{
    TTimer timer;
    Arm(timer, 100, "t");
    platform::BusyWait(250); // the ticks of 100 and 200 pass unserved: one tick is owed, not two
    TimeControl::Advance(0);
    EXPECT_EQ(log_, Log{"t@250"});
    // The next tick stays on the 100 ms grid, so it is 50 ms away at 300.
    TimeControl::Advance(50);
    EXPECT_EQ(log_, (Log{"t@250", "t@300"}));
}

TEST_F(ClockVirtualTime, ATickDueExactlyNowFiresOnce)
{
    TTimer timer;
    Arm(timer, 100, "t");
    TimeControl::Advance(100); // lands on the tick
    // Another Advance(0) at the same moment must not fire the tick again.
    TimeControl::Advance(0);
    EXPECT_EQ(log_, Log{"t@100"});
    platform::BusyWait(200); // the tick of 200 passes unserved, the one of 300 is due now
    TimeControl::Advance(0);
    // Two zero-length advances at 300 still give a single firing.
    TimeControl::Advance(0);
    EXPECT_EQ(log_, (Log{"t@100", "t@300"}));
    TimeControl::Advance(100);
    EXPECT_EQ(log_, (Log{"t@100", "t@300", "t@400"}));
}

// ------------------------------------------------------------ exceptions

TEST_F(ClockVirtualTime, HandlerExceptionGoesToTheDisplayAndTheTimerGoesOn)
{
    std::vector<std::string> shown;
    // The display receives the exception's message text, so each throw shows up here word for
    // word.
    platform::SetExceptionDisplayHook([&](const std::string& message) { shown.push_back(message); });
    TTimer timer;
    int calls = 0;
    timer.SetInterval(100);
    timer.SetOnTimer([&](QObject*) {
        ++calls;
        throw std::runtime_error("tick " + std::to_string(calls));
    });
    // 300 ms gives three ticks, and each one throws; the timer stays armed through every
    // exception.
    TimeControl::Advance(300);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(shown, (std::vector<std::string>{"tick 1", "tick 2", "tick 3"}));
    EXPECT_TRUE(timer.IsArmed());
}

// ------------------------------------------------------------ real time

TEST(FormTimerRealTime, FiresOnTheEventLoop)
{
    // This test has no fixture, so it depends on the fixture's TearDown having restored real time.
    ASSERT_FALSE(TimeControl::IsVirtual());
    TTimer timer;
    int calls = 0;
    timer.SetInterval(10);
    timer.SetOnTimer([&](QObject*) { ++calls; });
    // Wait up to 10000 ms of real time for two firings, served through ServeUntil.
    EXPECT_TRUE(ServeUntil([&] { return calls >= 2; }, 10000));
    timer.SetEnabled(false);
    const int seen = calls;
    // After SetEnabled(false), 50 ms of serving must add no calls.
    ServeFor(50);
    EXPECT_EQ(calls, seen);
}

} // namespace
