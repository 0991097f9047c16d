#pragma once

#include <functional>
#include <map>
#include <string>

#include "record/record_line.h"

// What the recorder says in the system log about the containers: one line
// per death or memory kill, one per change to unhealthy, each naming the
// container by name and id. A deliberate stop (a kill or a stop around the
// death: `docker stop`, a control request) is not alerted, nor counted.
//
//   container web1 (3f2a9c0e41d7) died with exit code 3
//   container web1 (3f2a9c0e41d7) died with exit code 137: killed at its memory limit
//   container web1 (3f2a9c0e41d7): a process was killed at its memory limit
//   container web1 (3f2a9c0e41d7) is unhealthy: <the check's last output>
//   container web1 (3f2a9c0e41d7) died 12 times in 5 minutes (last exit code 3)
//
// A crash loop is folded: after a death's line, the same container's
// deaths of the next 5 minutes are counted, not said, and when the 5
// minutes are over one line says how many there were (and opens the next
// 5 minutes), so a looping container makes at most one line per 5
// minutes. Texts from the engine go in with every byte outside "!".."~"
// (but the space) as \xHH, so a line cannot be split or forged.
//
// Times: events carry the engine's time; `now` is the recorder's clock,
// both in nanoseconds since 1970.
class alerts {
public:
    // The window of a crash loop.
    static constexpr long long kFoldNs = 300LL * 1000000000LL;
    // How long a death waits for a stop that comes after it (podman tells
    // of the stop after the death), and a memory kill for its death.
    static constexpr long long kSettleNs = 2LL * 1000000000LL;
    // How long before a death a kill or stop makes it deliberate: longer
    // than an engine's stop timeout (10 s by default).
    static constexpr long long kStopLeadNs = 60LL * 1000000000LL;
    // Most bytes of a check's output in a line.
    static constexpr size_t kOutputMax = 300;

    explicit alerts(std::function<void(const std::string &)> say) : say_(std::move(say)) {}

    // An event the recorder has just recorded (die, oom, health_status,
    // kill, stop, restart), seen at `now`.
    void take(const record_event &e, long long now);
    // Says what has settled by `now`: deaths past kSettleNs, memory kills
    // whose death never came, crash loops whose 5 minutes are over.
    void tick(long long now);
    // Milliseconds until tick has something to do, -1 when nothing waits.
    int next_tick_ms(long long now) const;

private:
    struct pending_death {
        record_event death;
        long long due = 0;  // now + kSettleNs when it came
        bool oom = false;
    };
    struct loop_window {
        std::string name;
        long long ends = 0;
        int deaths = 0;               // deaths counted in this window
        bool opened_by_line = false;  // a death's own line opened it (it counts as one)
        int last_code = -1;
    };
    void say_death(const pending_death &d, long long now);

    std::function<void(const std::string &)> say_;
    std::map<std::string, long long> last_stop_;  // by id: time of the last kill or stop
    std::map<std::string, record_event> oom_;     // by id: a memory kill waiting for its death
    std::map<std::string, long long> oom_due_;
    std::map<std::string, pending_death> pending_;  // by id
    std::map<std::string, loop_window> loops_;      // by id
};
