/*
 * Holds a chain of open descriptors from a start folder down to a target folder and examines,
 * removes, moves and opens single entries there. open must succeed first; without a chain the
 * entry methods fail. While the chain is open, fds_ holds the start folder and then one descriptor
 * for each element of names_, so it is one longer than names_, and path_ is the same chain as
 * text. Since the steps go from descriptor to descriptor, renaming a folder on the way does not
 * redirect later work.
 */
#include "core/platform/folder_chain.h"

#include "core/platform/files.h"
#include "core/platform/stat_status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace ferrant::platform {
namespace {

// O_PATH: a folder that may be searched but not listed is still reached, and the descriptor serves
// only as the place for the *at calls.
constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Repeats the open when a signal interrupts it; after another error errno is left for openError.
int openRetried(int dir, const char* path, int flags) {
    int fd;
    do {
        fd = ::openat(dir, path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads errno, so it must be called before anything else that may change it.
TFolderChain::TOpen openError() {
    if (errno == ENOENT) return TFolderChain::TOpen::Missing;
    // A link (ELOOP under O_NOFOLLOW) or a file (ENOTDIR) where the folder was.
    if (errno == ELOOP || errno == ENOTDIR) return TFolderChain::TOpen::Changed;
    return TFolderChain::TOpen::Failed;
}

// The components of rest ("a/b/c/"), false when one is empty, "." or "..".
bool splitComponents(std::string_view rest, std::vector<std::string>& out) {
    out.clear();
    while (!rest.empty()) {
        // "a/b/" gives "a" and "b", as the last slash leaves rest empty and ends the loop; "a//b"
        // fails on the empty part in the middle.
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        if (!isPlainComponent(part)) return false;
        out.emplace_back(part);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    return true;
}

} // namespace

TFileStatus statusOf(const TRawFile& file) {
    struct stat st {};
    if (!file.isOpen() || ::fstat(file.descriptor(), &st) != 0) return {};
    return statusFrom(st);
}

bool isPlainComponent(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

TFolderChain::~TFolderChain() {
    close();
}

void TFolderChain::close() {
    for (int fd : fds_)
        ::close(fd);
    // Emptying the lists makes a second close, such as the destructor's, do nothing, so no
    // descriptor number is closed twice.
    fds_.clear();
    names_.clear();
    start_.clear();
    path_.clear();
}

TFolderChain::TOpen TFolderChain::open(const std::string& start, const std::string& folder,
                                       std::uint64_t startDevice, std::uint64_t startInode) {
    const std::string top = withTrailingSlash(start.empty() ? std::string("/") : start);
    const std::string want = withTrailingSlash(folder);
    // Both texts end in "/", so the start "/data/" matches "/data/a/" but not "/database/".
    if (top[0] != '/' || want.compare(0, top.size(), top) != 0) {
        close();
        return TOpen::Failed;
    }
    std::vector<std::string> names;
    if (!splitComponents(std::string_view(want).substr(top.size()), names)) {
        close();
        return TOpen::Changed;
    }
    if (top != start_ || fds_.empty()) {
        close();
        // The start folder is opened without O_NOFOLLOW, so it may be reached through a link; the
        // components below it may not.
        const int fd = openRetried(AT_FDCWD, top.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return openError();
        fds_.push_back(fd);
        start_ = top;
        struct stat st {};
        // A startInode of 0 means that the caller expects no particular folder. Otherwise the
        // opened descriptor is compared, not the path, so the folder checked is the one used.
        if (startInode != 0 &&
            (::fstat(fd, &st) != 0 || st.st_dev != startDevice || st.st_ino != startInode)) {
            close();
            return TOpen::Changed;
        }
    }
    // Keep the descriptors of the components the last folder shares with this one.
    std::size_t same = 0;
    // With "a/b" open and "a/c" wanted, same stops at 1: b is closed, the descriptor of a stays
    // and only c is opened, relative to a.
    while (same < names.size() && same < names_.size() && names[same] == names_[same])
        ++same;
    while (names_.size() > same) {
        ::close(fds_.back());
        fds_.pop_back();
        names_.pop_back();
    }
    path_ = start_;
    for (std::size_t k = 0; k < same; ++k)
        path_ += names_[k] + "/";
    for (std::size_t k = same; k < names.size(); ++k) {
        const int fd = openRetried(fds_.back(), names[k].c_str(), kFolderFlags);
        if (fd < 0) {
            // The reason is taken before close, whose system calls may change errno.
            const TOpen why = openError();
            close();
            return why;
        }
        fds_.push_back(fd);
        names_.push_back(names[k]);
        path_ += names[k] + "/";
    }
    return TOpen::Ok;
}

TFileStatus TFolderChain::statEntry(std::string_view name) const {
    struct stat st {};
    if (fds_.empty() || !isPlainComponent(name)) return {};
    // A string_view need not end in a NUL, hence the copy into a string for the call.
    if (::fstatat(fd(), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    return statusFrom(st);
}

bool TFolderChain::removeEntry(std::string_view name) const {
    if (fds_.empty() || !isPlainComponent(name)) return false;
    // Without AT_REMOVEDIR a folder of that name is refused; removeFolderEntry is the call for
    // those.
    return ::unlinkat(fd(), std::string(name).c_str(), 0) == 0;
}

bool TFolderChain::removeFolderEntry(std::string_view name) const {
    if (fds_.empty() || !isPlainComponent(name)) return false;
    return ::unlinkat(fd(), std::string(name).c_str(), AT_REMOVEDIR) == 0;
}

namespace {

// Takes the steps of moveNoReplace, with a folder descriptor for each side. Passing AT_FDCWD makes
// that side an ordinary path, which is how moveEntryTo and moveEntryFrom use it.
TMoveResult renameNoReplace(int fromDir, const std::string& from, int toDir, const std::string& to) {
    if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return TMoveResult::Ok;
    if (errno == EEXIST) return TMoveResult::TargetExists;
    if (errno == EXDEV) return TMoveResult::CrossDevice;
    if (errno != EINVAL && errno != ENOSYS) return TMoveResult::Failed;
    // The file system has no RENAME_NOREPLACE: a hard link cannot replace anything either.
    struct stat st {};
    if (::fstatat(fromDir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR(st.st_mode))
        return TMoveResult::Failed;
    if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) {
        if (errno == EEXIST) return TMoveResult::TargetExists;
        return errno == EXDEV ? TMoveResult::CrossDevice : TMoveResult::Failed;
    }
    // The file has both names at this point; if the old one cannot go, the new one is withdrawn
    // and the move counts as failed.
    if (::unlinkat(fromDir, from.c_str(), 0) != 0) {
        ::unlinkat(toDir, to.c_str(), 0);
        return TMoveResult::Failed;
    }
    return TMoveResult::Ok;
}

} // namespace

TMoveResult TFolderChain::renameEntry(std::string_view name, std::string_view newName) const {
    if (fds_.empty() || !isPlainComponent(name) || !isPlainComponent(newName)) return TMoveResult::Failed;
    return renameNoReplace(fd(), std::string(name), fd(), std::string(newName));
}

TMoveResult TFolderChain::moveEntryTo(std::string_view name, const std::string& to) const {
    if (fds_.empty() || !isPlainComponent(name) || to.empty()) return TMoveResult::Failed;
    return renameNoReplace(fd(), std::string(name), AT_FDCWD, withoutTrailingSlash(to));
}

bool TFolderChain::moveEntryReplacing(std::string_view name, const std::string& to) const {
    if (fds_.empty() || !isPlainComponent(name) || to.empty()) return false;
    // Unlike moveEntryTo, a plain rename replaces a file that is already at the target.
    return ::renameat(fd(), std::string(name).c_str(), AT_FDCWD, withoutTrailingSlash(to).c_str()) == 0;
}

TMoveResult TFolderChain::moveEntryFrom(const std::string& from, std::string_view name) const {
    if (fds_.empty() || !isPlainComponent(name) || from.empty()) return TMoveResult::Failed;
    return renameNoReplace(AT_FDCWD, withoutTrailingSlash(from), fd(), std::string(name));
}

bool TFolderChain::removeOwnFolderIfEmpty() {
    // Without names only the start folder is open. It is never removed here, and it has no parent
    // descriptor to remove it through.
    if (names_.empty()) return false;
    // The last descriptor is the folder itself and the one before it its parent, where the name
    // must be removed. A folder with entries makes the call fail and leaves the chain as it was.
    if (::unlinkat(fds_[fds_.size() - 2], names_.back().c_str(), AT_REMOVEDIR) != 0) return false;
    ::close(fds_.back());
    fds_.pop_back();
    names_.pop_back();
    // The chain now ends at the parent and can be used on, so path_ is built again from the names
    // left: "/s/a/b/" becomes "/s/a/".
    path_ = start_;
    for (const std::string& n : names_)
        path_ += n + "/";
    return true;
}

bool TFolderChain::openFile(std::string_view name, TRawFile& file, TRawFile::Mode mode) const {
    // A name with a slash or ".." could lead out of the folder, so only a single plain component
    // is passed on.
    if (fds_.empty() || !isPlainComponent(name)) return false;
    return file.openAtFolder(fd(), std::string(name).c_str(), mode);
}

} // namespace ferrant::platform
