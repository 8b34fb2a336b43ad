#include "core/platform/trash.h"

#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/folder_chain.h"
#include "core/platform/mounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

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
    if (dataHome != nullptr && dataHome[0] == '/') return withTrailingSlash(dataHome) + "Trash/";
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return {};
    return withTrailingSlash(home) + ".local/share/Trash/";
}

// A real folder (no link) owned by this user, or made so with mode 0700 when missing.
bool ownFolder(const std::string& path) {
    const std::string p = withoutTrailingSlash(path);
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// A trash folder with its files/ and info/ on device dev, or false.
bool usableTrash(const std::string& trash, dev_t dev, bool makeParents) {
    if (trash.empty()) return false;
    if (makeParents && !createFolders(withoutTrailingSlash(trash), 0700)) return false;
    if (!ownFolder(trash) || !ownFolder(trash + "files") || !ownFolder(trash + "info")) return false;
    struct stat st {};
    return ::lstat((trash + "files").c_str(), &st) == 0 && st.st_dev == dev;
}

std::string topdirTrash(const std::string& topdir, dev_t dev) {
    const std::string top = topdir == "/" ? std::string() : topdir;
    const std::string uid = std::to_string(::getuid());
    // $topdir/.Trash/$uid only when .Trash is a real folder with the sticky bit set.
    struct stat st {};
    const std::string shared = top + "/.Trash";
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0) {
        const std::string trash = shared + "/" + uid + "/";
        if (usableTrash(trash, dev, false)) return trash;
    }
    const std::string own = top + "/.Trash-" + uid + "/";
    return usableTrash(own, dev, false) ? own : std::string();
}

std::string deletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
    return buf;
}

// Creates info/<name>.trashinfo exclusively; false when that name is taken or on an error.
bool writeInfo(const std::string& infoFile, const std::string& originalPath, bool& taken) {
    taken = false;
    const int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        taken = errno == EEXIST;
        return false;
    }
    const std::string text =
        "[Trash Info]\nPath=" + trashInfoPath(originalPath) + "\nDeletionDate=" + deletionDate() + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (::close(fd) != 0 || !ok) {
        ::unlink(infoFile.c_str());
        return false;
    }
    return true;
}

// The trash for an entry at p (no trailing "/") on device dev, made when missing; empty when none.
std::string trashOnDevice(const std::string& p, dev_t dev, const std::string& topdir) {
    const std::string home = homeTrash();
    if (usableTrash(home, dev, true)) return home;
    const std::string top = topdir.empty() ? topdirOf(p) : withoutTrailingSlash(topdir);
    return top.empty() ? std::string() : topdirTrash(top, dev);
}

// Moves the entry at p (no trailing "/") on device dev into its trash: mover(to) moves it to the
// path to, never replacing anything.
template <typename TMover> bool trashEntry(const std::string& p, dev_t dev, TMover mover) {
    const std::string trash = trashOnDevice(p, dev, {});
    if (trash.empty()) return false;
    // The home trash keeps absolute paths; a trash at the top of a mount keeps them relative to it.
    std::string original = p;
    const std::string home = homeTrash();
    const std::string top = !home.empty() && trash == home ? std::string() : topdirOf(p);
    if (!top.empty() && top != "/" && p.rfind(top + "/", 0) == 0)
        original = p.substr(top.size() + 1);
    else if (top == "/")
        original = p.substr(1);
    const std::string base = fileNameOfPath(p);
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string info = trash + "info/" + name + ".trashinfo";
        bool taken = false;
        if (!writeInfo(info, original, taken)) {
            if (taken) continue;
            return false;
        }
        const TMoveResult moved = mover(trash + "files/" + name);
        if (moved == TMoveResult::Ok) return true;
        ::unlink(info.c_str());
        if (moved != TMoveResult::TargetExists) return false;
    }
    return false;
}

} // namespace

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

std::string trashFolderFor(const std::string& path, const std::string& topdir) {
    const std::string p = withoutTrailingSlash(path);
    struct stat st {};
    if (p.empty() || p[0] != '/' || ::lstat(p.c_str(), &st) != 0) return {};
    return trashOnDevice(p, st.st_dev, topdir);
}

void setTrashTopdirOverride(const std::string& topdir) {
    topdirOverride() = topdir;
}

bool moveToTrash(const std::string& path) {
    const std::string p = withoutTrailingSlash(path);
    struct stat st {};
    if (p.empty() || p[0] != '/' || ::lstat(p.c_str(), &st) != 0) return false;
    return trashEntry(p, st.st_dev, [&p](const std::string& to) { return moveNoReplace(p, to); });
}

bool moveToTrash(const TFolderChain& folder, const std::string& name, const std::string& path) {
    const TFileStatus st = folder.statEntry(name);
    if (!st.exists() || path.empty() || path[0] != '/') return false;
    return trashEntry(withoutTrailingSlash(path), static_cast<dev_t>(st.device),
                      [&](const std::string& to) { return folder.moveEntryTo(name, to); });
}

} // namespace ferrant::platform
