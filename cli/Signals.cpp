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
        // A write into a closed pipe raises SIGPIPE even when part of it went
        // through, and the next write raises it again: only the signals a
        // user sends end the program at once the second time.
        action.sa_flags = SA_RESTART | (signal == SIGPIPE ? 0 : SA_RESETHAND);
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
