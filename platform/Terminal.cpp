// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/Terminal.h"

#include <csignal>
#include <pthread.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

bool IsTerminal(int Fd) {
    return ::isatty(Fd) == 1;
}

int TerminalColumns(int Fd) {
    winsize size{};
    if (::ioctl(Fd, TIOCGWINSZ, &size) == 0)
        return size.ws_col;
    return 0;
}

bool CatchSignal(int Signal, void (*Handler)(int), bool Once) {
    struct sigaction old {};
    if (::sigaction(Signal, nullptr, &old) != 0 || old.sa_handler == SIG_IGN)
        return false;
    struct sigaction action {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | (Once ? SA_RESETHAND : 0);
    return ::sigaction(Signal, &action, nullptr) == 0;
}

void RaiseWithDefaultAction(int Signal) {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(Signal, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, Signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(Signal);
}

} // namespace platform
