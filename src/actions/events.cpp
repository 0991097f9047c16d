#include "actions/events.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "engine/cid.h"
#include "engine/engine_events.h"
#include "reply/reply.h"
#include "reply/utc_now.h"
#include "util/date.h"

namespace {

// The window's length from the `since` parameter: empty gives the default;
// otherwise 1 to 7 digits, no sign, 1 to kEventsSinceMax. Returns 0 for
// any other value.
long since_seconds(const char *text) {
    if (!*text) return kEventsSinceDefault;
    long value = 0;
    int count = 0;
    for (const char *p = text; *p; ++p, ++count) {
        if (*p < '0' || *p > '9' || count >= 7) return 0;
        value = value * 10 + (*p - '0');
    }
    return value >= 1 && value <= kEventsSinceMax ? value : 0;
}

void write_event(json_scope &events, const engine_event &e) {
    // The reader keeps only times from 1970 to 2262, which all have a text.
    char time[kRfc3339MillisSize];
    format_rfc3339_millis(e.time_ns / kNsPerSecond, static_cast<long>(e.time_ns % kNsPerSecond), time);
    json_scope item = reply_element_object(events);
    reply_member(item, "time", time);
    reply_member(item, "id", e.id.c_str());
    reply_member(item, "name", e.name.c_str());
    reply_member(item, "action", e.action.c_str());
    if (e.exit_code >= 0) reply_int(item, "exit_code", e.exit_code);
    if (!e.health.empty()) reply_member(item, "health", e.health.c_str());
    reply_object_end(item);
}

}  // namespace

void action_events(const action_call &call) {
    FILE *const out = call.out;
    const char *cid = call.params.cid;
    const runtime_selection &rt = call.rt;
    if (*cid && !valid_cid(cid)) {
        reply_invalid(out, "invalid_cid", "cid", cid);
        return;
    }
    const long since = since_seconds(call.params.since);
    if (!since) {
        reply_invalid(out, "invalid_since", "since", call.params.since,
                      "since is a whole number of seconds back from now, 1 to 604800");
        return;
    }
    if (!rt.available) {
        reply_runtime_missing(out);
        return;
    }

    // Now is read once: the command's window and the reply's are the same.
    const std::time_t now = std::time(nullptr);
    const long long from = static_cast<long long>(now) - since;
    char filter[kCidSize + 32] = "";
    if (*cid) std::snprintf(filter, sizeof filter, " --filter container=%s", cid);
    // podman 4.3 ends an --until at or before now without reading its log,
    // and one after now only when that time comes: it reads up to the end
    // of its log with --stream=false instead, and the events after now
    // are left out here. Docker Engine's window ends at --until.
    char command[kCommandSize];
    if (runtime_is_podman(rt))
        std::snprintf(command, sizeof command,
                      "'%s' events --since %lld --stream=false --filter type=container%s --format json 2>&1", rt.bin,
                      from, filter);
    else
        std::snprintf(command, sizeof command,
                      "'%s' events --since %lld --until %lld --filter type=container%s --format '{{json .}}' 2>&1",
                      rt.bin, from, static_cast<long long>(now), filter);
    const char *commands[] = {command};
    command_output result;
    call.runner.run(commands, &result, 1);
    int status = result.status;

    event_batch batch;
    if (status == 0) {
        try {
            batch = collect_engine_events(result.text.get(), (static_cast<long long>(now) + 1) * kNsPerSecond - 1);
        } catch (const std::bad_alloc &) {
            // As an output too big to hold: a failure, never a part.
            status = -1;
        }
    }

    char since_text[kUtcTextSize];
    char until_text[kUtcTextSize];
    if (!format_utc(static_cast<std::time_t>(from), since_text)) std::strcpy(since_text, "1970-01-01T00:00:00Z");
    if (!format_utc(now, until_text)) std::strcpy(until_text, "1970-01-01T00:00:00Z");

    reply_for_exit(out, status);
    reply_member(out, "action", "events");
    reply_member(out, "since", since_text);
    reply_member(out, "until", until_text);
    if (status != 0) {
        reply_int(out, "exit_code", status);
        reply_member(out, "text", status == -1 ? nullptr : result.text.get());
        reply_end(out);
        return;
    }
    json_scope events = reply_array(out, "events");
    for (const engine_event &e : batch.events) write_event(events, e);
    reply_array_end(events);
    reply_bool(out, "more", batch.more);
    reply_int(out, "skipped", batch.skipped);
    reply_end(out);
}
