/*
 * Checks the reply writers byte for byte: each test runs a writer on a stream through written_by
 * and compares the whole captured text with the expected JSON or header bytes. The JSON string
 * escaper is tried on every class of byte. The headers and status line are tested alone and then
 * in front of each opening and refusal. The member, object and array writers are nested in one
 * body to fix where every comma falls. The runtime block, utc_now and format_utc are checked the
 * same way, the time writers against libc_utc over many moments.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "actions/runtime_block.h"
#include "memory_stream.h"
#include "reply/head.h"
#include "reply/json_str.h"
#include "reply/reply.h"
#include "reply/utc_now.h"
#include "reply/version.h"
#include "utc_text.h"

namespace {

// Passes the bytes as a NUL-terminated C string, so this helper cannot carry an embedded NUL; the
// counted form in CountedTextKeepsNulAndWhatFollows covers that case.
std::string json_of(const std::string &bytes) {
    return written_by([&](FILE *out) { json_str(out, bytes.c_str()); });
}

TEST(JsonStr, EveryEscapeClass) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"", "\"\""},
        {"plain text / slash", "\"plain text / slash\""},
        {"\t\n\r\"\\", "\"\\t\\n\\r\\\"\\\\\""},
        {"\x01", "\"\\u0001\""},
        {"\x08\x0c", "\"\\u0008\\u000c\""},
        {"\x1b[0m", "\"\\u001b[0m\""},
        {"\x1f", "\"\\u001f\""},
        {"\x7f", "\"\x7f\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"\x80\xff\xfe", "\"\x80\xff\xfe\""},
        {"a\"b\\c\nd", "\"a\\\"b\\\\c\\nd\""},
    };
    for (const auto &c : cases) EXPECT_EQ(json_of(c.in), c.out);
}

// A null pointer is written as an empty JSON string, not as null, so a missing value still yields
// a string.
TEST(JsonStr, NullIsEmptyString) {
    EXPECT_EQ(written_by([](FILE *out) { json_str(out, nullptr); }), "\"\"");
}

TEST(JsonStr, CountedTextKeepsNulAndWhatFollows) {
    EXPECT_EQ(written_by([](FILE *out) { json_str(out, "a\0b\n", 4); }), "\"a\\u0000b\\n\"");
    EXPECT_EQ(written_by([](FILE *out) { json_str(out, "\0", 1); }), "\"\\u0000\"");
    EXPECT_EQ(written_by([](FILE *out) { json_str(out, nullptr, 0); }), "\"\"");
}

TEST(JsonStr, EveryControlByteUsesItsForm) {
    // Starts at 1 because a NUL would end the C string that json_of passes; byte 0 is covered by
    // the counted test.
    for (int c = 1; c < 0x20; ++c) {
        std::string in(1, static_cast<char>(c));
        std::string want;
        if (c == '\t')
            want = "\"\\t\"";
        else if (c == '\n')
            want = "\"\\n\"";
        else if (c == '\r')
            want = "\"\\r\"";
        else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\"\\u%04x\"", c);
            want = buf;
        }
        // The byte value goes into the failure message so a mismatch names the byte.
        EXPECT_EQ(json_of(in), want) << c;
    }
}

// The header block ends with an empty line (\r\n\r\n), so anything written after it is body;
// json_header_status puts its Status line before that same block.
TEST(Head, JsonHeadAndStatusLine) {
    const std::string head =
        "Content-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\nX-Content-Type-Options: "
        "nosniff\r\nReferrer-Policy: no-referrer\r\n\r\n";
    EXPECT_EQ(written_by(json_header), head);
    EXPECT_EQ(written_by([](FILE *out) { json_header_status(out, "503 Service Unavailable"); }),
              "Status: 503 Service Unavailable\r\n" + head);
}

// The bytes each reply writer puts on the wire, whole: what every reply
// opens with and every refusal is.
TEST(ReplyWriters, OpeningsAndRefusals) {
    const std::string head =
        "Content-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\nX-Content-Type-Options: "
        "nosniff\r\nReferrer-Policy: no-referrer\r\n\r\n";
    // Every failing exit code tested (1, 124, -1) gets this 409 head, and only 0 gets the plain
    // success head; the cases compare just the opening of the body, which stays open.
    const std::string conflict = "Status: 409 Conflict\r\n" + head;
    const struct {
        const char *what;
        void (*write)(FILE *out);
        std::string want;
    } cases[] = {
        {"success", [](FILE *out) { reply_ok(out); }, head + "{\"ok\":true"},
        {"command exited 0", [](FILE *out) { reply_for_exit(out, 0); }, head + "{\"ok\":true"},
        {"command exited 1", [](FILE *out) { reply_for_exit(out, 1); }, conflict + "{\"ok\":false"},
        {"command timed out", [](FILE *out) { reply_for_exit(out, 124); }, conflict + "{\"ok\":false"},
        {"command not started", [](FILE *out) { reply_for_exit(out, -1); }, conflict + "{\"ok\":false"},
        {"refusal with members",
         [](FILE *out) {
             // reply_error writes the status head and opens the object with ok false and the error
             // code; each member after it starts with its own comma, and only reply_end closes the
             // object and adds the final line feed.
             reply_error(out, "400 Bad Request", "invalid_cid");
             reply_member(out, "cid", "a\"b");
             reply_int(out, "n", 1);
             reply_end(out);
         },
         "Status: 400 Bad Request\r\n" + head +
             "{\"ok\":false,\"error\":\"invalid_cid\",\"cid\":\"a\\\"b\",\"n\":1}\n"},
        {"refusal with a message",
         [](FILE *out) { reply_error_message(out, "403 Forbidden", "cross_origin", "not from here"); },
         "Status: 403 Forbidden\r\n" + head +
             "{\"ok\":false,\"error\":\"cross_origin\",\"message\":\"not from here\"}\n"},
        {"no runtime", [](FILE *out) { reply_runtime_missing(out); },
         "Status: 503 Service Unavailable\r\n" + head +
             "{\"ok\":false,\"error\":\"runtime_available\",\"runtime\":{\"available\":false},"
             "\"message\":\"Neither docker nor podman was found on this node\"}\n"},
    };
    // The label goes into the failure message so a mismatch says which writer produced it.
    for (const auto &c : cases) EXPECT_EQ(written_by(c.write), c.want) << c.what;
}

// Every member and element writer, nested, in one whole body: the commas
// come before every member and element but the first of each object and
// array, at every depth, and after an empty one too.
TEST(ReplyWriters, MembersObjectsAndArraysNest) {
    // The object is opened by hand with fputs, and the writers called straight on out still put a
    // comma before each member they add.
    const std::string body = written_by([](FILE *out) {
        std::fputs("{\"ok\":true", out);
        reply_member(out, "s", "a\nb");
        reply_member(out, "null", nullptr);
        reply_int(out, "zero", 0);
        reply_int(out, "min", LLONG_MIN);
        reply_int(out, "max", LLONG_MAX);
        reply_bool(out, "yes", true);
        reply_bool(out, "no", false);
        // An empty object and an empty array still close with nothing inside, and the member after
        // them still gets its comma, because each member writes the comma in front of itself.
        json_scope empty_object = reply_object(out, "eo");
        reply_object_end(empty_object);
        json_scope empty_array = reply_array(out, "ea");
        reply_array_end(empty_array);
        // The writers also take a json_scope, and inside a fresh scope the first member has no
        // comma: o starts with {"n":-7 and the members after it take commas.
        json_scope o = reply_object(out, "o");
        reply_int(o, "n", -7);
        json_scope inner = reply_object(o, "in");
        reply_bool(inner, "b", true);
        json_scope deep = reply_array(inner, "deep");
        reply_element(deep, "x");
        reply_array_end(deep);
        reply_object_end(inner);
        reply_member(o, "k\"", "v");
        reply_object_end(o);
        json_scope a = reply_array(out, "a");
        reply_element(a, "one");
        // reply_element_object opens an unnamed object as an array element, with its comma
        // following the array's own count: e gets a comma after "one", and e2 after e.
        json_scope e = reply_element_object(a);
        reply_member(e, "id", "c1");
        json_scope nested = reply_array(e, "ports");
        reply_array_end(nested);
        reply_object_end(e);
        json_scope e2 = reply_element_object(a);
        reply_object_end(e2);
        // A null element, like a null member, is written as an empty string.
        reply_element(a, nullptr);
        reply_array_end(a);
        // A scope made with reply_scope on the outer object writes a comma before its first
        // member, as the expected text shows before "after".
        json_scope own = reply_scope(out);
        reply_member(own, "after", "z");
        // reply_comma writes only the separator, for a member then written raw, as here with
        // fputs.
        reply_comma(out);
        std::fputs("\"raw\":1", out);
        reply_end(out);
    });
    // LLONG_MIN and LLONG_MAX appear in full, so the integer writer covers both ends of the long
    // long range.
    EXPECT_EQ(body, "{\"ok\":true,\"s\":\"a\\nb\",\"null\":\"\",\"zero\":0,\"min\":-9223372036854775808,"
                    "\"max\":9223372036854775807,\"yes\":true,\"no\":false,\"eo\":{},\"ea\":[],"
                    "\"o\":{\"n\":-7,\"in\":{\"b\":true,\"deep\":[\"x\"]},\"k\\\"\":\"v\"},"
                    "\"a\":[\"one\",{\"id\":\"c1\",\"ports\":[]},{},\"\"],\"after\":\"z\",\"raw\":1}\n");
}

// The members every reply that describes the plugin, or answers without a
// runtime, shares: written in one place each.
TEST(ReplyWriters, SharedMembers) {
    // HULLMON_VERSION is a string literal joined to the expected text at compile time; both shared
    // writers begin with a comma, so they only fit after a member already written.
    EXPECT_EQ(written_by(reply_plugin_identity),
              ",\"plugin\":\"hullmon\",\"slug\":\"docker\",\"version\":\"" HULLMON_VERSION "\"");
    EXPECT_EQ(written_by(reply_no_runtime_message),
              ",\"message\":\"Neither docker nor podman was found on this node. Install a container runtime, or set "
              "DOCKER_BIN to an explicit binary path.\"");
}

// When available is false, bin and label are written empty whatever the selection holds, so the
// docker name in the third case is not reported; a quote in the bin is escaped like any other
// string.
TEST(RuntimeBlock, AvailableAndMissing) {
    const struct {
        const char *bin, *label;
        bool available;
        const char *want;
    } cases[] = {
        {"docker", "docker", true, "\"runtime\":{\"available\":true,\"bin\":\"docker\",\"label\":\"docker\"}"},
        {"/opt/my \"rt\"", "custom", true,
         "\"runtime\":{\"available\":true,\"bin\":\"/opt/my \\\"rt\\\"\",\"label\":\"custom\"}"},
        {"docker", "docker", false, "\"runtime\":{\"available\":false,\"bin\":\"\",\"label\":\"\"}"},
        {"", "", false, "\"runtime\":{\"available\":false,\"bin\":\"\",\"label\":\"\"}"},
    };
    for (const auto &c : cases) {
        runtime_selection rt;
        // snprintf bounded by the field size leaves a terminated copy in each fixed array.
        std::snprintf(rt.bin, sizeof rt.bin, "%s", c.bin);
        std::snprintf(rt.label, sizeof rt.label, "%s", c.label);
        rt.available = c.available;
        EXPECT_EQ(written_by([&](FILE *out) { emit_runtime_block(out, rt); }), c.want);
    }
}

TEST(UtcNow, TwentyCharacterUtcText) {
    char buf[kUtcTextSize];
    // Filling the buffer with x first means strlen only gives 20 if utc_now wrote its own
    // terminator there.
    std::memset(buf, 'x', sizeof buf);
    time_t before = std::time(nullptr);
    utc_now(buf);
    time_t after = std::time(nullptr);
    ASSERT_EQ(std::strlen(buf), 20u);
    EXPECT_TRUE(std::regex_match(buf, std::regex("[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}Z")));
    // It is UTC, not local time: it must equal one of the seconds the call spanned.
    bool matched = false;
    // Tries every second between the two clock readings, since the clock may tick during the call;
    // once one matches, the || skips the remaining libc_utc calls.
    for (time_t t = before; t <= after; ++t) matched = matched || libc_utc(t) == buf;
    EXPECT_TRUE(matched) << buf;
}

}  // namespace

namespace {

// A true result from format_utc means the moment was in range, and the text must equal libc_utc's
// for it.
TEST(FormatUtc, AgreesWithTheCLibrary) {
    // Leap days, century rules, the ends of days and of the range.
    const time_t moments[] = {0,         59,         86399,      86400,      951782400,  951868799,
                              951868800, 1078012800, 4107542400, 4107628800, 1798761599, 253402300799};
    char out[kUtcTextSize];
    for (time_t t : moments) {
        ASSERT_TRUE(format_utc(t, out)) << t;
        EXPECT_EQ(std::string(out), libc_utc(t)) << t;
    }
    // Every day's last second from 1970 to 2200.
    for (time_t t = 86399; t < 7258118400; t += 86400) {
        format_utc(t, out);
        ASSERT_EQ(std::string(out), libc_utc(t)) << t;
    }
}

TEST(FormatUtc, OutsideTheRangeWritesNothing) {
    // Out of range, format_utc returns false and leaves the buffer as it was: -1 is one second
    // before the 0 accepted above, and 253402300800 is one past the last moment tested in range.
    char out[kUtcTextSize] = "untouched";
    EXPECT_FALSE(format_utc(-1, out));
    EXPECT_FALSE(format_utc(253402300800, out));  // year 10000
    EXPECT_STREQ(out, "untouched");
}

}  // namespace
