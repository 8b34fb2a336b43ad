#include "core/platform/process.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>

namespace ferrant::platform {

void ensureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open answers the lowest free descriptor, which is fd: the ones below are open by now.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd && opened >= 0) ::close(opened);
        if (opened != fd) ::_exit(2); // no safe place for the output: better not to run
    }
}

void ignoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

void ignoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
}

void reserveDescriptorTable() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur < 64) return;
    const rlim_t top = std::min<rlim_t>(limit.rlim_cur, 4096) - 1;
    // The lowest free descriptor from top on: the table grows to hold it, and stays grown.
    const int fd = ::fcntl(0, F_DUPFD_CLOEXEC, static_cast<int>(top));
    if (fd >= 0) ::close(fd);
}

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

int terminalColumns(int fd) {
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}

} // namespace ferrant::platform
