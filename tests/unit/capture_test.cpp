#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "proc/capture.h"
#include "proc/process_runner.h"
#include "proc/signals.h"

namespace {

struct captured {
    std::string text;
    bool is_null;
    int status;
    std::string errors;
    bool errors_null;
};

// The runner waits under the run's signal handling, as main sets it up.
process_runner runner_until(int seconds) {
    install_signal_handling();
    return process_runner(deadline_after(monotonic_now(), seconds), environ);
}

captured capture(const std::string &command) {
    process_runner runner = runner_until(0);
    const char *commands[] = {command.c_str()};
    command_output out;
    out.status = 12345;
    runner.run(commands, &out, 1);
    return captured{out.text ? std::string(out.text.get(), out.length) : std::string(), out.text == nullptr, out.status,
                    out.errors ? std::string(out.errors.get(), out.errors_length) : std::string(),
                    out.errors == nullptr};
}

TEST(ProcessRunner, OutputsAndExitStatuses) {
    const struct {
        const char *command;
        std::string text;
        int status;
        std::string errors;
    } cases[] = {
        {"true", "", 0, ""},
        {"exit 3", "", 3, ""},
        {"printf 'a\\r\\nb\\r\\n'", "a\nb\n", 0, ""},
        {"printf 'a\\rb'", "a\rb", 0, ""},
        {"printf 'a\\r\\r\\nb'", "a\r\nb", 0, ""},
        {"printf 'x\\n'; exit 1", "x\n", 1, ""},
        {"printf 'a\\0b'", std::string("a\0b", 3), 0, ""},
        {"kill -9 $$", "", 128 + 9, ""},
        // Error output apart from the output, folded alike; with " 2>&1"
        // it is part of the output and the error text stays empty.
        {"echo oops >&2; exit 2", "", 2, "oops\n"},
        {"printf 'warn\\r\\n' >&2; printf '{}\\n'; printf 'late' >&2", "{}\n", 0, "warn\nlate"},
        {"echo oops >&2; echo out 2>&1", "out\n", 0, "oops\n"},
        {"(echo oops >&2; echo out) 2>&1", "oops\nout\n", 0, ""},
        {"/nonexistent/tool 2>&1", "", 127, ""},
        {"/nonexistent/tool", "", 127, ""},
    };
    for (const auto &c : cases) {
        captured got = capture(c.command);
        EXPECT_FALSE(got.is_null) << c.command;
        EXPECT_FALSE(got.errors_null) << c.command;
        // The shell's own wording of "not found" is not ours to fix: it
        // is in the output with " 2>&1", in the error text without.
        if (std::string(c.command).find("nonexistent") == std::string::npos) {
            EXPECT_EQ(got.text, c.text) << c.command;
            EXPECT_EQ(got.errors, c.errors) << c.command;
        } else if (std::string(c.command).find("2>&1") != std::string::npos) {
            EXPECT_NE(got.text, "") << c.command;
            EXPECT_EQ(got.errors, "") << c.command;
        } else {
            EXPECT_EQ(got.text, "") << c.command;
            EXPECT_NE(got.errors, "") << c.command;
        }
        EXPECT_EQ(got.status, c.status) << c.command;
    }
}

TEST(ProcessRunner, CrLfFoldedAcrossReads) {
    // 4095 bytes, then CR at the end of the first 4096-byte read and LF at
    // the start of the next: still one LF.
    captured got = capture("head -c 4095 /dev/zero | tr '\\0' a; printf '\\r'; sleep 0.2; printf '\\nb'");
    ASSERT_EQ(got.text.size(), 4097u);
    EXPECT_EQ(got.text.substr(4094), "a\nb");
}

TEST(ProcessRunner, LargeOutputKeptWhole) {
    captured got = capture("head -c 300000 /dev/zero | tr '\\0' x");
    EXPECT_EQ(got.status, 0);
    EXPECT_EQ(got.text, std::string(300000, 'x'));
}

TEST(CaptureAppend, CapacityGrowsFrom8192ByDoubling) {
    const struct {
        size_t total, capacity;
    } cases[] = {{0, 0}, {1, 8192}, {8191, 8192}, {8192, 16384}, {16383, 16384}, {16384, 32768}, {40000, 65536}};
    for (const auto &c : cases) {
        capture_text cap;
        std::string data(c.total, 'a');
        // Feed it as the reader does, in 4096-byte pieces.
        for (size_t off = 0; off < c.total; off += 4096) {
            size_t n = std::min<size_t>(4096, c.total - off);
            ASSERT_TRUE(capture_append(&cap, data.data() + off, n));
        }
        EXPECT_EQ(cap.capacity, c.capacity) << c.total;
        EXPECT_EQ(cap.length, c.total);
    }
}

TEST(CaptureAppend, FoldsOnlyCrDirectlyBeforeLf) {
    const struct {
        std::vector<std::string> reads;
        std::string want;
    } cases[] = {
        {{"a\r\nb\r\n"}, "a\nb\n"}, {{"a\r", "\nb"}, "a\nb"}, {{"a\r", "b"}, "a\rb"},   {{"\r", "\r", "\n"}, "\r\n"},
        {{"\n\r"}, "\n\r"},         {{"a\r"}, "a\r"},         {{"x", "", "\n"}, "x\n"},
    };
    for (const auto &c : cases) {
        capture_text cap;
        for (const std::string &r : c.reads) ASSERT_TRUE(capture_append(&cap, r.data(), r.size()));
        EXPECT_EQ(std::string(cap.text.get(), cap.length), c.want);
        EXPECT_EQ(cap.text.get()[cap.length], '\0');
    }
}

// Keeps the lines a runner hands over.
struct kept_lines : line_sink {
    std::vector<std::string> lines;
    void line(const char *text, size_t length) noexcept override { lines.emplace_back(text, length); }
};

// An output handed over in reads of every size from one byte to all of it:
// the same lines each time, split where the whole text splits.
TEST(CaptureHandLines, SameLinesWhateverTheReads) {
    const struct {
        std::string output;
        std::vector<std::string> lines;
    } cases[] = {
        {"", {}},
        {"a\nb", {"a", "b"}},
        {"a\nb\n", {"a", "b"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"\n\n", {"", ""}},
        // A CR folded with its LF across reads; a lone one kept within a
        // line; a last CR, and a CR before a folded pair, dropped.
        {"one\r\ntwo\rthree\r", {"one", "two\rthree"}},
        {"a\r\r\nb", {"a", "b"}},
        {std::string("x\0y\nz", 5), {std::string("x\0y", 3), "z"}},
        {"a long line of several reads\n", {"a long line of several reads"}},
    };
    for (const auto &c : cases) {
        for (size_t piece = 1; piece <= std::max<size_t>(c.output.size(), 1); ++piece) {
            capture_text cap;
            line_cursor cursor;
            kept_lines got;
            ASSERT_TRUE(capture_append(&cap, c.output.data(), 0));
            for (size_t at = 0; at < c.output.size(); at += piece) {
                ASSERT_TRUE(capture_append(&cap, c.output.data() + at, std::min(piece, c.output.size() - at)));
                capture_hand_lines(cap, &cursor, got);
            }
            capture_hand_rest(cap, &cursor, got);
            EXPECT_EQ(got.lines, c.lines) << c.output << " in reads of " << piece;
        }
    }
}

// The command waits for a file that the reader of its lines makes on its
// first line: lines handed over only once the command has ended would
// leave it waiting until the deadline ends it.
TEST(ProcessRunner, HandsEachLineWhileTheCommandRuns) {
    char dir[] = "/tmp/hullmon-runner-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string flag = std::string(dir) + "/flag";
    struct makes_flag : kept_lines {
        std::string flag;
        void line(const char *text, size_t length) noexcept override {
            kept_lines::line(text, length);
            if (lines.size() != 1) return;
            if (FILE *made = std::fopen(flag.c_str(), "w")) std::fclose(made);
        }
    } got;
    got.flag = flag;
    const std::string command =
        "printf 'first\\r\\n'; while [ ! -e '" + flag + "' ]; do sleep 0.01; done; printf 'second'";
    command_output out;
    process_runner runner = runner_until(10);
    runner.run_lines(command.c_str(), &out, got);
    EXPECT_EQ(out.status, 0);
    EXPECT_STREQ(out.text.get(), "first\nsecond");
    EXPECT_EQ(got.lines, (std::vector<std::string>{"first", "second"}));
    std::remove(flag.c_str());
    rmdir(dir);
}

TEST(ExitStatusOf, PlainCodesAndSignals) {
    EXPECT_EQ(exit_status_of(-1), -1);
    EXPECT_EQ(exit_status_of(0), 0);
    EXPECT_EQ(exit_status_of(1 << 8), 1);
    EXPECT_EQ(exit_status_of(255 << 8), 255);
    EXPECT_EQ(exit_status_of(9), 137);   // killed by SIGKILL
    EXPECT_EQ(exit_status_of(15), 143);  // by SIGTERM
}

}  // namespace

namespace {

// A command that ignores SIGTERM is given about a second after the
// deadline's SIGTERM, then killed: the run takes the deadline (1 s) plus
// that grace. The bounds are wide for a busy machine, yet a grace of none
// or of several seconds falls outside them.
TEST(ProcessRunner, GraceOfAboutOneSecondBeforeSigkill) {
    const char *commands[] = {"trap '' TERM; echo up; while :; do sleep 0.05; done"};
    command_output out;
    process_runner runner = runner_until(1);
    const auto started = std::chrono::steady_clock::now();
    runner.run(commands, &out, 1);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(out.status, 124);
    EXPECT_STREQ(out.text.get(), "up\nhullmon: timed out after 1 s\n");
    // The error text says it too, for a reader that must not show the output.
    EXPECT_STREQ(out.errors.get(), "hullmon: timed out after 1 s\n");
    const double grace = took.count() - 1.0;
    EXPECT_GE(grace, 0.8);
    EXPECT_LE(grace, 3.0);
}

// The first command waits for a file that only the second one makes: run
// one after the other, the first would wait until the deadline ends it.
TEST(ProcessRunner, RunsAnActionsCommandsTogether) {
    char dir[] = "/tmp/hullmon-runner-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string flag = std::string(dir) + "/flag";
    const std::string waits = "while [ ! -e '" + flag + "' ]; do sleep 0.01; done; echo first";
    const std::string makes = "touch '" + flag + "'; echo second";
    const char *commands[] = {waits.c_str(), makes.c_str()};
    command_output out[2];
    process_runner runner = runner_until(10);
    runner.run(commands, out, 2);
    EXPECT_EQ(out[0].status, 0);
    EXPECT_STREQ(out[0].text.get(), "first\n");
    EXPECT_EQ(out[1].status, 0);
    EXPECT_STREQ(out[1].text.get(), "second\n");
    std::remove(flag.c_str());
    rmdir(dir);
}

}  // namespace
