/*
 * Moves, deletes and inspects files and folders through Linux system calls. Tree removal is a
 * mutual recursion: removeTree opens the parent folder, removeTreeAt unlinks one name in it, and
 * emptyFolder calls removeTreeAt again for the names inside a subfolder. Below that parent the
 * work goes through descriptors and single names, so renaming a folder on the way does not
 * redirect it. The mayRemove checks change nothing and only predict; the kernel still decides when
 * the removal is tried.
 */
#include "core/platform/file_ops.h"

#include "core/platform/files.h"
#include "core/platform/mounts.h"
#include "core/platform/rawfile.h"
#include "core/platform/stat_status.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ferrant::platform {
namespace {

int openFolderNoFollow(int parent, const char* name) {
    // With O_NOFOLLOW a link put in the folder's place makes the open fail, so emptying cannot
    // leave the tree through it.
    return ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Removes everything inside the open folder fd (which the call closes). Each entry is first
// unlinked as what it is, so a link goes as a link; only what unlinking refuses as a folder is
// opened (without following a link), emptied and removed. No entry is looked at before it is
// acted on, so none can change its kind in between.
bool emptyFolder(int fd) {
    // fdopendir takes over fd only on success, and closedir then closes it; after a failure it is
    // still ours to close.
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    // Names first, removal after: unlinking while reading could make readdir skip entries.
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    bool ok = true;
    const int at = ::dirfd(dir);
    // A failure is only remembered and the loop goes on, so one stubborn entry does not keep its
    // siblings from being removed.
    for (const std::string& name : names)
        if (!removeTreeAt(at, name) && errno != ENOENT) ok = false; // ENOENT: gone already
    ::closedir(dir);
    return ok;
}

} // namespace

TFileStatus statusFrom(const struct stat& st) {
    TFileStatus out;
    out.type = S_ISREG(st.st_mode)   ? TEntryType::File
               : S_ISDIR(st.st_mode) ? TEntryType::Folder
               : S_ISLNK(st.st_mode) ? TEntryType::Symlink
                                     : TEntryType::Other;
    // A folder's st_size measures its own directory data, not its contents, so 0 is reported
    // instead.
    out.size = out.type == TEntryType::Folder ? 0 : static_cast<std::int64_t>(st.st_size);
    out.mtimeSeconds = st.st_mtim.tv_sec;
    out.mtimeNanoseconds = st.st_mtim.tv_nsec;
    out.mode = st.st_mode;
    out.device = st.st_dev;
    out.inode = st.st_ino;
    out.links = st.st_nlink;
    out.owner = st.st_uid;
    out.group = st.st_gid;
    return out;
}

TFileStatus fileStatus(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::lstat(path.c_str(), &st) != 0) return {};
    return statusFrom(st);
}

std::string userName(std::uint32_t uid) {
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    // getpwuid_r also returns 0 when there is no such user and then leaves found null, so both are
    // tested. pw_name points into buf and is copied into the result before buf goes.
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_name) return pw.pw_name;
    return std::to_string(uid);
}

std::string groupName(std::uint32_t gid) {
    std::vector<char> buf(16384);
    struct group gr {};
    struct group* found = nullptr;
    if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &found) == 0 && found && gr.gr_name) return gr.gr_name;
    return std::to_string(gid);
}

TMoveResult moveNoReplace(const std::string& from, const std::string& to) {
    // With a trailing slash lstat would follow a link to a folder instead of examining the link
    // itself.
    const std::string src = withoutTrailingSlash(from);
    const std::string dst = withoutTrailingSlash(to);
    if (::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dst.c_str(), RENAME_NOREPLACE) == 0)
        return TMoveResult::Ok;
    if (errno == EEXIST) return TMoveResult::TargetExists;
    if (errno == EXDEV) return TMoveResult::CrossDevice;
    if (errno != EINVAL && errno != ENOSYS) return TMoveResult::Failed;
    // The file system has no RENAME_NOREPLACE: a hard link cannot replace anything either.
    struct stat st {};
    // Folders cannot be hard-linked, so they have no fallback. A symbolic link passes, since lstat
    // and Linux's link both take the link itself.
    if (::lstat(src.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return TMoveResult::Failed;
    if (::link(src.c_str(), dst.c_str()) != 0) {
        if (errno == EEXIST) return TMoveResult::TargetExists;
        return errno == EXDEV ? TMoveResult::CrossDevice : TMoveResult::Failed;
    }
    // Between link and unlink the file has both names. When the old one cannot go, the new one is
    // taken back, so that a failed move does not leave two.
    if (::unlink(src.c_str()) != 0) {
        ::unlink(dst.c_str());
        return TMoveResult::Failed;
    }
    return TMoveResult::Ok;
}

bool moveReplacing(const std::string& from, const std::string& to) {
    return ::rename(withoutTrailingSlash(from).c_str(), withoutTrailingSlash(to).c_str()) == 0;
}

bool plainDelete(const std::string& path) {
    if (path.empty() || isDriveRoot(path)) return false;
    for (int attempt = 0; attempt < 3; ++attempt)
        if (deleteFile(path)) return true;
    return false;
}

bool mayRemoveEntryAt(int dirFd, const std::string& name, std::string& why) {
    struct stat folder {
    }, entry{};
    if (::fstat(dirFd, &folder) != 0 || ::fstatat(dirFd, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
        why = std::strerror(errno);
        return false;
    }
    // AT_EACCESS tests the effective ids, which are the ones that count for a later unlink;
    // without it the real ids would be tested.
    if (::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) {
        why = errno == EROFS ? std::string(std::strerror(EROFS))
                             : "its folder does not let this user remove files (no write permission)";
        return false;
    }
    const uid_t me = ::geteuid();
    // In a sticky folder of mode 1777 owned by root, user 1000 may remove an entry owned by 1000
    // but not one owned by 1001.
    if ((folder.st_mode & S_ISVTX) != 0 && me != 0 && me != entry.st_uid && me != folder.st_uid) {
        why = "its folder lets only the file's owner remove it (sticky bit)";
        return false;
    }
    return true;
}

bool mayRemoveEntry(const std::string& path, std::string& why) {
    const std::string p = withoutTrailingSlash(path);
    const std::string folder = folderOfPath(p);
    const int fd = folder.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    const bool may = mayRemoveEntryAt(fd, fileNameOfPath(p), why);
    ::close(fd);
    return may;
}

bool removeFolder(const std::string& path) {
    const std::string p = withoutTrailingSlash(path);
    struct stat st {};
    if (p.empty() || ::lstat(p.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return ::rmdir(p.c_str()) == 0;
}

bool folderIsEmpty(const std::string& path) {
    if (path.empty() || isDriveRoot(path)) return false;
    // The slash is taken off because O_NOFOLLOW guards only the last component: "link/" would be
    // followed.
    const int fd =
        ::open(withoutTrailingSlash(path).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
        ::close(fd);
        return false;
    }
    int entries = 0;
    // readdir returns null at the end and on an error alike; errno, cleared first, tells them
    // apart.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name != "." && name != "..") {
            // -1 can never equal the 2 tested below, so the first real entry settles the answer.
            entries = -1;
            break;
        }
        ++entries;
    }
    const bool readError = errno != 0;
    ::closedir(dir);
    return !readError && entries == 2;
}

std::string makeUniqueTempFolder(const std::string& folder, const std::string& prefix) {
    std::string name = folder;
    if (name.empty() || name.back() != '/') name += '/';
    name += prefix + "XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) return {};
    return std::string(buf.data()) + "/";
}

bool removeTreeAt(int folderFd, const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    if (::unlinkat(folderFd, name.c_str(), 0) == 0) return true;
    // EISDIR (Linux) or EPERM (POSIX) for a folder; anything else is a failure of its own.
    if (errno != EISDIR && errno != EPERM) return false;
    const int sub = openFolderNoFollow(folderFd, name.c_str());
    if (sub < 0) return false;
    const bool emptied = emptyFolder(sub);
    if (::unlinkat(folderFd, name.c_str(), AT_REMOVEDIR) != 0) return false;
    return emptied;
}

bool removeTree(const std::string& path) {
    const std::string p = withoutTrailingSlash(path);
    const std::size_t slash = p.rfind('/');
    if (p.empty() || p == "/") return false;
    // "x" gives the parent ".", "/x" gives "/" and "/a/b" gives "/a"; the name removed is "x", "x"
    // and "b".
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : p.substr(0, slash);
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool removed = removeTreeAt(fd, slash == std::string::npos ? p : p.substr(slash + 1));
    // close may overwrite errno, which the caller reads for the reason of a failure.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return removed;
}

} // namespace ferrant::platform
