// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Signals.h"

#include "platform/Terminal.h"

#include <csignal>
#include <initializer_list>

namespace cli {
namespace {

volatile std::sig_atomic_t Caught = 0;

extern "C" void OnEndingSignal(int signal) {
    if (!Caught)
        Caught = signal;
}

} // namespace

void CatchEndingSignals() {
    // Only a second Ctrl+C ends the program at once, and only one pressed
    // as a second: timeout sends its signal to the program and to its
    // group, a closed pipe raises SIGPIPE at every write, and none of them
    // may cut off the rows found.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE})
        platform::CatchSignal(signal, OnEndingSignal, signal == SIGINT);
}

int CaughtSignal() {
    return Caught;
}

int EndBySignal(int signal) {
    platform::RaiseWithDefaultAction(signal);
    return 128 + signal;
}

} // namespace cli
