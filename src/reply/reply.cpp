/*
 * Writes the CGI JSON replies piece by piece. Each starter writes the head and an open
 * "{\"ok\":..." object; members are then appended, and reply_end closes it with "}\n". A
 * json_scope carries the stream and whether a comma is due. The FILE* forms make a scope whose
 * comma is already due, because "ok" always comes first. Nested objects, arrays and element
 * objects start with no comma due, and each must be closed with reply_object_end or
 * reply_array_end before the next sibling or reply_end.
 */
#include "reply/reply.h"

#include "reply/head.h"
#include "reply/json_str.h"
#include "reply/version.h"

// The sentence both replies without a runtime begin with: the 503 refusal
// says it alone, the list adds how to mend it.
#define HULLMON_NO_RUNTIME "Neither docker nor podman was found on this node"

namespace {

// Writes the comma when one is due, and marks one due for what follows.
void next_in(json_scope &in) {
    // The first entry of a fresh scope gets no comma, and every later entry gets one. For example,
    // elements "a" and "b" come out as "a","b".
    if (in.comma_due) std::putc(',', in.out);
    in.comma_due = true;
}

void key_in(json_scope &in, const char *key) {
    next_in(in);
    json_str(in.out, key);
    std::putc(':', in.out);
}

// Returns a new scope for the opened container. The outer scope keeps its comma due, so a sibling
// written after the close gets its comma.
json_scope open_in(json_scope &in, const char *key, char bracket) {
    key_in(in, key);
    std::putc(bracket, in.out);
    return json_scope{in.out, false};
}

}  // namespace

// The comma is due because every top-level member follows "ok".
json_scope reply_scope(FILE *out) { return json_scope{out, true}; }

void reply_ok(FILE *out) {
    json_header(out);
    std::fputs("{\"ok\":true", out);
}

// Any nonzero status becomes 409 with ok false, and the object is left open for further members.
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
    std::fputs("{\"ok\":false", out);
    reply_member(out, "error", code);
}

void reply_error_challenge(FILE *out, const char *status, const char *challenge, const char *code) {
    json_header_challenge(out, status, challenge);
    std::fputs("{\"ok\":false", out);
    reply_member(out, "error", code);
}

// Unlike reply_error, this closes the reply, so no member may follow.
void reply_error_message(FILE *out, const char *status, const char *code, const char *message) {
    reply_error(out, status, code);
    reply_member(out, "message", message);
    reply_end(out);
}

// message may be null. For example, reply_invalid(out, "bad", "name", "x", nullptr) writes
// {"ok":false,"error":"bad","name":"x"} after the head.
void reply_invalid(FILE *out, const char *code, const char *key, const char *value, const char *message) {
    reply_error(out, "400 Bad Request", code);
    reply_member(out, key, value);
    if (message) reply_member(out, "message", message);
    reply_end(out);
}

void reply_runtime_missing(FILE *out) {
    reply_error(out, "503 Service Unavailable", "runtime_available");
    // The nested object ends before "message", which then takes its comma from a new top-level
    // scope.
    json_scope runtime = reply_object(out, "runtime");
    reply_bool(runtime, "available", false);
    reply_object_end(runtime);
    reply_member(out, "message", HULLMON_NO_RUNTIME);
    reply_end(out);
}

// Writes only the member. The caller has already started the reply and still has to end it.
void reply_no_runtime_message(FILE *out) {
    reply_member(out, "message",
                 HULLMON_NO_RUNTIME ". Install a container runtime, or set DOCKER_BIN to an explicit binary path.");
}

void reply_plugin_identity(FILE *out) {
    reply_member(out, "plugin", "hullmon");
    reply_member(out, "slug", "docker");
    reply_member(out, "version", HULLMON_VERSION);
}

void reply_member(FILE *out, const char *key, const char *text) {
    json_scope in = reply_scope(out);
    reply_member(in, key, text);
}

void reply_member(FILE *out, const char *key, const char *text, size_t length) {
    json_scope in = reply_scope(out);
    key_in(in, key);
    json_str(out, text, length);
}

void reply_int(FILE *out, const char *key, long long value) {
    json_scope in = reply_scope(out);
    reply_int(in, key, value);
}

void reply_bool(FILE *out, const char *key, bool value) {
    json_scope in = reply_scope(out);
    reply_bool(in, key, value);
}

void reply_member(json_scope &in, const char *key, const char *text) {
    key_in(in, key);
    json_str(in.out, text);
}

void reply_int(json_scope &in, const char *key, long long value) {
    key_in(in, key);
    std::fprintf(in.out, "%lld", value);
}

void reply_bool(json_scope &in, const char *key, bool value) {
    key_in(in, key);
    std::fputs(value ? "true" : "false", in.out);
}

json_scope reply_object(FILE *out, const char *key) {
    json_scope in = reply_scope(out);
    return open_in(in, key, '{');
}

json_scope reply_object(json_scope &in, const char *key) { return open_in(in, key, '{'); }

json_scope reply_array(FILE *out, const char *key) {
    json_scope in = reply_scope(out);
    return open_in(in, key, '[');
}

json_scope reply_array(json_scope &in, const char *key) { return open_in(in, key, '['); }

void reply_element(json_scope &array, const char *text) {
    next_in(array);
    json_str(array.out, text);
}

void reply_element(json_scope &array, const char *text, size_t length) {
    next_in(array);
    json_str(array.out, text, length);
}

// The new object starts with no comma due, so its first member takes none.
json_scope reply_element_object(json_scope &array) {
    next_in(array);
    std::putc('{', array.out);
    return json_scope{array.out, false};
}

void reply_object_end(json_scope &object) { std::putc('}', object.out); }

void reply_array_end(json_scope &array) { std::putc(']', array.out); }

void reply_comma(FILE *out) { std::putc(',', out); }

void reply_end(FILE *out) { std::fputs("}\n", out); }
