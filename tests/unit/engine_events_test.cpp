// Engine events read into one vocabulary: each engine's line forms, the
// lines that are not events, and the order, cap and health changes of a
// whole output.
#include "engine/engine_events.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Sixty-four characters long; every event read from a line is expected to carry only its first 12
// as its id, whichever engine wrote it.
const std::string kId = "a6b6cb52ce46aa2ad3d6a3fc6cbf4b0f03e0b0a0d7c8f3a1e3c2b0a9d8e7f6c5";

// Builds Docker's form with the given action and timeNano. The attributes text is spliced raw into
// Actor.Attributes, so callers pass whole members with their own quotes and commas. Both id and
// Actor.ID are kId, and the fixed time member is always present, so a case that expects its own
// nano shows that timeNano wins over time.
std::string docker_line(const std::string &action, const std::string &attributes, long long nano) {
    return "{\"status\":\"x\",\"id\":\"" + kId + "\",\"Type\":\"container\",\"Action\":\"" + action +
           "\",\"Actor\":{\"ID\":\"" + kId + "\",\"Attributes\":{" + attributes +
           "}},\"scope\":\"local\",\"time\":1797154686,\"timeNano\":" + std::to_string(nano) + "}";
}

// Builds Podman's form. The extra text goes right after the opening brace and, when not empty,
// must end with its own comma. The name is always crash and the time text is passed through
// unchecked, so the bad-time cases are built from here.
std::string podman_line(const std::string &status, const std::string &extra, const std::string &time) {
    return "{" + extra + "\"ID\":\"" + kId + "\",\"Name\":\"crash\",\"Status\":\"" + status + "\",\"Time\":\"" + time +
           "\",\"Type\":\"container\",\"Attributes\":{}}";
}

// The batch of a whole output, its lines handed over one by one as the
// runner hands them (split at each line feed, the last one without).
event_batch collect_lines(const std::string &text, long long until_ns) {
    event_collector collector(until_ns);
    // Each line is handed over without its line feed. An empty line between two feeds is handed
    // over with length 0. A final feed ends the loop with at equal to the size, so no empty line
    // follows it: "a\n\nb\n" hands over a, an empty line, then b.
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        collector.add_line(text.data() + at, end - at);
        at = end + 1;
    }
    return collector.finish();
}

// One single-line case. is_event says whether the line should read as an event; name, action and
// health expect an empty text, and exit_code expects -1, where the line gives none.
struct line_case {
    const char *what;
    std::string line;
    bool is_event;
    long long time_ns;
    const char *name;
    const char *action;
    int exit_code;
    const char *health;
};

TEST(EngineEvents, LineForms) {
    // Times are nanoseconds since 1970: 2026-12-13T09:38:23Z is 1797154703000000000, and
    // 10:38:23.5+01:00 is that instant plus half a second, 1797154703500000000. The short-id case
    // cuts 60 of the id's 64 characters from offset 7, where the id text starts after {"ID":",
    // which leaves 4. Docker's time of 9223372037 seconds overflows once turned into nanoseconds,
    // since a long long holds at most 9223372036.854775807 seconds.
    const line_case cases[] = {
        {"docker die: exit code from its attributes",
         docker_line("die", "\"exitCode\":\"3\",\"name\":\"crash\"", 1797154686123456789), true, 1797154686123456789,
         "crash", "die", 3, ""},
        {"docker health: the status after the colon",
         docker_line("health_status: unhealthy", "\"name\":\"sick\"", 5000000000), true, 5000000000, "sick",
         "health_status", -1, "unhealthy"},
        {"docker exec: the command after the colon never kept",
         docker_line("exec_start: /bin/sh -c secret", "\"name\":\"sick\"", 1), true, 1, "sick", "exec_start", -1, ""},
        {"docker kill: an exit code only on die", docker_line("kill", "\"exitCode\":\"9\",\"name\":\"w\"", 7), true, 7,
         "w", "kill", -1, ""},
        {"docker die: an exit code out of range is none", docker_line("die", "\"exitCode\":\"300\"", 7), true, 7, "",
         "die", -1, ""},
        {"podman died is die, with its code",
         podman_line("died", "\"ContainerExitCode\":137,", "2026-12-13T09:38:23.317929747Z"), true, 1797154703317929747,
         "crash", "die", 137, ""},
        {"podman remove is destroy; an offset moves the time", podman_line("remove", "", "2026-12-13T10:38:23.5+01:00"),
         true, 1797154703500000000, "crash", "destroy", -1, ""},
        {"podman health from its own member",
         podman_line("health_status", "\"health_status\":\"starting\",", "2026-12-13T09:38:23Z"), true,
         1797154703000000000, "crash", "health_status", -1, "starting"},
        {"podman exec_died keeps the exec's code: a failed health check",
         podman_line("exec_died", "\"ContainerExitCode\":1,", "2026-12-13T09:38:23Z"), true, 1797154703000000000,
         "crash", "exec_died", 1, ""},
        {"not JSON", "Error: something", false, 0, "", "", -1, ""},
        {"an array", "[1]", false, 0, "", "", -1, ""},
        {"an image event", "{\"Type\":\"image\",\"Action\":\"pull\",\"Actor\":{\"ID\":\"" + kId + "\"},\"timeNano\":1}",
         false, 0, "", "", -1, ""},
        {"an id too short", podman_line("died", "", "2026-12-13T09:38:23Z").replace(7, 60, ""), false, 0, "", "", -1,
         ""},
        {"a time without a zone", podman_line("died", "", "2026-12-13T09:38:23"), false, 0, "", "", -1, ""},
        {"a month 13", podman_line("died", "", "2026-13-13T09:38:23Z"), false, 0, "", "", -1, ""},
        // Times the reply cannot write: before 1970, or past what
        // nanoseconds since 1970 hold (2262-04-11T23:47:16.854775807Z).
        {"podman: the last nanosecond held", podman_line("died", "", "2262-04-11T23:47:16.854775807Z"), true,
         9223372036854775807LL, "crash", "die", -1, ""},
        {"podman: one nanosecond later", podman_line("died", "", "2262-04-11T23:47:16.854775808Z"), false, 0, "", "",
         -1, ""},
        {"podman: the year 9999", podman_line("died", "", "9999-12-31T23:59:59Z"), false, 0, "", "", -1, ""},
        {"podman: before 1970", podman_line("died", "", "1969-12-31T23:59:59Z"), false, 0, "", "", -1, ""},
        {"docker: a negative timeNano", docker_line("die", "", -1), false, 0, "", "", -1, ""},
        {"docker: seconds past 2262 without timeNano",
         R"({"Type":"container","Action":"die","Actor":{"ID":")" + kId + R"("},"time":9223372037})", false, 0, "", "",
         -1, ""},
        // Only the members of the line itself, of its actor and of the
        // actor's attributes count, each by its last value, as in a
        // document of the line.
        {"podman: an id given again as no text", podman_line("died", "", "2026-12-13T09:38:23Z") + ",\"ID\":7}", false,
         0, "", "", -1, ""},
        {"podman: the line's own name and code, not its attributes'",
         R"({"ContainerExitCode":3,"ID":")" + kId +
             R"(","Name":"crash","Status":"died","Time":"2026-12-13T09:38:23Z","Attributes":{"Name":"inner","ContainerExitCode":9}})",
         true, 1797154703000000000, "crash", "die", 3, ""},
        {"docker: names deeper than the attributes are not the container's",
         R"({"Name":"top","Type":"container","Action":"die","Actor":{"ID":")" + kId +
             R"(","Attributes":{"name":"w","exitCode":"3","x":{"name":"deep","exitCode":"9"}}},"timeNano":7})",
         true, 7, "w", "die", 3, ""},
        {"docker: a later actor without an id takes the earlier's place",
         R"({"Type":"container","Action":"die","Actor":{"ID":")" + kId +
             R"("},"Actor":{"Attributes":{"name":"n"}},"timeNano":1})",
         false, 0, "", "", -1, ""},
        {"docker: an actor that is an array",
         R"({"Type":"container","Action":"die","Actor":[{"ID":")" + kId + R"("}],"timeNano":1})", false, 0, "", "", -1,
         ""},
        {"docker: a fraction of a timeNano is none: time counts",
         R"({"Type":"container","Action":"start","Actor":{"ID":")" + kId + R"("},"time":5,"timeNano":5.5})", true,
         5000000000, "", "start", -1, ""},
        {"docker: a timeNano beyond a long long is none: time counts",
         R"({"Type":"container","Action":"start","Actor":{"ID":")" + kId +
             R"("},"timeNano":18446744073709551615,"time":6})",
         true, 6000000000, "", "start", -1, ""},
        {"text after the object", podman_line("died", "", "2026-12-13T09:38:23Z") + " x", false, 0, "", "", -1, ""},
    };
    for (const line_case &c : cases) {
        engine_event e;
        const bool got = parse_engine_event(c.line.data(), c.line.size(), &e);
        EXPECT_EQ(got, c.is_event) << c.what;
        // Fields are compared only where both the parse and the case say event; a mismatched
        // result is already reported above.
        if (!got || !c.is_event) continue;
        EXPECT_EQ(e.time_ns, c.time_ns) << c.what;
        EXPECT_EQ(e.id, kId.substr(0, 12)) << c.what;
        EXPECT_EQ(e.name, c.name) << c.what;
        EXPECT_EQ(e.action, c.action) << c.what;
        EXPECT_EQ(e.exit_code, c.exit_code) << c.what;
        EXPECT_EQ(e.health, c.health) << c.what;
    }
}

// Health statuses of two containers interleaved, out of time order: each
// container's changes stay, its repeats go, the newest come first.
TEST(EngineEvents, HealthChangesPerContainerNewestFirst) {
    // Builds Podman's health line for one container at the given second past 09:38, with its own
    // line feed; it carries no exit code.
    auto health = [](const char *id, const char *status, const char *time) {
        return std::string("{\"health_status\":\"") + status + "\",\"ID\":\"" + id +
               "\",\"Name\":\"n\",\"Status\":" + "\"health_status\",\"Time\":\"2026-12-13T09:38:" + time +
               "Z\",\"Type\":\"container\"}\n";
    };
    // Both ids are 13 characters and differ in their first character, which is all the result
    // below shows of them.
    const std::string a = "aaaaaaaaaaaa1", b = "bbbbbbbbbbbb2";
    // Sorted by time, a goes starting 01, unhealthy 03, unhealthy 05, healthy 06, unhealthy 07,
    // and b goes unhealthy 02, unhealthy 04. Dropping each repeat keeps 03 but not 05, and 02 but
    // not 04. That leaves five, newest first: a 07, a 06, a 03, b 02, a 01. The tail adds an empty
    // line and a noise line.
    const std::string text = health(a.c_str(), "starting", "01") + health(a.c_str(), "unhealthy", "03") +
                             health(b.c_str(), "unhealthy", "02") + health(a.c_str(), "unhealthy", "05") +
                             health(b.c_str(), "unhealthy", "04") + health(a.c_str(), "healthy", "06") +
                             health(a.c_str(), "unhealthy", "07") + "\nnoise\n";
    // The bound, 1797154800 seconds, lies after 09:38:07 that day (1797154687 seconds), so every
    // event here comes before it.
    const event_batch batch = collect_lines(text, 1797154800LL * 1000000000LL);
    std::string got;
    for (const engine_event &e : batch.events) got += e.id.substr(0, 1) + ":" + e.health + " ";
    EXPECT_EQ(got, "a:unhealthy a:healthy a:unhealthy b:unhealthy a:starting ");
    // Of the two lines that are not events, the empty one and noise, only one is counted as
    // skipped.
    EXPECT_EQ(batch.skipped, 1);
    EXPECT_FALSE(batch.more);
}

}  // namespace
