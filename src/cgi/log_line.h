#pragma once

// One line to the system log under the ident "hullmon" with the process
// id, at `priority` (a facility and a level, as syslog(3) takes them).
//
// Where it goes (log_socket): null, nowhere (a request a test made up);
// empty, syslog(3); else, one datagram of the same form
// ("<PRI>hullmon[PID]: line") to the unix socket at that path, which only
// the tests set (HULLMON_LOG_SOCKET), so that no test writes into the
// machine's log. A line that cannot be delivered is dropped: nothing
// waits on the log.
void log_line(const char *log_socket, int priority, const char *line);
