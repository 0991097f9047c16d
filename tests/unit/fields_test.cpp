/*
 * Checks the plain-text helpers between the engines' output and the reply: cutting pipe-separated
 * lines into a bounded number of fields, bounded copies into fixed buffers, reducing state texts
 * to one lower-case word, and cutting log output into lines of bounded length.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "actions/logs.h"
#include "engine/fields.h"
#include "engine/state_word.h"

namespace {

// split_pipe writes into the copy it is given, and its fields point into it. Each field is read
// back as a C string, so a NUL inside one cuts that field short.
std::vector<std::string> split(const std::string &line, int max) {
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    char *fields[8];
    int n = split_pipe(buf.data(), line.size(), fields, max);
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back(fields[i]);
    return out;
}

TEST(SplitPipe, FieldsAndLastFieldCut) {
    using v = std::vector<std::string>;
    EXPECT_EQ(split("a|b|c", 6), (v{"a", "b", "c"}));
    EXPECT_EQ(split("abc", 6), (v{"abc"}));
    EXPECT_EQ(split("", 6), (v{""}));
    EXPECT_EQ(split("|x", 6), (v{"", "x"}));
    EXPECT_EQ(split("a|", 6), (v{"a", ""}));
    EXPECT_EQ(split("1|2|3|4|5|6|7|8", 6), (v{"1", "2", "3", "4", "5", "6|7|8"}));
    // A NUL ends its own field's text, not the fields after it.
    EXPECT_EQ(split(std::string("a|b\0c|d", 7), 6), (v{"a", "b", "d"}));
    EXPECT_EQ(split("id|1%|2MiB / 3GiB|x", 3), (v{"id", "1%", "2MiB / 3GiB|x"}));
    // A CR inside an earlier field is kept, but it ends the last field: "c\r" gives c, and with a
    // max of 2, "b\rtail|c" gives b.
    EXPECT_EQ(split("a\r|b|c\r", 6), (v{"a\r", "b", "c"}));
    EXPECT_EQ(split("a|b\rtail|c", 2), (v{"a", "b"}));
}

TEST(CopyField, CutsAndTerminates) {
    char dst[4];
    // A buffer of 4 holds 3 characters and the terminator; a null source gives an empty text.
    copy_field(dst, sizeof dst, "abcdef");
    EXPECT_STREQ(dst, "abc");
    copy_field(dst, sizeof dst, "ab");
    EXPECT_STREQ(dst, "ab");
    copy_field(dst, sizeof dst, nullptr);
    EXPECT_STREQ(dst, "");
}

// The 40-letter state is lowered and cut to 31 characters to fit the 32-byte buffer; bytes above
// 0x7f pass unchanged.
TEST(StateWord, NormalisationTable) {
    const struct {
        std::string raw, want;
    } cases[] = {
        {"running", "running"},
        {"Up 3 hours", "running"},
        {"Exited (0) 5 minutes ago", "exited"},
        {"stopped", "exited"},
        {"exit", "exited"},
        {"PAUSED", "paused"},
        {"Up 2 hours (Paused)", "paused"},
        {"Restarting (1) 10 seconds ago", "restarting"},
        {"dead", "dead"},
        {"created", "created"},
        {"Created", "created"},
        {"removing", "removing"},
        {"stopping", "stopping"},
        {"Configured", "configured"},
        {"", ""},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMN", "abcdefghijklmnopqrstuvwxyzabcde"},
        {"\xc3\x89TAT", "\xc3\x89tat"},
        {"backup", "running"},  // "up" anywhere counts
    };
    for (const auto &c : cases) {
        char out[32];
        normalize_state(c.raw.c_str(), out, sizeof out);
        EXPECT_EQ(std::string(out), c.want) << c.raw;
    }
}

std::vector<std::string> log_elements(const std::string &text) {
    std::vector<std::string> out;
    char line[kLogLineMax + 1];
    const char *const end = text.c_str() + text.size();
    for (const char *pos = text.c_str(); pos < end;) {
        // The returned length is used rather than a terminator, so NUL bytes stay in the line.
        const size_t len = next_log_element(&pos, end, line);
        out.emplace_back(line, len);
    }
    return out;
}

TEST(LogElements, Cutting) {
    using v = std::vector<std::string>;
    EXPECT_EQ(log_elements("a\nb\n"), (v{"a", "b"}));
    // A run of line feeds ends one line, a CR right after a feed is skipped, and a CR inside a
    // line is kept.
    EXPECT_EQ(log_elements("\n\na\n\n\nb"), (v{"", "a", "b"}));
    EXPECT_EQ(log_elements("a\n\rb"), (v{"a", "b"}));
    EXPECT_EQ(log_elements("a\rb\n"), (v{"a\rb"}));
    EXPECT_EQ(log_elements("\n"), (v{""}));
    EXPECT_EQ(log_elements(""), (v{}));
    // 5000 bytes without a feed give 2047, 2047 and 906; a feed, or CRs then a feed, right after a
    // full line add no empty line.
    EXPECT_EQ(log_elements(std::string(5000, 'x')),
              (v{std::string(2047, 'x'), std::string(2047, 'x'), std::string(906, 'x')}));
    EXPECT_EQ(log_elements(std::string(2047, 'x') + "\nz"), (v{std::string(2047, 'x'), "z"}));
    EXPECT_EQ(log_elements(std::string(2047, 'x') + "\r\r\nz"), (v{std::string(2047, 'x'), "z"}));
    // A NUL byte is part of its line, and hides none of the lines after it.
    using namespace std::string_literals;
    EXPECT_EQ(log_elements("a\0b\n\0\nc"s), (v{"a\0b"s, "\0"s, "c"}));
    EXPECT_EQ(log_elements("\0"s), (v{"\0"s}));
}

}  // namespace
