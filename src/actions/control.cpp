/*
 * Handles a container control request: it applies the checks in turn, and the first one that fails
 * writes a refusal. Once all pass, it runs the runtime binary once with the operation and the
 * identifier, then writes the control reply. Each refusal and the finished run are audited before
 * any reply is written, so each request leaves exactly one audit line.
 */
#include "actions/control.h"

#include <cstdio>

#include "cgi/audit.h"
#include "cgi/origin.h"
#include "engine/cid.h"
#include "engine/control_op.h"
#include "reply/reply.h"
#include "reply/utc_now.h"

void action_control(const action_call &call) {
    FILE *const out = call.out;
    const char *op = call.params.op;
    const char *cid = call.params.cid;
    const runtime_selection &rt = call.rt;
    // Every control request leaves one line in the system log, what became
    // of it included.
    if (!call.req.is_post) {
        audit_control_refused(call.req, op, cid, "control_requires_post");
        reply_error(out, "405 Method Not Allowed", "control_requires_post");
        reply_member(out, "hint", "POST ?action=control&op=start|stop|restart&cid=<id>");
        reply_end(out);
        return;
    }
    // A form on any web page can make the operator's browser post here
    // without asking; the browser's own headers tell such a request apart.
    if (cross_origin_request(call.req.sec_fetch_site, call.req.origin, call.req.host)) {
        audit_control_refused(call.req, op, cid, "cross_origin");
        reply_error_message(out, "403 Forbidden", "cross_origin",
                            "control requests must come from the dashboard page itself");
        return;
    }
    if (!rt.available) {
        audit_control_refused(call.req, op, cid, "runtime_available");
        reply_runtime_missing(out);
        return;
    }
    if (!known_control_op(op)) {
        audit_control_refused(call.req, op, cid, "invalid_op");
        reply_error(out, "400 Bad Request", "invalid_op");
        json_scope supported = reply_array(out, "supported");
        // The refusal lists each entry of kControlOps, so the caller sees which operations it
        // accepts.
        for (const char *known : kControlOps) reply_element(supported, known);
        reply_array_end(supported);
        reply_end(out);
        return;
    }
    if (!valid_cid(cid)) {
        audit_control_refused(call.req, op, cid, "invalid_cid");
        reply_error_message(out, "400 Bad Request", "invalid_cid",
                            "cid must match [A-Za-z0-9_.-]{1,128} and may not start with - or .");
        return;
    }

    char command[kCommandSize];
    // op and cid go into the shell command unquoted, so the op and cid checks above must stay
    // ahead of this line; 2>&1 folds the engine's errors into the captured output.
    std::snprintf(command, sizeof command, "'%s' %s %s 2>&1", rt.bin, op, cid);
    const char *commands[] = {command};
    command_output result;
    call.runner.run(commands, &result, 1);
    // The audit line records the exit status before any reply is written.
    audit_control_ran(call.req, op, cid, result.status);
    char utc[kUtcTextSize];
    utc_now(utc);

    reply_for_exit(out, result.status);
    reply_member(out, "action", "control");
    reply_member(out, "op", op);
    reply_member(out, "cid", cid);
    reply_int(out, "exit_code", result.status);
    // The output is passed with its length rather than read as a terminated string.
    reply_member(out, "output", result.text.get(), result.length);
    reply_member(out, "utc", utc);
    reply_end(out);
}
