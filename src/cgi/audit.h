#pragma once

#include "cgi/request.h"

// The record of who steered the node: one line in the system log (ident
// "hullmon", facility authpriv) for each control request and for each
// refused password, so that an operator can tell who stopped a container
// and fail2ban can count guesses. A line names the client by the web
// server's REMOTE_ADDR and, when the server authenticated the user, its
// REMOTE_USER; it never holds a password. Texts from the request (op,
// cid, user) go in with every byte outside "!".."~" written as \xHH, so a
// line cannot be split or forged.
//
// Where lines go (req.log_socket): null, nowhere (a request a test made
// up); empty, syslog(3); else, datagrams of the same form
// ("<PRI>hullmon[PID]: line") to the unix socket at that path, which only
// the tests set (HULLMON_LOG_SOCKET) so that no test writes into the
// machine's log. A line that cannot be delivered is dropped: the reply
// never waits on the log.

// Control lines have level notice (<85> in a datagram), refusals warning
// (<84>).

// "control op=OP cid=CID exit=N from=ADDR[ user=USER]": a control request
// whose command ran and exited with exit_code (the reply's exit_code).
void audit_control_ran(const request &req, const char *op, const char *cid, int exit_code);

// "control op=OP cid=CID refused=CODE from=ADDR[ user=USER]": a control
// request refused before any command ran, with the reply's error code.
void audit_control_refused(const request &req, const char *op, const char *cid, const char *code);

// "password refused from=ADDR": a request without the node password.
void audit_password_refused(const request &req);
