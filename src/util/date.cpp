/*
 * Converts between calendar dates and seconds since 1970 in UTC by integer arithmetic, and reads
 * and writes RFC 3339 text on top of that. days_from_civil and civil_from_days are inverses built
 * on 400-year eras of 146097 days. parse_rfc3339 checks fixed-width fields, folds the date through
 * days_from_civil and takes off the offset. format_rfc3339 splits seconds by floor division and
 * civil_from_days, then writes digits into a fixed template that format_rfc3339_millis extends.
 */
#include "util/date.h"

#include <climits>
#include <cstring>

namespace {

// Reads `count` decimal digits at s into *value.
bool digits(const char *s, int count, int *value) {
    // Accepts no sign or spaces, and writes *value only when all count bytes are digits.
    int v = 0;
    for (int i = 0; i < count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

// Fills from the right and drops higher digits, so 7 with width 2 gives "07"; value must not be
// negative.
void put_digits(char *at, long long value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        at[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
}

// Floor division, for days and seconds before 1970.
long long floor_div(long long a, long long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

}  // namespace

// Years are counted from March, so that the leap day comes last.
long long days_from_civil(long long year, int month, int day) {
    // Counting January and February in the year before puts the leap day last: 2000-02-29 becomes
    // day 365 of 1999.
    year -= month <= 2;
    // Rounds toward minus infinity: year -1 gives era -1, where plain division would give 0.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yoe = year - era * 400;
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 1970-01-01 gives era 4, yoe 369, doy 306 and doe 135080, which add to 719468, so it returns
    // 0.
    return era * 146097 + doe - 719468;
}

civil_date civil_from_days(long long days) {
    const long long z = days + 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    // These corrections remove leap days so each cycle's last day stays in its year, keeping yoe
    // within 0 to 399.
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    civil_date date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp 10 and 11 are January and February, which belong to the next civil year.
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = yoe + era * 400 + (date.month <= 2);
    return date;
}

bool parse_rfc3339(std::string_view text, utc_instant *out) {
    const char *s = text.data();
    const char *const end = s + text.size();
    int year, month, day, hour, minute, second;
    // Size 20 or more lets the 19 fixed bytes and one zone byte be read.
    if (text.size() < 20 || !digits(s, 4, &year) || s[4] != '-' || !digits(s + 5, 2, &month) || s[7] != '-' ||
        !digits(s + 8, 2, &day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s + 11, 2, &hour) ||
        s[13] != ':' || !digits(s + 14, 2, &minute) || s[16] != ':' || !digits(s + 17, 2, &second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    const char *p = s + 19;
    long nanos = 0;
    if (p < end && *p == '.') {
        ++p;
        int count = 0;
        // Digits past the ninth are read but not added, so the fraction is cut; ".5" scales up to
        // 500000000.
        for (; p < end && *p >= '0' && *p <= '9'; ++p, ++count)
            if (count < 9) nanos = nanos * 10 + (*p - '0');
        if (count == 0) return false;
        for (; count < 9; ++count) nanos *= 10;
    }
    int offset = 0;  // seconds east of UTC
    if (p < end && (*p == 'Z' || *p == 'z')) {
        ++p;
    } else if (p < end && (*p == '+' || *p == '-')) {
        int oh, om;
        if (end - p < 6 || !digits(p + 1, 2, &oh) || p[3] != ':' || !digits(p + 4, 2, &om) || oh > 23 || om > 59)
            return false;
        offset = (oh * 3600 + om * 60) * (*p == '-' ? -1 : 1);
        p += 6;
    } else {
        return false;
    }
    if (p != end) return false;
    out->seconds = days_from_civil(year, month, day) * 86400 + hour * 3600LL + minute * 60LL + second - offset;
    out->nanos = nanos;
    return true;
}

bool unix_ns(const utc_instant &at, long long *ns) {
    if (at.seconds < 0 || at.seconds > (LLONG_MAX - at.nanos) / kNsPerSecond) return false;
    *ns = at.seconds * kNsPerSecond + at.nanos;
    return true;
}

bool format_rfc3339(long long seconds, char *out) {
    if (seconds < kFirstWritableSecond || seconds > kLastWritableSecond) return false;
    // Floor division keeps in_day within 0 to 86399: -1 gives day -1 and in_day 86399,
    // 1969-12-31T23:59:59Z.
    const long long days = floor_div(seconds, 86400);
    const long long in_day = seconds - days * 86400;
    const civil_date date = civil_from_days(days);
    std::memcpy(out, "0000-00-00T00:00:00Z", kRfc3339Size);
    put_digits(out, date.year, 4);
    put_digits(out + 5, date.month, 2);
    put_digits(out + 8, date.day, 2);
    put_digits(out + 11, in_day / 3600, 2);
    put_digits(out + 14, in_day / 60 % 60, 2);
    put_digits(out + 17, in_day % 60, 2);
    return true;
}

bool format_rfc3339_millis(long long seconds, long nanos, char *out) {
    if (!format_rfc3339(seconds, out)) return false;
    // "YYYY-MM-DDTHH:MM:SS" then ".mmmZ".
    out[19] = '.';
    put_digits(out + 20, nanos / 1000000, 3);
    out[23] = 'Z';
    out[24] = '\0';
    return true;
}
