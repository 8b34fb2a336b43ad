#include "core/platform/run_folder.h"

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

// Removes everything inside the open folder dir (which the call closes).
bool emptyFolder(int dir) {
    DIR* d = ::fdopendir(dir);
    if (d == nullptr) {
        ::close(dir);
        return false;
    }
    // Names first, removal after: unlinking while reading could make readdir skip entries.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    }
    bool ok = true;
    const int fd = ::dirfd(d);
    for (const std::string& name : names) {
        if (::unlinkat(fd, name.c_str(), 0) == 0 || errno == ENOENT) continue;
        // EISDIR (Linux) or EPERM: a folder, emptied and removed in turn; links are never opened.
        const int sub = openFolderAt(fd, name.c_str());
        if (sub < 0 || !emptyFolder(sub) || ::unlinkat(fd, name.c_str(), AT_REMOVEDIR) != 0) ok = false;
    }
    ::closedir(d);
    return ok;
}

bool removeTreeAt(int parent, const char* name) {
    const int dir = openFolderAt(parent, name);
    if (dir < 0) return errno == ENOENT;
    const bool emptied = emptyFolder(dir);
    return ::unlinkat(parent, name, AT_REMOVEDIR) == 0 && emptied;
}

} // namespace

bool removeFolderTree(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    const auto slash = p.rfind('/');
    if (slash == std::string::npos || slash + 1 >= p.size()) return false;
    const TUniqueFd parent(
        ::open(slash == 0 ? "/" : p.substr(0, slash).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return parent.valid() && removeTreeAt(parent.fd(), p.c_str() + slash + 1);
}

int removeStaleRunFolders(const std::string& base) {
    const TUniqueFd dir(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) return 0;
    std::vector<std::string> candidates;
    {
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
        if (removeTreeAt(dir.fd(), name.c_str())) ++removed;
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
        const std::string named = base + kRunPrefix + templ.substr(templ.size() - 6);
        if (renameNoReplace(templ, named, why)) {
            lockFd_ = fd.release();
            path_ = named + "/";
            return true;
        }
        ::rmdir(templ.c_str());
        if (why != std::strerror(EEXIST)) {
            why = "cannot rename " + templ + ": " + why;
            return false;
        }
    }
    return false;
}

void TRunFolder::close() {
    if (lockFd_ < 0) return;
    removeFolderTree(path_);
    ::close(lockFd_);
    lockFd_ = -1;
    path_.clear();
}

} // namespace ferrant::platform
