/*
 * Writes the info reply: the plugin's identity and version, the chosen runtime, the process id,
 * the current UTC time, the supported actions and the control ops, all in one object.
 */
#include "api/info.h"

#include <unistd.h>

#include <cstdio>

#include "api/control.h"
#include "api/runtime_block.h"
#include "reply/json_str.h"
#include "reply/reply.h"
#include "reply/utc_now.h"
#include "reply/version.h"

void action_info(const action_call &call) {
    FILE *const out = call.out;
    char utc[kUtcTextSize];
    utc_now(utc);
    reply_ok(out);
    // The text ends with a comma before "runtime" because emit_runtime_block writes none itself.
    std::fputs(",\"action\":\"info\",\"plugin\":\"hullmon\",\"slug\":\"docker\",\"version\":\"" HULLMON_VERSION "\",",
               out);
    emit_runtime_block(out, call.rt);
    std::fprintf(out, ",\"pid\":%ld", static_cast<long>(getpid()));
    std::fputs(",\"utc\":", out);
    json_str(out, utc);
    reply_key(out, "supported");
    reply_supported_actions(out);
    std::fputs(",\"control\":{\"method\":\"POST\",\"ops\":", out);
    reply_control_ops(out);
    std::putc('}', out);
    reply_end(out);
}
