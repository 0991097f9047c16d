#include "cgi/auth.h"

#include <strings.h>

#include <cstring>

#include "cgi/base64.h"
#include "cgi/query.h"
#include "reply/reply.h"

namespace {

// Room for the pwd parameter: 255 raw characters and the terminator.
constexpr size_t kPwdSize = 256;
// Room for the decoded credentials of Basic: user name, colon and password,
// and the terminator.
constexpr size_t kBasicSize = 1024;

// When `p` starts with the scheme `name` (in any case, RFC 9110 section
// 11.1) and at least one space, returns where its parameter starts, after
// those spaces; otherwise null.
const char *after_scheme(const char *p, const char *name) {
    const size_t len = std::strlen(name);
    if (strncasecmp(p, name, len) != 0 || p[len] != ' ') return nullptr;
    p += len;
    while (*p == ' ') ++p;
    return p;
}

// true when `credentials` (the base64 of "user:password", RFC 7617) hold
// the password after the first colon, with any user name.
bool basic_ok(const char *password, const char *credentials) {
    char decoded[kBasicSize];
    const long len = base64_decode(credentials, decoded, sizeof decoded);
    // A NUL inside would end the password early: such credentials are no
    // password at all.
    if (len < 0 || std::strlen(decoded) != static_cast<size_t>(len)) return false;
    const char *colon = std::strchr(decoded, ':');
    return colon && same_secret(password, colon + 1);
}

}  // namespace

void reply_auth_refused(FILE *out, bool ask_browser) {
    if (ask_browser)
        reply_error_challenge(out, "401 Unauthorized", "Basic realm=\"hullmon\", charset=\"UTF-8\"",
                              "invalid node password");
    else
        reply_error(out, "401 Unauthorized", "invalid node password");
    reply_end(out);
}

bool same_secret(const char *secret, const char *given) {
    const size_t secret_len = std::strlen(secret);
    const size_t given_len = std::strlen(given);
    // Every byte of the guess is looked at; the secret is read cyclically
    // so that a guess longer than it costs the same per byte.
    unsigned diff = secret_len != given_len;
    for (size_t i = 0; i < given_len; ++i) {
        unsigned char s = static_cast<unsigned char>(secret[secret_len ? i % secret_len : 0]);
        diff |= s ^ static_cast<unsigned char>(given[i]);
    }
    return diff == 0;
}

bool node_auth_ok(const request &req) {
    const char *password = req.password;
    if (!password || !*password) return true;

    if (req.header_password && same_secret(password, req.header_password)) return true;

    if (req.authorization) {
        const char *p = req.authorization;
        while (*p == ' ') ++p;
        const char *token = after_scheme(p, "Bearer");
        if (token && same_secret(password, token)) return true;
        const char *credentials = after_scheme(p, "Basic");
        if (credentials && basic_ok(password, credentials)) return true;
    }

    if (req.query_set) {
        char pwd[kPwdSize];
        if (get_query_val(req.query, "pwd", pwd, sizeof pwd) && same_secret(password, pwd)) return true;
    }
    return false;
}
