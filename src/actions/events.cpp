#include "actions/events.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/cid.h"
#include "engine/engine_events.h"
#include "proc/line_sink.h"
#include "record/record_file.h"
#include "record/record_reader.h"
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

// An event of the reply: the engine's, or one the engine forgot that the
// record kept.
struct shown_event {
    const engine_event *event;
    bool recorded;
};

// The record's deaths, memory kills and health changes of the window that
// the engine's reply lacks (by time, container and action), as events, in
// *kept; each has a place in *shown, which is then put in the reply's
// order, newest first, and cut to kMaxEvents. Returns whether the cut left
// any out.
bool merge_recorded(const char *state_dir, long long from_ns, long long until_ns, const char *cid, name_match names,
                    const event_batch &batch, std::vector<engine_event> *kept, std::vector<shown_event> *shown) {
    const std::vector<record_event> recorded =
        recorded_events(record_path(state_dir, kEventsFile), from_ns, until_ns, cid, names);
    std::set<std::tuple<long long, std::string, std::string>> known;
    for (const engine_event &e : batch.events) known.emplace(e.time_ns, e.id, e.action);
    for (const record_event &r : recorded) {
        const std::string id = r.id.substr(0, kEventIdLength);
        if (known.count(std::make_tuple(r.time_ns, id, r.action))) continue;
        engine_event e;
        e.time_ns = r.time_ns;
        e.id = id;
        e.name = r.name;
        e.action = r.action;
        e.exit_code = r.action == "die" ? r.exit_code : -1;
        e.health = r.health;
        kept->push_back(std::move(e));
    }
    shown->reserve(batch.events.size() + kept->size());
    for (const engine_event &e : batch.events) shown->push_back({&e, false});
    if (kept->empty()) return false;
    for (const engine_event &e : *kept) shown->push_back({&e, true});
    std::stable_sort(shown->begin(), shown->end(),
                     [](const shown_event &a, const shown_event &b) { return a.event->time_ns > b.event->time_ns; });
    if (shown->size() <= kMaxEvents) return false;
    shown->resize(kMaxEvents);
    return true;
}

// The engine's lines into the collector as they come. Memory running out
// ends the reading (the runner's wait may not be left by an exception):
// the reply is then the one for an output too big to hold.
struct event_lines : line_sink {
    explicit event_lines(long long until_ns) : collector(until_ns) {}

    void line(const char *text, size_t length) noexcept override {
        if (out_of_memory) return;
        try {
            collector.add_line(text, length);
        } catch (const std::bad_alloc &) {
            out_of_memory = true;
        }
    }

    event_collector collector;
    bool out_of_memory = false;
};

void write_event(json_scope &events, const engine_event &e, bool recorded) {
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
    if (recorded) reply_bool(item, "recorded", true);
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
    // The lines are read while the engine still prints them, so that the
    // reading overlaps the engine's own work; a failed command's lines
    // are dropped, its reply quotes its text.
    const long long until_ns = (static_cast<long long>(now) + 1) * kNsPerSecond - 1;
    event_lines lines(until_ns);
    command_output result;
    call.runner.run_lines(command, &result, lines);
    int status = result.status;

    // Memory running out while reading is as an output too big to hold: a
    // failure, never a part.
    event_batch batch;
    if (status == 0 && lines.out_of_memory) status = -1;
    if (status == 0) {
        try {
            batch = lines.collector.finish();
        } catch (const std::bad_alloc &) {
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
    // What the engine forgot (its window of 256 events, a restart, a
    // removed container) comes from the record, when there is one.
    std::vector<engine_event> kept;
    std::vector<shown_event> shown;
    bool more = batch.more;
    // Whether this node keeps a record at all: the page then need not say
    // how short the engine's own memory is.
    const bool recorder = call.req.state_dir && record_readable(record_path(call.req.state_dir, kEventsFile));
    if (recorder) {
        try {
            // The record answers for the containers the engine's own filter
            // takes: Docker Engine's by the start of a name, podman's by
            // the whole name.
            const name_match names = runtime_is_podman(rt) ? name_match::whole : name_match::prefix;
            more =
                merge_recorded(call.req.state_dir, from * kNsPerSecond, until_ns, cid, names, batch, &kept, &shown) ||
                more;
        } catch (const std::bad_alloc &) {
            // A record too big to hold: the engine's reply as it was.
            kept.clear();
            shown.clear();
        }
    }
    if (shown.empty())
        for (const engine_event &e : batch.events) shown.push_back({&e, false});
    json_scope events = reply_array(out, "events");
    for (const shown_event &e : shown) write_event(events, *e.event, e.recorded);
    reply_array_end(events);
    reply_bool(out, "more", more);
    reply_int(out, "skipped", batch.skipped);
    if (recorder) reply_bool(out, "recorder", true);
    reply_end(out);
}
