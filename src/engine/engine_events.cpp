#include "engine/engine_events.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string_view>

#include "util/date.h"

namespace {

using nlohmann::json;

// The value of one member the reader keeps: the last one the line gives
// (as a JSON document would hold it), when it is a text or a whole number
// within a long long; kind none for anything else.
struct member {
    enum class kind { none, text, integer };
    kind is = kind::none;
    std::string text;
    long long number = 0;

    const std::string *as_text() const { return is == kind::text ? &text : nullptr; }
    bool as_integer(long long *value) const {
        if (is != kind::integer) return false;
        *value = number;
        return true;
    }
};

// The members of one line that make an event: docker's
//   {"Type","Action","Actor":{"ID","Attributes":{"name","exitCode"}},"time","timeNano"}
// and podman's
//   {"ID","Name","Status","Time","Type","ContainerExitCode","health_status"}.
struct line_members {
    bool object = false;  // the line is one JSON object
    member type, action, status, time_text, id, name, exit_code, health, time, time_nano;
    bool actor = false;  // "Actor" is an object
    member actor_id;
    bool attributes = false;  // the actor's "Attributes" is an object
    member attr_name, attr_exit_code;

    void clear() {
        object = actor = attributes = false;
        for (member *m : {&type, &action, &status, &time_text, &id, &name, &exit_code, &health, &time, &time_nano,
                          &actor_id, &attr_name, &attr_exit_code})
            m->is = member::kind::none;
    }
};

}  // namespace

// Takes the members of line_members from nlohmann-json's stream of a
// line's values and drops every other value as it goes, so that a line
// costs no document of maps and strings; its buffers serve every line.
// A member given twice keeps its last value, as a document keeps it.
struct event_line_reader {
    using string_t = json::string_t;

    // Where an object lies: the line itself, the actor, its attributes,
    // or anywhere else.
    enum class place { top, actor, attributes, other };

    line_members got;
    place places[4] = {};        // of the objects open, up to depth 3
    int depth = 0;               // objects and arrays open
    member *pending = nullptr;   // takes the value that follows the key just read
    place opens = place::other;  // what an object opening after that key is

    bool read(const char *line, size_t length) {
        got.clear();
        depth = 0;
        pending = nullptr;
        opens = place::other;
        return json::sax_parse(line, line + length, this) && got.object;
    }

    place here() const { return depth >= 1 && depth <= 3 ? places[depth] : place::other; }

    bool start_object(std::size_t) {
        place p = depth == 0 ? place::top : opens;
        if (depth == 0) got.object = true;
        if (p == place::actor) got.actor = true;
        if (p == place::attributes) got.attributes = true;
        pending = nullptr;
        opens = place::other;
        if (++depth <= 3) places[depth] = p;
        return true;
    }
    bool end_object() {
        --depth;
        return true;
    }
    bool start_array(std::size_t) {
        pending = nullptr;
        opens = place::other;
        ++depth;
        if (depth <= 3) places[depth] = place::other;
        return true;
    }
    bool end_array() {
        --depth;
        return true;
    }

    bool key(string_t &name) {
        pending = nullptr;
        opens = place::other;
        switch (here()) {
            case place::top:
                if (name == "Actor") {
                    // A later "Actor" takes the place of an earlier one.
                    got.actor = got.attributes = false;
                    got.actor_id.is = got.attr_name.is = got.attr_exit_code.is = member::kind::none;
                    opens = place::actor;
                } else {
                    pending = top_member(name);
                }
                break;
            case place::actor:
                if (name == "Attributes") {
                    got.attributes = false;
                    got.attr_name.is = got.attr_exit_code.is = member::kind::none;
                    opens = place::attributes;
                } else if (name == "ID") {
                    pending = &got.actor_id;
                }
                break;
            case place::attributes:
                if (name == "name") pending = &got.attr_name;
                if (name == "exitCode") pending = &got.attr_exit_code;
                break;
            case place::other: break;
        }
        if (pending) pending->is = member::kind::none;
        return true;
    }

    member *top_member(const string_t &name) {
        // By length first: most keys of a line are none of these.
        switch (name.size()) {
            case 2: return name == "ID" ? &got.id : nullptr;
            case 4:
                if (name == "Type") return &got.type;
                if (name == "Time") return &got.time_text;
                if (name == "Name") return &got.name;
                if (name == "time") return &got.time;
                return nullptr;
            case 6:
                if (name == "Action") return &got.action;
                if (name == "Status") return &got.status;
                return nullptr;
            case 8: return name == "timeNano" ? &got.time_nano : nullptr;
            case 13: return name == "health_status" ? &got.health : nullptr;
            case 17: return name == "ContainerExitCode" ? &got.exit_code : nullptr;
            default: return nullptr;
        }
    }

    bool string(string_t &value) {
        if (pending) {
            pending->is = member::kind::text;
            pending->text.assign(value);
        }
        return other_value();
    }
    bool number_integer(json::number_integer_t value) {
        if (pending) {
            pending->is = member::kind::integer;
            pending->number = value;
        }
        return other_value();
    }
    bool number_unsigned(json::number_unsigned_t value) {
        // Beyond a long long is no number the reader can use.
        if (value <= static_cast<json::number_unsigned_t>(LLONG_MAX))
            return number_integer(static_cast<long long>(value));
        return other_value();
    }
    bool number_float(json::number_float_t, const string_t &) { return other_value(); }
    bool boolean(bool) { return other_value(); }
    bool null() { return other_value(); }
    bool binary(json::binary_t &) { return other_value(); }
    // A value has been read: the key before it is done with.
    bool other_value() {
        pending = nullptr;
        opens = place::other;
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }
};

namespace {

// Docker's time: timeNano, else time in seconds. A time before 1970, or
// after what nanoseconds since 1970 hold (the year 2262), is no time the
// reply can write.
bool docker_time(const line_members &got, long long *ns) {
    long long value = 0;
    if (got.time_nano.as_integer(&value)) {
        if (value < 0) return false;
        *ns = value;
        return true;
    }
    if (got.time.as_integer(&value)) {
        utc_instant at;
        at.seconds = value;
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
int exit_code_of(const member &code) {
    long long v = 0;
    if (code.as_integer(&v)) return v >= 0 && v <= 255 ? static_cast<int>(v) : -1;
    if (const std::string *text = code.as_text()) {
        if (text->empty() || text->size() > 3) return -1;
        int n = 0;
        for (char c : *text) {
            if (c < '0' || c > '9') return -1;
            n = n * 10 + (c - '0');
        }
        return n <= 255 ? n : -1;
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

// The event of one line's members; false when it is not a container event
// of either engine's form.
bool event_of_members(const line_members &got, engine_event *event) {
    const std::string *type = got.type.as_text();
    if (type && *type != "container") return false;
    std::string health;
    const std::string *id = nullptr;
    if (const std::string *action = got.action.as_text()) {
        // docker
        if (!got.actor) return false;
        id = got.actor_id.as_text();
        if (!id || !docker_time(got, &event->time_ns)) return false;
        event->action = normal_action(*action, &health);
        event->name.clear();
        event->exit_code = -1;
        if (got.attributes) {
            if (const std::string *name = got.attr_name.as_text()) event->name = *name;
            if (event->action == "die") event->exit_code = exit_code_of(got.attr_exit_code);
        }
    } else {
        // podman
        const std::string *status = got.status.as_text();
        const std::string *time = got.time_text.as_text();
        id = got.id.as_text();
        if (!status || !id || !time || !podman_time(*time, &event->time_ns)) return false;
        event->action = normal_action(*status, &health);
        const std::string *name = got.name.as_text();
        event->name = name ? *name : std::string();
        // An exec's end carries the exec's code: the recorder reads a failed
        // health check by it (recorder.cpp).
        event->exit_code = event->action == "die" || event->action == "exec_died" ? exit_code_of(got.exit_code) : -1;
        if (const std::string *status_of_health = got.health.as_text()) health = *status_of_health;
    }
    if (!valid_id(*id) || event->action.empty()) return false;
    event->id = id->substr(0, kEventIdLength);
    event->health = event->action == "health_status" ? health : std::string();
    return true;
}

bool is_blank(const char *line, size_t length) {
    return std::all_of(line, line + length, [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

bool parse_engine_event(const char *line, size_t length, engine_event *event) {
    event_line_reader reader;
    return reader.read(line, length) && event_of_members(reader.got, event);
}

event_collector::event_collector(long long until_ns)
    : until_ns_(until_ns), reader_(std::make_unique<event_line_reader>()) {}

event_collector::~event_collector() = default;

void event_collector::add_line(const char *line, size_t length) {
    if (is_blank(line, length)) return;
    engine_event e;
    if (!reader_->read(line, length) || !event_of_members(reader_->got, &e)) {
        ++skipped_;
        return;
    }
    if (e.time_ns > until_ns_ || is_exec(e.action)) return;
    all_.push_back(std::move(e));
}

event_batch event_collector::finish() {
    event_batch batch;
    std::vector<engine_event> all;
    all.swap(all_);
    batch.skipped = skipped_;
    skipped_ = 0;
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
