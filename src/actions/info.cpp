/*
 * Writes the info reply in a single pass, in reply order: the plugin identity, the runtime block
 * for this request's runtime, the process id, the current UTC time, the names of the supported
 * actions, and a control object giving POST and each op in kControlOps.
 */
#include "actions/info.h"

#include <unistd.h>

#include <cstdio>

#include "actions/runtime_block.h"
#include "engine/control_op.h"
#include "reply/reply.h"
#include "reply/utc_now.h"

void action_info(const action_call &call) {
    FILE *const out = call.out;
    char utc[kUtcTextSize];
    utc_now(utc);
    reply_ok(out);
    reply_member(out, "action", "info");
    reply_plugin_identity(out);
    reply_comma(out);
    emit_runtime_block(out, call.rt);
    reply_int(out, "pid", getpid());
    reply_member(out, "utc", utc);
    json_scope supported = reply_array(out, "supported");
    for (const action_entry &a : call.supported) reply_element(supported, a.name);
    reply_array_end(supported);
    json_scope control = reply_object(out, "control");
    reply_member(control, "method", "POST");
    json_scope ops = reply_array(control, "ops");
    for (const char *op : kControlOps) reply_element(ops, op);
    reply_array_end(ops);
    reply_object_end(control);
    reply_end(out);
}
