#include "proc/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <csignal>

#include "proc/signals.h"

pid_t spawn_command(const char *command, char *const *env, int *read_fd, int *err_fd) {
    int ends[2];
    int err_ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    if (err_fd && pipe2(err_ends, O_CLOEXEC) != 0) {
        close(ends[0]);
        close(ends[1]);
        return -1;
    }

    posix_spawn_file_actions_t files;
    posix_spawnattr_t attr;
    const bool files_made = posix_spawn_file_actions_init(&files) == 0;
    const bool attr_made = posix_spawnattr_init(&attr) == 0;
    // hullmon ignores SIGPIPE (and the recorder SIGXFSZ) and holds back the
    // host's signals; a runtime command must meet none of it, or it would
    // behave unlike it does from a shell (a tool writing into a closed pipe
    // would spin on errors).
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    for (int sig : kHeldSignals) sigaddset(&defaults, sig);
    sigset_t none;
    sigemptyset(&none);
    const bool set_up =
        files_made && attr_made && posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO) == 0 &&
        (!err_fd || posix_spawn_file_actions_adddup2(&files, err_ends[1], STDERR_FILENO) == 0) &&
        posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0 &&
        posix_spawnattr_setsigdefault(&attr, &defaults) == 0 && posix_spawnattr_setsigmask(&attr, &none) == 0 &&
        posix_spawnattr_setpgroup(&attr, 0) == 0 &&
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;

    char sh[] = "sh";
    char dash_c[] = "-c";
    char *argv[] = {sh, dash_c, const_cast<char *>(command), nullptr};
    pid_t pid = -1;
    const bool started = set_up && posix_spawn(&pid, "/bin/sh", &files, &attr, argv, env) == 0;
    if (attr_made) posix_spawnattr_destroy(&attr);
    if (files_made) posix_spawn_file_actions_destroy(&files);
    close(ends[1]);
    if (err_fd) close(err_ends[1]);
    if (!started) {
        close(ends[0]);
        if (err_fd) close(err_ends[0]);
        return -1;
    }
    *read_fd = ends[0];
    if (err_fd) *err_fd = err_ends[0];
    return pid;
}
