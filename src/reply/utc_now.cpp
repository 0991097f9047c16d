#include "reply/utc_now.h"

#include <cstring>
#include <ctime>

#include "util/date.h"

// The time text without gmtime, whose first call loads the node's time
// zone file (util/date.h); only times from 1970 are the clock's.
bool format_utc(std::time_t now, char *out) { return now >= 0 && format_rfc3339(now, out); }

void utc_now(char *out) {
    static const char kFallback[] = "1970-01-01T00:00:00Z";
    std::time_t now = std::time(nullptr);
    if (now != static_cast<std::time_t>(-1) && format_utc(now, out)) return;
    std::tm parts;
    size_t n = 0;
    if (now != static_cast<std::time_t>(-1) && gmtime_r(&now, &parts))
        n = std::strftime(out, kUtcTextSize, "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (n == 0) {
        std::strncpy(out, kFallback, kUtcTextSize - 1);
        out[kUtcTextSize - 1] = '\0';
    }
}
