#include "cgi/frame_ancestors.h"

#include <cstring>

const char kFrameAncestorsDefault[] = "'self'";

namespace {

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Names under which anyone can have a site of their own, each between
// blanks: country-code second levels ("co.uk"), then the hosting platforms
// most often met ("github.io"). A wildcard over one of them, like one over
// a top-level domain, would let strangers' sites frame the page. The list
// is short on purpose, not the whole Public Suffix List: a wildcard over a
// suffix it lacks is the administrator's to avoid.
constexpr char kPublicSuffixes[] =
    " ac.in ac.jp ac.nz ac.uk ac.za co.id co.il co.in co.jp co.ke co.kr co.nz co.th co.uk "
    "co.za com.ar com.au com.br com.cn com.co com.eg com.hk com.mx com.my com.ng com.pe com.ph com.pk "
    "com.sa com.sg com.tr com.tw com.ua com.vn edu.au edu.cn go.jp gob.mx gov.au gov.br gov.cn gov.in "
    "gov.uk gov.za govt.nz ltd.uk me.uk ne.jp net.au net.br net.cn net.in net.nz net.uk nhs.uk or.jp "
    "or.kr org.au org.br org.cn org.il org.in org.mx org.nz org.uk org.za plc.uk sch.uk "
    "amazonaws.com appspot.com azurewebsites.net blogspot.com cloudfront.net duckdns.org dyndns.org "
    "firebaseapp.com fly.dev github.io gitlab.io glitch.me herokuapp.com netlify.app ngrok.io "
    "onrender.com pages.dev vercel.app web.app workers.dev ";

// Whether the host [p, end), the part after a wildcard's "*.", is one under
// which the wildcard would admit strangers' sites: any single label (every
// top-level domain is public) or a name of kPublicSuffixes, in any case.
bool public_suffix(const char *p, const char *end) {
    if (!std::memchr(p, '.', static_cast<size_t>(end - p))) return true;
    // The host between blanks, lower case; a host longer than every name
    // of the list is none of them.
    char key[32];
    const size_t n = static_cast<size_t>(end - p);
    if (n + 3 > sizeof key) return false;
    key[0] = ' ';
    for (size_t i = 0; i < n; ++i) key[i + 1] = lower(p[i]);
    key[n + 1] = ' ';
    key[n + 2] = '\0';
    return std::strstr(kPublicSuffixes, key) != nullptr;
}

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
        const bool wildcard = end - p >= 2 && p[0] == '*' && p[1] == '.';
        if (wildcard) p += 2;
        const char *host = p;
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
        if (wildcard && public_suffix(host, p)) return false;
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
