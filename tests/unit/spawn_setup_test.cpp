// The process runner when one of the posix_spawn set-up calls fails (they
// may, for want of memory): the command is one that could not be started,
// reported as such (no text, status -1), and it does not run, not even set
// up in part. This executable defines the set-up calls itself; its
// definitions win over the C library's for the runner linked into it, and
// pass each call on to the C library unless the test has chosen that one
// to fail. A program of its own, so that no other test meets them.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "proc/process_runner.h"
#include "proc/signals.h"

namespace {

// The set-up call to fail, by name; null passes every call on.
const char *g_failing = nullptr;
// How often each set-up call was made.
std::map<std::string, int> g_calls;

int pass_or_fail(const char *name) {
    ++g_calls[name];
    return g_failing && std::strcmp(g_failing, name) == 0 ? ENOMEM : 0;
}

template <class Fn>
Fn c_library(const char *name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

#define HULLMON_SETUP_CALL(name, params, args)                     \
    extern "C" int name params noexcept {                          \
        if (const int failed = pass_or_fail(#name)) return failed; \
        static const auto real = c_library<int(*) params>(#name);  \
        return real args;                                          \
    }

HULLMON_SETUP_CALL(posix_spawn_file_actions_init, (posix_spawn_file_actions_t * files), (files))
HULLMON_SETUP_CALL(posix_spawn_file_actions_adddup2, (posix_spawn_file_actions_t * files, int fd, int new_fd),
                   (files, fd, new_fd))
HULLMON_SETUP_CALL(posix_spawn_file_actions_addopen,
                   (posix_spawn_file_actions_t *__restrict files, int fd, const char *__restrict path, int flags,
                    mode_t mode),
                   (files, fd, path, flags, mode))
HULLMON_SETUP_CALL(posix_spawnattr_init, (posix_spawnattr_t * attr), (attr))
HULLMON_SETUP_CALL(posix_spawnattr_setsigdefault, (posix_spawnattr_t *__restrict attr, const sigset_t *__restrict set),
                   (attr, set))
HULLMON_SETUP_CALL(posix_spawnattr_setsigmask, (posix_spawnattr_t *__restrict attr, const sigset_t *__restrict set),
                   (attr, set))
HULLMON_SETUP_CALL(posix_spawnattr_setpgroup, (posix_spawnattr_t * attr, pid_t group), (attr, group))
HULLMON_SETUP_CALL(posix_spawnattr_setflags, (posix_spawnattr_t * attr, short flags), (attr, flags))

namespace {

const char *const kSetupCalls[] = {
    "posix_spawn_file_actions_init", "posix_spawn_file_actions_adddup2", "posix_spawn_file_actions_addopen",
    "posix_spawnattr_init",          "posix_spawnattr_setsigdefault",    "posix_spawnattr_setsigmask",
    "posix_spawnattr_setpgroup",     "posix_spawnattr_setflags",
};

int open_descriptors() {
    int n = 0;
    if (DIR *dir = opendir("/proc/self/fd")) {
        while (readdir(dir)) ++n;
        closedir(dir);
    }
    return n;
}

struct outcome {
    bool has_text;
    std::string text;
    int status;
    bool ran;  // the command's own mark was made
};

outcome run_marking(const char *failing) {
    char folder[] = "/tmp/hullmon-spawn-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    const std::string mark = std::string(folder) + "/ran";
    const std::string command = "touch '" + mark + "'; echo ran";
    const char *commands[] = {command.c_str()};

    install_signal_handling();
    process_runner runner(deadline_after(monotonic_now(), 30), environ);
    command_output out;
    g_failing = failing;
    runner.run(commands, &out, 1);
    g_failing = nullptr;

    outcome o{out.text != nullptr, out.text ? out.text.get() : "", out.status, access(mark.c_str(), F_OK) == 0};
    unlink(mark.c_str());
    rmdir(folder);
    return o;
}

// The calls are really the ones defined here: a run without a failure
// makes each (once, or twice for the two pipes) and runs the command.
TEST(SpawnSetup, EveryCallPassedOn) {
    g_calls.clear();
    const outcome o = run_marking(nullptr);
    EXPECT_TRUE(o.ran);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.text, "ran\n");
    // adddup2 twice: standard output and standard error each into a pipe.
    for (const char *call : kSetupCalls)
        EXPECT_EQ(g_calls[call], std::strcmp(call, "posix_spawn_file_actions_adddup2") == 0 ? 2 : 1) << call;
}

TEST(SpawnSetup, AFailedCallIsACommandThatCouldNotStart) {
    for (const char *call : kSetupCalls) {
        SCOPED_TRACE(call);
        const int descriptors = open_descriptors();
        const outcome o = run_marking(call);
        EXPECT_FALSE(o.ran);
        EXPECT_FALSE(o.has_text);
        EXPECT_EQ(o.status, -1);
        // Neither end of the output pipe is left open.
        EXPECT_EQ(open_descriptors(), descriptors);
    }
}

}  // namespace
