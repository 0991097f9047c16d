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
const char kHtmlType[] = "Content-Type: text/html; charset=utf-8\r\n";
const char kHtmlHeadEnd[] = HULLMON_HEAD_END;

// The page loads nothing but itself: its scripts and style sheet are inline
// and allowed by their hashes alone, so markup that got into the page could
// run nothing. It asks only its own origin (the API), shows only data:
// images (its icon), and starts workers only from blob: addresses (the log
// search's regular expression runs in one made by the page's own script).
// No <base> may move its relative addresses, no form may post elsewhere.
const char kPolicyStart[] = "Content-Security-Policy: default-src 'none'; ";
const char kPolicyMiddle[] = "; connect-src 'self'; img-src data:; worker-src blob:; base-uri 'none'; "
                             "form-action 'none'; frame-ancestors ";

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

void html_header(FILE *out, const char *hashes, const char *frame_ancestors) {
    std::fwrite(kHtmlType, 1, sizeof kHtmlType - 1, out);
    std::fwrite(kPolicyStart, 1, sizeof kPolicyStart - 1, out);
    std::fputs(hashes, out);
    std::fwrite(kPolicyMiddle, 1, sizeof kPolicyMiddle - 1, out);
    std::fputs(frame_ancestors, out);
    std::fputs("\r\n", out);
    std::fwrite(kHtmlHeadEnd, 1, sizeof kHtmlHeadEnd - 1, out);
}
