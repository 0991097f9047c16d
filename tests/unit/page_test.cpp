#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "expected_page.h"
#include "memory_stream.h"
#include "page/page.h"

namespace {

std::string page(bool embedded, const char *frame_ancestors = "'self'") {
    return written_by([&](FILE *out) { mode_html(out, embedded, frame_ancestors); });
}
const char kDocumentStart[] = "<!DOCTYPE html>\n<html lang='en'><head><meta charset='utf-8'><meta name='viewport' "
                              "content='width=device-width,initial-scale=1'><title>docker</title>"
                              // An icon of its own: no request for /favicon.ico.
                              "<link rel='icon' href='data:,'>";
const char kBackLink[] = "<nav class='top'><a href='/'>&#8592; Back to Kelm</a></nav>";

// The whole reply: the head, then the document the build made from
// src/page/, with the back link only when not embedded.
TEST(Page, WholeReplyFromTheSources) {
    EXPECT_TRUE(page(false) == expected_page(false));
    EXPECT_TRUE(page(true) == expected_page(true));
    // The frame-ancestors sources are written as handed in.
    EXPECT_TRUE(page(true, "https://kelm.example:8443 'self'") ==
                expected_page(true, "https://kelm.example:8443 'self'"));
}

// The fixture's own hashes, on the test vectors of FIPS 180-4, so that the
// policy the tests expect is the right one and not the build's echoed.
TEST(Page, FixtureHashesKnownVectors) {
    EXPECT_EQ(base64(sha256_bytes("")), "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(base64(sha256_bytes("abc")), "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=");
    EXPECT_EQ(base64(sha256_bytes(std::string(1000, 'a'))), "Qe3s5C1j6Nm/UVqbppMuHCDLyfWl0TRkWttdsblzfqM=");
    EXPECT_EQ(base64("ab"), "YWI=");
    EXPECT_EQ(base64("a"), "YQ==");
}

// The policy names the page's three inline scripts (the early theme, the
// host's theme bridge, the page's script) and its style sheet, each pages
// the same, and nothing else runs or styles the page: no script or style
// attribute in the markup, and no inline handler.
TEST(Page, PolicyNamesEveryInlineElement) {
    for (bool embedded : {false, true}) {
        const std::string doc = expected_document(embedded);
        const std::string scripts = expected_hashes(doc, "script");
        const std::string styles = expected_hashes(doc, "style");
        EXPECT_EQ(std::count(scripts.begin(), scripts.end(), ' '), 3) << scripts;
        EXPECT_EQ(std::count(styles.begin(), styles.end(), ' '), 1) << styles;
        const std::string text = page(embedded);
        const std::string policy = "Content-Security-Policy: default-src 'none'; script-src" + scripts + "; style-src" +
                                   styles + "; connect-src 'self'; img-src data:;";
        EXPECT_NE(text.find(policy), std::string::npos) << embedded;
        const std::string markup = text.substr(0, text.find("<script>\n(function(){"));
        EXPECT_EQ(markup.find(" style="), std::string::npos);
        EXPECT_EQ(markup.find(" onclick="), std::string::npos);
        EXPECT_EQ(markup.find(" onload="), std::string::npos);
    }
}

TEST(Page, HeadAndDocumentStart) {
    const std::string standalone = page(false);
    const std::string head = expected_page(false).substr(0, expected_page(false).find("\r\n\r\n") + 4);
    EXPECT_EQ(standalone.substr(0, head.size()), head);
    EXPECT_EQ(standalone.substr(head.size(), sizeof kDocumentStart - 1), kDocumentStart);
    // The client script's text begins and ends with a line feed, and the
    // document ends with one.
    const std::string tail = "\n</script></body></html>\n";
    EXPECT_EQ(standalone.substr(standalone.size() - tail.size()), tail);
}

// The embedded page is the standalone one without the back link, and with
// the server's decision on its document element, where the style sheet and
// the script read it.
TEST(Page, EmbeddedIsStandaloneWithoutTheBackLinkAndMarked) {
    const std::string standalone = page(false);
    const std::string embedded = page(true);
    const std::string wrap_start = "<body><div class='wrap'>";
    const size_t at = standalone.find(wrap_start + kBackLink);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(standalone.find(kBackLink, at + wrap_start.size() + 1), std::string::npos) << "back link written twice";
    std::string want = standalone;
    want.erase(at + wrap_start.size(), sizeof kBackLink - 1);
    const std::string html = "<html lang='en'>";
    const size_t html_at = want.find(html);
    ASSERT_NE(html_at, std::string::npos);
    want.replace(html_at, html.size(), "<html lang='en' class='embedded'>");
    EXPECT_EQ(embedded, want);
    EXPECT_EQ(standalone.find("class='embedded'"), std::string::npos) << "the standalone page carries the mark";
}

TEST(Page, SevenBitAscii) {
    for (bool embedded : {false, true}) {
        const std::string text = page(embedded);
        for (size_t i = 0; i < text.size(); ++i)
            ASSERT_LT(static_cast<unsigned char>(text[i]), 0x80u) << "byte " << i << " of page " << embedded;
    }
}

}  // namespace
