#include "engine/engine_events.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "util/date.h"

namespace {

using nlohmann::json;

// Member `key` of `obj` when it is a text, else null.
const std::string *text_member(const json &obj, const char *key) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? &it->get_ref<const std::string &>() : nullptr;
}

// Member `key` of `obj` when it is a whole number within a long long, else
// null.
const json *integer_member(const json &obj, const char *key) {
    const auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) return nullptr;
    if (it->is_number_unsigned() && it->get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX))
        return nullptr;
    return &*it;
}

// Docker's time: timeNano, else time in seconds. A time before 1970, or
// after what nanoseconds since 1970 hold (the year 2262), is no time the
// reply can write.
bool docker_time(const json &obj, long long *ns) {
    if (const json *nano = integer_member(obj, "timeNano")) {
        const long long value = nano->get<long long>();
        if (value < 0) return false;
        *ns = value;
        return true;
    }
    if (const json *seconds = integer_member(obj, "time")) {
        utc_instant at;
        at.seconds = seconds->get<long long>();
        return unix_ns(at, ns);
    }
    return false;
}

// Podman's time: RFC 3339 ("2026-12-13T09:38:23.317929747Z",
// "...+01:00"), within the same range as docker's.
bool podman_time(const std::string &text, long long *ns) {
    utc_instant at;
    return parse_rfc3339(text, &at) && unix_ns(at, ns);
}

// A whole number in 0..255 from an exit code as either engine writes it:
// a number (podman), or its decimal text (docker's attributes). -1 for
// anything else.
int exit_code_of(const json &obj, const char *key) {
    if (const json *number = integer_member(obj, key)) {
        const long long v = number->get<long long>();
        return v >= 0 && v <= 255 ? static_cast<int>(v) : -1;
    }
    if (const std::string *text = text_member(obj, key)) {
        if (text->empty() || text->size() > 3) return -1;
        int v = 0;
        for (char c : *text) {
            if (c < '0' || c > '9') return -1;
            v = v * 10 + (c - '0');
        }
        return v <= 255 ? v : -1;
    }
    return -1;
}

// An id of at least 12 characters of hexadecimal digits, as both engines
// give it.
bool valid_id(std::string_view id) {
    if (id.size() < kEventIdLength) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The one word of an engine's action (see engine_events.h); `detail`
// receives what docker writes after "health_status: ".
std::string normal_action(std::string_view raw, std::string *detail) {
    const std::string_view word = raw.substr(0, raw.find(':'));
    if (word == "health_status" && raw.size() > word.size() + 1) {
        size_t from = raw.find_first_not_of(' ', word.size() + 1);
        if (from != std::string_view::npos) *detail = std::string(raw.substr(from));
    }
    if (word == "died") return "die";
    if (word == "remove") return "destroy";
    return std::string(word);
}

bool is_exec(const std::string &action) { return action.compare(0, 4, "exec") == 0; }

// The event of one line's document; false when it is not a container event
// of either engine's form.
bool event_of_document(const json &obj, engine_event *event) {
    if (!obj.is_object()) return false;
    const std::string *type = text_member(obj, "Type");
    if (type && *type != "container") return false;
    std::string health;
    const std::string *id = nullptr;
    if (const std::string *action = text_member(obj, "Action")) {
        // docker: {"Type","Action","Actor":{"ID","Attributes":{...}},"time","timeNano"}
        const auto actor = obj.find("Actor");
        if (actor == obj.end() || !actor->is_object()) return false;
        id = text_member(*actor, "ID");
        if (!id || !docker_time(obj, &event->time_ns)) return false;
        event->action = normal_action(*action, &health);
        event->name.clear();
        event->exit_code = -1;
        const auto attributes = actor->find("Attributes");
        if (attributes != actor->end() && attributes->is_object()) {
            if (const std::string *name = text_member(*attributes, "name")) event->name = *name;
            if (event->action == "die") event->exit_code = exit_code_of(*attributes, "exitCode");
        }
    } else {
        // podman: {"ID","Name","Status","Time","Type","ContainerExitCode","health_status"}
        const std::string *status = text_member(obj, "Status");
        const std::string *time = text_member(obj, "Time");
        id = text_member(obj, "ID");
        if (!status || !id || !time || !podman_time(*time, &event->time_ns)) return false;
        event->action = normal_action(*status, &health);
        const std::string *name = text_member(obj, "Name");
        event->name = name ? *name : std::string();
        event->exit_code = event->action == "die" ? exit_code_of(obj, "ContainerExitCode") : -1;
        if (const std::string *status_of_health = text_member(obj, "health_status")) health = *status_of_health;
    }
    if (!valid_id(*id) || event->action.empty()) return false;
    event->id = id->substr(0, kEventIdLength);
    event->health = event->action == "health_status" ? health : std::string();
    return true;
}

}  // namespace

bool parse_engine_event(const char *line, size_t length, engine_event *event) {
    const json document = json::parse(line, line + length, nullptr, false);
    return !document.is_discarded() && event_of_document(document, event);
}

event_batch collect_engine_events(const char *text, long long until_ns) {
    event_batch batch;
    std::vector<engine_event> all;
    for (const char *pos = text ? text : ""; *pos;) {
        const char *end = std::strchr(pos, '\n');
        if (!end) end = pos + std::strlen(pos);
        const char *first = pos;
        pos = *end ? end + 1 : end;
        size_t length = static_cast<size_t>(end - first);
        if (length && first[length - 1] == '\r') --length;
        if (std::all_of(first, first + length, [](char c) { return c == ' ' || c == '\t'; })) continue;
        engine_event e;
        if (!parse_engine_event(first, length, &e)) {
            ++batch.skipped;
            continue;
        }
        if (e.time_ns > until_ns || is_exec(e.action)) continue;
        all.push_back(std::move(e));
    }
    // The engines print in time order, most often: then there is nothing
    // to move.
    auto earlier = [](const engine_event &a, const engine_event &b) { return a.time_ns < b.time_ns; };
    if (!std::is_sorted(all.begin(), all.end(), earlier)) std::stable_sort(all.begin(), all.end(), earlier);
    // Only health changes stay, in time order, per container.
    std::map<std::string, std::string> last_health;
    std::vector<engine_event> kept_events;
    kept_events.reserve(all.size());
    for (engine_event &e : all) {
        if (e.action == "health_status") {
            std::string &last = last_health[e.id];
            if (last == e.health && !last.empty()) continue;
            last = e.health;
        }
        kept_events.push_back(std::move(e));
    }
    const size_t count = std::min(kept_events.size(), kMaxEvents);
    batch.more = kept_events.size() > kMaxEvents;
    batch.events.reserve(count);
    for (size_t i = 0; i < count; ++i) batch.events.push_back(std::move(kept_events[kept_events.size() - 1 - i]));
    return batch;
}
