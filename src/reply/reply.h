#pragma once

#include <cstdio>

// The writers every JSON reply opens and every refusal is made of. An
// action opens its reply with one of the three openers, writes its own
// members (each starting with a comma), and closes it with reply_end; a
// refusal without members of its own is one call of
// reply_error_message or reply_runtime_missing.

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

// Writes a whole refusal that explains itself:
// {"ok":false,"error":"<code>","message":"<message>"} under <status>.
void reply_error_message(FILE *out, const char *status, const char *code, const char *message);

// Writes the 503 reply of an action that cannot work without a runtime.
// Its runtime object says only "available":false.
void reply_runtime_missing(FILE *out);

// Writes ,"<key>": for a member whose value the caller writes next.
void reply_key(FILE *out, const char *key);

// Writes the member ,"<key>":"<text>", the text through json_str.
void reply_member(FILE *out, const char *key, const char *text);

// Closes the reply: "}" and the line feed that ends every JSON body.
void reply_end(FILE *out);
