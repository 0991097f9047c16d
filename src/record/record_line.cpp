#include "record/record_line.h"

#include <cstring>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The record's lines are written by this program alone, so a reader may
// take "t" as the first member; nlohmann's ordered_json keeps it there.
using ordered = nlohmann::ordered_json;

std::string dump_line(const ordered &object) {
    std::string line = object.dump(-1, ' ', false, json::error_handler_t::replace);
    line.push_back('\n');
    return line;
}

bool text_member(const json &obj, const char *key, std::string *out) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
}

bool integer_member(const json &obj, const char *key, long long *out) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) return false;
    *out = it->get<long long>();
    return true;
}

// The members both kinds share: a time, and an id of at least 12
// characters, the shortest the engines name a container by.
bool common_members(const json &obj, long long *time_ns, std::string *id, std::string *name) {
    return obj.is_object() && integer_member(obj, "t", time_ns) && text_member(obj, "id", id) && id->size() >= 12 &&
           text_member(obj, "name", name);
}

}  // namespace

std::string event_line(const record_event &e) {
    ordered o;
    o["t"] = e.time_ns;
    o["id"] = e.id;
    o["name"] = e.name;
    o["action"] = e.action;
    if (e.exit_code >= 0) o["exit_code"] = e.exit_code;
    if (e.stop) o["stop"] = true;
    if (!e.health.empty()) o["health"] = e.health;
    if (!e.output.empty()) o["output"] = e.output;
    return dump_line(o);
}

std::string capture_line(const record_capture &c) {
    ordered o;
    o["t"] = c.time_ns;
    o["id"] = c.id;
    o["name"] = c.name;
    o["until"] = c.until;
    o["text"] = c.text;
    return dump_line(o);
}

bool parse_event_line(const char *line, size_t length, record_event *out) {
    const json obj = json::parse(line, line + length, nullptr, false);
    *out = record_event();
    if (obj.is_discarded() || !common_members(obj, &out->time_ns, &out->id, &out->name)) return false;
    if (!text_member(obj, "action", &out->action) || out->action.empty()) return false;
    long long code = -1;
    if (obj.contains("exit_code") && (!integer_member(obj, "exit_code", &code) || code < 0 || code > 255)) return false;
    out->exit_code = static_cast<int>(code);
    auto stop = obj.find("stop");
    out->stop = stop != obj.end() && stop->is_boolean() && stop->get<bool>();
    return text_member(obj, "health", &out->health) && text_member(obj, "output", &out->output);
}

bool parse_capture_line(const char *line, size_t length, record_capture *out) {
    const json obj = json::parse(line, line + length, nullptr, false);
    *out = record_capture();
    if (obj.is_discarded() || !common_members(obj, &out->time_ns, &out->id, &out->name)) return false;
    return integer_member(obj, "until", &out->until) && obj.contains("text") && text_member(obj, "text", &out->text);
}

bool line_time(const char *line, size_t length, long long *time_ns) {
    static const char kLead[] = "{\"t\":";
    const size_t lead = sizeof kLead - 1;
    if (length <= lead || std::memcmp(line, kLead, lead) != 0) return false;
    long long value = 0;
    size_t i = lead;
    for (; i < length && line[i] >= '0' && line[i] <= '9' && i < lead + 19; ++i) value = value * 10 + (line[i] - '0');
    if (i == lead || i >= length || (line[i] != ',' && line[i] != '}')) return false;
    *time_ns = value;
    return true;
}
