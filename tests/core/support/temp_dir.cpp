/*
 * Makes a uniquely named folder for a test and removes the whole tree in the destructor. The
 * constructor sets folder_ only on success, and the destructor takes an empty folder_ as nothing
 * to remove. Removal opens the parent folder and then works downwards by descriptor and single
 * name, never by a full path.
 */
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace ferrant::test {

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << data;
    if (!out.good()) ADD_FAILURE() << "cannot write " << path;
}

void removeTestTree(int parentFd, const char* name) {
    struct stat st {};
    // A name that is already gone is no error. The link itself is examined, so a symbolic link to
    // a folder counts as a non-folder and is just unlinked.
    if (::fstatat(parentFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(parentFd, name, 0);
        return;
    }
    ::fchmodat(parentFd, name, 0700, 0);
    // Mode 0700 was set just before, since a folder with mode 000 could otherwise not be opened or
    // emptied by its owner.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            // The names are collected first, so that no entry is deleted while readdir is still
            // walking the folder.
            std::vector<std::string> names;
            while (const dirent* e = ::readdir(dir)) {
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    names.emplace_back(e->d_name);
            }
            for (const std::string& n : names)
                removeTestTree(::dirfd(dir), n.c_str());
            ::closedir(dir); // closes fd
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

TTempDir::TTempDir(const std::string& base) {
    std::string where = base;
    if (where.empty()) {
        const char* t = std::getenv("TMPDIR");
        where = (t != nullptr && *t != '\0') ? t : "/tmp";
    }
    if (where.back() != '/') where += '/';
    std::string templ = where + "ferrant-test-XXXXXX";
    // mkdtemp writes the final name over the six X characters in templ, so templ holds the real
    // path afterwards.
    if (::mkdtemp(templ.data()) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary folder in " << where << ": " << std::strerror(errno);
        return;
    }
    folder_ = templ + "/";
}

TTempDir::~TTempDir() {
    if (folder_.empty()) return;
    // For "/tmp/ferrant-test-ab12cd/" this gives parent "/tmp" and name "ferrant-test-ab12cd"; a
    // folder directly below the root has its slash at 0 and gets parent "/".
    const std::string dir = folder_.substr(0, folder_.size() - 1);
    const std::size_t slash = dir.rfind('/');
    const std::string parent = slash == 0 ? "/" : dir.substr(0, slash);
    const int fd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    removeTestTree(fd, dir.c_str() + slash + 1);
    ::close(fd);
}

std::string TTempDir::makeFolder(const std::string& sub) const {
    std::filesystem::create_directories(folder_ + sub);
    return folder_ + sub + "/";
}

void TTempDir::writeFile(const std::string& name, const std::string& content) const {
    // The qualifier is needed because the member of the same name hides the free function.
    test::writeFile(file(name), content);
}

std::string TTempDir::readFile(const std::string& name) const {
    return test::readFile(file(name));
}

std::vector<std::string> TTempDir::names() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder_, ec))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace ferrant::test
