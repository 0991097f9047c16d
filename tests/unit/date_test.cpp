// The one reader and writer of RFC 3339 times that the list, the inspect
// and the events replies share.
#include "util/date.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

TEST(Date, ReadsRfc3339) {
    const struct {
        const char *text;
        bool read;
        long long seconds;
        long nanos;
    } cases[] = {
        {"2026-12-13T09:38:23Z", true, 1797154703, 0},
        {"2026-12-13T09:38:23.317929747Z", true, 1797154703, 317929747},
        {"2026-12-13t09:38:23.317z", true, 1797154703, 317000000},
        {"2026-12-13 09:38:23.5Z", true, 1797154703, 500000000},              // a space for the T
        {"2026-12-13T09:38:23.3179297471234Z", true, 1797154703, 317929747},  // digits past the ninth cut
        {"2026-12-13T10:38:23+01:00", true, 1797154703, 0},
        {"2026-12-13T05:08:23-04:30", true, 1797154703, 0},
        {"2024-02-29T23:59:60Z", true, 1709251200, 0},  // a leap second: the next day's start
        {"1970-01-01T00:00:00Z", true, 0, 0},
        {"1969-12-31T23:59:59.999Z", true, -1, 999000000},
        {"0001-01-01T00:00:00Z", true, -62135596800, 0},
        {"9999-12-31T23:59:59Z", true, 253402300799, 0},
        {"2263-01-01T00:00:00Z", true, 9246182400, 0},
        {"yesterday", false, 0, 0},
        {"2026-12-13T09:38:23", false, 0, 0},    // no zone
        {"2026-12-13T09:38:23.Z", false, 0, 0},  // a point without digits
        {"2026-12-13_09:38:23Z", false, 0, 0},
        {"2026-12-13 09:38:23.4 +0000 UTC", false, 0, 0},  // Go's own default layout
        {"2026-12-13T09:38:23+0100", false, 0, 0},
        {"2026-12-13T09:38:23+24:00", false, 0, 0},
        {"2026-13-13T09:38:23Z", false, 0, 0},
        {"2026-12-00T09:38:23Z", false, 0, 0},
        {"2026-12-13T24:00:00Z", false, 0, 0},
        {"2026-12-13T09:60:00Z", false, 0, 0},
        {"2026-12-13T09:38:23Z ", false, 0, 0},
        {" 2026-12-13T09:38:23Z", false, 0, 0},
        {"+2026-12-13T09:38:23Z", false, 0, 0},
    };
    for (const auto &c : cases) {
        utc_instant at;
        at.seconds = 7;
        at.nanos = 7;
        EXPECT_EQ(parse_rfc3339(c.text, &at), c.read) << c.text;
        EXPECT_EQ(at.seconds, c.read ? c.seconds : 7) << c.text;
        EXPECT_EQ(at.nanos, c.read ? c.nanos : 7) << c.text;
    }
}

// The text ends where the view ends, not at a terminator: a reader of
// event lines hands it a member inside the line.
TEST(Date, ReadsOnlyTheView) {
    const std::string line = "2026-12-13T09:38:23Z\",\"Type\"";
    utc_instant at;
    EXPECT_TRUE(parse_rfc3339(std::string_view(line).substr(0, 20), &at));
    EXPECT_EQ(at.seconds, 1797154703);
    EXPECT_FALSE(parse_rfc3339(std::string_view(line).substr(0, 19), &at));
}

// Nanoseconds since 1970 hold 1970 to 2262-04-11T23:47:16.854775807Z; a
// moment outside gives no count, never a wrapped one.
TEST(Date, NanosecondsOnlyWhereTheyHold) {
    const struct {
        long long seconds;
        long nanos;
        bool held;
        long long ns;
    } cases[] = {
        {0, 0, true, 0},
        {1797154703, 317929747, true, 1797154703317929747},
        {9223372036, 854775807, true, LLONG_MAX},
        {9223372036, 854775808, false, 0},
        {9223372037, 0, false, 0},
        {253402300799, 0, false, 0},
        {-1, 999999999, false, 0},
        {LLONG_MAX, 0, false, 0},
    };
    for (const auto &c : cases) {
        utc_instant at;
        at.seconds = c.seconds;
        at.nanos = c.nanos;
        long long ns = -7;
        EXPECT_EQ(unix_ns(at, &ns), c.held) << c.seconds;
        EXPECT_EQ(ns, c.held ? c.ns : -7) << c.seconds;
    }
}

TEST(Date, WritesRfc3339) {
    const struct {
        long long seconds;
        long nanos;
        const char *text;  // null: outside what four digits of year write
    } cases[] = {
        {0, 0, "1970-01-01T00:00:00.000Z"},
        {1797154703, 317929747, "2026-12-13T09:38:23.317Z"},
        {1797154703, 999999999, "2026-12-13T09:38:23.999Z"},  // cut, never rounded
        {951868799, 0, "2000-02-29T23:59:59.000Z"},
        {-1, 0, "1969-12-31T23:59:59.000Z"},
        {-62135596800, 0, "0001-01-01T00:00:00.000Z"},
        {kFirstWritableSecond, 0, "0000-01-01T00:00:00.000Z"},
        {kLastWritableSecond, 0, "9999-12-31T23:59:59.000Z"},
        {kFirstWritableSecond - 1, 0, nullptr},
        {kLastWritableSecond + 1, 0, nullptr},
    };
    for (const auto &c : cases) {
        char millis[kRfc3339MillisSize] = "untouched";
        char whole[kRfc3339Size] = "untouched";
        EXPECT_EQ(format_rfc3339_millis(c.seconds, c.nanos, millis), c.text != nullptr) << c.seconds;
        EXPECT_EQ(format_rfc3339(c.seconds, whole), c.text != nullptr) << c.seconds;
        const std::string expected = c.text ? c.text : "untouched";
        EXPECT_EQ(millis, expected) << c.seconds;
        EXPECT_EQ(whole, c.text ? expected.substr(0, 19) + "Z" : expected) << c.seconds;
    }
}

// Every day of the years a reply writes, there and back.
TEST(Date, CivilDaysRoundTrip) {
    const long long first = days_from_civil(0, 1, 1);
    const long long last = days_from_civil(9999, 12, 31);
    EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
    EXPECT_EQ(last - first + 1, 10000LL * 365 + 2425);  // the leap days of 400-year cycles
    civil_date previous = civil_from_days(first - 1);
    for (long long days = first; days <= last; ++days) {
        const civil_date date = civil_from_days(days);
        ASSERT_EQ(days_from_civil(date.year, date.month, date.day), days);
        const bool next_day =
            date.year == previous.year && date.month == previous.month && date.day == previous.day + 1;
        const bool next_month = date.year == previous.year && date.month == previous.month + 1 && date.day == 1;
        const bool next_year =
            date.year == previous.year + 1 && date.month == 1 && date.day == 1 && previous.month == 12;
        ASSERT_TRUE(next_day || next_month || next_year) << days;
        previous = date;
    }
}

}  // namespace
