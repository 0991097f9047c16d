#pragma once

#include <string_view>

// Dates and times in UTC by calendar arithmetic alone, on the proleptic
// Gregorian calendar: gmtime and timegm would first load the node's time
// zone file, which costs a file read and heap blocks on every request for
// a result UTC never needs.

constexpr long long kNsPerSecond = 1000000000LL;
// The seconds since 1970 of 0000-01-01T00:00:00Z and 9999-12-31T23:59:59Z:
// the times a four-digit year can write.
constexpr long long kFirstWritableSecond = -62167219200LL;
constexpr long long kLastWritableSecond = 253402300799LL;

// Days since 1970-01-01 of a date (negative before it).
long long days_from_civil(long long year, int month, int day);

struct civil_date {
    long long year;
    int month;  // 1 to 12
    int day;    // 1 to 31
};

// The date `days` days after 1970-01-01 (before it when negative).
civil_date civil_from_days(long long days);

// A moment: whole seconds since 1970 (negative before it) and the
// nanoseconds within that second.
struct utc_instant {
    long long seconds = 0;
    long nanos = 0;  // 0 to 999999999
};

// Reads an RFC 3339 time, the whole text and nothing around it:
// "YYYY-MM-DD", a "T", "t" or a space, "HH:MM:SS", optionally a point and
// one or more digits of fraction (those after the ninth are cut), then "Z",
// "z" or an offset "+HH:MM" / "-HH:MM". The offset is taken off, so *out is
// UTC. A leap second (":60") counts as the next second's start. Returns
// false, leaving *out as it was, for any other text.
bool parse_rfc3339(std::string_view text, utc_instant *out);

// The moment as nanoseconds since 1970, in *ns. Returns false, leaving
// *ns as it was, for a moment before 1970 or after what the count holds
// (2262-04-11T23:47:16.854775807Z).
bool unix_ns(const utc_instant &at, long long *ns);

// Text sizes, terminator included, of the two forms below.
constexpr unsigned kRfc3339Size = 21;        // "2026-12-13T09:38:23Z"
constexpr unsigned kRfc3339MillisSize = 25;  // "2026-12-13T09:38:23.317Z"

// Writes `seconds` since 1970 as "YYYY-MM-DDTHH:MM:SSZ" into out
// (kRfc3339Size bytes). Returns false, writing nothing, outside
// kFirstWritableSecond to kLastWritableSecond.
bool format_rfc3339(long long seconds, char *out);

// As format_rfc3339, with the milliseconds of `nanos` (cut, never rounded):
// "YYYY-MM-DDTHH:MM:SS.mmmZ" into out (kRfc3339MillisSize bytes).
bool format_rfc3339_millis(long long seconds, long nanos, char *out);
