#pragma once
// The process's local time zone for as long as the scope lives, the one
// before put back after. Clock values are tested in a zone west and one east
// of Greenwich whose offsets are not whole hours, so that an offset added,
// subtracted or left out each give another clock, whatever the machine's zone.
#include <chrono>
#include <optional>
#include <string>

inline constexpr const char* kZoneWest = "America/St_Johns"; // -3:30, -2:30 in its summer
inline constexpr const char* kZoneEast = "Pacific/Chatham";  // +12:45, +13:45 in its summer

class TimeZoneScope {
public:
    // Fails the test when the zone does not take (no tzdata, say):
    // the C library would quietly run in UTC instead.
    explicit TimeZoneScope(const char* zone);
    ~TimeZoneScope();
    TimeZoneScope(const TimeZoneScope&) = delete;
    TimeZoneScope& operator=(const TimeZoneScope&) = delete;

private:
    std::optional<std::string> before_;
};

// A moment given as a date and time of Greenwich, or as a local wall-clock
// reading in the zone in force, plus some milliseconds.
std::chrono::system_clock::time_point Utc(int year, int month, int day, int hour, int minute, int second);
std::chrono::system_clock::time_point Local(int year, int month, int day, int hour, int minute, int second,
                                            int ms = 0);
