#include "core/platform/process.h"

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

namespace ferrant::platform {

void ignoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

} // namespace ferrant::platform
