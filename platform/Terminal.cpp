// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Terminal.h"

#include <atomic>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

// Queries the terminal through isatty and ioctl, and manages signal handlers. For a handler wanted
// once, CatchSignal fills per-signal tables that OnceThenDefault reads when the signal arrives; a
// late enough repeat goes on to RaiseWithDefaultAction.
bool IsTerminal(int Fd) {
    return ::isatty(Fd) == 1;
}

int TerminalColumns(int Fd) {
    winsize size{};
    if (::ioctl(Fd, TIOCGWINSZ, &size) == 0)
        return size.ws_col;
    return 0;
}

namespace {

// Usable indices are 1 to 64; CatchSignal refuses others, so the handler can index the tables
// unchecked.
constexpr int SignalCount = 65;
// Set before the handler is installed, read in it.
void (*OnceHandlers[SignalCount])(int) = {};
/// When the first of each signal came (CLOCK_MONOTONIC, in nanoseconds), 0
/// before it came.
std::atomic<std::int64_t> FirstAt[SignalCount] = {};

extern "C" void OnceThenDefault(int Signal) {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const std::int64_t at = std::int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
    std::int64_t first = 0;
    // Only the first arrival swaps 0 for its time. Otherwise the exchange loads the stored time
    // into first for the test below: a repeat after 40 ms is dropped, one after 100 ms acts.
    if (FirstAt[Signal].compare_exchange_strong(first, at)) {
        OnceHandlers[Signal](Signal);
        return;
    }
    if (at - first >= std::int64_t{SecondSignalMillis} * 1'000'000)
        RaiseWithDefaultAction(Signal);
}

} // namespace

bool CatchSignal(int Signal, void (*Handler)(int), bool Once) {
    struct sigaction old {};
    if (Signal <= 0 || Signal >= SignalCount || ::sigaction(Signal, nullptr, &old) != 0 ||
        old.sa_handler == SIG_IGN)
        return false;
    struct sigaction action {};
    if (Once) {
        OnceHandlers[Signal] = Handler;
        FirstAt[Signal].store(0);
    }
    action.sa_handler = Once ? OnceThenDefault : Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(Signal, &action, nullptr) == 0;
}

void RaiseWithDefaultAction(int Signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(Signal, &action, nullptr);
    // A signal is blocked while its own handler runs; without unblocking it, raise would leave it
    // pending until that handler returned.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, Signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(Signal);
}

} // namespace platform
