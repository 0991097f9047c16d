#include "reply/reply.h"

#include "reply/head.h"
#include "reply/json_str.h"

void reply_ok(FILE *out) {
    json_header(out);
    std::fputs("{\"ok\":true", out);
}

void reply_for_exit(FILE *out, int exit_status) {
    if (exit_status == 0) {
        reply_ok(out);
        return;
    }
    json_header_status(out, "409 Conflict");
    std::fputs("{\"ok\":false", out);
}

void reply_error(FILE *out, const char *status, const char *code) {
    json_header_status(out, status);
    std::fputs("{\"ok\":false,\"error\":", out);
    json_str(out, code);
}

void reply_error_message(FILE *out, const char *status, const char *code, const char *message) {
    reply_error(out, status, code);
    reply_member(out, "message", message);
    reply_end(out);
}

void reply_runtime_missing(FILE *out) {
    reply_error(out, "503 Service Unavailable", "runtime_available");
    std::fputs(",\"runtime\":{\"available\":false}", out);
    reply_member(out, "message", "Neither docker nor podman was found on this node");
    reply_end(out);
}

void reply_key(FILE *out, const char *key) {
    std::putc(',', out);
    json_str(out, key);
    std::putc(':', out);
}

void reply_member(FILE *out, const char *key, const char *text) {
    reply_key(out, key);
    json_str(out, text);
}

void reply_end(FILE *out) { std::fputs("}\n", out); }
