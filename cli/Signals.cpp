// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Signals.h"

#include <csignal>
#include <initializer_list>

#include <pthread.h>

namespace cli {
namespace {

volatile std::sig_atomic_t Caught = 0;

extern "C" void OnEndingSignal(int signal) {
    if (!Caught)
        Caught = signal;
}

} // namespace

void CatchEndingSignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        // Only a second Ctrl+C ends the program at once: timeout sends SIGTERM
        // to the program and to its group, a closed pipe raises SIGPIPE at
        // every write, and neither may cut off the rows found.
        action.sa_flags = SA_RESTART | (signal == SIGINT ? SA_RESETHAND : 0);
        ::sigaction(signal, &action, nullptr);
    }
}

int CaughtSignal() {
    return Caught;
}

int EndBySignal(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    return 128 + signal;
}

} // namespace cli
