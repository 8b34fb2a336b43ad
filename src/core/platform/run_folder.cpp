/*
 * Gives a program a working folder of its own and clears away those left behind, using a flock on
 * the folder itself as the sign of use. The sweep looks at the run prefix alone, so it passes over
 * a folder that open has made but not yet locked. lockFd_ carries the lock and also tells whether
 * the object is open, so it stays open until close has removed the tree.
 */
#include "core/platform/run_folder.h"

#include "core/platform/file_ops.h"
#include "core/platform/locked_file.h"
#include "core/platform/safe_write.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ferrant::platform {
namespace {

constexpr const char* kRunPrefix = "FRNRun-";
constexpr const char* kNewPrefix = "FRNNew-";

int openFolderAt(int dir, const char* name) {
    return ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

} // namespace

bool isRunFolderHeld(int dirFd) {
    // flock locks belong to the open file description: a fresh one is needed, or a lock this
    // process holds through another descriptor of the same description would not be seen.
    const TUniqueFd probe(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!probe.valid()) return true; // unknown: leave it alone
    // Shared probes do not collide with each other, so two programs asking at once do not take
    // each other for the owner.
    if (::flock(probe.fd(), LOCK_SH | LOCK_NB) != 0) return true;
    ::flock(probe.fd(), LOCK_UN);
    return false;
}

int removeStaleRunFolders(const std::string& base) {
    const TUniqueFd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return 0;
    std::vector<std::string> candidates;
    {
        // closedir closes the descriptor under it, so it gets a duplicate and dir stays usable
        // below.
        DIR* d = ::fdopendir(::dup(dir.fd()));
        if (d == nullptr) return 0;
        while (const dirent* e = ::readdir(d))
            if (std::strncmp(e->d_name, kRunPrefix, std::strlen(kRunPrefix)) == 0)
                candidates.emplace_back(e->d_name);
        ::closedir(d);
    }
    int removed = 0;
    for (const std::string& name : candidates) {
        const TUniqueFd run(openFolderAt(dir.fd(), name.c_str()));
        struct stat st {};
        if (!run.valid() || ::fstat(run.fd(), &st) != 0 || st.st_uid != ::geteuid()) continue;
        // Held: its program still runs. Not held: its program is gone, whatever way it ended.
        if (::flock(run.fd(), LOCK_EX | LOCK_NB) != 0) continue;
        // run keeps the exclusive lock during the removal, so a second sweep skips this folder.
        if (removeTreeAt(dir.fd(), name)) ++removed;
    }
    return removed;
}

bool TRunFolder::open(const std::string& base, std::string& why) {
    close();
    removeStaleRunFolders(base);
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string templ = base + kNewPrefix + "XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) {
            why = "cannot create a folder in " + base + ": " + std::strerror(errno);
            return false;
        }
        TUniqueFd fd(::open(templ.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.valid() || ::flock(fd.fd(), LOCK_EX | LOCK_NB) != 0) {
            why = "cannot lock " + templ + ": " + std::strerror(errno);
            ::rmdir(templ.c_str());
            return false;
        }
        // With base /tmp/, FRNNew-a1B2c3 becomes FRNRun-a1B2c3.
        const std::string named = base + kRunPrefix + templ.substr(templ.size() - 6);
        if (renameNoReplace(templ, named, why)) {
            lockFd_ = fd.release();
            path_ = named + "/";
            return true;
        }
        ::rmdir(templ.c_str());
        // Only a name already taken earns another try with new random letters.
        if (why != std::strerror(EEXIST)) {
            why = "cannot rename " + templ + ": " + why;
            return false;
        }
    }
    return false;
}

void TRunFolder::close() {
    if (lockFd_ < 0) return;
    // The lock is held until the tree is gone, or another start could sweep the folder midway.
    removeTree(path_);
    ::close(lockFd_);
    lockFd_ = -1;
    path_.clear();
}

} // namespace ferrant::platform
