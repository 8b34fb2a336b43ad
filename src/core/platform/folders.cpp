#include "core/platform/folders.h"

#include "core/platform/files.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ferrant::platform {

namespace {

std::string envText(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}

// $HOME when it is an absolute path, else the home folder of the password database; a relative
// value would name a folder below whatever the working folder happens to be.
std::string homeFolder() {
    std::string home = envText("HOME");
    if (!home.empty() && home[0] == '/') return home;
    std::vector<char> buf(16384);
    struct passwd pw {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && pw.pw_dir &&
        pw.pw_dir[0] == '/')
        return pw.pw_dir;
    return {};
}

// An XDG base folder: the variable when it names an absolute path (the XDG rule: relative
// values are ignored), else the fallback below the home folder.
std::string xdgFolder(const char* variable, const char* belowHome) {
    const std::string v = envText(variable);
    if (!v.empty() && v[0] == '/') return withTrailingSlash(v);
    const std::string home = homeFolder();
    if (home.empty()) return {};
    return withTrailingSlash(home) + belowHome + "/";
}

std::string errnoText(const std::string& what, const std::string& path) {
    return what + " \"" + path + "\": " + std::strerror(errno);
}

// A working folder this user may trust: a real directory (not a link), owned by us, usable by
// us, and writable by nobody else.
bool isTrustedFolder(const std::string& path, std::string& why) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        why = errnoText("cannot examine", path);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        why = "\"" + path + "\" is not a folder";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        why = "\"" + path + "\" belongs to another user";
        return false;
    }
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        why = "\"" + path + "\" is writable by other users";
        return false;
    }
    if ((st.st_mode & S_IRWXU) != S_IRWXU) {
        why = "\"" + path + "\" is not usable by its owner";
        return false;
    }
    return true;
}

} // namespace

std::string applicationDataFolder() {
    return xdgFolder("XDG_CONFIG_HOME", ".config");
}

std::string platformTempFolder() {
    const std::string v = envText("TMPDIR");
    return v.empty() ? std::string("/tmp/") : withTrailingSlash(v);
}

std::string programFolder() {
    std::vector<char> buf(PATH_MAX + 1);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    const std::string exe(buf.data(), static_cast<std::size_t>(n));
    const auto slash = exe.rfind('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}

std::string windowsFolder() {
    return "/usr/";
}

std::string systemFolder() {
    return "/usr/lib/";
}

std::string internetCacheFolder() {
    return xdgFolder("XDG_CACHE_HOME", ".cache");
}

std::string privateTempFolder(const std::string& base, std::string& error, bool* madeForThisRun) {
    error.clear();
    if (madeForThisRun) *madeForThisRun = false;
    if (base.empty()) {
        error = "no temporary folder";
        return {};
    }
    const std::string folder = withTrailingSlash(base);
    // FRNTmp, else this user's own FRNTmp-<uid>: on a shared machine FRNTmp belongs to whoever
    // came first. A failure to make one shows in its check; the next may still work.
    std::string why;
    for (const std::string& name : {std::string("FRNTmp"), "FRNTmp-" + std::to_string(::geteuid())}) {
        const std::string candidate = folder + name;
        ::mkdir(candidate.c_str(), 0700);
        std::string reason;
        if (isTrustedFolder(candidate, reason)) return candidate + "/";
        why += (why.empty() ? "" : "; ") + reason;
    }
    std::string templ = folder + "FRNTmp-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    if (::mkdtemp(buf.data()) == nullptr) {
        error = why + "; " + errnoText("cannot create a private folder in", folder);
        return {};
    }
    if (madeForThisRun) *madeForThisRun = true;
    return std::string(buf.data()) + "/";
}

} // namespace ferrant::platform
