// Makes the synthetic trees of the find benchmarks below an existing folder, through descriptors
// (fast, and past PATH_MAX):
//
//   make_tree wide DIR [FOLDERS FILES]   FOLDERS leaf folders (default 100000) in groups of 1000,
//                                        FILES empty files each (default 20): 2,000,000 files
//   make_tree deep DIR [LEVELS EVERY]    a chain of LEVELS folders (default 30000) with a one-byte
//                                        file every EVERY levels (default 1000)
//
// DIR must be empty or missing; the caller removes it afterwards.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "make_tree: %s: %s\n", what.c_str(), std::strerror(errno));
    std::exit(2);
}

int enter(int parent, const char* name) {
    if (::mkdirat(parent, name, 0755) != 0 && errno != EEXIST) die(std::string("mkdir ") + name);
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) die(std::string("open ") + name);
    return fd;
}

void touch(int dir, const char* name, bool withByte = false) {
    const int fd = ::openat(dir, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) die(std::string("create ") + name);
    if (withByte && ::write(fd, "x", 1) != 1) die(std::string("write ") + name);
    ::close(fd);
}

void wide(int root, long folders, long files) {
    static const char* const kExt[] = {".c", ".h", ".txt", ".dat", ".o"};
    char name[64];
    for (long g = 0; g * 1000 < folders; ++g) {
        std::snprintf(name, sizeof name, "group%03ld", g);
        const int group = enter(root, name);
        for (long f = g * 1000; f < folders && f < (g + 1) * 1000; ++f) {
            std::snprintf(name, sizeof name, "folder%06ld", f);
            const int leaf = enter(group, name);
            for (long i = 0; i < files; ++i) {
                std::snprintf(name, sizeof name, "file%02ld%s", i, kExt[(f + i) % 5]);
                touch(leaf, name);
            }
            ::close(leaf);
        }
        ::close(group);
    }
}

void deep(int root, long levels, long every) {
    int cur = ::dup(root);
    char name[64];
    for (long i = 0; i < levels; ++i) {
        if (i % every == 0) {
            std::snprintf(name, sizeof name, "level%06ld.txt", i);
            touch(cur, name, true); // not empty: found with the default options
        }
        const int next = enter(cur, "d");
        ::close(cur);
        cur = next;
    }
    ::close(cur);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: make_tree wide|deep DIR [N M]\n");
        return 2;
    }
    const std::string mode = argv[1];
    if (::mkdir(argv[2], 0755) != 0 && errno != EEXIST) die(argv[2]);
    const int root = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) die(argv[2]);
    if (mode == "wide")
        wide(root, argc > 3 ? std::atol(argv[3]) : 100000, argc > 4 ? std::atol(argv[4]) : 20);
    else if (mode == "deep")
        deep(root, argc > 3 ? std::atol(argv[3]) : 30000, argc > 4 ? std::atol(argv[4]) : 1000);
    else
        return 2;
    ::close(root);
    return 0;
}
