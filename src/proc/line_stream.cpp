#include "proc/line_stream.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "proc/process_runner.h"
#include "proc/signals.h"
#include "proc/spawn.h"

bool line_stream::start(const char *command) {
    stop();
    partial_.clear();
    dropping_ = false;
    status_ = -1;
    int fd = -1;
    const pid_t pid = spawn_command(command, env_, &fd);
    if (pid < 0) return false;
    pid_ = pid;
    fd_ = fd;
    return true;
}

void line_stream::hand_over(const char *data, size_t n, const std::function<void(const char *, size_t)> &each) {
    while (n) {
        const char *lf = static_cast<const char *>(std::memchr(data, '\n', n));
        const size_t piece = lf ? static_cast<size_t>(lf - data) : n;
        if (!dropping_) {
            if (partial_.size() + piece > kLineMax) {
                dropping_ = true;
                partial_.clear();
            } else {
                partial_.append(data, piece);
            }
        }
        if (!lf) return;
        if (!dropping_) {
            if (!partial_.empty() && partial_.back() == '\r') partial_.pop_back();
            each(partial_.data(), partial_.size());
        }
        partial_.clear();
        dropping_ = false;
        data = lf + 1;
        n -= piece + 1;
    }
}

bool line_stream::wait(int timeout_ms, const std::function<void(const char *, size_t)> &each) {
    if (pid_ < 0) return false;
    pollfd in = {fd_, POLLIN, 0};
    const int ready = poll_letting_signals_in(&in, 1, timeout_ms);
    if (ready <= 0) return true;
    char chunk[65536];
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    if (n > 0) {
        hand_over(chunk, static_cast<size_t>(n), each);
        return true;
    }
    if (!partial_.empty() && !dropping_) each(partial_.data(), partial_.size());
    partial_.clear();
    collect();
    return false;
}

namespace {

// How long a stopped command has to end after SIGTERM, and how long the
// members of its group have to go after it.
constexpr int kStopGraceMs = 2000;
constexpr int kStepMs = 20;

// Collects every member of process group `group` that ends within ms
// milliseconds; returns once none is left or the time is over. A member
// this process may not signal (root's engine client under sudo) is left to
// end on its own.
void reap_group(pid_t group, int ms) {
    for (int waited = 0;; waited += kStepMs) {
        const pid_t got = waitpid(-group, nullptr, WNOHANG);
        if (got > 0) continue;
        if ((got < 0 && errno != EINTR) || waited >= ms) return;
        usleep(kStepMs * 1000);
    }
}

}  // namespace

void line_stream::collect() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (!reaped_) {
        for (;;) {
            const pid_t got = waitpid(pid_, &wait_status_, 0);
            if (got == pid_) break;
            if (got < 0 && errno != EINTR) {
                wait_status_ = -1;
                break;
            }
        }
    }
    status_ = exit_status_of(wait_status_);
    // What the command left in its group goes with it; as the subreaper,
    // this process collects those members too.
    if (kill(-pid_, SIGKILL) == 0) reap_group(pid_, kStopGraceMs);
    pid_ = -1;
    reaped_ = false;
}

void line_stream::stop() {
    if (pid_ < 0) return;
    // SIGTERM first: under the sudo route the engine's client runs as root,
    // which this user may not signal, but sudo passes a SIGTERM on to it; a
    // SIGKILL would end sudo alone and leave the client running.
    kill(-pid_, SIGTERM);
    for (int waited = 0; waited < kStopGraceMs; waited += kStepMs) {
        const pid_t got = waitpid(pid_, &wait_status_, WNOHANG);
        if (got == pid_ || (got < 0 && errno != EINTR)) {
            reaped_ = true;
            break;
        }
        usleep(kStepMs * 1000);
    }
    if (!reaped_) kill(-pid_, SIGKILL);
    // The rest of its group gets the same chance to end on SIGTERM.
    reap_group(pid_, kStopGraceMs);
    collect();
}
