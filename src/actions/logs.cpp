#include "actions/logs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/cid.h"
#include "engine/fields.h"
#include "record/record_file.h"
#include "record/record_reader.h"
#include "reply/reply.h"
#include "util/date.h"

namespace {

// A logs time parameter: empty (not asked), or Unix seconds, 1 to 12
// digits without sign, at most kLogTimeMax. Returns false for any other
// value.
bool valid_log_time(const char *text) {
    long long value = 0;
    int count = 0;
    for (const char *p = text; *p; ++p, ++count) {
        if (*p < '0' || *p > '9' || count >= 12) return false;
        value = value * 10 + (*p - '0');
    }
    return value <= kLogTimeMax;
}

// Writes the logs reply of a command's output (text, length bytes, null
// when nothing was captured); `recorded` marks lines that came from the
// record.
void write_logs(FILE *out, const char *cid, int status, const char *text, size_t length, bool recorded) {
    reply_for_exit(out, status);
    reply_member(out, "action", "logs");
    reply_member(out, "cid", cid);
    reply_int(out, "tail", kLogTail);
    reply_int(out, "exit_code", status);
    json_scope lines = reply_array(out, "lines");
    if (text) {
        char line[kLogLineMax + 1];
        // By the output's length: a NUL byte in a log hides nothing after it.
        const char *const end = text + length;
        for (const char *pos = text; pos < end;) {
            const size_t len = next_log_element(&pos, end, line);
            reply_element(lines, line, len);
        }
    }
    reply_array_end(lines);
    reply_member(out, "text", text, length);
    if (recorded) reply_bool(out, "recorded", true);
    reply_end(out);
}

// The lines the record captured before the container's last death up to
// the request's `until`, as the engine would print them: those from
// `since` on, with their timestamps only when asked for. Returns false
// when the record has none.
bool recorded_lines(const char *state_dir, const char *cid, const request_params &params, std::string *out) {
    record_capture capture;
    if (!recorded_capture(record_path(state_dir, kLinesFile), cid, std::atoll(params.until), &capture)) return false;
    const long long since = *params.since ? std::atoll(params.since) : 0;
    const bool stamps = std::strcmp(params.timestamps, "1") == 0;
    const std::string &text = capture.text;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + pos, end - pos);
        pos = end + 1;
        // Each line starts with the engine's time and a space.
        const size_t space = line.find(' ');
        utc_instant at;
        if (space == std::string_view::npos || !parse_rfc3339(line.substr(0, space), &at)) continue;
        if (at.seconds < since) continue;
        out->append(stamps ? line : line.substr(space + 1));
        out->push_back('\n');
    }
    return true;
}

}  // namespace

size_t next_log_element(const char **pos, const char *end, char *line) {
    return next_line(pos, end, line, kLogLineMax);
}

void action_logs(const action_call &call) {
    FILE *const out = call.out;
    const char *cid = call.params.cid;
    const runtime_selection &rt = call.rt;
    if (!valid_cid(cid)) {
        reply_invalid(out, "invalid_cid", "cid", cid);
        return;
    }
    if (!valid_log_time(call.params.since)) {
        reply_invalid(out, "invalid_since", "since", call.params.since, "since is a time in Unix seconds");
        return;
    }
    if (!valid_log_time(call.params.until)) {
        reply_invalid(out, "invalid_until", "until", call.params.until, "until is a time in Unix seconds");
        return;
    }
    const char *stamps = call.params.timestamps;
    if (*stamps && std::strcmp(stamps, "1") != 0 && std::strcmp(stamps, "0") != 0) {
        reply_invalid(out, "invalid_timestamps", "timestamps", stamps, "timestamps is 1 (or 0)");
        return;
    }
    if (!rt.available) {
        reply_runtime_missing(out);
        return;
    }

    // The window's options stand between --tail and the id only when asked
    // for, so that a plain request runs the same command line as ever.
    char window[80] = "";
    int at = 0;
    if (*call.params.since) at += std::snprintf(window + at, sizeof window - at, " --since %s", call.params.since);
    if (*call.params.until) at += std::snprintf(window + at, sizeof window - at, " --until %s", call.params.until);
    if (std::strcmp(stamps, "1") == 0) std::snprintf(window + at, sizeof window - at, " --timestamps");
    char command[kCommandSize];
    std::snprintf(command, sizeof command, "'%s' logs --tail %d%s %s 2>&1", rt.bin, kLogTail, window, cid);
    const char *commands[] = {command};
    command_output result;
    call.runner.run(commands, &result, 1);
    const int status = result.status;
    const char *text = result.text.get();

    // The lines before a death, for a container the engine no longer has
    // or whose lines are gone: the record's, when it kept them.
    std::string recorded;
    if (*call.params.until && call.req.state_dir && (status != 0 || !result.length) &&
        recorded_lines(call.req.state_dir, cid, call.params, &recorded)) {
        write_logs(out, cid, 0, recorded.data(), recorded.size(), true);
        return;
    }
    write_logs(out, cid, status, text, result.length, false);
}
