// What an engine prints as an event line, and any text as a time: the one
// RFC 3339 reader gives only moments the writers can take back (its text
// read again is the same moment, to the millisecond), nanoseconds since
// 1970 only where they hold, and an event only with a time from 1970 on,
// a 12-character id, an action and an exit code of 0 to 255 or none. Built
// with the undefined-behaviour sanitizer, a time far out of range that
// overflowed would stop the run.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/engine_events.h"
#include "fuzz_support.h"
#include "util/date.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);

    utc_instant at;
    if (parse_rfc3339(text, &at)) {
        FUZZ_CHECK(at.nanos >= 0 && at.nanos < kNsPerSecond);
        char written[kRfc3339MillisSize];
        const bool writable = at.seconds >= kFirstWritableSecond && at.seconds <= kLastWritableSecond;
        FUZZ_CHECK(format_rfc3339_millis(at.seconds, at.nanos, written) == writable);
        if (writable) {
            utc_instant again;
            FUZZ_CHECK(parse_rfc3339(std::string_view(written, kRfc3339MillisSize - 1), &again));
            FUZZ_CHECK(again.seconds == at.seconds && again.nanos == at.nanos / 1000000 * 1000000);
        }
        long long ns = -1;
        if (unix_ns(at, &ns)) {
            FUZZ_CHECK(ns >= 0 && ns / kNsPerSecond == at.seconds && ns % kNsPerSecond == at.nanos);
        } else {
            FUZZ_CHECK(at.seconds < 0 || at.seconds >= 9223372036LL);
        }
    }

    engine_event event;
    if (parse_engine_event(text.data(), text.size(), &event)) {
        FUZZ_CHECK(event.time_ns >= 0);
        FUZZ_CHECK(event.id.size() == kEventIdLength);
        FUZZ_CHECK(!event.action.empty() && event.action.find(':') == std::string::npos);
        FUZZ_CHECK(event.exit_code >= -1 && event.exit_code <= 255);
        FUZZ_CHECK(event.health.empty() || event.action == "health_status");
    }
    return 0;
}
