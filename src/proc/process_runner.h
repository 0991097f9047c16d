#pragma once

#include "proc/capture.h"
#include "proc/deadline.h"
#include "proc/runner.h"

// The runner of real runtime commands. Each command line runs under
// /bin/sh -c in a process group of its own, with every signal at its
// default and an empty signal mask, the environment it was given,
// standard input from /dev/null, and standard output and standard error
// each into a pipe of its own that is read as it fills (all of a request's
// commands at once, through poll). Both are folded as capture_append does.
// Standard error never reaches the host's error log: a command line that
// wants it with its output says "2>&1". run_lines hands the lines of
// standard output on after each read, and then pauses 1 ms so that a
// command writing a line at a time fills its pipe for the next read
// instead of waking the runner once a line.
//
// Endings:
//   - normal: once a command's output has ended and its shell has exited,
//     what is left of its group is killed and collected;
//   - the deadline passes: SIGTERM to each unfinished group, SIGKILL one
//     second later; such a command reports status 124 and its text ends
//     with the line "hullmon: timed out after N s", and so does its
//     standard error's text;
//   - the host hangs up (see signals.h): SIGKILL to each unfinished group;
//   - output or error output that cannot be held: SIGKILL to that group,
//     status -1, no text.
// In every case each process of each group has been collected before run
// returns. Waits rely on the signal handling of signals.h: install it
// before the first run.
class process_runner : public command_runner {
public:
    // env: the commands' environment, a null-terminated array of
    // "NAME=VALUE" texts that must outlive the runner.
    process_runner(const deadline &until, char *const *env) : until_(until), env_(env) {}
    void run(const char *const *commands, command_output *out, int count) override;
    void run_lines(const char *command, command_output *out, line_sink &lines) override;

private:
    // run's work; sinks[i], when not null, takes commands[i]'s lines.
    void run_each(const char *const *commands, command_output *out, line_sink *const *sinks, int count);

    deadline until_;
    char *const *env_;
};

// Exit status of a command that the deadline ended, as timeout(1) reports.
constexpr int kTimedOutStatus = 124;

// Appends the deadline's line ("hullmon: timed out after N s" and a line
// feed) to a command's captured text, with a line feed first when the text
// is not empty and does not end with one. Returns false when memory runs
// out.
bool append_timeout_note(capture_text *cap, int seconds);

// Decodes a wait status into the exit status a runner reports: the exit
// code (0..255), 128 + N for death by signal N, -1 for anything else.
int exit_status_of(int wait_status);
