#include "engine/engine_events.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <string_view>

#include "engine/event_members.h"
#include "reply/utc_now.h"

namespace {

using nlohmann::json;

constexpr long long kNsPerSecond = 1000000000LL;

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

bool digits(const char *s, int count, long *value) {
    long v = 0;
    for (int i = 0; i < count; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    *value = v;
    return true;
}

// Days from 1970-01-01 to the civil date, years counted from March so that
// the leap day comes last.
long long days_from_civil(long year, long month, long day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yoe = year - era * 400;
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Podman's time: RFC 3339 with up to nine digits of fraction and a "Z" or
// an offset ("2026-12-13T09:38:23.317929747Z", "...+01:00").
bool parse_rfc3339(std::string_view text, long long *ns) {
    const char *s = text.data();
    const char *end = s + text.size();
    long year, month, day, hour, minute, second;
    if (text.size() < 20 || !digits(s, 4, &year) || s[4] != '-' || !digits(s + 5, 2, &month) || s[7] != '-' ||
        !digits(s + 8, 2, &day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s + 11, 2, &hour) ||
        s[13] != ':' || !digits(s + 14, 2, &minute) || s[16] != ':' || !digits(s + 17, 2, &second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    const char *p = s + 19;
    long long fraction = 0;
    if (p < end && *p == '.') {
        ++p;
        int n = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p, ++n)
            if (n < 9) fraction = fraction * 10 + (*p - '0');
        if (n == 0) return false;
        for (; n < 9; ++n) fraction *= 10;
    }
    long offset = 0;
    if (p < end && (*p == 'Z' || *p == 'z')) {
        ++p;
    } else if (p < end && (*p == '+' || *p == '-')) {
        long oh, om;
        if (end - p < 6 || !digits(p + 1, 2, &oh) || p[3] != ':' || !digits(p + 4, 2, &om) || oh > 23 || om > 59)
            return false;
        offset = (oh * 3600 + om * 60) * (*p == '-' ? -1 : 1);
        p += 6;
    } else {
        return false;
    }
    if (p != end) return false;
    const long long secs = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    *ns = secs * kNsPerSecond + fraction;
    return true;
}

// Docker's time: timeNano, else time in seconds.
bool docker_time(const event_members &m, long long *ns) {
    if (m.time_nano.is == kind::integer) {
        *ns = m.time_nano.number;
        return true;
    }
    if (m.time_seconds.is == kind::integer) {
        const long long s = m.time_seconds.number;
        if (s < 0 || s > 253402300799LL) return false;
        *ns = s * kNsPerSecond;
        return true;
    }
    return false;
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
            !parse_rfc3339(m.time.text, &event->time_ns))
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

bool format_event_time(long long ns, char *out) {
    if (ns < 0) return false;
    char whole[kUtcTextSize];
    if (!format_utc(static_cast<std::time_t>(ns / kNsPerSecond), whole)) return false;
    // "YYYY-MM-DDTHH:MM:SS" then ".mmmZ".
    std::memcpy(out, whole, 19);
    const long ms = static_cast<long>(ns % kNsPerSecond / 1000000);
    out[19] = '.';
    out[20] = static_cast<char>('0' + ms / 100);
    out[21] = static_cast<char>('0' + ms / 10 % 10);
    out[22] = static_cast<char>('0' + ms % 10);
    out[23] = 'Z';
    out[24] = '\0';
    return true;
}
