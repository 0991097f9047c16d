/*
 * Tests node_auth_ok, which weighs requests built from a configured password and three offered
 * credentials: a password header, an Authorization header (Bearer or Basic) and a pwd member of
 * the query. The table cases show that an unset or empty configured password admits every request,
 * that one matching way admits even beside wrong others, and how exactly each way must match. The
 * file also pins down base64_decode's strict form and its room for a terminator, and same_secret's
 * whole-text equality.
 */
#include <gtest/gtest.h>

#include <string>

#include "cgi/auth.h"
#include "cgi/base64.h"

namespace {

// Null header and authorization pass through as null; query_set tells a request without a query
// (null) from one with an empty query, and an absent query still gets "" so the text is never
// null.
request make_request(const char *password, const char *header, const char *authorization, const char *query) {
    request req = {};
    req.password = password;
    req.header_password = header;
    req.authorization = authorization;
    req.query_set = query != nullptr;
    req.query = query ? query : "";
    return req;
}

// allowed is written as 1 or 0 in the table; what is printed when a case fails.
struct auth_case {
    const char *what;
    const char *password;
    const char *header;
    const char *authorization;
    const char *query;
    bool allowed;
};

// Each row is judged on its own request, so a case such as "wrong header then right pwd" shows
// that a failed way does not block a later one.
TEST(NodeAuth, EachWayAndItsRules) {
    const auth_case cases[] = {
        {"no password configured", nullptr, nullptr, nullptr, nullptr, 1},
        {"empty password configured", "", nullptr, nullptr, nullptr, 1},
        {"nothing offered", "s3cret", nullptr, nullptr, nullptr, 0},
        {"header", "s3cret", "s3cret", nullptr, nullptr, 1},
        {"header wins over wrong others", "s3cret", "s3cret", "Bearer nope", "pwd=nope", 1},
        {"header wrong case", "s3cret", "S3CRET", nullptr, nullptr, 0},
        {"header with trailing space", "s3cret", "s3cret ", nullptr, nullptr, 0},
        {"header prefix only", "s3cret", "s3cre", nullptr, nullptr, 0},
        {"header longer", "s3cret", "s3crets", nullptr, nullptr, 0},
        {"bearer", "s3cret", nullptr, "Bearer s3cret", nullptr, 1},
        {"bearer leading spaces", "s3cret", nullptr, "   Bearer s3cret", nullptr, 1},
        {"bearer several spaces", "s3cret", nullptr, "Bearer    s3cret", nullptr, 1},
        {"bearer lower case", "s3cret", nullptr, "bearer s3cret", nullptr, 1},
        {"bearer upper case", "s3cret", nullptr, "BEARER s3cret", nullptr, 1},
        {"bearer without a space", "s3cret", nullptr, "Bearers3cret", nullptr, 0},
        {"bearer tab", "s3cret", nullptr, "Bearer\ts3cret", nullptr, 0},
        {"bearer leading tab", "s3cret", nullptr, "\tBearer s3cret", nullptr, 0},
        {"bearer trailing space", "s3cret", nullptr, "Bearer s3cret ", nullptr, 0},
        {"basic with the password in clear", "s3cret", nullptr, "Basic s3cret", nullptr, 0},
        {"basic user:s3cret", "s3cret", nullptr, "Basic dXNlcjpzM2NyZXQ=", nullptr, 1},
        {"basic empty user name", "s3cret", nullptr, "Basic OnMzY3JldA==", nullptr, 1},
        {"basic non-ASCII user name", "s3cret", nullptr, "Basic w6k6czNjcmV0", nullptr, 1},
        {"basic lower case, spaces", "s3cret", nullptr, "  basic   dXNlcjpzM2NyZXQ=", nullptr, 1},
        {"basic upper case", "s3cret", nullptr, "BASIC dXNlcjpzM2NyZXQ=", nullptr, 1},
        {"basic password after the first colon", "a:b", nullptr, "Basic dTphOmI=", nullptr, 1},
        {"basic wrong password", "s3cret", nullptr, "Basic dXNlcjpub3Bl", nullptr, 0},
        {"basic without a colon", "s3cret", nullptr, "Basic czNjcmV0", nullptr, 0},
        {"basic password and more after a NUL", "s3cret", nullptr, "Basic dTpzM2NyZXQAeA==", nullptr, 0},
        {"basic password with a trailing space", "s3cret", nullptr, "Basic dTpzM2NyZXQg", nullptr, 0},
        {"basic padding missing", "s3cret", nullptr, "Basic dXNlcjpzM2NyZXQ", nullptr, 0},
        {"basic trailing space", "s3cret", nullptr, "Basic dXNlcjpzM2NyZXQ= ", nullptr, 0},
        {"basic as a bearer token", "dXNlcjpzM2NyZXQ=", nullptr, "Basic dXNlcjpzM2NyZXQ=", nullptr, 0},
        {"bearer given the basic credentials", "s3cret", nullptr, "Bearer dXNlcjpzM2NyZXQ=", nullptr, 0},
        {"bearer empty", "s3cret", nullptr, "Bearer ", nullptr, 0},
        {"wrong header then right pwd", "s3cret", "nope", nullptr, "action=list&pwd=s3cret", 1},
        {"wrong bearer then right pwd", "s3cret", nullptr, "Bearer nope", "pwd=s3cret", 1},
        {"pwd with plus for space", "a b", nullptr, nullptr, "pwd=a+b", 1},
        {"pwd with %20 for space", "a b", nullptr, nullptr, "pwd=a%20b", 1},
        {"pwd empty", "s3cret", nullptr, nullptr, "pwd=", 0},
        {"pwd not at a segment start", "s3cret", nullptr, nullptr, "xpwd=s3cret", 0},
        {"pwd second occurrence ignored", "s3cret", nullptr, nullptr, "pwd=no&pwd=s3cret", 0},
    };
    for (const auth_case &c : cases) {
        EXPECT_EQ(node_auth_ok(make_request(c.password, c.header, c.authorization, c.query)), c.allowed) << c.what;
    }
}

// The query holds "pwd=" and then the secret; with 256 characters the configured password equals
// the offered one, and it is still refused, so the limit bites before any comparison.
TEST(NodeAuth, PwdTakesAtMost255RawCharacters) {
    std::string secret(255, 'k');
    std::string query = "pwd=" + secret;
    EXPECT_TRUE(node_auth_ok(make_request(secret.c_str(), nullptr, nullptr, query.c_str())));
    // A 256-character password can never be matched through pwd.
    std::string longer(256, 'k');
    std::string longer_query = "pwd=" + longer;
    EXPECT_FALSE(node_auth_ok(make_request(longer.c_str(), nullptr, nullptr, longer_query.c_str())));
}

// "u:" plus 1021 characters gives 1,023 decoded bytes, and plus 1022 gives 1,024; the configured
// password is the text after "u:", taken by skipping the first two characters.
TEST(NodeAuth, BasicCredentialsUpToTheirRoom) {
    // 1,023 decoded bytes fit beside the terminator; one more does not.
    const std::string fits = "u:" + std::string(1021, 'k');
    const std::string over = "u:" + std::string(1022, 'k');
    // A standard base64 encoder, so the header is built from the plain text rather than written
    // out by hand.
    const auto basic = [](const std::string &plain) {
        static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        std::string b64;
        for (size_t i = 0; i < plain.size(); i += 3) {
            // Up to three bytes are packed into a 24-bit group, high byte first.
            unsigned long group = static_cast<unsigned char>(plain[i]) << 16;
            if (i + 1 < plain.size())
                group |= static_cast<unsigned long>(static_cast<unsigned char>(plain[i + 1])) << 8;
            if (i + 2 < plain.size()) group |= static_cast<unsigned char>(plain[i + 2]);
            // Each of the four digits takes 6 bits starting at bit 18; a digit past the input
            // becomes '='. For a one-byte tail at i, k = 0 and 1 give digits and k = 2 and 3 give
            // "==". So 1,023 bytes make 341 full groups with no padding, and 1,024 bytes end in
            // "==".
            for (size_t k = 0; k < 4; ++k) b64 += i + k <= plain.size() ? kDigits[(group >> (18 - 6 * k)) & 63] : '=';
        }
        return "Basic " + b64;
    };
    EXPECT_TRUE(node_auth_ok(make_request(fits.c_str() + 2, nullptr, basic(fits).c_str(), nullptr)));
    EXPECT_FALSE(node_auth_ok(make_request(over.c_str() + 2, nullptr, basic(over).c_str(), nullptr)));
}

// want is -1 for refused text. The cases refuse missing or partial padding, padding before the end
// or in mid-quartet, spaces, and the '-' and '_' alphabet.
TEST(Base64, DecodesOnlyTheStandardForm) {
    const struct {
        const char *text;
        long want;  // decoded length, or -1
        const char *decoded;
    } cases[] = {
        {"", 0, ""},
        {"YQ==", 1, "a"},
        {"YWI=", 2, "ab"},
        {"YWJj", 3, "abc"},
        {"YWJjZA==", 4, "abcd"},
        {"YQ=", -1, ""},
        {"YQ", -1, ""},
        {"Y===", -1, ""},
        {"====", -1, ""},
        {"YQ==YWJj", -1, ""},
        {"YW=j", -1, ""},
        {"YW J", -1, ""},
        {"YW-_", -1, ""},
        {"+/+/", 3, "\xfb\xff\xbf"},
    };
    for (const auto &c : cases) {
        // Eight bytes hold the longest decoded case (four bytes) with room to spare.
        char out[8];
        const long got = base64_decode(c.text, out, sizeof out);
        EXPECT_EQ(got, c.want) << c.text;
        if (got >= 0) {
            EXPECT_EQ(std::string(out, static_cast<size_t>(got)), c.decoded) << c.text;
        }
    }
    // Three bytes hold two decoded bytes plus a terminator but not three, so the size given must
    // also cover the terminator.
    char small[3];
    EXPECT_EQ(base64_decode("YWI=", small, sizeof small), 2);
    EXPECT_EQ(base64_decode("YWJj", small, sizeof small), -1) << "no room for the terminator";
}

// Prefixes, longer texts and the empty text all differ from "abc"; only identical texts, including
// two empty ones, compare equal.
TEST(SameSecret, EqualOnlyForIdenticalTexts) {
    const struct {
        const char *a, *b;
        bool want;
    } cases[] = {{"abc", "abc", 1},    {"abc", "abd", 0}, {"abc", "xbc", 0}, {"abc", "ab", 0},
                 {"abc", "abcabc", 0}, {"abc", "", 0},    {"", "", 1},       {"", "a", 0}};
    for (const auto &c : cases) EXPECT_EQ(same_secret(c.a, c.b), c.want) << c.a << " vs " << c.b;
}

}  // namespace
