#pragma once

#include <cstdio>

// The CGI response heads. Every reply forbids caching, sniffing and the
// Referer, and these two heads are the one place those lines are written.
//
// The head of every JSON reply: content type, no caching, no sniffing, no
// referrer, then the empty line. Exactly 137 bytes.
extern const char kJsonHead[];
extern const unsigned kJsonHeadLen;

// Writes the JSON head without a Status line: the host answers 200.
void json_header(FILE *out);

// Writes "Status: <status>\r\n" and then the JSON head. The status text is
// written as given ("409 Conflict"), without any check of its form.
void json_header_status(FILE *out, const char *status);

// Writes "Status: <status>\r\n", "WWW-Authenticate: <challenge>\r\n" and
// then the JSON head: a 401 that asks a browser for credentials. Both texts
// are written as given.
void json_header_challenge(FILE *out, const char *status, const char *challenge);

// Writes the page's head, no Status line: the same lines with the HTML
// content type. Exactly 130 bytes.
void html_header(FILE *out);
