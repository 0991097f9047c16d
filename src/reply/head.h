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

// Writes the page's head, no Status line: the HTML content type, the page's
// Content-Security-Policy, then the same lines as the JSON head. The policy
// is
//   default-src 'none'; <hashes>; connect-src 'self'; img-src data:;
//   worker-src blob:; base-uri 'none'; form-action 'none';
//   frame-ancestors <frame_ancestors>
// where hashes is the page's script-src and style-src directives
// (page/page_blobs.h) and frame_ancestors a source list already checked
// (cgi/frame_ancestors.h). Both are written as given.
void html_header(FILE *out, const char *hashes, const char *frame_ancestors);
