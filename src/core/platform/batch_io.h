#pragma once
// Folders opened and descriptors closed in batches. Closing takes one io_uring submission for a
// whole batch where the kernel offers io_uring, otherwise one system call each; the results are
// the same either way, a batch only saves the kernel entries, which a walk of many small folders
// spends more on than on the work itself. Opening takes one call each (see openFoldersAt).

#include <cstddef>
#include <span>

namespace ferrant::platform {

struct TOpenRequest {
    int dirFd = -1;             // the folder the name is looked up in
    const char* name = nullptr; // NUL-terminated, one path component
    int result = -1;            // the new descriptor, or -errno

    // The open failed for want of descriptors (the process's or the system's), not because of
    // the folder.
    bool outOfDescriptors() const;
};

// Opens each request's name below its dirFd as a folder to list: read-only, O_DIRECTORY,
// O_NOFOLLOW, O_CLOEXEC, as openat does, one call each.
void openFoldersAt(std::span<TOpenRequest> requests);

// Closes every descriptor (negative ones are skipped). It never takes a descriptor of its own.
void closeAll(std::span<const int> fds);

// True when batches go through io_uring (it may be missing, or refused to this process). Makes
// the first ring (one descriptor) when there is none yet.
bool batchRingInUse();
// For tests: false makes every batch take one system call per item.
void setBatchRingAllowed(bool allowed);

} // namespace ferrant::platform
