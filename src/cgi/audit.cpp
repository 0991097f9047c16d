#include "cgi/audit.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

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

// Sends the line to the socket at path as one datagram in syslog's own
// form, without the time, which the receiver adds.
void send_datagram(const char *path, int priority, const char *line) {
    sockaddr_un to = {};
    to.sun_family = AF_UNIX;
    const size_t path_len = std::strlen(path);
    if (path_len >= sizeof to.sun_path) return;
    std::memcpy(to.sun_path, path, path_len + 1);
    char message[kLineSize + 64];
    const int n =
        std::snprintf(message, sizeof message, "<%d>hullmon[%ld]: %s", priority, static_cast<long>(getpid()), line);
    if (n <= 0) return;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sendto(fd, message, static_cast<size_t>(n), MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    close(fd);
}

void audit(const request &req, int level, const char *line) {
    if (!req.log_socket) return;
    if (*req.log_socket) {
        send_datagram(req.log_socket, LOG_AUTHPRIV | level, line);
        return;
    }
    openlog("hullmon", LOG_PID, LOG_AUTHPRIV);
    syslog(LOG_AUTHPRIV | level, "%s", line);
    closelog();
}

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
