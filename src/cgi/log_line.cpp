/*
 * Writes one log line either through syslog(3) or as a datagram to a unix socket, as log_socket
 * selects. send_datagram builds the syslog header itself, sends once without blocking and drops
 * the line on any failure.
 */
#include "cgi/log_line.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Sends the line to the socket at path as one datagram in syslog's own
// form, without the time, which the receiver adds.
void send_datagram(const char *path, int priority, const char *line) {
    sockaddr_un to = {};
    to.sun_family = AF_UNIX;
    const size_t path_len = std::strlen(path);
    // A path that would not fit with its terminator drops the line rather than being cut short.
    if (path_len >= sizeof to.sun_path) return;
    std::memcpy(to.sun_path, path, path_len + 1);
    char head[64];
    const int n = std::snprintf(head, sizeof head, "<%d>hullmon[%ld]: ", priority, static_cast<long>(getpid()));
    if (n <= 0) return;
    const std::string message = std::string(head, static_cast<size_t>(n)) + line;
    const int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    // With MSG_DONTWAIT a full or absent receiver makes sendto fail at once; that result is
    // ignored.
    sendto(fd, message.data(), message.size(), MSG_DONTWAIT, reinterpret_cast<const sockaddr *>(&to), sizeof to);
    close(fd);
}

}  // namespace

void log_line(const char *log_socket, int priority, const char *line) {
    if (!log_socket) return;
    if (*log_socket) {
        send_datagram(log_socket, priority, line);
        return;
    }
    // The log is opened and closed around each line, so the ident and LOG_PID are set on every
    // call.
    openlog("hullmon", LOG_PID, LOG_USER);
    syslog(priority, "%s", line);
    closelog();
}
