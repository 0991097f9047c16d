// The record's lines and files: each kind read back as written, the lines
// every reader must skip, a torn last line, appends, and compaction by age
// and by size.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "file_text.h"
#include "record/record_file.h"
#include "record/record_line.h"

namespace {

const char kId[] = "3f2a9c0e41d7";

// Copies each line the reader hands over into a string; the reader's bool result is dropped, so a
// file that is absent and one with no whole line both give an empty list.
std::vector<std::string> lines_of(const std::string &path) {
    std::vector<std::string> lines;
    for_each_record_line(path.c_str(), [&](const char *line, size_t length) { lines.emplace_back(line, length); });
    return lines;
}

// A folder of the test's own under the build's temporary folder.
class RecordFiles : public ::testing::Test {
protected:
    // mkdtemp fills in the XXXXXX of pattern in place, so dir_ takes the name the folder really
    // got; if it fails, the assertion ends the test before dir_ is set.
    void SetUp() override {
        char pattern[] = "/tmp/hullmon-record-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    // Removes the folder with all the test left in it; the single quotes keep the shell from
    // splitting or expanding the path.
    void TearDown() override {
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    std::string dir_;
};

// Each event is written, read back and written again, and must come out byte for byte the same;
// line_time must also find the same t from the line alone.
TEST(RecordLine, EventsReadBackAsWritten) {
    record_event die;
    die.time_ns = 1797177893000000001;
    die.id = kId;
    die.name = "crash";
    die.action = "die";
    die.exit_code = 3;
    // A copy of die with exit code 0 and stop set: the line gains "stop":true, while the "stop
    // false" case further down shows a false stop is not written at all.
    record_event stopped = die;
    stopped.exit_code = 0;
    stopped.stop = true;
    record_event unhealthy;
    unhealthy.time_ns = 1797177893000000002;
    unhealthy.id = kId;
    unhealthy.name = "db";
    unhealthy.action = "health_status";
    unhealthy.health = "unhealthy";
    unhealthy.output = "pg \"down\"\n\tagain";
    // No name and no exit code: the name is still written, as an empty string, and exit_code is
    // left out.
    record_event oom;
    oom.time_ns = 5;
    oom.id = kId;
    oom.action = "oom";

    const struct {
        record_event event;
        const char *line;
    } cases[] = {
        {die,
         "{\"t\":1797177893000000001,\"id\":\"3f2a9c0e41d7\",\"name\":\"crash\",\"action\":\"die\",\"exit_code\":3}\n"},
        {stopped,
         "{\"t\":1797177893000000001,\"id\":\"3f2a9c0e41d7\",\"name\":\"crash\",\"action\":\"die\",\"exit_code\":0,"
         "\"stop\":true}\n"},
        {unhealthy, "{\"t\":1797177893000000002,\"id\":\"3f2a9c0e41d7\",\"name\":\"db\",\"action\":\"health_status\","
                    "\"health\":\"unhealthy\",\"output\":\"pg \\\"down\\\"\\n\\tagain\"}\n"},
        {oom, "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"\",\"action\":\"oom\"}\n"},
    };
    for (const auto &c : cases) {
        const std::string line = event_line(c.event);
        EXPECT_EQ(line, c.line);
        record_event back;
        // The length leaves out the newline, since the readers get each line without it, as
        // lines_of shows.
        ASSERT_TRUE(parse_event_line(line.data(), line.size() - 1, &back)) << line;
        EXPECT_EQ(event_line(back), line);
        long long t = 0;
        ASSERT_TRUE(line_time(line.data(), line.size() - 1, &t));
        EXPECT_EQ(t, c.event.time_ns);
    }
}

// Lines of forms the recorder never writes (edited by hand, or by an older
// program) read as JSON says, and so do lines that are not JSON at all:
// refused. Each expected event is given as the line the writer makes of it.
TEST(RecordLine, EventLinesOfOtherFormsReadAsJsonSays) {
    // Each expected result is the writer's own line, so one comparison of event_line(e) checks
    // every field at once.
    const struct {
        const char *what;
        std::string line;
        const char *reads_as;  // null: refused
    } cases[] = {
        {"blanks and another order",
         " { \"action\" : \"die\", \"exit_code\": 3, \"name\":\"crash\", \"id\":\"3f2a9c0e41d7\", \"t\":5 } ",
         "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"crash\",\"action\":\"die\",\"exit_code\":3}\n"},
        {"stop false",
         "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"\",\"action\":\"die\",\"exit_code\":0,\"stop\":false}",
         "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"\",\"action\":\"die\",\"exit_code\":0}\n"},
        {"a member given twice keeps its last value",
         "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"a\",\"action\":\"die\",\"action\":\"oom\"}",
         "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"a\",\"action\":\"oom\"}\n"},
        {"escapes of every kind",
         "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"\\u0041\\/b\",\"action\":\"health_status\","
         "\"health\":\"unhealthy\",\"output\":\"\\b\\f\\r\\u001b\\u00e9\\ud83d\\ude00 caf\xc3\xa9\"}",
         "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"A/b\",\"action\":\"health_status\",\"health\":\"unhealthy\","
         "\"output\":\"\\b\\f\\r\\u001b\xc3\xa9\xf0\x9f\x98\x80 caf\xc3\xa9\"}\n"},
        {"the largest time", "{\"t\":9223372036854775807,\"id\":\"3f2a9c0e41d7\",\"name\":\"a\",\"action\":\"oom\"}",
         "{\"t\":9223372036854775807,\"id\":\"3f2a9c0e41d7\",\"name\":\"a\",\"action\":\"oom\"}\n"},
        {"a time beyond every whole number",
         "{\"t\":99999999999999999999,\"id\":\"3f2a9c0e41d7\",\"name\":\"a\",\"action\":\"oom\"}", nullptr},
        {"a leading zero", "{\"t\":05,\"id\":\"3f2a9c0e41d7\",\"name\":\"a\",\"action\":\"oom\"}", nullptr},
        {"bytes that are not UTF-8", "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"a\xff\",\"action\":\"oom\"}",
         nullptr},
        {"a control byte as it is", "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"a\tb\",\"action\":\"oom\"}", nullptr},
        {"something after the object", "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"a\",\"action\":\"oom\"}x", nullptr},
        {"an escape JSON lacks", "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"\\x41\",\"action\":\"oom\"}", nullptr},
        {"a lone surrogate", "{\"t\":5,\"id\":\"3f2a9c0e41d7\",\"name\":\"\\ud83d\",\"action\":\"oom\"}", nullptr},
    };
    // The inner check on reads_as keeps a line that is wrongly accepted from reaching event_line's
    // comparison with a null pointer; the EXPECT above has already failed it.
    for (const auto &c : cases) {
        record_event e;
        const bool read = parse_event_line(c.line.data(), c.line.size(), &e);
        EXPECT_EQ(read, c.reads_as != nullptr) << c.what;
        if (read && c.reads_as) {
            EXPECT_EQ(event_line(e), c.reads_as) << c.what;
        }
    }
}

TEST(RecordLine, CapturesKeepTheirBytes) {
    record_capture c;
    c.time_ns = 1797177893000000001;
    c.id = kId;
    c.name = "crash";
    c.until = 1797177894;
    // The explicit length of 44 keeps the bytes after the NUL, which a plain C string would end
    // at; the text also holds an escape byte for colour.
    c.text = std::string("2026-12-13T09:38:23.000000000Z a\x00z\n\x1b[31mred\n", 44);
    const std::string line = capture_line(c);
    record_capture back;
    ASSERT_TRUE(parse_capture_line(line.data(), line.size() - 1, &back));
    EXPECT_EQ(back.text, c.text);
    EXPECT_EQ(capture_line(back), line);
    // Bytes that are not UTF-8 come back as U+FFFD, as the engine's own
    // log files keep them.
    c.text = "a\xff"
             "b";
    // The literal above is split after \xff because a hex escape would otherwise take the b into
    // it, making one escape of \xffb.
    const std::string replaced = capture_line(c);
    ASSERT_TRUE(parse_capture_line(replaced.data(), replaced.size() - 1, &back));
    // EF BF BD is U+FFFD in UTF-8, standing where the lone 0xFF byte was.
    EXPECT_EQ(back.text, "a\xef\xbf\xbd"
                         "b");
}

TEST(RecordLine, LinesNotOfTheRecordAreRefused) {
    const char *const lines[] = {
        "",
        "{\"t\":1797177893000000001,\"id\":\"3f2a9c0e41d7\",\"name\":\"crash\",\"action\":\"di",  // torn
        "not json",
        "[1,2]",
        "{\"id\":\"3f2a9c0e41d7\",\"name\":\"x\",\"action\":\"die\"}",                            // no time
        "{\"t\":\"1\",\"id\":\"3f2a9c0e41d7\",\"name\":\"x\",\"action\":\"die\"}",                // time as text
        "{\"t\":1,\"id\":\"3f2a9c0e41\",\"name\":\"x\",\"action\":\"die\"}",                      // short id
        "{\"t\":1,\"id\":\"3f2a9c0e41d7\",\"name\":\"x\",\"action\":\"\"}",                       // no action
        "{\"t\":1,\"id\":\"3f2a9c0e41d7\",\"name\":\"x\",\"action\":\"die\",\"exit_code\":256}",  // beyond a code
        "{\"t\":1,\"id\":\"3f2a9c0e41d7\",\"name\":7,\"action\":\"die\"}",
    };
    // Both parsers see each line, so neither accepts a line that is not of the record, whatever
    // kind it is.
    for (const char *line : lines) {
        record_event e;
        EXPECT_FALSE(parse_event_line(line, std::strlen(line), &e)) << line;
        record_capture c;
        EXPECT_FALSE(parse_capture_line(line, std::strlen(line), &c)) << line;
    }
    // A capture needs its window's end and its text.
    const char capture[] = "{\"t\":1,\"id\":\"3f2a9c0e41d7\",\"name\":\"x\",\"text\":\"a\"}";
    // The capture line has t, id and name but lacks until and text, so it is refused.
    record_capture c;
    EXPECT_FALSE(parse_capture_line(capture, sizeof capture - 1, &c));
    long long t = 0;
    // line_time refuses a t that is not the first member, as in the fourth line, although the full
    // parsers take members in any order; it also refuses a number with nothing after it, as a torn
    // line might end.
    for (const char *line : {"", "{\"t\":", "{\"t\":x}", "{\"id\":\"a\",\"t\":1}", "{\"t\":12"})
        EXPECT_FALSE(line_time(line, std::strlen(line), &t)) << line;
}

TEST_F(RecordFiles, ATornLastLineIsSkippedAndCutBeforeTheNextAppend) {
    // record_path joins the folder and the file's name; with a null folder it gives the default
    // folder, as the next line shows.
    const std::string path = record_path(dir_.c_str(), kEventsFile);
    EXPECT_EQ(path, dir_ + "/events.jsonl");
    EXPECT_EQ(record_path(nullptr, kLinesFile), "/var/lib/hullmon/lines.jsonl");
    // No file yet: the reader returns false.
    EXPECT_FALSE(for_each_record_line(path.c_str(), [](const char *, size_t) {}));

    // The third line has no newline, so it is torn and the reader skips it.
    spill(path, "{\"t\":1}\n{\"t\":2}\n{\"t\":3,\"id\":\"3f2a");
    EXPECT_EQ(lines_of(path), (std::vector<std::string>{"{\"t\":1}", "{\"t\":2}"}));

    record_file file;
    ASSERT_TRUE(file.open(path));
    // size() already counts only the two whole lines of 8 bytes each, not the 17-byte torn tail,
    // and the append then lands right after them.
    EXPECT_EQ(file.size(), 16u);
    ASSERT_TRUE(file.append("{\"t\":4}\n"));
    EXPECT_EQ(slurp(path), "{\"t\":1}\n{\"t\":2}\n{\"t\":4}\n");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(RecordFiles, ALineTheDiskCutsShortIsTakenBack) {
    // A file size limit stands in for a full disk: the write that passes
    // it goes out in part, then fails.
    const std::string path = dir_ + "/events.jsonl";
    record_file file;
    ASSERT_TRUE(file.open(path));
    ASSERT_TRUE(file.append("{\"t\":1}\n"));
    // Without ignoring SIGXFSZ, passing the limit would kill the test process instead of making
    // write fail with EFBIG.
    void (*old_handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
    rlimit old_limit;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
    rlimit small = old_limit;
    // 12 bytes: the 8 already written leave room for 4 bytes of the 25-byte line, so the write
    // goes out in part and then fails.
    small.rlim_cur = 12;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    // errno is cleared before the append and saved right after it, because setrlimit and signal
    // may change it; no assertion sits between lowering and restoring the limit, so a failure
    // cannot leave the process limited.
    errno = 0;
    const bool written = file.append("{\"t\":2,\"pad\":\"xxxxxxxx\"}\n");
    const int error = errno;
    setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(written);
    EXPECT_EQ(error, EFBIG);
    // The 4 bytes that went out are cut away again, leaving only the whole first line.
    EXPECT_EQ(slurp(path), "{\"t\":1}\n");
    // Room again: the next line follows the whole ones.
    ASSERT_TRUE(file.append("{\"t\":3}\n"));
    EXPECT_EQ(slurp(path), "{\"t\":1}\n{\"t\":3}\n");
}

TEST_F(RecordFiles, AFileLongerThanAReadIsReadWhole) {
    const std::string path = dir_ + "/long";
    std::string text;
    std::vector<std::string> expected;
    // 3000 lines with 0 to 96 bytes of padding each, so lines fall across the edges of the
    // reader's reads.
    for (int i = 0; i < 3000; ++i) {
        expected.push_back("{\"t\":" + std::to_string(i) + ",\"pad\":\"" +
                           std::string(static_cast<size_t>(i % 97), 'x') + "\"}");
        text += expected.back() + "\n";
    }
    spill(path, text);
    EXPECT_EQ(lines_of(path), expected);
}

TEST_F(RecordFiles, AFolderThatCannotHoldTheRecordFailsWithItsReason) {
    // A file where the folder should be: no user, root included, writes there.
    const std::string not_a_folder = dir_ + "/file";
    spill(not_a_folder, "");
    record_file file;
    errno = 0;
    // Opening a file inside a plain file fails with ENOTDIR for every user, root too, unlike a
    // folder whose permissions forbid writing.
    EXPECT_FALSE(file.open(record_path(not_a_folder.c_str(), kEventsFile)));
    EXPECT_EQ(errno, ENOTDIR);
    // A record_file that never opened refuses to append.
    EXPECT_FALSE(file.append("{\"t\":1}\n"));
    // Compaction fails here, whereas a record that is simply absent counts as done, as the last
    // lines of the next test show.
    EXPECT_FALSE(compact_record(record_path(not_a_folder.c_str(), kEventsFile), 0, 100));
}

TEST_F(RecordFiles, CompactionDropsOldLinesThenTheOldestOverTheSize) {
    const std::string path = dir_ + "/events.jsonl";
    const struct {
        const char *what;
        std::string before;
        long long oldest;
        size_t max_bytes;
        std::string after;
    } cases[] = {
        {"older than the oldest kept, or without a time", "{\"t\":1}\n{\"t\":2}\nforeign\n{\"t\":3}\n{\"t\":4", 2, 1000,
         "{\"t\":2}\n{\"t\":3}\n"},
        {"within the size: all stay", "{\"t\":1}\n{\"t\":2}\n", 0, 16, "{\"t\":1}\n{\"t\":2}\n"},
        // 5 lines of 8 bytes over 32: cut to 24, the newest three.
        {"over the size: the oldest go, to three quarters", "{\"t\":1}\n{\"t\":2}\n{\"t\":3}\n{\"t\":4}\n{\"t\":5}\n",
         0, 32, "{\"t\":3}\n{\"t\":4}\n{\"t\":5}\n"},
    };
    for (const auto &c : cases) {
        spill(path, c.before);
        // Case one, with oldest 2: t 1 goes, the line without a time goes, and so does the torn
        // last line. Case two: 16 bytes at a limit of 16 stay. Case three: 40 bytes over 32 are
        // cut to three quarters of 32, which is 24, the newest three lines.
        ASSERT_TRUE(compact_record(path, c.oldest, c.max_bytes)) << c.what;
        EXPECT_EQ(slurp(path), c.after) << c.what;
        // No path + ".new" is left behind after a compaction.
        EXPECT_NE(access((path + ".new").c_str(), F_OK), 0) << c.what;
    }
    const std::string absent = dir_ + "/absent";
    // An absent record compacts to success and is not created.
    EXPECT_TRUE(compact_record(absent, 0, 100));
    EXPECT_NE(access(absent.c_str(), F_OK), 0);
}

}  // namespace
