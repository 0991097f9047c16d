/*
 * Reads the record files line by line through for_each_record_line, passing over most lines by
 * their leading time (line_time) before any parsing, then parsing the rest and keeping only those
 * of the containers a cid names. recorded_events gathers deaths, memory kills and health changes
 * in file order. recorded_capture keeps the last matching capture whose window ended by the asked
 * time. Both share record_matches.
 */
#include "record/record_reader.h"

#include <cstring>

#include "record/record_file.h"

namespace {

// Compares the first `length` bytes only; a prefix longer than the text never matches.
bool starts_with(const std::string &text, const char *prefix, size_t length) {
    return length <= text.size() && std::memcmp(text.data(), prefix, length) == 0;
}

// Kill, stop and restart lines are recorded for the recorder's own use, but are not returned here.
bool kept_action(const std::string &action) { return action == "die" || action == "oom" || action == "health_status"; }

}  // namespace

bool record_matches(const std::string &id, const std::string &name, const char *cid, name_match names) {
    const size_t length = std::strlen(cid);
    if (!length) return true;
    // A full id (64 characters) names the container whose id it starts
    // with; the record keeps the first 12.
    if (length > id.size() && std::strncmp(cid, id.c_str(), id.size()) == 0) return true;
    // A leading part of the id: "3f2a" matches the id "3f2a9c0e41d7".
    if (starts_with(id, cid, length)) return true;
    return names == name_match::prefix ? starts_with(name, cid, length) : name == cid;
}

std::vector<record_event> recorded_events(const std::string &path, long long from_ns, long long until_ns,
                                          const char *cid, name_match names) {
    std::vector<record_event> events;
    for_each_record_line(path.c_str(), [&](const char *line, size_t length) {
        // Most of a week lies outside a short window: its lines are passed
        // over by their time alone.
        long long t = 0;
        if (!line_time(line, length, &t) || t < from_ns || t > until_ns) return;
        record_event e;
        if (!parse_event_line(line, length, &e) || !kept_action(e.action) || !record_matches(e.id, e.name, cid, names))
            return;
        events.push_back(std::move(e));
    });
    return events;
}

bool recorded_capture(const std::string &path, const char *cid, long long until, record_capture *out) {
    bool found = false;
    for_each_record_line(path.c_str(), [&](const char *line, size_t length) {
        long long t = 0;
        // Lines come in file order, so a line older than the capture already found is passed over
        // unparsed; one of equal or later time replaces it.
        if (!line_time(line, length, &t) || (found && t < out->time_ns)) return;
        record_capture c;
        if (!parse_capture_line(line, length, &c) || c.until > until ||
            !record_matches(c.id, c.name, cid, name_match::whole))
            return;
        *out = std::move(c);
        found = true;
    });
    return found;
}
