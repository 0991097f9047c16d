// The quick reader of an event line's members: what it reads, what it
// leaves to the full JSON parser, and, over many lines made wrong one byte
// at a time, that every line it reads is one object the full parser reads
// with the same members.
#include "engine/event_members.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace {

using kind = event_member::kind;
using nlohmann::json;

// Docker's form. Its top-level member is the lower-case id, which the reader keeps apart from ID.
// It has both time and timeNano, and its attributes are texts.
const std::string kDocker =
    R"({"status":"die","id":"a6b6cb52ce46aa2a","from":"img","Type":"container","Action":"die",)"
    R"("Actor":{"ID":"a6b6cb52ce46aa2a","Attributes":{"exitCode":"3","image":"img","name":"crash"}},)"
    R"("scope":"local","time":1797154686,"timeNano":1797154686123456789})";
// Podman's form. The exit code is a number and the time is a text, and Attributes holds an array
// of each literal plus an empty object that the reader must step over.
const std::string kPodman =
    R"({"ContainerExitCode":137,"ID":"a6b6cb52ce46aa2a","Image":"img","Name":"crash","Status":"died",)"
    R"("Time":"2026-12-13T09:38:23.317929747Z","Type":"container","Attributes":{"a":[1,true,false,null,{}]}})";

TEST(EventMembers, ReadsBothEnginesForms) {
    event_members m;
    ASSERT_TRUE(read_plain_event_members(kDocker.data(), kDocker.size(), &m));
    EXPECT_EQ(m.action.text, "die");
    EXPECT_EQ(m.actor, kind::object);
    EXPECT_EQ(m.actor_id.text, "a6b6cb52ce46aa2a");
    EXPECT_EQ(m.attributes, kind::object);
    EXPECT_EQ(m.attribute_name.text, "crash");
    EXPECT_EQ(m.attribute_exit_code.is, kind::text);
    EXPECT_EQ(m.attribute_exit_code.text, "3");
    EXPECT_EQ(m.time_nano.number, 1797154686123456789LL);
    EXPECT_EQ(m.time_seconds.number, 1797154686LL);
    // The lower-case id does not fill ID, because member names must match exactly.
    EXPECT_EQ(m.id.is, kind::absent);

    ASSERT_TRUE(read_plain_event_members(kPodman.data(), kPodman.size(), &m));
    EXPECT_EQ(m.status.text, "died");
    EXPECT_EQ(m.container_exit_code.is, kind::integer);
    EXPECT_EQ(m.container_exit_code.number, 137);
    EXPECT_EQ(m.time.text, "2026-12-13T09:38:23.317929747Z");
    // m is reused, and Actor, present in the Docker line, now reads absent, so a read does not
    // keep the members of an earlier one.
    EXPECT_EQ(m.actor, kind::absent);
}

TEST(EventMembers, LeavesTheRestToTheFullParser) {
    const struct {
        const char *what;
        std::string line;
    } cases[] = {
        {"an escape", R"({"ID":"a\u0062c","Status":"died"})"},
        {"a character outside ASCII", "{\"Name\":\"caf\xc3\xa9\"}"},
        {"a fraction", R"({"time":1.5})"},
        {"an exponent", R"({"time":1e3})"},
        {"past a long long", R"({"timeNano":9223372036854775808})"},
        {"a leading zero", R"({"time":01})"},
        {"a member read twice", R"({"ID":"a","ID":"b"})"},
        {"Actor twice", R"({"Actor":{},"Actor":{}})"},
        {"33 deep", "{\"a\":" + std::string(33, '[') + std::string(33, ']') + "}"},
        {"an array", "[1]"},
        {"a trailing comma", R"({"ID":"a",})"},
        {"text after it", R"({"ID":"a"} x)"},
        {"not JSON", "Error: no such container"},
        {"cut short", R"({"ID":"a")"},
        {"a tab inside a text", "{\"ID\":\"a\tb\"}"},
        {"a bad word", R"({"a":nul})"},
    };
    // Every case is expected to be refused, leaving the line to the full parser.
    for (const auto &c : cases) {
        event_members m;
        EXPECT_FALSE(read_plain_event_members(c.line.data(), c.line.size(), &m)) << c.what;
    }
    // Blanks around every token, including a leading tab and a closing CR LF, are accepted.
    const std::string blanks = " \t{ \"ID\" : \"a\" , \"b\" : [ ] }\r\n";
    event_members m;
    EXPECT_TRUE(read_plain_event_members(blanks.data(), blanks.size(), &m));
    EXPECT_EQ(m.id.text, "a");
    // Thirty-one arrays nested inside the object are read, while the 33 above are refused.
    const std::string deep = "{\"a\":" + std::string(31, '[') + std::string(31, ']') + "}";
    EXPECT_TRUE(read_plain_event_members(deep.data(), deep.size(), &m));
}

// A member as the full parser has it, in the quick reader's terms.
void expect_same(const json &obj, const char *key, const event_member &m, const std::string &line) {
    auto it = obj.find(key);
    if (it == obj.end()) {
        EXPECT_EQ(m.is, kind::absent) << key << " in " << line;
    } else if (it->is_string()) {
        EXPECT_EQ(m.is, kind::text) << key << " in " << line;
        EXPECT_EQ(m.text, it->get<std::string>()) << key << " in " << line;
    } else if (it->is_number_integer()) {
        EXPECT_EQ(m.is, kind::integer) << key << " in " << line;
        EXPECT_EQ(m.number, it->get<long long>()) << key << " in " << line;
    } else {
        // Anything else, such as a fraction, true, false, null, an object or an array, must be
        // other.
        EXPECT_EQ(m.is, kind::other) << key << " in " << line;
    }
}

void expect_as_full_parser(const std::string &line) {
    event_members m;
    // A line the quick reader refuses proves nothing here; only a line it reads must match the
    // full parser, which is called without exceptions and marks a failure as discarded.
    if (!read_plain_event_members(line.data(), line.size(), &m)) return;
    const json obj = json::parse(line, nullptr, false);
    ASSERT_TRUE(!obj.is_discarded() && obj.is_object()) << line;
    const std::pair<const char *, const event_member *> top[] = {
        {"Type", &m.type},
        {"Action", &m.action},
        {"Status", &m.status},
        {"ID", &m.id},
        {"Name", &m.name},
        {"Time", &m.time},
        {"health_status", &m.health_status},
        {"ContainerExitCode", &m.container_exit_code},
        {"timeNano", &m.time_nano},
        {"time", &m.time_seconds},
    };
    for (const auto &[key, member] : top) expect_same(obj, key, *member, line);
    auto actor = obj.find("Actor");
    EXPECT_EQ(m.actor, actor == obj.end() ? kind::absent : actor->is_object() ? kind::object : kind::other) << line;
    // Actor.ID and Attributes are compared only when Actor is an object, and the attribute members
    // only when Attributes is an object too.
    if (m.actor != kind::object) return;
    expect_same(*actor, "ID", m.actor_id, line);
    auto attributes = actor->find("Attributes");
    EXPECT_EQ(m.attributes, attributes == actor->end() ? kind::absent
                            : attributes->is_object()  ? kind::object
                                                       : kind::other)
        << line;
    if (m.attributes != kind::object) return;
    expect_same(*attributes, "name", m.attribute_name, line);
    expect_same(*attributes, "exitCode", m.attribute_exit_code, line);
}

// Every line one byte away from each engine's form (each byte left out,
// or replaced by, or preceded by each of the bytes JSON turns on): what
// the quick reader reads, the full parser reads alike.
TEST(EventMembers, ReadsOnlyWhatTheFullParserReadsAlike) {
    // These are the bytes that change JSON's meaning: structure, digits and number letters, the
    // letters of true, false and null, a backslash, a control byte, DEL and a byte above 0x7f.
    const std::string bytes = "{}[]\":,-0123456789.eE tfnrul\\\x01\x7f\xc3";
    // Edge lines: a negative zero, integers near the long long bounds, an Actor that is an array
    // beside a null Type, and Attributes that are a text beside an integer ID.
    for (const char *edge : {R"({"ContainerExitCode":-0})", R"({"time":0,"timeNano":-9223372036854775807})",
                             R"({"timeNano":9223372036854775807})", R"({"Actor":[],"Type":null})",
                             R"({"Actor":{"Attributes":"x","ID":7}})"})
        expect_as_full_parser(edge);
    for (const std::string &base : {kDocker, kPodman}) {
        expect_as_full_parser(base);
        // At every position the byte is left out, replaced by each test byte, and preceded by
        // each; no byte is ever added after the last one.
        for (size_t i = 0; i < base.size(); ++i) {
            expect_as_full_parser(base.substr(0, i) + base.substr(i + 1));
            for (char b : bytes) {
                expect_as_full_parser(base.substr(0, i) + b + base.substr(i + 1));
                expect_as_full_parser(base.substr(0, i) + b + base.substr(i));
            }
        }
    }
}

}  // namespace
