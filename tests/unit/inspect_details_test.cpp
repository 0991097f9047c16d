#include "engine/inspect_details.h"

#include <gtest/gtest.h>

#include <string>

// The engines write times in RFC 3339 with nanoseconds, in UTC (Docker
// Engine) or with the node's offset; the reply has them all in UTC with
// milliseconds, so that the page compares them as they are.
TEST(InspectDetails, TimesToUtcWithMilliseconds) {
    const struct {
        const char *in;
        const char *out;  // null: refused
    } cases[] = {
        {"2026-12-13T09:25:44.424066023Z", "2026-12-13T09:25:44.424Z"},
        {"2026-12-13T09:25:44.999999999Z", "2026-12-13T09:25:44.999Z"},  // cut, never rounded
        {"2026-12-13T09:25:44Z", "2026-12-13T09:25:44.000Z"},
        {"2026-12-13T09:25:44.5Z", "2026-12-13T09:25:44.500Z"},
        {"2026-12-13T10:25:44.1+01:00", "2026-12-13T09:25:44.100Z"},
        {"2026-12-13T04:55:44-04:30", "2026-12-13T09:25:44.000Z"},
        {"2027-01-01T00:30:00+01:00", "2026-12-31T23:30:00.000Z"},  // back over a year's end
        {"2024-02-28T23:00:00-02:00", "2024-02-29T01:00:00.000Z"},  // into a leap day
        {"2026-12-13t09:25:44z", "2026-12-13T09:25:44.000Z"},
        {"0001-01-01T00:00:00Z", ""},  // the engines' "never"
        {"yesterday", nullptr},
        {"2026-12-13 09:25:44.424 +0000 UTC", nullptr},
        {"2026-12-13T09:25:44", nullptr},                                 // no offset
        {"2026-12-13T09:25:44.Z", nullptr},                               // a point without digits
        {"2026-12-13 09:25:44.1234567890Z", "2026-12-13T09:25:44.123Z"},  // RFC 3339's space, any fraction
        {"0000-01-01T00:30:00+01:00", nullptr},                           // before the year 0
        {"2026-13-13T09:25:44Z", nullptr},
        {"2026-12-13T24:00:00Z", nullptr},
        {"2026-12-13T09:25:44+0100", nullptr},
        {"2026-12-13T09:25:44Z ", nullptr},
    };
    for (const auto &c : cases) {
        std::string out = "unchanged";
        const bool read = utc_time_text(c.in, &out);
        EXPECT_EQ(read, c.out != nullptr) << c.in;
        if (read && c.out) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

// What is read must be the one container object the template prints, on
// its line; a member of another type refuses the whole output, whatever
// was read before it.
TEST(InspectDetails, OnlyTheExpectedShape) {
    const struct {
        std::string text;
        bool read;
    } cases[] = {
        {"{}", true},
        {"{\"id\":\"a\",\"nm\":\"/web\"}\n", true},
        {"{\"st\":null,\"rp\":null,\"hc\":null,\"ne\":null}\n", true},
        {"", false},
        {"\n", false},
        {"[{}]", false},  // the whole document, as inspect prints it without the template
        {"[]", false},
        {"{}\n{}\n", false},  // two containers
        {"1", false},
        {"{} x", false},
        {std::string("{}\0{}", 5), false},
        {"{\"id\":1}", false},
        {"{\"st\":[]}", false},
        {"{\"st\":{\"OOMKilled\":\"false\"}}", false},
        {"{\"st\":{\"Health\":{\"Log\":{}}}}", false},
        {"{\"ev\":[\"A\",2]}", false},
        {"{\"lb\":{\"a\":1}}", false},
        {"{\"ne\":{\"Ports\":{\"80/tcp\":\"8080\"}}}", false},
        {"{\"id\":\"caf\xc3\"}", false},  // not UTF-8
    };
    for (const auto &c : cases) {
        inspect_details d;
        EXPECT_EQ(parse_inspect_details(c.text.data(), c.text.size(), &d), c.read) << c.text;
    }
    inspect_details d;
    EXPECT_FALSE(parse_inspect_details(nullptr, 0, &d));
}

// The template keeps the names alone; should an engine hand out a value
// anyway, it is cut off here too.
TEST(InspectDetails, EnvironmentValuesAreNeverKept) {
    const std::string text = "{\"ev\":[\"SECRET=hunter2-unit\",\"PATH=/bin\",\"BARE\",\"A==b\"]}\n";
    inspect_details d;
    ASSERT_TRUE(parse_inspect_details(text.data(), text.size(), &d));
    EXPECT_EQ(d.env_names, (std::vector<std::string>{"SECRET", "PATH", "BARE", "A"}));
}
