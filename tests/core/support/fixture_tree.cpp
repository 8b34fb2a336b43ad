/*
 * Builds files, folders, links, FIFOs and archives in a temporary folder for tests to work on. The
 * makers pass their relative path through prepare, which creates the parent folders and gives the
 * full path, and then create the entry itself. Failures are reported with ADD_FAILURE and do not
 * stop the call, so a path comes back even when nothing was made there. The archive writer sits in
 * one slot shared by all trees of the process, and has to be installed before addArchive can write
 * anything.
 */
#include "core/support/fixture_tree.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace fs = std::filesystem;

namespace ferrant::test {
namespace {

struct TWriterSlot {
    std::mutex mutex;
    TFixtureTree::TArchiveWriter writer;
};
// The slot is a local static, made on first use, so a writer can be installed even during another
// file's static initialisation.
TWriterSlot& writerSlot() {
    static TWriterSlot slot;
    return slot;
}

} // namespace

TFixtureTree::TFixtureTree() = default;
TFixtureTree::~TFixtureTree() = default;

// The two parts are joined as they are, so the folder has to end in "/" for rel to land inside it.
std::string TFixtureTree::path(std::string_view rel) const {
    return dir_.folder() + std::string(rel);
}

// For "a/b.txt" this makes "a" but not the file. Parents that already exist are no error.
std::string TFixtureTree::prepare(std::string_view rel) {
    const std::string full = path(rel);
    std::error_code ec;
    fs::path parent = fs::path(full).parent_path();
    fs::create_directories(parent, ec);
    if (ec) ADD_FAILURE() << "cannot make " << parent << ": " << ec.message();
    return full;
}

std::string TFixtureTree::addFolder(std::string_view rel) {
    std::string full = prepare(rel);
    std::error_code ec;
    fs::create_directories(full, ec);
    if (ec) ADD_FAILURE() << "cannot make folder " << full << ": " << ec.message();
    // The trailing slash lets callers append a name directly, as addLongPath does.
    if (full.back() != '/') full += '/';
    return full;
}

// Up to 1 MiB (1048576 bytes) the file gets real bytes, the alphabet repeated: byte 0 is 'a', byte
// 25 'z', byte 26 'a' again. Anything larger is only extended with ftruncate, so it reads as zeros
// and needs hardly any disk space where sparse files are supported. The size must not be negative,
// and an existing file is replaced.
std::string TFixtureTree::addFile(std::string_view rel, std::int64_t size) {
    const std::string full = prepare(rel);
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        ADD_FAILURE() << "cannot make file " << full << ": " << std::strerror(errno);
        return full;
    }
    constexpr std::int64_t kWritten = 1 << 20;
    bool ok = true;
    if (size <= kWritten) {
        std::string data(static_cast<std::size_t>(size), '\0');
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>('a' + i % 26);
        ok = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    } else {
        ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    }
    if (!ok) ADD_FAILURE() << "cannot fill " << full << ": " << std::strerror(errno);
    ::close(fd);
    return full;
}

std::string TFixtureTree::addFileWithContent(std::string_view rel, std::string_view content) {
    const std::string full = prepare(rel);
    const int fd = ::open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // A failed open skips the write, and a short write counts as a failure.
    if (fd < 0 || ::write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size()))
        ADD_FAILURE() << "cannot write " << full << ": " << std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return full;
}

void TFixtureTree::setModified(std::string_view rel, std::time_t seconds, long nanoseconds) {
    const std::string full = path(rel);
    // The first entry is the access time, where UTIME_NOW makes the seconds irrelevant; the second
    // is the modification time. A symbolic link gets the time itself, not its target.
    timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_NOW;
    times[1].tv_sec = seconds;
    times[1].tv_nsec = nanoseconds;
    if (::utimensat(AT_FDCWD, full.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        ADD_FAILURE() << "cannot set the time of " << full << ": " << std::strerror(errno);
}

// std::tm counts years from 1900 and months from 0, so March 2024 becomes 124 and 2. The -1 for
// tm_isdst lets mktime work out whether daylight saving time applies.
std::time_t TFixtureTree::localTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return std::mktime(&tm);
}

void TFixtureTree::makeReadOnly(std::string_view rel) {
    const std::string full = path(rel);
    struct stat st {};
    // The mask clears the owner's write bit, 0200, and drops the file type bits: 0644 becomes
    // 0444, while write bits of group and others stay.
    if (::lstat(full.c_str(), &st) != 0 || ::chmod(full.c_str(), st.st_mode & 07577) != 0)
        ADD_FAILURE() << "cannot make " << full << " read-only: " << std::strerror(errno);
}

// The target is a path inside the tree and must already exist, unlike that of addSymlink, which is
// stored as given and may dangle.
std::string TFixtureTree::addHardLink(std::string_view rel, std::string_view target) {
    const std::string full = prepare(rel);
    if (::link(path(target).c_str(), full.c_str()) != 0)
        ADD_FAILURE() << "cannot link " << full << ": " << std::strerror(errno);
    return full;
}

std::string TFixtureTree::addSymlink(std::string_view rel, std::string_view target) {
    const std::string full = prepare(rel);
    if (::symlink(std::string(target).c_str(), full.c_str()) != 0)
        ADD_FAILURE() << "cannot make the symbolic link " << full << ": " << std::strerror(errno);
    return full;
}

std::string TFixtureTree::addFifo(std::string_view rel) {
    const std::string full = prepare(rel);
    if (::mkfifo(full.c_str(), 0644) != 0)
        ADD_FAILURE() << "cannot make the FIFO " << full << ": " << std::strerror(errno);
    return full;
}

std::string TFixtureTree::addUnreadableFolder(std::string_view rel, const std::vector<std::string>& files) {
    std::string full = addFolder(rel);
    for (const std::string& f : files)
        addFile(std::string(rel) + "/" + f, 1);
    // The folder is locked last, since mode 0 would keep an ordinary user from creating the files
    // in it.
    if (::chmod(full.c_str(), 0) != 0)
        ADD_FAILURE() << "cannot lock " << full << ": " << std::strerror(errno);
    return full;
}

// Tries it out once per process and keeps the answer. Where permission bits do not bind the user,
// as for root, the locked folder still opens and the answer is false.
bool TFixtureTree::canMakeUnreadable() {
    static const bool answer = [] {
        TFixtureTree probe;
        const std::string dir = probe.addUnreadableFolder("probe", {"x"});
        const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return true;
        ::close(fd);
        return false;
    }();
    return answer;
}

// Each level adds 101 bytes, 100 letters and a slash: from 40 bytes to at least 300 it takes three
// levels, ending at 343. The result is the deepest folder, which holds deep.txt.
std::string TFixtureTree::addLongPath(std::string_view rel, std::size_t minBytes) {
    std::string deepest = addFolder(rel);
    int fd = ::open(deepest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string level(100, 'L');
    // Each level is made relative to the one above, so the path may pass PATH_MAX.
    while (fd >= 0 && deepest.size() < minBytes) {
        // A level left by an earlier call is reused.
        if (::mkdirat(fd, level.c_str(), 0755) != 0 && errno != EEXIST) break;
        const int next = ::openat(fd, level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        // If the open failed, fd is now negative and ends the loop, but deepest still grows below;
        // that is why the check after the loop tests fd as well as the length.
        fd = next;
        deepest += level + "/";
    }
    bool ok = fd >= 0 && deepest.size() >= minBytes;
    if (ok) {
        // Opened relative to the folder for the same reason as the levels: the full path may be
        // too long for open.
        const int f = ::openat(fd, "deep.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ok = f >= 0 && ::write(f, "d", 1) == 1;
        if (f >= 0) ::close(f);
    }
    if (fd >= 0) ::close(fd);
    if (!ok) ADD_FAILURE() << "cannot make a path of " << minBytes << " bytes: " << std::strerror(errno);
    return deepest;
}

// The bytes 0xFF and 0xFE never occur in valid UTF-8.
std::string TFixtureTree::invalidUtf8Name() {
    return "bad-\xff\xfe-name.txt";
}

std::vector<std::string> TFixtureTree::addOddNames(std::string_view rel) {
    // The literal is split before "e.txt" because a hex escape takes in every hex digit that
    // follows, and 'e' is one.
    std::vector<std::string> names = {
        "with blank.txt",
        "  leading and trailing  ",
        "quote'single.txt",
        "quote\"double.txt",
        "star*and?mark.txt",
        "back\\slash.txt",
        "line\nbreak.txt",
        "Gr\xc3\xbc\xc3\x9f"
        "e.txt",                        // Grüße
        "\xe6\x97\xa5\xe6\x9c\xac.txt", // 日本
        invalidUtf8Name(),
        std::string(196, 'n') + ".txt", // 200 bytes
        std::string(251, 'm') + ".txt", // 255 bytes
    };
    // 1 + 2 * 110 + 4 bytes: byte 200 falls inside the 100th "ä", so a cut to 200 bytes keeps 199.
    std::string umlauts = "a";
    for (int i = 0; i < 110; ++i)
        umlauts += "\xc3\xa4";
    names.push_back(umlauts + ".txt");
    for (const std::string& n : names)
        addFile(std::string(rel) + "/" + n, 1);
    return names;
}

std::string TFixtureTree::addArchive(std::string_view rel, const std::vector<TFixtureMember>& members) {
    const std::string full = prepare(rel);
    TArchiveWriter writer;
    {
        // The writer is copied under the lock and called after its release, so a long write blocks
        // no other tree and the writer may itself use the slot.
        std::lock_guard lock(writerSlot().mutex);
        writer = writerSlot().writer;
    }
    // Calling an empty std::function would throw, so a missing writer is reported as a test
    // failure instead.
    if (!writer)
        ADD_FAILURE() << "no archive writer installed for " << full;
    else if (!writer(full, members))
        ADD_FAILURE() << "the archive writer failed on " << full;
    return full;
}

// Replaces the writer for all trees; an empty function removes it.
void TFixtureTree::setArchiveWriter(TArchiveWriter writer) {
    std::lock_guard lock(writerSlot().mutex);
    writerSlot().writer = std::move(writer);
}

bool TFixtureTree::hasArchiveWriter() {
    std::lock_guard lock(writerSlot().mutex);
    return static_cast<bool>(writerSlot().writer);
}

} // namespace ferrant::test
