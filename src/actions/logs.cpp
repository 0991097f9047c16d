#include "actions/logs.h"

#include <cstdio>
#include <cstring>

#include "engine/cid.h"
#include "engine/fields.h"
#include "reply/reply.h"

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

    reply_for_exit(out, status);
    reply_member(out, "action", "logs");
    reply_member(out, "cid", cid);
    reply_int(out, "tail", kLogTail);
    reply_int(out, "exit_code", status);
    json_scope lines = reply_array(out, "lines");
    if (text) {
        char line[kLogLineMax + 1];
        // By the output's length: a NUL byte in a log hides nothing after it.
        const char *const end = text + result.length;
        for (const char *pos = text; pos < end;) {
            const size_t len = next_log_element(&pos, end, line);
            reply_element(lines, line, len);
        }
    }
    reply_array_end(lines);
    reply_member(out, "text", text, result.length);
    reply_end(out);
}
