// The recorder's lines in the system log: what is said of deaths, memory
// kills and health changes, what is not (deliberate stops, passing
// checks), and the folding of a crash loop, over the recorder's clock.
#include "recorder/alerts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr long long kS = 1000000000LL;
constexpr long long kT0 = 1797177893LL * kS;

record_event ev(const char *action, long long t, int code = -1, const char *health = "", const char *output = "") {
    record_event e;
    e.time_ns = t;
    e.id = "3f2a9c0e41d7";
    e.name = "crash";
    e.action = action;
    e.exit_code = code;
    e.health = health;
    e.output = output;
    return e;
}

// One step of a story: an event seen at `at` (the engine's time and the
// recorder's clock are the same here), or the clock alone reaching `at`.
struct step {
    long long at;
    record_event event;
    bool tick_only = false;
};

step at(long long t, record_event e) { return {t, std::move(e), false}; }
step tick(long long t) { return {t, record_event(), true}; }

std::vector<std::string> run(const std::vector<step> &story) {
    std::vector<std::string> said;
    alerts a([&](const std::string &line) { said.push_back(line); });
    long long now = story.empty() ? 0 : story.front().at;
    for (const step &s : story) {
        // The recorder ticks when next_tick_ms says, between events too.
        for (int ms = a.next_tick_ms(now); ms >= 0 && now + ms * 1000000LL <= s.at; ms = a.next_tick_ms(now)) {
            now += ms * 1000000LL;
            a.tick(now);
        }
        now = s.at;
        if (!s.tick_only) a.take(s.event, now);
        a.tick(now);
    }
    return said;
}

TEST(Alerts, WhatIsSaidAndWhatIsNot) {
    const struct {
        const char *what;
        std::vector<step> story;
        std::vector<std::string> said;
    } cases[] = {
        {"a death, once it has settled", {at(kT0, ev("die", kT0, 3)), tick(kT0 + kS)}, {}},
        {"a death says its exit code",
         {at(kT0, ev("die", kT0, 3)), tick(kT0 + 2 * kS)},
         {"container crash (3f2a9c0e41d7) died with exit code 3"}},
        {"a kill before the death: a stop, not said",
         {at(kT0, ev("kill", kT0)), at(kT0 + 10 * kS, ev("die", kT0 + 10 * kS, 143)), tick(kT0 + 20 * kS)},
         {}},
        {"a death marked as stopped in the record",
         {at(kT0,
             [] {
                 record_event e = ev("die", kT0, 0);
                 e.stop = true;
                 return e;
             }()),
          tick(kT0 + 20 * kS)},
         {}},
        {"podman's stop after its death: not said",
         {at(kT0, ev("die", kT0, 0)), at(kT0 + kS, ev("stop", kT0 + kS)), tick(kT0 + 20 * kS)},
         {}},
        {"a kill long before: the death is said",
         {at(kT0, ev("kill", kT0)), at(kT0 + 120 * kS, ev("die", kT0 + 120 * kS, 1)), tick(kT0 + 130 * kS)},
         {"container crash (3f2a9c0e41d7) died with exit code 1"}},
        {"a memory kill, then its death: one line",
         {at(kT0, ev("oom", kT0)), at(kT0 + kS / 10, ev("die", kT0 + kS / 10, 137)), tick(kT0 + 10 * kS)},
         {"container crash (3f2a9c0e41d7) died with exit code 137: killed at its memory limit"}},
        {"a memory kill the container survived",
         {at(kT0, ev("oom", kT0)), tick(kT0 + 10 * kS)},
         {"container crash (3f2a9c0e41d7): a process was killed at its memory limit"}},
        {"unhealthy, with the check's last output; healthy and starting are not said",
         {at(kT0, ev("health_status", kT0, -1, "starting")), at(kT0 + kS, ev("health_status", kT0 + kS, -1, "healthy")),
          at(kT0 + 2 * kS, ev("health_status", kT0 + 2 * kS, -1, "unhealthy", "pg down\r\n"))},
         {"container crash (3f2a9c0e41d7) is unhealthy: pg down"}},
        {"an output's control bytes, and a name's, cannot split the line",
         {at(kT0,
             [] {
                 record_event e = ev("health_status", kT0, -1, "unhealthy", "a\nb\\c\xc3\xa9");
                 e.name = "x y\n";
                 return e;
             }())},
         {"container x y\\x0a (3f2a9c0e41d7) is unhealthy: a\\x0ab\\x5cc\\xc3\\xa9"}},
        {"unhealthy without output",
         {at(kT0, ev("health_status", kT0, -1, "unhealthy"))},
         {"container crash (3f2a9c0e41d7) is unhealthy"}},
    };
    for (const auto &c : cases) EXPECT_EQ(run(c.story), c.said) << c.what;
}

TEST(Alerts, ACrashLoopIsFoldedIntoOneLineEveryFiveMinutes) {
    std::vector<step> story;
    // A death every 20 s for 12 minutes: 36 deaths.
    for (int i = 0; i < 36; ++i) {
        const long long t = kT0 + i * 20 * kS;
        story.push_back(at(t, ev("die", t, i == 35 ? 2 : 1)));
    }
    story.push_back(tick(kT0 + 40 * 60 * kS));
    story.push_back(tick(kT0 + 50 * 60 * kS));
    const std::vector<std::string> said = run(story);
    // The first death's line at 2 s; its window to 302 s holds 15 deaths
    // (0 s to 280 s); the next, to 602 s, 15 (300 s to 580 s); the next, to
    // 902 s, the last 6; the one after that is quiet and closes.
    EXPECT_EQ(said, (std::vector<std::string>{
                        "container crash (3f2a9c0e41d7) died with exit code 1",
                        "container crash (3f2a9c0e41d7) died 15 times in 5 minutes (last exit code 1)",
                        "container crash (3f2a9c0e41d7) died 15 times in 5 minutes (last exit code 1)",
                        "container crash (3f2a9c0e41d7) died 6 times in 5 minutes (last exit code 2)",
                    }));
}

TEST(Alerts, TheNextTickIsWhenSomethingSettles) {
    alerts a([](const std::string &) {});
    EXPECT_EQ(a.next_tick_ms(kT0), -1);
    a.take(ev("die", kT0, 1), kT0);
    EXPECT_EQ(a.next_tick_ms(kT0), 2000);
    a.tick(kT0 + 2 * kS);
    EXPECT_EQ(a.next_tick_ms(kT0 + 2 * kS), 300000);
}

}  // namespace
