/*
 * Sets TZ for the life of a scope and checks that both the C library and Qt follow it, then puts
 * back the earlier value or unsets it. Utc and Local turn calendar fields into time points, read
 * as Greenwich time or as local time in the zone in force.
 */
#include "support/TimeZone.h"

#include <QDateTime>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>

TimeZoneScope::TimeZoneScope(const char* zone)
{
    if (const char* tz = std::getenv("TZ"))
        before_ = tz;
    setenv("TZ", zone, 1);
    tzset();
    const time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    // The test zones are off by a fraction of an hour, but UTC, the C library's fallback, gives a
    // remainder of 0: St_Johns' -12600 s % 3600 is -1800.
    EXPECT_NE(local.tm_gmtoff % 3600, 0) << "time zone " << zone << " did not take: is tzdata installed?";
    // Qt reads the zone again at each conversion; a cached one would show here.
    EXPECT_EQ(QDateTime::fromSecsSinceEpoch(qint64(now)).offsetFromUtc(), local.tm_gmtoff)
        << "Qt's local time is not in " << zone;
}

TimeZoneScope::~TimeZoneScope()
{
    if (before_)
        setenv("TZ", before_->c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

namespace {

tm Fields(int year, int month, int day, int hour, int minute, int second)
{
    tm t {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // -1 lets mktime work out for itself whether summer time applies on that date.
    t.tm_isdst = -1;
    return t;
}

} // namespace

std::chrono::system_clock::time_point Utc(int year, int month, int day, int hour, int minute, int second)
{
    tm t = Fields(year, month, day, hour, minute, second);
    return std::chrono::system_clock::from_time_t(timegm(&t));
}

std::chrono::system_clock::time_point Local(int year, int month, int day, int hour, int minute, int second, int ms)
{
    tm t = Fields(year, month, day, hour, minute, second);
    return std::chrono::system_clock::from_time_t(mktime(&t)) + std::chrono::milliseconds(ms);
}
