#pragma once

#include <sys/types.h>

// Starts one command line under /bin/sh -c in a process group of its own
// (its pid is the group's id), with every signal at its default and an
// empty signal mask, the environment env (a null-terminated array),
// standard input from /dev/null and standard output into a new pipe whose
// read end (close-on-exec) goes to *read_fd; with err_fd, standard error
// into a pipe of its own whose read end goes to *err_fd (without, the
// command shares the caller's). Returns the pid, or -1 when
// it could not be started: every set-up call may fail (for want of
// memory), and a command set up in part could run with the caller's
// input, its held signals or in its process group, so then it is not
// started at all.
pid_t spawn_command(const char *command, char *const *env, int *read_fd, int *err_fd = nullptr);
