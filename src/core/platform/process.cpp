#include "core/platform/process.h"

#include <csignal>
#include <unistd.h>

namespace ferrant::platform {

void ignoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

bool isTerminal(int fd) {
    return ::isatty(fd) == 1;
}

} // namespace ferrant::platform
