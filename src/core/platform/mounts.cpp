/*
 * Answers questions about mounted file systems: which mount holds a path, whether a path is a
 * mount point, and a volume's size, serial, label and removability. The kernel's mount table is
 * parsed into TMount records and kept in one process-wide cache behind a mutex; readMounts and the
 * one-argument isDriveRoot go through it, while drivePart and the other isDriveRoot work on a list
 * the caller passes. Label and removability are looked up by the mount's device number first and
 * by its source path when that gives no answer.
 */
#include "core/platform/mounts.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>

namespace ferrant::platform {

namespace {

bool isOctal(char c) {
    return c >= '0' && c <= '7';
}

// Runs of spaces count as one separator. The fields are views into line, so they are valid only as
// long as its text is.
std::vector<std::string_view> splitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && line[pos] == ' ')
            ++pos;
        if (pos >= line.size()) break;
        const auto end = line.find(' ', pos);
        const auto stop = end == std::string_view::npos ? line.size() : end;
        fields.push_back(line.substr(pos, stop - pos));
        pos = stop;
    }
    return fields;
}

// One line: "id parent major:minor root mountpoint options [optional...] - type source superoptions".
std::vector<std::string_view> splitOptions(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        auto comma = text.find(',', start);
        if (comma == std::string_view::npos) comma = text.size();
        // Empty pieces are dropped: "rw,,noatime" gives "rw" and "noatime".
        if (comma > start) out.push_back(text.substr(start, comma - start));
        start = comma + 1;
    }
    return out;
}

bool parseLine(std::string_view line, TMount& mount) {
    const auto fields = splitFields(line);
    if (fields.size() < 7) return false;
    // The number of optional fields varies, so the type is found by the "-" after them. In "40 22
    // 8:17 / /mnt/usb rw shared:5 - ext4 /dev/sdb1 rw,discard" the dash is field 7, the type field
    // 8, the source field 9, and the options become "rw,discard".
    std::size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-")
        ++dash;
    if (dash + 1 >= fields.size()) return false;
    mount.device = std::string(fields[2]);
    mount.mountPoint = decodeMountEscapes(fields[4]);
    mount.fsType = decodeMountEscapes(fields[dash + 1]);
    mount.source = dash + 2 < fields.size() ? decodeMountEscapes(fields[dash + 2]) : std::string();
    // The mount's own options come first and supply the "rw" or "ro" that is kept, since one mount
    // can be read-only on a writable file system.
    mount.options = decodeMountEscapes(fields[5]);
    if (dash + 3 < fields.size()) {
        // The super block's options repeat "rw"/"ro"; the rest are the file system's own.
        for (std::string_view o : splitOptions(fields[dash + 3]))
            if (o != "rw" && o != "ro") mount.options += "," + decodeMountEscapes(o);
    }
    mount.isPseudo = isPseudoFsType(mount.fsType);
    return !mount.mountPoint.empty() && mount.mountPoint[0] == '/';
}

// realpath allocates the result with malloc, hence the free deleter. A path that does not resolve
// gives an empty string.
std::string realPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : std::string();
}

bool parseDevice(const std::string& text, unsigned& major, unsigned& minor) {
    return std::sscanf(text.c_str(), "%u:%u", &major, &minor) == 2;
}

// A file that cannot be read gives an empty line, which the removable checks take as "not
// removable".
std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// The /sys/class/block name of a device node path ("/dev/sdb1" -> "sdb1").
std::string blockName(const std::string& source) {
    if (source.rfind("/dev/", 0) != 0) return {};
    const std::string node = realPath(source);
    // Checked again after links are followed: a source such as /dev/mapper/data may lead to
    // /dev/dm-0, and "dm-0" is the name wanted.
    if (node.rfind("/dev/", 0) != 0) return {};
    return node.substr(node.rfind('/') + 1);
}

struct TDirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

// The entries are links named after the labels. matches gets each link's full path, and the first
// one it accepts supplies the label; empty when none fits.
template <typename Match> std::string findLabel(Match matches) {
    const std::string folder = "/dev/disk/by-label/";
    std::unique_ptr<DIR, TDirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return {};
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (matches(folder + name)) return decodeUdevEscapes(name);
    }
    return {};
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The mount table, read again only when the kernel reports a change: a descriptor of
// /proc/self/mountinfo polls with POLLPRI once the table has changed since it was last polled.
// Asking whether a path is a mount point once per deleted file must not cost a full read.
class TMountCache {
public:
    ~TMountCache() {
        if (fd_ >= 0) ::close(fd_);
    }

    // The mutex stays locked while use runs, so use must not call with again, and must not keep a
    // reference to the list beyond its return.
    template <typename Use> auto with(Use use) {
        std::lock_guard<std::mutex> lock(mutex_);
        refresh();
        return use(mounts_);
    }

private:
    void refresh() {
        if (fd_ < 0) {
            fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
            // The descriptor stays -1, so the next call tries to open the table again.
            if (fd_ < 0) {
                mounts_.clear();
                return;
            }
            read();
            return;
        }
        struct pollfd p {
            fd_, POLLPRI, 0
        };
        // A timeout of 0 only asks and never waits. A failed poll also counts as a change, so that
        // a doubtful list is read anew.
        if (::poll(&p, 1, 0) != 0) read();
    }

    void read() {
        std::string text;
        char buf[16384];
        // The descriptor is kept between reads and stands at the end after the last one; without
        // the rewind the new list would come out empty.
        if (::lseek(fd_, 0, SEEK_SET) == 0) {
            for (;;) {
                const ssize_t n = ::read(fd_, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                text.append(buf, static_cast<std::size_t>(n));
            }
        }
        mounts_ = parseMountInfo(text);
    }

    std::mutex mutex_;
    int fd_ = -1;
    std::vector<TMount> mounts_;
};

TMountCache& mountCache() {
    static TMountCache cache;
    return cache;
}

} // namespace

std::string decodeMountEscapes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Needs all three octal digits; otherwise the backslash is kept as text. "\040" gives (0
        // << 6) | (4 << 3) | 0 = 32, a space. Fields are split before decoding, so such a space
        // cannot break a mount point in two.
        if (text[i] == '\\' && i + 3 < text.size() && isOctal(text[i + 1]) && isOctal(text[i + 2]) &&
            isOctal(text[i + 3])) {
            out += static_cast<char>(((text[i + 1] - '0') << 6) | ((text[i + 2] - '0') << 3) |
                                     (text[i + 3] - '0'));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Lines that do not parse are skipped, and a last line without a newline still counts. The table's
// order is kept, which drivePart needs to tell a later mount from an earlier one.
std::vector<TMount> parseMountInfo(std::string_view text) {
    std::vector<TMount> mounts;
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        TMount mount;
        if (parseLine(text.substr(pos, end - pos), mount)) mounts.push_back(std::move(mount));
        pos = end + 1;
    }
    return mounts;
}

// Returns a copy made under the lock, so a later refresh does not alter the caller's list.
std::vector<TMount> readMounts() {
    return mountCache().with([](const std::vector<TMount>& mounts) { return mounts; });
}

bool isPseudoFsType(const std::string& fsType) {
    static const std::array<const char*, 18> pseudo = {
        "proc",    "sysfs",   "devtmpfs",   "devpts", "cgroup",      "cgroup2",
        "debugfs", "tracefs", "securityfs", "pstore", "bpf",         "configfs",
        "fusectl", "mqueue",  "hugetlbfs",  "autofs", "binfmt_misc", "efivarfs"};
    for (const char* p : pseudo)
        if (fsType == p) return true;
    return false;
}

std::string drivePart(const std::string& path, const std::vector<TMount>& mounts) {
    if (path.empty() || path[0] != '/') return {};
    const TMount* best = nullptr;
    for (const auto& m : mounts) {
        const std::string& mp = m.mountPoint;
        // The match must end at a component boundary: "/home" holds "/home/a", but not
        // "/homework", whose character at index 5 is "w". The longest holder wins, so "/home"
        // beats "/".
        const bool holds = mp == "/" || (path.compare(0, mp.size(), mp) == 0 &&
                                         (path.size() == mp.size() || path[mp.size()] == '/'));
        // ">=": of two mounts at one point the later one hides the earlier.
        if (holds && (!best || mp.size() >= best->mountPoint.size())) best = &m;
    }
    return best ? best->mountPoint : std::string();
}

bool isDriveRoot(const std::string& path, const std::vector<TMount>& mounts) {
    std::string p = path;
    // Mount points carry no trailing slash, so "/mnt/usb/" is compared as "/mnt/usb". The
    // comparison is by text; links in the path are not resolved.
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    if (p == "/") return true;
    for (const auto& m : mounts)
        if (m.mountPoint == p) return true;
    return false;
}

bool isDriveRoot(const std::string& path) {
    return mountCache().with([&](const std::vector<TMount>& mounts) { return isDriveRoot(path, mounts); });
}

// Only the low 32 bits are used, as two zero-padded halves: 0x1A2B3C4D gives "1a2b:3c4d" and 5
// gives "0000:0005".
std::string volumeSerial(std::uint64_t fsid) {
    const auto low = static_cast<std::uint32_t>(fsid & 0xFFFFFFFFu);
    char text[16];
    std::snprintf(text, sizeof text, "%.4x:%.4x", static_cast<unsigned>(low >> 16),
                  static_cast<unsigned>(low & 0xFFFFu));
    return text;
}

TVolumeInfo readVolume(const std::string& mountPoint) {
    TVolumeInfo info;
    struct statvfs st {};
    if (::statvfs(mountPoint.c_str(), &st) != 0) return info;
    info.ok = true;
    info.serial = volumeSerial(static_cast<std::uint64_t>(st.f_fsid));
    // statvfs counts blocks in units of f_frsize; f_bsize steps in when that is 0. 1000 blocks of
    // 4096 bytes make 4096000.
    const auto unit = static_cast<std::int64_t>(st.f_frsize ? st.f_frsize : st.f_bsize);
    info.totalBytes = static_cast<std::int64_t>(st.f_blocks) * unit;
    info.freeBytes = static_cast<std::int64_t>(st.f_bfree) * unit;
    return info;
}

bool isRemovableBlockFolder(const std::string& blockFolder) {
    // Only a partition's folder has a "partition" file, and the removable flag belongs to the disk
    // above it. The kernel follows the class link before applying "..", so this reaches the disk's
    // folder; shortening the path as text would not.
    if (exists(blockFolder + "/partition")) return readFirstLine(blockFolder + "/../removable") == "1";
    return readFirstLine(blockFolder + "/removable") == "1";
}

std::string decodeUdevEscapes(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        // Both hex digits must be there, in either case, else the backslash stays: "\x20" gives 2
        // * 16 + 0 = 32, a space.
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x' && hexValue(name[i + 2]) >= 0 &&
            hexValue(name[i + 3]) >= 0) {
            out += static_cast<char>(hexValue(name[i + 2]) * 16 + hexValue(name[i + 3]));
            i += 3;
        } else {
            out += name[i];
        }
    }
    return out;
}

std::string volumeLabel(const std::string& source) {
    if (source.rfind("/dev/", 0) != 0) return {};
    const std::string node = realPath(source);
    // Without this check a dangling label link, which also resolves to an empty string, would
    // match.
    if (node.empty()) return {};
    return findLabel([&](const std::string& link) { return realPath(link) == node; });
}

std::string volumeLabel(const TMount& mount) {
    unsigned major = 0;
    unsigned minor = 0;
    // Major 0 marks a file system without a block device number of its own, so only its source can
    // lead to a label.
    if (parseDevice(mount.device, major, minor) && major != 0) {
        std::string label = findLabel([&](const std::string& link) {
            struct stat st {};
            return ::stat(link.c_str(), &st) == 0 && S_ISBLK(st.st_mode) && ::major(st.st_rdev) == major &&
                   ::minor(st.st_rdev) == minor;
        });
        if (!label.empty()) return label;
    }
    return volumeLabel(mount.source);
}

bool isRemovableDevice(const std::string& source) {
    const std::string name = blockName(source);
    return !name.empty() && isRemovableBlockFolder("/sys/class/block/" + name);
}

bool isRemovableDevice(const TMount& mount) {
    unsigned major = 0;
    unsigned minor = 0;
    if (parseDevice(mount.device, major, minor) && major != 0) {
        // The kernel lists block devices by number here, for example /sys/dev/block/8:17, so this
        // works even when the source is not a device path.
        const std::string dir = "/sys/dev/block/" + std::to_string(major) + ":" + std::to_string(minor);
        if (exists(dir)) return isRemovableBlockFolder(dir);
    }
    return isRemovableDevice(mount.source);
}

} // namespace ferrant::platform
