#pragma once
// Mount namespaces for tests that mount: the probe whether this process may make one, and the
// step that moves the calling process into a private one, so that its mounts are seen by nobody
// else. Tests call the second in a child (a death test) and skip when the first says no.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ferrant::test {

// True when this process may make a mount namespace of its own (root, outside a locked-down
// container); tried in a child so that this process keeps its namespace.
inline bool canUnshareMounts() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(::unshare(CLONE_NEWNS) == 0 ? 0 : 1);
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Moves the calling process into a mount namespace of its own whose mounts do not propagate
// back; false when that is refused.
inline bool enterPrivateMountNamespace() {
    return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

} // namespace ferrant::test
