#include "proc/signals.h"

#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

namespace {

volatile sig_atomic_t g_hung_up = 0;
volatile sig_atomic_t g_child_exited = 0;
bool g_installed = false;
// The signal mask from before the set-up, with which waits let the held
// signals through.
sigset_t g_wait_mask;
// Set when a part of the set-up that the waits rely on failed: a wait may
// then miss the signal that should end it, so it looks again every
// kStepMs, and every look counts as an exited command.
bool g_stepping = false;
constexpr int kStepMs = 50;

void on_hangup(int) { g_hung_up = 1; }
void on_child(int) { g_child_exited = 1; }

bool set_action(int sig, void (*handler)(int), int flags) {
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_handler = handler;
    sa.sa_flags = flags;
    return sigaction(sig, &sa, nullptr) == 0;
}

}  // namespace

void install_signal_handling() {
    if (g_installed) return;
    g_installed = true;

    sigset_t held;
    sigemptyset(&held);
    for (int sig : kHeldSignals) sigaddset(&held, sig);
    // A SIGPIPE that cannot be ignored is held for the whole run instead:
    // a write to a host that hung up then fails with EPIPE all the same.
    const bool pipe_held = !set_action(SIGPIPE, SIG_IGN, 0);
    if (pipe_held) sigaddset(&held, SIGPIPE);

    if (sigprocmask(SIG_BLOCK, &held, &g_wait_mask) != 0) {
        // Nothing is held: a signal may come between a look at the flags
        // and the wait, so waits look again in steps. They keep the mask
        // as it is.
        g_stepping = true;
        if (sigprocmask(SIG_BLOCK, nullptr, &g_wait_mask) != 0) sigemptyset(&g_wait_mask);
    } else {
        for (int sig : kHeldSignals) sigdelset(&g_wait_mask, sig);
    }
    if (pipe_held) sigaddset(&g_wait_mask, SIGPIPE);

    // No SA_RESTART: a wait must end when one of them comes in.
    for (int sig : kHeldSignals) {
        const bool child = sig == SIGCHLD;
        if (set_action(sig, child ? on_child : on_hangup, child ? SA_NOCLDSTOP : 0)) continue;
        if (child) {
            // No wait ends when a command exits: waits look in steps.
            g_stepping = true;
        } else {
            // Its default would end the run without a reply: it stays held
            // during waits too, and the run goes on as if it never came.
            sigaddset(&g_wait_mask, sig);
        }
    }

    // Processes orphaned inside a command's group come to hullmon instead
    // of to init, so none stays behind as a zombie of an init that does
    // not reap. When the kernel refuses, they go to init as without it:
    // the command is still collected and its whole group killed, so there
    // is nothing else to do.
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) return;
}

bool host_hung_up() { return g_hung_up != 0; }

bool take_child_exited() {
    bool was = g_child_exited != 0 || g_stepping;
    g_child_exited = 0;
    return was;
}

int poll_letting_signals_in(pollfd *fds, nfds_t count, int timeout_ms) {
    const bool step = g_stepping && (timeout_ms < 0 || timeout_ms > kStepMs);
    if (step) timeout_ms = kStepMs;
    timespec wait;
    if (timeout_ms >= 0) {
        wait.tv_sec = timeout_ms / 1000;
        wait.tv_nsec = static_cast<long>(timeout_ms % 1000) * 1000000L;
    }
    const int ready = ppoll(fds, count, timeout_ms >= 0 ? &wait : nullptr, &g_wait_mask);
    if (ready == 0 && step) {
        // A step, not the caller's timeout: as if a signal had come in.
        errno = EINTR;
        return -1;
    }
    return ready;
}
