#include "cgi/audit.h"

#include <syslog.h>

#include <cstdio>
#include <cstring>

#include "cgi/log_line.h"

namespace {

// Room for one line: the longest op and cid, each byte as \xHH, an
// address and a user name cut to kFieldMax.
constexpr size_t kLineSize = 2048;
// Most bytes of one request text that go into a line.
constexpr size_t kFieldMax = 200;

// Appends text to line (which holds size bytes, length used) with every
// byte outside "!".."~" as \xHH, at most kFieldMax bytes of it. An absent
// text is "-".
void put_field(char *line, size_t size, size_t *length, const char *text) {
    if (!text || !*text) text = "-";
    for (size_t i = 0; text[i] && i < kFieldMax; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char piece[5] = {static_cast<char>(c), '\0'};
        if (c < '!' || c > '~' || c == '\\') std::snprintf(piece, sizeof piece, "\\x%02x", c);
        const size_t n = std::strlen(piece);
        if (*length + n >= size) return;
        std::memcpy(line + *length, piece, n + 1);
        *length += n;
    }
}

void put_text(char *line, size_t size, size_t *length, const char *text) {
    const size_t n = std::strlen(text);
    if (*length + n >= size) return;
    std::memcpy(line + *length, text, n + 1);
    *length += n;
}

void audit(const request &req, int level, const char *line) { log_line(req.log_socket, LOG_AUTHPRIV | level, line); }

// Appends " from=ADDR" and, when the server named one, " user=USER".
void put_client(char *line, size_t size, size_t *length, const request &req) {
    put_text(line, size, length, " from=");
    put_field(line, size, length, req.remote_addr);
    if (req.remote_user && *req.remote_user) {
        put_text(line, size, length, " user=");
        put_field(line, size, length, req.remote_user);
    }
}

// Writes "control op=OP cid=CID <outcome> from=... user=..." to the log.
void audit_control(const request &req, const char *op, const char *cid, const char *outcome) {
    char line[kLineSize] = "";
    size_t length = 0;
    put_text(line, sizeof line, &length, "control op=");
    put_field(line, sizeof line, &length, op);
    put_text(line, sizeof line, &length, " cid=");
    put_field(line, sizeof line, &length, cid);
    put_text(line, sizeof line, &length, " ");
    put_text(line, sizeof line, &length, outcome);
    put_client(line, sizeof line, &length, req);
    audit(req, LOG_NOTICE, line);
}

}  // namespace

void audit_control_ran(const request &req, const char *op, const char *cid, int exit_code) {
    char outcome[32];
    std::snprintf(outcome, sizeof outcome, "exit=%d", exit_code);
    audit_control(req, op, cid, outcome);
}

void audit_control_refused(const request &req, const char *op, const char *cid, const char *code) {
    char outcome[64];
    std::snprintf(outcome, sizeof outcome, "refused=%s", code);
    audit_control(req, op, cid, outcome);
}

void audit_password_refused(const request &req) {
    char line[kLineSize] = "";
    size_t length = 0;
    put_text(line, sizeof line, &length, "password refused");
    put_client(line, sizeof line, &length, req);
    audit(req, LOG_WARNING, line);
}
