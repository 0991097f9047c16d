/*
 * Turns the text of an engine's event stream, one JSON object per line in either docker's or
 * podman's shape, into engine_event records, and writes their times back as text.
 * parse_engine_event reads one line and normalises its time to nanoseconds since the epoch, along
 * with its action word, exit code and id. collect_engine_events feeds it each line, drops what it
 * cannot use, sorts by time, thins repeated health states and keeps the newest kMaxEvents, newest
 * first. format_event_time writes a time as UTC with milliseconds.
 */
#include "api/engine_events.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>

#include "reply/utc_now.h"

namespace {

using nlohmann::json;

constexpr long long kNsPerSecond = 1000000000LL;

// The text of member `key` of object `obj`, or null when it is missing or
// not a text.
const std::string *text_member(const json &obj, const char *key) {
    // The returned pointer points into obj and is valid only as long as obj is.
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) return nullptr;
    return it->get_ptr<const std::string *>();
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
    // With the year shifted to start in March, month 3 gives (153*0+2)/5 = 0 and month 2 gives
    // (153*11+2)/5 = 337, so day 29 of month 2 lands on day 365, the last of the shifted year.
    const long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Podman's time: RFC 3339 with up to nine digits of fraction and a "Z" or
// an offset ("2026-12-13T09:38:23.317929747Z", "...+01:00").
bool parse_rfc3339(const std::string &text, long long *ns) {
    const char *s = text.c_str();
    long year, month, day, hour, minute, second;
    if (text.size() < 20 || !digits(s, 4, &year) || s[4] != '-' || !digits(s + 5, 2, &month) || s[7] != '-' ||
        !digits(s + 8, 2, &day) || (s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s + 11, 2, &hour) ||
        s[13] != ':' || !digits(s + 14, 2, &minute) || s[16] != ':' || !digits(s + 17, 2, &second))
        return false;
    // Each field is checked on its own range: the day may be up to 31 in any month, and the second
    // may be 60.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60) return false;
    const char *p = s + 19;
    long long fraction = 0;
    if (*p == '.') {
        ++p;
        int n = 0;
        // Digits past the ninth are read but ignored, and shorter fractions are scaled up: ".5"
        // gives 5, then 500000000 ns.
        for (; *p >= '0' && *p <= '9'; ++p, ++n)
            if (n < 9) fraction = fraction * 10 + (*p - '0');
        if (n == 0) return false;
        for (; n < 9; ++n) fraction *= 10;
    }
    long offset = 0;
    if (*p == 'Z' || *p == 'z') {
        ++p;
    } else if (*p == '+' || *p == '-') {
        long oh, om;
        if (!digits(p + 1, 2, &oh) || p[3] != ':' || !digits(p + 4, 2, &om) || oh > 23 || om > 59) return false;
        // The offset is subtracted below, so "-01:00" gives -3600 and a local 10:00 becomes 11:00
        // UTC.
        offset = (oh * 3600 + om * 60) * (*p == '-' ? -1 : 1);
        p += 6;
    } else {
        return false;
    }
    if (*p) return false;
    const long long secs = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    *ns = secs * kNsPerSecond + fraction;
    return true;
}

// Docker's time: timeNano, else time in seconds.
bool docker_time(const json &obj, long long *ns) {
    auto it = obj.find("timeNano");
    // timeNano is taken as it is; only the seconds field is bounded, so that multiplying it by
    // kNsPerSecond stays within long long.
    if (it != obj.end() && it->is_number_integer()) {
        *ns = it->get<long long>();
        return true;
    }
    it = obj.find("time");
    if (it != obj.end() && it->is_number_integer()) {
        const long long s = it->get<long long>();
        if (s < 0 || s > 253402300799LL) return false;
        *ns = s * kNsPerSecond;
        return true;
    }
    return false;
}

// A whole number in 0..255 from an exit code as either engine writes it:
// a number (podman), or its decimal text (docker's attributes).
int exit_code_of(const json &value) {
    if (value.is_number_integer()) {
        // A value outside 0..255, such as 1000 or -1, gives -1, the same value the event holds
        // when it has no exit code.
        const long long v = value.get<long long>();
        return v >= 0 && v <= 255 ? static_cast<int>(v) : -1;
    }
    if (value.is_string()) {
        const std::string &t = value.get_ref<const std::string &>();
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
bool valid_id(const std::string &id) {
    if (id.size() < kEventIdLength) return false;
    for (char c : id)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// The one word of an engine's action (see engine_events.h); `detail`
// receives what docker writes after "health_status: ".
std::string normal_action(const std::string &raw, std::string *detail) {
    // The word is the text before the first colon: "health_status: healthy" gives "health_status"
    // with detail "healthy", and "exec_start: sh" gives "exec_start".
    std::string word = raw.substr(0, raw.find(':'));
    if (word == "health_status" && raw.size() > word.size() + 1) {
        size_t from = raw.find_first_not_of(' ', word.size() + 1);
        if (from != std::string::npos) *detail = raw.substr(from);
    }
    // Two spellings are folded into the one the rest of the code compares with; for example, the
    // exit code is read only when the action is "die".
    if (word == "died") return "die";
    if (word == "remove") return "destroy";
    return word;
}

bool is_exec(const std::string &action) { return action.compare(0, 4, "exec") == 0; }

}  // namespace

bool parse_engine_event(const char *line, size_t length, engine_event *event) {
    json obj = json::parse(line, line + length, nullptr, false);
    if (obj.is_discarded() || !obj.is_object()) return false;
    const std::string *type = text_member(obj, "Type");
    // A missing Type is accepted; the line is refused only when Type names something other than a
    // container.
    if (type && *type != "container") return false;

    std::string health;
    std::string id;
    // A text Action marks docker's shape; without one, the line must carry podman's Status, ID and
    // Time.
    if (const std::string *docker_action = text_member(obj, "Action")) {
        // docker: {"Type","Action","Actor":{"ID","Attributes":{...}},"time","timeNano"}
        auto actor = obj.find("Actor");
        if (actor == obj.end() || !actor->is_object()) return false;
        const std::string *actor_id = text_member(*actor, "ID");
        if (!actor_id || !docker_time(obj, &event->time_ns)) return false;
        id = *actor_id;
        event->action = normal_action(*docker_action, &health);
        event->name.clear();
        event->exit_code = -1;
        auto attributes = actor->find("Attributes");
        if (attributes != actor->end() && attributes->is_object()) {
            if (const std::string *name = text_member(*attributes, "name")) event->name = *name;
            auto code = attributes->find("exitCode");
            if (code != attributes->end() && event->action == "die") event->exit_code = exit_code_of(*code);
        }
    } else {
        // podman: {"ID","Name","Status","Time","Type","ContainerExitCode","health_status"}
        const std::string *status = text_member(obj, "Status");
        const std::string *podman_id = text_member(obj, "ID");
        const std::string *time = text_member(obj, "Time");
        if (!status || !podman_id || !time || !parse_rfc3339(*time, &event->time_ns)) return false;
        id = *podman_id;
        event->action = normal_action(*status, &health);
        const std::string *name = text_member(obj, "Name");
        event->name = name ? *name : std::string();
        event->exit_code = -1;
        auto code = obj.find("ContainerExitCode");
        if (code != obj.end() && event->action == "die") event->exit_code = exit_code_of(*code);
        if (const std::string *status_text = text_member(obj, "health_status")) health = *status_text;
    }
    if (!valid_id(id) || event->action.empty()) return false;
    // The id is cut to kEventIdLength, so a full id and a short id give the same key for a
    // container.
    event->id = id.substr(0, kEventIdLength);
    // Health text is kept only on health events, so no other event carries a detail.
    event->health = event->action == "health_status" ? health : std::string();
    return true;
}

event_batch collect_engine_events(const char *text, long long until_ns) {
    event_batch batch;
    std::vector<engine_event> all;
    for (const char *pos = text ? text : ""; *pos;) {
        const char *end = std::strchr(pos, '\n');
        if (!end) end = pos + std::strlen(pos);
        const char *first = pos;
        // pos moves past the newline now, or stays on the terminator so that the loop ends after
        // the last line.
        pos = *end ? end + 1 : end;
        size_t length = static_cast<size_t>(end - first);
        if (length && first[length - 1] == '\r') --length;
        if (std::all_of(first, first + length, [](char c) { return c == ' ' || c == '\t'; })) continue;
        engine_event e;
        if (!parse_engine_event(first, length, &e)) {
            ++batch.skipped;
            continue;
        }
        // Events after until_ns, and any action starting with "exec", are dropped without being
        // counted as skipped.
        if (e.time_ns > until_ns || is_exec(e.action)) continue;
        all.push_back(std::move(e));
    }
    // stable_sort keeps input order among equal times, so events with the same nanosecond stay in
    // the order the engine wrote them.
    std::stable_sort(all.begin(), all.end(),
                     [](const engine_event &a, const engine_event &b) { return a.time_ns < b.time_ns; });
    // Only health changes stay, in time order, per container.
    std::map<std::string, std::string> last_health;
    std::vector<engine_event> kept_events;
    kept_events.reserve(all.size());
    for (engine_event &e : all) {
        if (e.action == "health_status") {
            std::string &last = last_health[e.id];
            // A health event is dropped only when it repeats the container's last non-empty state:
            // healthy, healthy, unhealthy keeps the first and the third; events with an empty
            // state are always kept.
            if (last == e.health && !last.empty()) continue;
            last = e.health;
        }
        kept_events.push_back(std::move(e));
    }
    // Thinning happens before the cap, so kMaxEvents counts only events that stay; more records
    // that some were cut.
    const size_t count = std::min(kept_events.size(), kMaxEvents);
    batch.more = kept_events.size() > kMaxEvents;
    batch.events.reserve(count);
    // Reading from the back puts the newest first: with 5 kept events and a cap of 3, the batch
    // holds indices 4, 3 and 2.
    for (size_t i = 0; i < count; ++i) batch.events.push_back(std::move(kept_events[kept_events.size() - 1 - i]));
    return batch;
}

bool format_event_time(long long ns, char *out) {
    if (ns < 0) return false;
    char whole[kUtcTextSize];
    if (!format_utc(static_cast<std::time_t>(ns / kNsPerSecond), whole)) return false;
    // "YYYY-MM-DDTHH:MM:SS" then ".mmmZ".
    std::memcpy(out, whole, 19);
    // The remainder below a second, cut to milliseconds: 1500000000 ns gives 500 and ".500Z";
    // 1000001 ns gives ".001Z", because sub-millisecond digits are dropped, not rounded.
    const long ms = static_cast<long>(ns % kNsPerSecond / 1000000);
    out[19] = '.';
    out[20] = static_cast<char>('0' + ms / 100);
    out[21] = static_cast<char>('0' + ms / 10 % 10);
    out[22] = static_cast<char>('0' + ms % 10);
    out[23] = 'Z';
    out[24] = '\0';
    return true;
}
