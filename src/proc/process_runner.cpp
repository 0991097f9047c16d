#include "proc/process_runner.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "proc/signals.h"
#include "proc/spawn.h"

namespace {

// As much as a pipe holds by default, so that a long output costs few reads.
constexpr size_t kReadChunk = 65536;
// Time a command gets between SIGTERM and SIGKILL once the deadline passed.
constexpr int kGraceSeconds = 1;
// Pause after each read of a command whose lines are read as they come.
constexpr int kGatherMs = 1;

// One of a command's two output streams: the read end of its pipe and
// what came through it.
struct stream {
    int fd = -1;  // -1 once closed
    capture_text cap;
    line_sink *lines = nullptr;  // takes the lines as they come, when set
    line_cursor handed;
};

struct child {
    pid_t pid = -1;       // also its process group; -1 when not started
    stream out;           // standard output
    stream err;           // standard error
    bool reaped = false;  // its shell has been collected
    int wait_status = 0;
    bool overflow = false;     // its output could not be held
    bool ended_by_us = false;  // the deadline or the host's hang-up ended it
};

bool finished(const child &c) { return c.pid < 0 || (c.out.fd < 0 && c.err.fd < 0 && c.reaped); }

void close_stream(stream &s) {
    if (s.fd >= 0) close(s.fd);
    s.fd = -1;
}

void close_output(child &c) {
    close_stream(c.out);
    close_stream(c.err);
}

void signal_unfinished(child *kids, int count, int sig) {
    for (int i = 0; i < count; ++i) {
        if (finished(kids[i])) continue;
        kill(-kids[i].pid, sig);
        kids[i].ended_by_us = true;
    }
}

void collect_exited(child *kids, int count) {
    for (int i = 0; i < count; ++i) {
        child &c = kids[i];
        if (c.pid < 0 || c.reaped) continue;
        pid_t got = waitpid(c.pid, &c.wait_status, WNOHANG);
        if (got == c.pid || (got < 0 && errno == ECHILD)) c.reaped = true;
    }
}

// Reads what is waiting on one of c's streams, s.
void read_output(child &c, stream &s) {
    char chunk[kReadChunk];
    ssize_t n = read(s.fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        if (s.lines) capture_hand_rest(s.cap, &s.handed, *s.lines);
        close_stream(s);
        return;
    }
    if (!capture_append(&s.cap, chunk, static_cast<size_t>(n))) {
        // Nothing more of it can be kept: end it rather than wait for it.
        c.overflow = true;
        kill(-c.pid, SIGKILL);
        close_output(c);
        return;
    }
    if (s.lines) capture_hand_lines(s.cap, &s.handed, *s.lines);
}

// Gives a stream that printed nothing its text, the empty one. Returns
// false when memory runs out.
bool hold_text(capture_text *cap) {
    if (cap->text) return true;
    cap->text.reset(static_cast<char *>(std::malloc(1)));
    if (!cap->text) return false;
    cap->text.get()[0] = '\0';
    cap->capacity = 1;
    return true;
}

// Waits for the shell, then ends and collects whatever else still runs in
// its group, so that no process of the command outlives the request.
void collect_group(child &c) {
    close_output(c);
    while (!c.reaped) {
        pid_t got = waitpid(c.pid, &c.wait_status, 0);
        if (got == c.pid || (got < 0 && errno != EINTR)) c.reaped = true;
    }
    if (kill(-c.pid, SIGKILL) != 0) return;
    for (;;) {
        pid_t got = waitpid(-c.pid, nullptr, 0);
        if (got < 0 && errno != EINTR) break;
    }
}

}  // namespace

bool append_timeout_note(capture_text *cap, int seconds) {
    char note[64];
    int len = std::snprintf(note, sizeof note, "%shullmon: timed out after %d s\n",
                            cap->length && cap->text.get()[cap->length - 1] != '\n' ? "\n" : "", seconds);
    // The note is hullmon's own text, not the command's: a lone CR the
    // command printed last stays a CR instead of being folded with the
    // note's line feed as capture_append would.
    if (!capture_reserve(cap, static_cast<size_t>(len))) return false;
    std::memcpy(cap->text.get() + cap->length, note, static_cast<size_t>(len) + 1);
    cap->length += static_cast<size_t>(len);
    return true;
}

int exit_status_of(int wait_status) {
    if (wait_status == -1) return -1;
    if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
    if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
    return -1;
}

void process_runner::run(const char *const *commands, command_output *out, int count) {
    line_sink *const none[kMaxCommands] = {};
    run_each(commands, out, none, count);
}

void process_runner::run_lines(const char *command, command_output *out, line_sink &lines) {
    const char *const commands[] = {command};
    line_sink *const sinks[] = {&lines};
    run_each(commands, out, sinks, 1);
}

void process_runner::run_each(const char *const *commands, command_output *out, line_sink *const *sinks, int count) {
    if (count > kMaxCommands) count = kMaxCommands;

    child kids[kMaxCommands];
    for (int i = 0; i < count; ++i) {
        kids[i].out.lines = sinks[i];
        // A host that has gone already gets no new command.
        if (!host_hung_up()) kids[i].pid = spawn_command(commands[i], env_, &kids[i].out.fd, &kids[i].err.fd);
    }

    bool terminated = false;
    deadline kill_at = {};
    for (;;) {
        bool all_done = true;
        for (int i = 0; i < count; ++i) all_done = all_done && finished(kids[i]);
        if (all_done) break;
        if (host_hung_up()) {
            signal_unfinished(kids, count, SIGKILL);
            break;
        }
        if (!terminated && deadline_left_ms(until_) == 0) {
            signal_unfinished(kids, count, SIGTERM);
            terminated = true;
            kill_at = deadline_after(monotonic_now(), kGraceSeconds);
        }
        int wait_ms = deadline_left_ms(terminated ? kill_at : until_);
        if (terminated && wait_ms == 0) {
            signal_unfinished(kids, count, SIGKILL);
            break;
        }

        pollfd fds[2 * kMaxCommands];
        child *owner[2 * kMaxCommands];
        stream *from[2 * kMaxCommands];
        nfds_t n = 0;
        for (int i = 0; i < count; ++i) {
            if (kids[i].pid < 0) continue;
            for (stream *s : {&kids[i].out, &kids[i].err}) {
                if (s->fd < 0) continue;
                fds[n] = {s->fd, POLLIN, 0};
                owner[n] = &kids[i];
                from[n++] = s;
            }
        }
        int ready = poll_letting_signals_in(fds, n, wait_ms);
        if (take_child_exited()) collect_exited(kids, count);
        if (ready <= 0) continue;
        // A stream closed by an earlier read of this round (its group was
        // killed for want of memory) is not read again.
        bool took_lines = false;
        for (nfds_t k = 0; k < n; ++k) {
            if (!fds[k].revents || from[k]->fd < 0) continue;
            read_output(*owner[k], *from[k]);
            took_lines = took_lines || (from[k]->lines && from[k]->fd >= 0);
        }
        // A command that writes its lines one at a time (podman's events
        // do) would cost a wake-up, a read and a pass of the reader a
        // line: a short pause lets its pipe gather many lines for the next
        // read, and delays the end by at most that pause.
        if (took_lines) poll_letting_signals_in(nullptr, 0, kGatherMs);
    }

    for (int i = 0; i < count; ++i) {
        child &c = kids[i];
        out[i] = command_output();
        if (c.pid < 0) continue;
        collect_group(c);
        if (c.overflow) continue;
        const bool timed_out = c.ended_by_us && terminated;
        // A command that printed nothing still leaves a text: the empty one.
        if (!hold_text(&c.out.cap) || !hold_text(&c.err.cap) ||
            (timed_out &&
             (!append_timeout_note(&c.out.cap, until_.seconds) || !append_timeout_note(&c.err.cap, until_.seconds))))
            continue;
        out[i].status = timed_out ? kTimedOutStatus : exit_status_of(c.wait_status);
        out[i].length = c.out.cap.length;
        out[i].text = std::move(c.out.cap.text);
        out[i].errors_length = c.err.cap.length;
        out[i].errors = std::move(c.err.cap.text);
    }
}
