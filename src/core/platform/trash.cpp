#include "core/platform/trash.h"

#include "core/platform/files.h"
#include "core/platform/folder_chain.h"
#include "core/platform/mounts.h"
#include "core/platform/safe_write.h"
#include "core/platform/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <random>
#include <unordered_map>

namespace ferrant::platform {
namespace {

std::string& topdirOverride() {
    static std::string topdir;
    return topdir;
}

std::string topdirOf(const std::string& path) {
    return withoutTrailingSlash(topdirOverride().empty() ? drivePart(path, readMounts()) : topdirOverride());
}

std::string homeTrash() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored in favour of HOME. With neither absolute the result is
    // empty, which usableTrash turns down.
    if (dataHome != nullptr && dataHome[0] == '/') return withTrailingSlash(dataHome) + "Trash/";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return withTrailingSlash(home) + ".local/share/Trash/";
}

// An open trash: its files/ and info/ folders, checked on their descriptors.
struct TTrashDirs {
    TUniqueFd files, info;
    std::string path;   // with a trailing "/", for messages and trashFolderFor
    std::string topdir; // the mount point the kept paths are relative to; empty for the home trash
    std::string key;    // the identity of info/, for the names remembered per trash
};

// Opens (making it with mode 0700 when missing) the folder name of the open folder parent,
// never through a link, and keeps it only when the descriptor shows a folder owned by this user
// that nobody else may write: a folder put there by someone else is refused, whenever it came.
TUniqueFd openOwnFolderAt(int parent, const char* name, const std::string& shown, std::string& why) {
    (void)::mkdirat(parent, name, 0700);
    TUniqueFd fd(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.fd(), &st) != 0) {
        why = shown + ": " + std::strerror(errno);
        return {};
    }
    if (st.st_uid != ::getuid() || (st.st_mode & 022) != 0) {
        why = shown + ": not a private folder of this user";
        return {};
    }
    return fd;
}

// The trash folder name of parent with its files/ and info/, on device dev.
bool openTrashAt(int parent, const char* name, const std::string& shown, dev_t dev, TTrashDirs& out,
                 std::string& why) {
    const TUniqueFd trash = openOwnFolderAt(parent, name, shown, why);
    if (!trash.valid()) return false;
    out.files = openOwnFolderAt(trash.fd(), "files", shown + "files", why);
    out.info = openOwnFolderAt(trash.fd(), "info", shown + "info", why);
    struct stat files {
    }, info{};
    if (!out.files.valid() || !out.info.valid() || ::fstat(out.files.fd(), &files) != 0 ||
        ::fstat(out.info.fd(), &info) != 0)
        return false;
    if (files.st_dev != dev) {
        why = shown + ": on another file system";
        return false;
    }
    out.path = shown;
    out.key = std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
    return true;
}

bool openHomeTrash(dev_t dev, TTrashDirs& out, std::string& why) {
    const std::string home = homeTrash();
    if (home.empty()) return false;
    // The folders above the trash are this user's own: their path is followed as it is.
    const std::string parent = folderOfPath(withoutTrailingSlash(home));
    if (!createFolders(parent, 0700)) return false;
    const TUniqueFd top(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    return top.valid() && openTrashAt(top.fd(), "Trash", home, dev, out, why);
}

// $topdir/.Trash/$uid when .Trash is a real folder with the sticky bit, else $topdir/.Trash-$uid.
bool openTopdirTrash(const std::string& topdir, dev_t dev, TTrashDirs& out, std::string& why) {
    const std::string top = topdir == "/" ? std::string() : topdir;
    const TUniqueFd topFd(::open(topdir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat st {};
    if (!topFd.valid() || ::fstat(topFd.fd(), &st) != 0 || st.st_dev != dev) {
        why = "no trash folder can be made at the top of its mount (" + topdir + ")";
        return false;
    }
    out.topdir = topdir;
    const std::string uid = std::to_string(::getuid());
    const TUniqueFd shared(::openat(topFd.fd(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (shared.valid() && ::fstat(shared.fd(), &st) == 0 && (st.st_mode & S_ISVTX) != 0 &&
        openTrashAt(shared.fd(), uid.c_str(), top + "/.Trash/" + uid + "/", dev, out, why))
        return true;
    const std::string own = ".Trash-" + uid;
    return openTrashAt(topFd.fd(), own.c_str(), top + "/" + own + "/", dev, out, why);
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// The names entries take in a trash: the counter each name has reached in each trash is kept for
// the process, so that the next entry of that name tries the next number first.
class TTrashNames {
public:
    // The number to try first for base in the trash key (1 stands for the bare name).
    std::uint64_t first(const std::string& key) {
        std::lock_guard lock(mutex_);
        const auto it = next_.find(key);
        return it == next_.end() ? 1 : it->second;
    }
    // An entry took number n (or a random name after it): the next one starts above it.
    void taken(const std::string& key, std::uint64_t n) {
        if (n <= 1) return; // names that never met another need no memory
        std::lock_guard lock(mutex_);
        next_[key] = n + 1;
    }
    std::string randomSuffix() {
        std::lock_guard lock(mutex_);
        char buf[24];
        std::snprintf(buf, sizeof buf, ".%012llx",
                      static_cast<unsigned long long>(random_() & 0xFFFFFFFFFFFFull));
        return buf;
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::uint64_t> next_;
    std::mt19937_64 random_{std::random_device{}()};
};

TTrashNames& trashNames() {
    static TTrashNames names;
    return names;
}

constexpr std::size_t kNameMax = 255;
constexpr std::string_view kInfoSuffix = ".trashinfo";

// base with suffix, base cut (at a character boundary) so that its info file's name still fits.
std::string trashName(const std::string& base, const std::string& suffix) {
    const std::size_t room = kNameMax - kInfoSuffix.size() - suffix.size();
    return std::string(utf8Cut(base, room)) + suffix;
}

enum class TPlace : std::uint8_t { Ok, Taken, CrossDevice, Failed };

// Writes info/<as>.trashinfo exclusively, then moves the entry to files/<as> without replacing.
TPlace placeAs(const TTrashDirs& t, int dirFd, const std::string& name, const std::string& as,
               const std::string& info, std::string& why) {
    const std::string infoName = as + std::string(kInfoSuffix);
    TUniqueFd fd(
        ::openat(t.info.fd(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        if (errno == EEXIST) return TPlace::Taken;
        why = t.path + "info: " + std::strerror(errno);
        return TPlace::Failed;
    }
    const bool written = writeAll(fd.fd(), info.data(), info.size());
    const bool closed = ::close(fd.release()) == 0;
    if (!written || !closed) {
        why = t.path + "info: " + std::strerror(errno != 0 ? errno : EIO);
        ::unlinkat(t.info.fd(), infoName.c_str(), 0);
        return TPlace::Failed;
    }
    int err = 0;
    if (::renameat2(dirFd, name.c_str(), t.files.fd(), as.c_str(), RENAME_NOREPLACE) != 0) {
        err = errno;
        struct stat st {};
        // A file system without RENAME_NOREPLACE: a new link cannot replace anything either.
        if ((err == EINVAL || err == ENOSYS) &&
            ::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(st.st_mode)) {
            err = ::linkat(dirFd, name.c_str(), t.files.fd(), as.c_str(), 0) == 0 ? 0 : errno;
            if (err == 0 && ::unlinkat(dirFd, name.c_str(), 0) != 0) {
                err = errno;
                ::unlinkat(t.files.fd(), as.c_str(), 0);
            }
        }
    }
    if (err == 0) return TPlace::Ok;
    ::unlinkat(t.info.fd(), infoName.c_str(), 0);
    if (err == EEXIST || err == ENOTEMPTY) return TPlace::Taken;
    if (err == EXDEV) return TPlace::CrossDevice;
    why = std::strerror(err);
    return TPlace::Failed;
}

// The original path as the trash keeps it: absolute in the home trash, relative to the mount's
// top folder in a trash there.
std::string keptPath(const TTrashDirs& t, const std::string& p) {
    if (t.topdir.empty()) return p;
    if (t.topdir == "/") return p.substr(1);
    if (p.rfind(t.topdir + "/", 0) == 0) return p.substr(t.topdir.size() + 1);
    return p;
}

TPlace trashInto(const TTrashDirs& t, int dirFd, const std::string& name, const std::string& p,
                 std::string& why) {
    const std::string info =
        "[Trash Info]\nPath=" + trashInfoPath(keptPath(t, p)) + "\nDeletionDate=" + deletionDate() + "\n";
    TTrashNames& names = trashNames();
    const std::string key = t.key + "/" + name;
    std::uint64_t n = names.first(key);
    // The bare name or the remembered number, one number more, then random names until one is free.
    for (int attempt = 0;; ++attempt) {
        std::string suffix;
        if (attempt < 2)
            suffix = n == 1 ? std::string() : "." + std::to_string(n);
        else
            suffix = names.randomSuffix();
        const TPlace placed = placeAs(t, dirFd, name, trashName(name, suffix), info, why);
        if (placed == TPlace::Ok) names.taken(key, n);
        if (placed != TPlace::Taken) return placed;
        if (attempt == 0) ++n;
    }
}

} // namespace

// Percent-encodes byte by byte, so a multi-byte character gives several escapes: a space (0x20)
// becomes "%20", and the bytes C3 A9 become "%C3%A9".
std::string trashInfoPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                           c == '-' || c == '_' || c == '.' || c == '~' || c == '/';
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool moveToTrashAt(int dirFd, const std::string& name, const std::string& path, std::string* why) {
    std::string reason;
    const std::string p = withoutTrailingSlash(path);
    struct stat st {};
    if (!isPlainEntryName(name) || p.empty() || p[0] != '/') {
        reason = "not a name of its folder";
    } else if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        reason = std::strerror(errno);
    } else {
        TTrashDirs home;
        TPlace placed = TPlace::CrossDevice;
        if (openHomeTrash(st.st_dev, home, reason)) placed = trashInto(home, dirFd, name, p, reason);
        // Not on the home trash's mount (another file system, or a bind mount of the same one):
        // the trash at the top of the entry's own mount.
        if (placed == TPlace::CrossDevice) {
            TTrashDirs top;
            const std::string topdir = topdirOf(p);
            if (topdir.empty() || !openTopdirTrash(topdir, st.st_dev, top, reason))
                placed = TPlace::Failed;
            else
                placed = trashInto(top, dirFd, name, p, reason);
            if (placed == TPlace::CrossDevice) reason = "no trash on its mount can take it";
        }
        if (placed == TPlace::Ok) return true;
        if (reason.empty()) reason = "no usable trash on its file system";
    }
    if (why != nullptr) *why = "not moved to the trash: " + reason;
    return false;
}

bool moveToTrash(const TFolderChain& folder, const std::string& name, const std::string& path,
                 std::string* why) {
    return moveToTrashAt(folder.fd(), name, path, why);
}

bool moveToTrash(const std::string& path, std::string* why) {
    const std::string p = withoutTrailingSlash(path);
    const std::string folder = folderOfPath(p);
    const TUniqueFd dir(folder.empty() ? -1 : ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
        if (why != nullptr) *why = std::string("not moved to the trash: ") + std::strerror(errno);
        return false;
    }
    return moveToTrashAt(dir.fd(), fileNameOfPath(p), p, why);
}

std::string trashFolderFor(const std::string& path, const std::string& topdir) {
    const std::string p = withoutTrailingSlash(path);
    struct stat st {};
    if (p.empty() || p[0] != '/' || ::lstat(p.c_str(), &st) != 0) return {};
    TTrashDirs t;
    std::string why;
    if (openHomeTrash(st.st_dev, t, why)) return t.path;
    const std::string top = topdir.empty() ? topdirOf(p) : withoutTrailingSlash(topdir);
    return !top.empty() && openTopdirTrash(top, st.st_dev, t, why) ? t.path : std::string();
}

void setTrashTopdirOverride(const std::string& topdir) {
    topdirOverride() = topdir;
}

} // namespace ferrant::platform
