#include "engine/engine_events.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/event_members.h"
#include "util/date.h"

namespace {

using nlohmann::json;

using kind = event_member::kind;

// A value of the parsed document as the events action needs it (texts
// point into the document).
event_member member_of(const json &value) {
    event_member m;
    if (value.is_string()) {
        m.is = kind::text;
        m.text = value.get_ref<const std::string &>();
    } else if (value.is_number_integer()) {
        m.is = kind::integer;
        m.number = value.get<long long>();
    } else {
        m.is = value.is_object() ? kind::object : kind::other;
    }
    return m;
}

// Member `key` of object `obj`, absent when it has none.
event_member find_member(const json &obj, const char *key) {
    auto it = obj.find(key);
    return it == obj.end() ? event_member() : member_of(*it);
}

// The members of a line that read as JSON but not as plain JSON (escapes,
// other characters, fractions), from the whole document.
bool members_of_document(const char *line, size_t length, json *document, event_members *m) {
    *document = json::parse(line, line + length, nullptr, false);
    const json &obj = *document;
    if (obj.is_discarded() || !obj.is_object()) return false;
    *m = event_members();
    m->type = find_member(obj, "Type");
    m->action = find_member(obj, "Action");
    m->status = find_member(obj, "Status");
    m->id = find_member(obj, "ID");
    m->name = find_member(obj, "Name");
    m->time = find_member(obj, "Time");
    m->health_status = find_member(obj, "health_status");
    m->container_exit_code = find_member(obj, "ContainerExitCode");
    m->time_nano = find_member(obj, "timeNano");
    m->time_seconds = find_member(obj, "time");
    auto actor = obj.find("Actor");
    if (actor == obj.end()) return true;
    m->actor = actor->is_object() ? kind::object : kind::other;
    if (m->actor != kind::object) return true;
    m->actor_id = find_member(*actor, "ID");
    auto attributes = actor->find("Attributes");
    if (attributes == actor->end()) return true;
    m->attributes = attributes->is_object() ? kind::object : kind::other;
    if (m->attributes != kind::object) return true;
    m->attribute_name = find_member(*attributes, "name");
    m->attribute_exit_code = find_member(*attributes, "exitCode");
    return true;
}

// Docker's time: timeNano, else time in seconds. A time before 1970, or
// after what nanoseconds since 1970 hold (the year 2262), is no time the
// reply can write.
bool docker_time(const event_members &m, long long *ns) {
    if (m.time_nano.is == kind::integer) {
        if (m.time_nano.number < 0) return false;
        *ns = m.time_nano.number;
        return true;
    }
    if (m.time_seconds.is == kind::integer) {
        utc_instant at;
        at.seconds = m.time_seconds.number;
        return unix_ns(at, ns);
    }
    return false;
}

// Podman's time: RFC 3339 ("2026-12-13T09:38:23.317929747Z",
// "...+01:00"), within the same range as docker's.
bool podman_time(std::string_view text, long long *ns) {
    utc_instant at;
    return parse_rfc3339(text, &at) && unix_ns(at, ns);
}

// A whole number in 0..255 from an exit code as either engine writes it:
// a number (podman), or its decimal text (docker's attributes).
int exit_code_of(const event_member &value) {
    if (value.is == kind::integer)
        return value.number >= 0 && value.number <= 255 ? static_cast<int>(value.number) : -1;
    if (value.is == kind::text) {
        const std::string_view t = value.text;
        if (t.empty() || t.size() > 3) return -1;
        int v = 0;
        for (char c : t) {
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

// The event of a line's members; false when they are not a container
// event of either engine's form.
bool event_of_members(const event_members &m, engine_event *event) {
    if (m.type.is == kind::text && m.type.text != "container") return false;
    std::string health;
    std::string_view id;
    if (m.action.is == kind::text) {
        // docker: {"Type","Action","Actor":{"ID","Attributes":{...}},"time","timeNano"}
        if (m.actor != kind::object || m.actor_id.is != kind::text || !docker_time(m, &event->time_ns)) return false;
        id = m.actor_id.text;
        event->action = normal_action(m.action.text, &health);
        event->name = m.attribute_name.is == kind::text ? std::string(m.attribute_name.text) : std::string();
        event->exit_code = -1;
        if (m.attribute_exit_code.is != kind::absent && event->action == "die")
            event->exit_code = exit_code_of(m.attribute_exit_code);
    } else {
        // podman: {"ID","Name","Status","Time","Type","ContainerExitCode","health_status"}
        if (m.status.is != kind::text || m.id.is != kind::text || m.time.is != kind::text ||
            !podman_time(m.time.text, &event->time_ns))
            return false;
        id = m.id.text;
        event->action = normal_action(m.status.text, &health);
        event->name = m.name.is == kind::text ? std::string(m.name.text) : std::string();
        event->exit_code = -1;
        if (m.container_exit_code.is != kind::absent && event->action == "die")
            event->exit_code = exit_code_of(m.container_exit_code);
        if (m.health_status.is == kind::text) health = std::string(m.health_status.text);
    }
    if (!valid_id(id) || event->action.empty()) return false;
    event->id = std::string(id.substr(0, kEventIdLength));
    event->health = event->action == "health_status" ? health : std::string();
    return true;
}

}  // namespace

bool parse_engine_event(const char *line, size_t length, engine_event *event) {
    event_members m;
    if (read_plain_event_members(line, length, &m)) return event_of_members(m, event);
    // Escapes, other characters or forms: the whole document, whose texts
    // the members point into while it lives.
    json document;
    return members_of_document(line, length, &document, &m) && event_of_members(m, event);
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
