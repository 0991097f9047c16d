#include "actions/runtime_block.h"

#include "reply/reply.h"

void emit_runtime_block(FILE *out, const runtime_selection &rt) {
    // No comma before the key: the caller writes it (reply_comma).
    json_scope at{out, false};
    json_scope block = reply_object(at, "runtime");
    reply_bool(block, "available", rt.available);
    reply_member(block, "bin", rt.available ? rt.bin : "");
    reply_member(block, "label", rt.available ? rt.label : "");
    reply_object_end(block);
}
