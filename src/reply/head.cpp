#include "reply/head.h"

// What every head ends with, whatever its content type.
// No Referer on any request the page makes or a click on it starts: the
// page's address may carry the node password.
#define HULLMON_HEAD_END                  \
    "Cache-Control: no-store\r\n"         \
    "X-Content-Type-Options: nosniff\r\n" \
    "Referrer-Policy: no-referrer\r\n"    \
    "\r\n"

const char kJsonHead[] = "Content-Type: application/json; charset=utf-8\r\n" HULLMON_HEAD_END;
const unsigned kJsonHeadLen = sizeof kJsonHead - 1;

namespace {

// html_header is the one writer of the page's head: no other file needs it.
const char kHtmlHead[] = "Content-Type: text/html; charset=utf-8\r\n" HULLMON_HEAD_END;

}  // namespace

void json_header(FILE *out) { std::fwrite(kJsonHead, 1, kJsonHeadLen, out); }

void json_header_status(FILE *out, const char *status) {
    std::fputs("Status: ", out);
    std::fputs(status, out);
    std::fputs("\r\n", out);
    json_header(out);
}

void json_header_challenge(FILE *out, const char *status, const char *challenge) {
    std::fputs("Status: ", out);
    std::fputs(status, out);
    std::fputs("\r\nWWW-Authenticate: ", out);
    std::fputs(challenge, out);
    std::fputs("\r\n", out);
    json_header(out);
}

void html_header(FILE *out) { std::fwrite(kHtmlHead, 1, sizeof kHtmlHead - 1, out); }
