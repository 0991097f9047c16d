#include "recorder/recorder.h"

#include <syslog.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <iterator>
#include <map>
#include <new>
#include <set>
#include <tuple>

#include "cgi/log_line.h"
#include "engine/engine_events.h"
#include "engine/inspect_details.h"
#include "proc/deadline.h"
#include "proc/line_stream.h"
#include "proc/process_runner.h"
#include "proc/signals.h"
#include "record/record_file.h"
#include "record/record_line.h"
#include "recorder/alerts.h"
#include "recorder/follow_commands.h"
#include "util/date.h"

namespace {

constexpr long long kNsPerSecond = 1000000000LL;
// The pause before following again, doubled after each failure.
constexpr int kBackoffFirstMs = 1000;
constexpr int kBackoffMaxMs = 30000;
// A connection that lasted this long was a good one: the pause starts
// again from the first.
constexpr long long kSteadyNs = 10LL * kNsPerSecond;
// How often the record is compacted (and at start, and when a file passes
// its size).
constexpr long long kCompactEveryNs = 3600LL * kNsPerSecond;
// On a first start (no record yet) the engine's older events are recorded
// but not alerted: they are news to nobody.
constexpr long long kFreshNs = 600LL * kNsPerSecond;
// How often, and how far apart, a failed podman health check is read back
// until podman stored its result (check_ended): up to 2 s.
constexpr int kCheckStoredTries = 20;
constexpr int kCheckStoredPauseMs = 100;

long long wall_ns() {
    timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return static_cast<long long>(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

long long mono_ns() {
    const timespec t = monotonic_now();
    return static_cast<long long>(t.tv_sec) * kNsPerSecond + t.tv_nsec;
}

using event_key = std::tuple<long long, std::string, std::string>;

class recorder {
public:
    explicit recorder(const recorder_settings &s)
        : s_(s),
          events_path_(record_path(s.state_dir.c_str(), kEventsFile)),
          lines_path_(record_path(s.state_dir.c_str(), kLinesFile)),
          alerts_([this](const std::string &line) { log_line(s_.log_socket, LOG_DAEMON | LOG_WARNING, line.c_str()); }),
          stream_(s.engine_env) {}

    int run();

private:
    void load();
    void compact();
    bool open_files();
    void handle(const char *line, size_t length);
    void take(const engine_event &e);
    void check_ended(const engine_event &e);
    // Records r under key, and says it when it is news.
    void keep(const record_event &r, const event_key &key);
    // The container's details through the inspect template; false when the
    // command failed or printed no details, or memory ran out reading them.
    bool inspect(const std::string &id, inspect_details *out);
    // Captures the lines before a death into the record.
    void capture(const engine_event &e);
    // Says that memory ran out reading `what` of the engine's, which is
    // then left out: one reply of the engine's, however large, never ends
    // the recorder, and every later death is still recorded.
    void short_of_memory(const std::string &what);
    void write(record_file &file, const std::string &line);
    void complain(const std::string &text, int level);
    // Says once, until a write succeeds again, that the record cannot be
    // written (errno tells why): `which` file, or null for the folder (its
    // files cannot be opened or compacted).
    void trouble(const record_file *which);
    void pause(int ms);

    const recorder_settings &s_;
    std::string events_path_;
    std::string lines_path_;
    record_file events_;
    record_file lines_;
    alerts alerts_;
    line_stream stream_;

    std::set<event_key> recorded_;               // events at or after the last second asked for again
    std::map<std::string, std::string> health_;  // by id: the last health status recorded
    std::map<std::string, long long> stopped_;   // by id: the last kill or stop
    std::map<std::string, long long> checking_;  // podman, by id: the health check under way (its event's time)
    std::set<std::string> new_life_;             // ids that died or restarted since their last health recorded
    long long last_ns_ = 0;                      // the record's latest event
    long long started_ns_ = 0;
    bool fresh_ = false;          // no record before this start
    bool write_failing_ = false;  // a complaint about writing stands
    // The file whose write failed (null: the folder); a write to another
    // file that succeeds does not end the trouble.
    const record_file *failing_ = nullptr;
    std::string stream_error_;    // the first line of the engine's that was no event
    long long next_compact_ = 0;  // monotonic
    const bool podman_ = runtime_is_podman(s_.rt);
};

void recorder::complain(const std::string &text, int level) {
    std::fprintf(s_.err, "hullmon: %s\n", text.c_str());
    std::fflush(s_.err);
    log_line(s_.log_socket, LOG_DAEMON | level, text.c_str());
}

void recorder::trouble(const record_file *which) {
    if (!write_failing_)
        complain("cannot write the record in " + (s_.state_dir.empty() ? std::string(kDefaultStateDir) : s_.state_dir) +
                     ": " + std::strerror(errno) + "; still following the engine",
                 LOG_ERR);
    write_failing_ = true;
    failing_ = which;
}

void recorder::load() {
    fresh_ = !for_each_record_line(events_path_.c_str(), [this](const char *line, size_t length) {
        record_event e;
        if (!parse_event_line(line, length, &e)) return;
        if (e.time_ns > last_ns_) last_ns_ = e.time_ns;
        if (e.action == "health_status") {
            health_[e.id] = e.health;
            new_life_.erase(e.id);
        }
        if (e.action == "die" || e.action == "restart") new_life_.insert(e.id);
        if (e.action == "kill" || e.action == "stop") stopped_[e.id] = e.time_ns;
    });
    const long long from = last_ns_ / kNsPerSecond * kNsPerSecond;
    for_each_record_line(events_path_.c_str(), [&](const char *line, size_t length) {
        long long t = 0;
        if (!line_time(line, length, &t) || t < from) return;
        record_event e;
        if (parse_event_line(line, length, &e)) recorded_.emplace(e.time_ns, e.id.substr(0, kEventIdLength), e.action);
    });
}

bool recorder::open_files() {
    bool ok = true;
    if (!events_.is_open() && !events_.open(events_path_)) ok = false;
    if (ok && !lines_.is_open() && !lines_.open(lines_path_)) ok = false;
    if (!ok) trouble(nullptr);
    return ok;
}

void recorder::compact() {
    const long long oldest = wall_ns() - kRecordKeepSeconds * kNsPerSecond;
    const bool events_ok = compact_record(events_path_, oldest, kEventsMaxBytes);
    const bool lines_ok = compact_record(lines_path_, oldest, kLinesMaxBytes);
    if (!events_ok || !lines_ok) trouble(nullptr);
    // The files were replaced: write to the new ones.
    events_.close();
    lines_.close();
    open_files();
    next_compact_ = mono_ns() + kCompactEveryNs;
}

void recorder::write(record_file &file, const std::string &line) {
    if (!file.is_open() && !open_files()) return;
    if (!file.append(line)) {
        trouble(&file);
        return;
    }
    if (write_failing_ && (!failing_ || failing_ == &file)) {
        complain("writing the record again", LOG_NOTICE);
        write_failing_ = false;
    }
    if ((&file == &events_ && file.size() > kEventsMaxBytes) || (&file == &lines_ && file.size() > kLinesMaxBytes))
        compact();
}

bool recorder::inspect(const std::string &id, inspect_details *out) {
    process_runner runner(deadline_after(monotonic_now(), s_.timeout_seconds), s_.engine_env);
    const std::string command = inspect_command(s_.rt, id);
    const char *commands[] = {command.c_str()};
    command_output got;
    runner.run(commands, &got, 1);
    if (got.status != 0) return false;
    try {
        return parse_inspect_details(got.text.get(), got.length, out);
    } catch (const std::bad_alloc &) {
        *out = inspect_details();
        short_of_memory("the engine's details of container " + id);
        return false;
    }
}

void recorder::capture(const engine_event &e) {
    process_runner runner(deadline_after(monotonic_now(), s_.timeout_seconds), s_.engine_env);
    record_capture c;
    c.time_ns = e.time_ns;
    c.id = e.id;
    c.name = e.name;
    c.until = e.time_ns / kNsPerSecond + 1;
    const std::string command = capture_command(s_.rt, e.id, c.until);
    const char *commands[] = {command.c_str()};
    command_output out;
    runner.run(commands, &out, 1);
    if (out.status != 0 || !out.text) return;
    std::string line;
    try {
        c.text.assign(out.text.get(), out.length);
        line = capture_line(c);
    } catch (const std::bad_alloc &) {
        short_of_memory("the lines before container " + e.id + " died");
        return;
    }
    write(lines_, line);
}

void recorder::short_of_memory(const std::string &what) {
    complain("out of memory reading " + what + ": left out; still following the engine", LOG_ERR);
}

void recorder::take(const engine_event &e) {
    if (e.action == "exec_died") {
        check_ended(e);
        return;
    }
    static const char *const kKept[] = {"die", "oom", "health_status", "kill", "stop", "restart"};
    bool kept = false;
    for (const char *k : kKept) kept = kept || e.action == k;
    if (!kept) return;
    const event_key key(e.time_ns, e.id, e.action);
    if (recorded_.count(key)) return;
    // podman tells of every check as it runs; the exec's end follows.
    if (e.action == "health_status" && podman_) checking_[e.id] = e.time_ns;
    if (e.action == "die" || e.action == "restart") new_life_.insert(e.id);
    if (e.action == "health_status") {
        // podman reports every check: only changes are kept.
        std::string &last = health_[e.id];
        if (last == e.health) return;
        // A container's health is "starting" only until its first result
        // in each life. podman 4.3 still names a check of an unhealthy
        // container "starting" now and then (its event carries a status it
        // had not yet stored): kept, that would be a recovery that never
        // happened, and the next failed check a second change to unhealthy.
        if (e.health == "starting" && (last == "healthy" || last == "unhealthy") && !new_life_.count(e.id)) return;
        last = e.health;
        new_life_.erase(e.id);
    }

    record_event r;
    r.time_ns = e.time_ns;
    r.id = e.id;
    r.name = e.name;
    r.action = e.action;
    r.exit_code = e.action == "die" ? e.exit_code : -1;
    r.health = e.health;
    if (e.action == "kill" || e.action == "stop") stopped_[e.id] = e.time_ns;
    if (e.action == "die") {
        auto stop = stopped_.find(e.id);
        r.stop = stop != stopped_.end() && e.time_ns - stop->second <= alerts::kStopLeadNs && stop->second <= e.time_ns;
    }

    if (e.action == "die") {
        // At once: the container may be removed any moment now.
        capture(e);
    } else if (e.action == "health_status" && e.health == "unhealthy") {
        inspect_details details;
        if (inspect(e.id, &details) && !details.health_log.empty()) r.output = details.health_log.back().output;
    }
    keep(r, key);
}

// podman 4.3 writes a check's health_status event while the check runs,
// with the status podman stored before it: the change to unhealthy that a
// check makes shows only in the next check's event, an interval later, and
// never after a check run by hand (`podman healthcheck run`). So when a
// check of a container not yet unhealthy fails (its exec ended with a code
// other than 0), the container is read back once podman stored the
// check's result: turned unhealthy, that is the change, at the exec's end.
// The next check's event then repeats it and is no change. A passing
// check costs nothing; another exec (one of `podman exec`) is no check.
void recorder::check_ended(const engine_event &e) {
    const auto check = checking_.find(e.id);
    if (check == checking_.end()) return;
    const long long check_ns = check->second;
    checking_.erase(check);
    if (e.exit_code == 0 || health_[e.id] == "unhealthy") return;
    inspect_details details;
    for (int tries = 0;; ++tries) {
        if (!inspect(e.id, &details) || details.health_log.empty()) return;
        // podman stores the result after the exec's end: the check is in
        // the log once the newest run ended after its event (the details
        // keep times to the millisecond).
        long long end_ns = 0;
        utc_instant end;
        if (parse_rfc3339(details.health_log.back().end, &end) && unix_ns(end, &end_ns) &&
            end_ns >= check_ns / 1000000 * 1000000)
            break;
        if (tries + 1 >= kCheckStoredTries || host_hung_up()) return;
        pause(kCheckStoredPauseMs);
    }
    // Read back late, the log may already end with a later check, which
    // speaks for itself when its own exec ends: the status is not this
    // check's to tell.
    long long newest_start_ns = 0;
    utc_instant newest_start;
    if (parse_rfc3339(details.health_log.back().start, &newest_start) && unix_ns(newest_start, &newest_start_ns) &&
        newest_start_ns / 1000000 > e.time_ns / 1000000)
        return;
    if (details.health_status != "unhealthy") return;
    health_[e.id] = "unhealthy";
    record_event r;
    r.time_ns = e.time_ns;
    r.id = e.id;
    r.name = e.name;
    r.action = "health_status";
    r.health = "unhealthy";
    r.output = details.health_log.back().output;
    const event_key key(r.time_ns, r.id, r.action);
    if (!recorded_.count(key)) keep(r, key);
}

void recorder::keep(const record_event &r, const event_key &key) {
    write(events_, event_line(r));
    recorded_.insert(key);
    if (r.time_ns > last_ns_) last_ns_ = r.time_ns;
    // The engine gives its events in time order, and the next time it is
    // asked, it starts at the second of the latest: only the keys from
    // that second on can come again.
    recorded_.erase(recorded_.begin(),
                    recorded_.lower_bound(event_key(last_ns_ / kNsPerSecond * kNsPerSecond, "", "")));
    for (auto it = stopped_.begin(); it != stopped_.end();)
        it = last_ns_ - it->second > alerts::kStopLeadNs ? stopped_.erase(it) : std::next(it);
    if (!fresh_ || r.time_ns >= started_ns_ - kFreshNs) alerts_.take(r, wall_ns());
}

void recorder::handle(const char *line, size_t length) {
    engine_event e;
    bool is_event = false;
    try {
        is_event = parse_engine_event(line, length, &e);
    } catch (const std::bad_alloc &) {
        short_of_memory("an event line of " + std::to_string(length) + " bytes");
        return;
    }
    if (is_event) {
        take(e);
        return;
    }
    // The engine's own complaint ("Cannot connect to the Docker daemon"),
    // said once the events end.
    if (stream_error_.empty() && length) stream_error_.assign(line, length < 500 ? length : 500);
}

void recorder::pause(int ms) {
    const long long end = mono_ns() + static_cast<long long>(ms) * 1000000;
    while (!host_hung_up()) {
        long long left = end - mono_ns();
        if (left <= 0) return;
        int wait = static_cast<int>((left + 999999) / 1000000);
        const int tick = alerts_.next_tick_ms(wall_ns());
        if (tick >= 0 && tick < wait) wait = tick;
        poll_letting_signals_in(nullptr, 0, wait);
        take_child_exited();
        alerts_.tick(wall_ns());
    }
}

int recorder::run() {
    // A file size limit (systemd's LimitFSIZE=, a shell's ulimit) would
    // end the recorder at the write that passes it: as a full disk, that
    // write fails instead, is taken back and said once.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!s_.rt.available) {
        complain("no container runtime found (DOCKER_BIN, or docker or podman on PATH)", LOG_ERR);
        return 1;
    }
    started_ns_ = wall_ns();
    load();
    compact();

    int backoff = kBackoffFirstMs;
    bool said_lost = false;
    while (!host_hung_up()) {
        const long long since = last_ns_ ? last_ns_ / kNsPerSecond : started_ns_ / kNsPerSecond - kRecordKeepSeconds;
        // Older keys can no longer come again.
        recorded_.erase(recorded_.begin(), recorded_.lower_bound(event_key(since * kNsPerSecond, "", "")));
        const std::string command = follow_command(s_.rt, since);
        stream_error_.clear();
        const long long connected = mono_ns();
        if (stream_.start(command.c_str())) {
            auto each = [this](const char *line, size_t length) { handle(line, length); };
            for (;;) {
                if (host_hung_up()) break;
                if (mono_ns() >= next_compact_) compact();
                int wait = alerts_.next_tick_ms(wall_ns());
                const long long to_compact = (next_compact_ - mono_ns()) / 1000000 + 1;
                if (wait < 0 || wait > to_compact) wait = static_cast<int>(to_compact);
                const bool going = stream_.wait(wait, each);
                take_child_exited();
                alerts_.tick(wall_ns());
                if (!going) break;
            }
        }
        if (host_hung_up()) break;
        if (mono_ns() - connected >= kSteadyNs) {
            backoff = kBackoffFirstMs;
            said_lost = false;
        }
        if (!said_lost) {
            complain("the engine's events ended (exit " + std::to_string(stream_.exit_status()) +
                         (stream_error_.empty() ? std::string() : ": " + stream_error_) +
                         "); following them again, in pauses of up to 30 s",
                     LOG_WARNING);
            said_lost = true;
        }
        pause(backoff);
        backoff = backoff * 2 > kBackoffMaxMs ? kBackoffMaxMs : backoff * 2;
    }
    stream_.stop();
    return 0;
}

}  // namespace

int run_recorder(const recorder_settings &settings) {
    recorder r(settings);
    return r.run();
}
