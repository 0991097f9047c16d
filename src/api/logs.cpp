/*
 * Answers the logs action: checks the cid and the runtime, runs the runtime's logs for the last
 * kLogTail lines with error output merged in, and replies with the exit code, the output split
 * into lines and the whole output as one text.
 */
#include "api/logs.h"

#include <cstdio>
#include <cstring>

#include "api/cid.h"
#include "api/fields.h"
#include "reply/reply.h"

size_t next_log_element(const char **pos, const char *end, char *line) {
    // The limit passed is kLogLineMax; action_logs sizes its buffer at kLogLineMax + 1 to match.
    return next_line(pos, end, line, kLogLineMax);
}

void action_logs(const action_call &call) {
    FILE *const out = call.out;
    const char *cid = call.cid;
    const runtime_selection &rt = call.rt;
    if (!valid_cid(cid)) {
        reply_error(out, "400 Bad Request", "invalid_cid");
        reply_member(out, "cid", cid);
        reply_end(out);
        return;
    }
    if (!rt.available) {
        reply_runtime_missing(out);
        return;
    }

    char command[kCommandSize];
    std::snprintf(command, sizeof command, "'%s' logs --tail %d %s 2>&1", rt.bin, kLogTail, cid);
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
    // With no output, lines stays an empty array, and text is still written after it.
    if (text) {
        char line[kLogLineMax + 1];
        // By the output's length: a NUL byte in a log hides nothing after it.
        const char *const end = text + result.length;
        for (const char *pos = text; pos < end;) {
            // next_log_element advances pos, so the loop ends once pos reaches end.
            const size_t len = next_log_element(&pos, end, line);
            reply_element(lines, line, len);
        }
    }
    reply_array_end(lines);
    reply_member(out, "text", text, result.length);
    reply_end(out);
}
