// The signal set-up when one of its calls fails: the run still does its
// work and answers. Each case runs in a child process of its own, since
// the set-up is made once per process; in it, this executable's own
// sigaction, sigprocmask and prctl fail the chosen call and pass every
// other on to the C library. A program of its own, so that no other test
// meets them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstring>
#include <string>

#include "proc/process_runner.h"
#include "proc/signals.h"

namespace {

// The call to fail: "sigprocmask", "prctl", or "sigaction" for g_fail_sig.
const char *g_fail = nullptr;
int g_fail_sig = 0;
int g_failed = 0;  // how often the chosen call was failed

template <class Fn>
Fn c_library(const char *name) {
    return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

bool fails(const char *name, int sig = 0) {
    if (!g_fail || std::strcmp(g_fail, name) != 0 || (sig && sig != g_fail_sig)) return false;
    ++g_failed;
    errno = EINVAL;
    return true;
}

}  // namespace

extern "C" int sigaction(int sig, const struct sigaction *act, struct sigaction *old) noexcept {
    if (act && fails("sigaction", sig)) return -1;
    static const auto real = c_library<int (*)(int, const struct sigaction *, struct sigaction *)>("sigaction");
    return real(sig, act, old);
}

extern "C" int sigprocmask(int how, const sigset_t *set, sigset_t *old) noexcept {
    if (set && fails("sigprocmask")) return -1;
    static const auto real = c_library<int (*)(int, const sigset_t *, sigset_t *)>("sigprocmask");
    return real(how, set, old);
}

extern "C" int prctl(int option, ...) noexcept {
    va_list args;
    va_start(args, option);
    unsigned long a[4];
    for (unsigned long &v : a) v = va_arg(args, unsigned long);
    va_end(args);
    if (fails("prctl")) return -1;
    static const auto real = c_library<int (*)(int, ...)>("prctl");
    return real(option, a[0], a[1], a[2], a[3]);
}

namespace {

// What went wrong in the child, one bit each; 0 when the run did its work.
enum : int {
    kNotFailed = 1,     // the chosen call was never made
    kQuickCommand = 2,  // a command that exits at once was not seen to
    kPipe = 4,          // a write to a closed pipe did not fail with EPIPE
    kHangUp = 8,        // SIGTERM was not met as the set-up promises
};

int run_child(const char *fail, int sig) {
    g_fail = fail;
    g_fail_sig = sig;
    install_signal_handling();
    g_fail = nullptr;
    int wrong = fail && g_failed == 0 ? kNotFailed : 0;

    // A command that ends at once is seen to end, long before its deadline
    // (which would make it 124 with a note).
    {
        const char *commands[] = {"echo ran"};
        command_output out;
        process_runner(deadline_after(monotonic_now(), 5), environ).run(commands, &out, 1);
        if (out.status != 0 || !out.text || std::strcmp(out.text.get(), "ran\n") != 0) wrong |= kQuickCommand;
    }

    // A host that hung up does not end the run.
    int ends[2];
    if (pipe(ends) == 0) {
        close(ends[0]);
        if (write(ends[1], "x", 1) != -1 || errno != EPIPE) wrong |= kPipe;
        close(ends[1]);
    }

    // The host's SIGTERM, sent while a command runs: met as a hang-up that
    // ends the command, or, when its handler could not be set, held so the
    // command ends as it would have. Either way the run goes on to here.
    {
        const char *commands[] = {"kill -TERM $PPID; sleep 1; echo late"};
        command_output out;
        process_runner(deadline_after(monotonic_now(), 5), environ).run(commands, &out, 1);
        const bool held = fail && std::strcmp(fail, "sigaction") == 0 && sig == SIGTERM;
        const bool finished = out.status == 0 && out.text && std::strcmp(out.text.get(), "late\n") == 0;
        if (held ? (host_hung_up() || !finished) : (!host_hung_up() || finished)) wrong |= kHangUp;
    }
    return wrong;
}

// Runs the case in a child; its exit code says what went wrong.
int outcome_of(const char *fail, int sig) {
    const pid_t pid = fork();
    if (pid == 0) _exit(run_child(fail, sig));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

TEST(SignalSetup, EveryFailureStillAnswers) {
    const struct {
        const char *fail;
        int sig;
    } cases[] = {
        {nullptr, 0},          {"sigprocmask", 0},     {"sigaction", SIGPIPE}, {"sigaction", SIGTERM},
        {"sigaction", SIGHUP}, {"sigaction", SIGCHLD}, {"prctl", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fail ? c.fail : "none") + " " + (c.sig ? strsignal(c.sig) : ""));
        // 0: all went as it should; 1000 + n: the child was ended by signal n.
        EXPECT_EQ(outcome_of(c.fail, c.sig), 0);
    }
}

}  // namespace
