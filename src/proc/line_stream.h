#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

// A command that runs until it ends or is stopped and whose output is read
// line by line as it comes: the recorder's follower of the engine's
// events. It starts as the process runner's commands do (proc/spawn.h):
// its own process group, default signals, the environment it is given.
// Waits rely on the signal handling of signals.h: install it first.
class line_stream {
public:
    // env: the command's environment, a null-terminated array that must
    // outlive the stream.
    explicit line_stream(char *const *env) : env_(env) {}
    ~line_stream() { stop(); }
    line_stream(const line_stream &) = delete;
    line_stream &operator=(const line_stream &) = delete;

    // Most bytes of one line; the rest of a longer line is dropped.
    static constexpr size_t kLineMax = 1 << 20;

    // Starts the command line (stopping one that still runs). Returns false
    // when it could not be started.
    bool start(const char *command);
    bool running() const { return pid_ > 0; }

    // Waits at most timeout_ms (-1: without end) for output, and hands
    // each whole line that came to each(line, length), without its line
    // feed (nor a CR before it). Returns early when a held signal comes in
    // (see host_hung_up). Returns false once the command's output has
    // ended: the command has then been collected, with its whole group,
    // and exit_status() tells how it ended; a last line without a line
    // feed has been handed over.
    bool wait(int timeout_ms, const std::function<void(const char *, size_t)> &each);

    // Ends the command and its whole group and collects them: SIGTERM, and
    // SIGKILL to what is left 2 s later (sudo passes the SIGTERM on to a
    // command it runs as root; the SIGKILL would reach sudo alone).
    void stop();

    // How the last command ended: as the process runner reports it (0 to
    // 255, 128 + N for signal N, -1 for none).
    int exit_status() const { return status_; }

private:
    void hand_over(const char *data, size_t n, const std::function<void(const char *, size_t)> &each);
    void collect();

    char *const *env_;
    pid_t pid_ = -1;
    int fd_ = -1;
    int status_ = -1;
    int wait_status_ = -1;   // the shell's, once collected
    bool reaped_ = false;    // the shell has been collected
    std::string partial_;    // the start of a line whose line feed has not come
    bool dropping_ = false;  // the line under way outgrew kLineMax
};
