#include "api/logs.h"

#include <cstdio>
#include <cstring>

#include "api/cid.h"
#include "api/fields.h"
#include "reply/reply.h"

void next_log_element(const char **pos, char *line) { next_line(pos, line, kLogLineMax); }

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
    if (text) {
        char line[kLogLineMax + 1];
        for (const char *pos = text; *pos;) {
            next_log_element(&pos, line);
            reply_element(lines, line);
        }
    }
    reply_array_end(lines);
    reply_member(out, "text", text);
    reply_end(out);
}
