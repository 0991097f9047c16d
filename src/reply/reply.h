#pragma once

#include <cstddef>
#include <cstdio>

// The one vocabulary every JSON reply is written in: no other file writes a
// key, a comma or a bracket of a reply by hand.
//
// A reply opens with one of the three openers (reply_ok, reply_for_exit,
// reply_error), which write the head and {"ok":...; its own members
// follow, each written with the comma before it; reply_end closes it. A
// refusal without members of its own is one call: reply_error_message,
// reply_invalid or reply_runtime_missing.
//
// Members of the reply itself are written to the stream (FILE *out). A
// member that holds an object or an array is opened with reply_object or
// reply_array, which return a json_scope; what goes inside is written to
// that scope, which puts a comma before every member or element but the
// first, and it is closed with reply_object_end or reply_array_end.
// Scopes nest to any depth.
//
// Keys and texts go through json_str (a null text writes ""); integers are
// written in decimal; booleans as true and false.

// An object or array being written: the stream, and whether a comma is due
// before its next member or element (false until the first is written).
struct json_scope {
    FILE *out;
    bool comma_due;
};

// Opens a success: the JSON head without a Status line and {"ok":true.
void reply_ok(FILE *out);

// Opens the reply to a runtime command that exited with exit_status: as
// reply_ok when it is 0; else "409 Conflict" and {"ok":false. Every
// non-zero status is a failure, -1 (could not be run) included.
void reply_for_exit(FILE *out, int exit_status);

// Opens a refusal: "Status: <status>" and the JSON head, then
// {"ok":false,"error":"<code>". The status and the code are written as
// given.
void reply_error(FILE *out, const char *status, const char *code);

// Opens a refusal as reply_error does, with the line
// "WWW-Authenticate: <challenge>" after the Status line.
void reply_error_challenge(FILE *out, const char *status, const char *challenge, const char *code);

// Writes a whole refusal that explains itself:
// {"ok":false,"error":"<code>","message":"<message>"} under <status>.
void reply_error_message(FILE *out, const char *status, const char *code, const char *message);

// Writes a whole 400 refusal of one parameter, naming the value given:
// {"ok":false,"error":"<code>","<key>":"<value>"}, with ,"message":"<message>"
// before the close when a message is given (not null).
void reply_invalid(FILE *out, const char *code, const char *key, const char *value, const char *message = nullptr);

// Writes the 503 reply of an action that cannot work without a runtime.
// Its runtime object says only "available":false; its message is the
// first sentence of reply_no_runtime_message's.
void reply_runtime_missing(FILE *out);

// Writes the member ,"message":"Neither docker nor podman was found on this
// node. Install a container runtime, or set DOCKER_BIN to an explicit
// binary path." that a reply which still answers without a runtime carries.
void reply_no_runtime_message(FILE *out);

// Writes the members that name the plugin, in this order:
// ,"plugin":"hullmon","slug":"docker","version":"<HULLMON_VERSION>".
void reply_plugin_identity(FILE *out);

// The reply's own object as a scope (a comma always due: "ok" comes
// first), for a writer that puts its member into any object. Writes
// nothing.
json_scope reply_scope(FILE *out);

// Members of the reply itself, each written with its comma first.
//   reply_member: ,"<key>":"<text>"
//   reply_int:    ,"<key>":<value in decimal>
//   reply_bool:   ,"<key>":true or false
void reply_member(FILE *out, const char *key, const char *text);
void reply_int(FILE *out, const char *key, long long value);
// ,"<key>":"<text>" for the `length` bytes at text, NUL bytes included
// (a captured output): json_str's counted form.
void reply_member(FILE *out, const char *key, const char *text, size_t length);
void reply_bool(FILE *out, const char *key, bool value);

// The same members inside an object opened with reply_object: a comma
// first only when one is due.
void reply_member(json_scope &in, const char *key, const char *text);
void reply_int(json_scope &in, const char *key, long long value);
void reply_bool(json_scope &in, const char *key, bool value);

// Opens the member ,"<key>":{ (or ,"<key>":[) of the reply itself, or of
// the object `in` (its comma only when due), and returns the new object's
// (or array's) scope, no comma due.
json_scope reply_object(FILE *out, const char *key);
json_scope reply_object(json_scope &in, const char *key);
json_scope reply_array(FILE *out, const char *key);
json_scope reply_array(json_scope &in, const char *key);

// Elements of an array opened with reply_array, a comma before every one
// but the first: a text through json_str, or an object that is open until
// its reply_object_end.
void reply_element(json_scope &array, const char *text);
// An element of the `length` bytes at text, NUL bytes included.
void reply_element(json_scope &array, const char *text, size_t length);
json_scope reply_element_object(json_scope &array);

// Closes an object ("}") or an array ("]") opened above.
void reply_object_end(json_scope &object);
void reply_array_end(json_scope &array);

// Writes the comma before a member of the reply whose writer, by its
// contract, writes none of its own (emit_runtime_block).
void reply_comma(FILE *out);

// Closes the reply: "}" and the line feed that ends every JSON body.
void reply_end(FILE *out);
