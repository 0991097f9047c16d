#include "cgi/frame_ancestors.h"

#include <cstring>

const char kFrameAncestorsDefault[] = "'self'";

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

// Whether [p, end) is a source expression of the form the header takes.
bool host_source_ok(const char *p, const char *end) {
    // [scheme://]
    const char *q = p;
    if (q < end && is_alpha(*q)) {
        ++q;
        while (q < end && (is_alnum(*q) || *q == '+' || *q == '-' || *q == '.')) ++q;
        if (end - q >= 3 && std::strncmp(q, "://", 3) == 0) p = q + 3;
    }
    // host: "*." then labels, labels, or [IPv6]
    if (p < end && *p == '[') {
        const char *close = p + 1;
        while (close < end && (is_alnum(*close) || *close == ':' || *close == '.')) ++close;
        if (close == p + 1 || close == end || *close != ']') return false;
        p = close + 1;
    } else {
        if (end - p >= 2 && p[0] == '*' && p[1] == '.') p += 2;
        for (;;) {
            const char *label = p;
            while (p < end && (is_alnum(*p) || *p == '-')) ++p;
            if (p == label) return false;  // an empty label, or no host at all
            if (p < end && *p == '.') {
                ++p;
                continue;
            }
            break;
        }
    }
    // [:port]
    if (p < end && *p == ':') {
        ++p;
        if (p < end && *p == '*') {
            ++p;
        } else {
            const char *digits = p;
            while (p < end && is_digit(*p) && p - digits < 5) ++p;
            if (p == digits) return false;
        }
    }
    // [/path]
    if (p < end && *p == '/') {
        while (p < end && (is_alnum(*p) || std::strchr("-._~/%", *p))) ++p;
    }
    return p == end;
}

bool token_is(const char *p, const char *end, const char *word) {
    const size_t n = std::strlen(word);
    return static_cast<size_t>(end - p) == n && std::strncmp(p, word, n) == 0;
}

}  // namespace

const char *frame_ancestors_from_text(const char *text) {
    if (!text || !*text) return kFrameAncestorsDefault;
    const size_t len = std::strlen(text);
    if (len > kFrameAncestorsMax) return kFrameAncestorsDefault;
    const char *end = text + len;
    const char *p = text;
    int tokens = 0;
    bool none = false;
    for (;;) {
        const char *token = p;
        while (p < end && *p != ' ') ++p;
        if (p == token) return kFrameAncestorsDefault;  // a space at either end, or two in a row
        ++tokens;
        if (token_is(token, p, "'none'"))
            none = true;
        else if (!token_is(token, p, "'self'") && !host_source_ok(token, p))
            return kFrameAncestorsDefault;
        if (p == end) break;
        ++p;
    }
    // 'none' with other sources is no list a browser keeps to.
    if (none && tokens > 1) return kFrameAncestorsDefault;
    return text;
}
