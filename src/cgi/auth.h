#pragma once

#include <cstdio>

#include "cgi/request.h"

// true when two texts are equal, compared over the whole of `given` without an
// early exit at the first differing byte, so the time taken does not tell
// how much of a guess was right.
bool same_secret(const char *secret, const char *given);

// true when the request may go on: the node password is unset or empty, or
// the request carries it exactly in the X-Kelm-Password header, in
// Authorization as a Bearer token or as the password of Basic credentials
// with any user name (either scheme in any case, after any spaces and
// followed by at least one), or as the pwd parameter of the query text
// (never of the body). Every comparison is same_secret's.
bool node_auth_ok(const request &req);

// Writes the complete 401 reply that refuses a request without the
// password. With ask_browser, its head also says
// WWW-Authenticate: Basic realm="hullmon", charset="UTF-8", so that a
// browser asks its user for the password (any user name) and sends it as
// Basic credentials with the page and the page's own requests.
void reply_auth_refused(FILE *out, bool ask_browser);
