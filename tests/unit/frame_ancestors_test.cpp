#include <gtest/gtest.h>

#include <string>

#include "cgi/frame_ancestors.h"

namespace {

// Sources that are taken as written.
TEST(FrameAncestors, SourceListsTakenAsGiven) {
    const char *good[] = {
        "'self'",
        "'none'",
        "https://kelm.example.org",
        "http://127.0.0.1:8080",
        "https://kelm.example.org:8443 'self'",
        "'self' https://*.example.org http://10.0.0.5:*",
        "kelm.example.org",
        "https://[::1]:8443",
        "https://kelm.example.org/dashboard/",
        "http://kelm-1.lan",
        // A wildcard over a name of one's own, also when that name ends in
        // a public suffix or starts like one.
        "https://*.example.com",
        "https://*.example.co.uk:8443",
        "*.dash.github.io",
        "https://*.co.uk.example.org",
        "https://*.mycom.net",
    };
    for (const char *text : good) EXPECT_STREQ(frame_ancestors_from_text(text), text) << text;
    const std::string longest = "https://" + std::string(kFrameAncestorsMax - 12, 'a') + ".org";
    ASSERT_EQ(longest.size(), kFrameAncestorsMax);
    EXPECT_STREQ(frame_ancestors_from_text(longest.c_str()), longest.c_str());
}

// Anything else keeps the framing with the page's own origin.
TEST(FrameAncestors, AnythingElseGivesSelf) {
    const std::string too_long = "https://" + std::string(kFrameAncestorsMax - 11, 'a') + ".org";
    const char *bad[] = {
        nullptr,
        "",
        too_long.c_str(),
        // Ends the directive, or the header, and adds one of its own.
        "https://a.example; script-src *",
        "https://a.example, script-src *",
        "https://a.example\r\nSet-Cookie: x=1",
        "https://a.example\n",
        "https://a.example\tb.example",
        // Spacing: at either end, or twice.
        " https://a.example",
        "https://a.example ",
        "'self'  https://a.example",
        // Any site at all.
        "*",
        "https:",
        "https://*",
        "http://*:*",
        // A wildcard over a top-level domain or a public suffix: every
        // stranger's site under it, in any case and with any scheme, port
        // or path, also beside an allowed source.
        "*.com",
        "https://*.com",
        "http://*.com:*",
        "*.org/dashboard/",
        "https://*.lan",
        "*.co.uk",
        "https://*.CO.UK",
        "https://*.com.au:443",
        "https://*.github.io",
        "https://*.herokuapp.com",
        "'self' https://*.co.jp",
        "https://kelm.example.org https://*.net",
        // Quotes other than the two keywords.
        "'unsafe-inline'",
        "'SELF'",
        "\"https://a.example\"",
        "'self",
        // 'none' with another source.
        "'none' 'self'",
        // Not a host.
        "https://",
        "https://a..example",
        "https://a.example:",
        "https://a.example:123456",
        "https://a.example?x=1",
        "https://user@a.example",
        "https://[::1",
        "https://a.exämple",
        "https://a.example/<x>",
    };
    for (const char *text : bad) {
        EXPECT_STREQ(frame_ancestors_from_text(text), "'self'") << (text ? text : "(unset)");
        EXPECT_STREQ(frame_ancestors_from_text(text), kFrameAncestorsDefault);
    }
}

}  // namespace
