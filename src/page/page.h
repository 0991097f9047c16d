#pragma once

#include <cstdio>

// Writes the dashboard page to out, whole (CGI head and document). The back
// link to the host's root page is written only when not embedded; the
// embedded page instead carries class='embedded' on its document element,
// the one place the page's style and script learn it from; it is otherwise
// the same, byte for byte. The head's Content-Security-Policy allows the
// page's own inline scripts and style sheet by their hashes, and lets the
// pages of frame_ancestors (a source list already checked,
// cgi/frame_ancestors.h) frame it. Write failures go unnoticed.
void mode_html(FILE *out, bool embedded, const char *frame_ancestors);
