#include "core/platform/new_file.h"

#include "core/platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>

namespace ferrant::platform {
namespace {

std::string procName(int fd) {
    return "/proc/self/fd/" + std::to_string(fd);
}

// The next data region at or after from: its start and end (the hole after it, or length). False
// when no data is left.
bool nextData(int fd, std::int64_t from, std::int64_t length, std::int64_t& start, std::int64_t& end) {
    const off_t data = ::lseek(fd, from, SEEK_DATA);
    if (data < 0) {
        if (errno == ENXIO) return false; // only a hole up to the end
        start = from;                     // the file system does not tell: all of it is data
        end = length;
        return from < length;
    }
    const off_t hole = ::lseek(fd, data, SEEK_HOLE);
    start = data;
    end = hole < 0 ? length : std::min<std::int64_t>(hole, length);
    return start < length;
}

bool& unnamedAllowed() {
    static bool allowed = true;
    return allowed;
}

} // namespace

void setUnnamedNewFiles(bool on) {
    unnamedAllowed() = on;
}

bool TNewFile::create(const std::string& folder) {
    discard();
    placed_ = false;
    folder_ = withTrailingSlash(folder);
    const int fd = unnamedAllowed() ? ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600) : -1;
    if (fd >= 0) {
        unnamed_ = true;
        return file_.adopt(fd);
    }
    unnamed_ = false;
    temp_ = makeUniqueTempFile(folder_, "FRN");
    if (temp_.empty()) return false;
    if (file_.open(temp_, TRawFile::Mode::ReadWrite)) return true;
    (void)::unlink(temp_.c_str());
    temp_.clear();
    return false;
}

TMoveResult TNewFile::place(const std::string& target, bool replace) {
    if (!file_.isOpen() || placed_) return TMoveResult::Failed;
    TMoveResult result = TMoveResult::Failed;
    if (unnamed_ && !replace) {
        // A new link cannot replace anything.
        if (::linkat(AT_FDCWD, procName(file_.descriptor()).c_str(), AT_FDCWD, target.c_str(),
                     AT_SYMLINK_FOLLOW) == 0)
            result = TMoveResult::Ok;
        else
            result = errno == EEXIST ? TMoveResult::TargetExists : TMoveResult::Failed;
    } else if (unnamed_) {
        // Replacing takes a name of its own first: the rename over the target is the one step
        // that can swap the old file for the new one without a moment of neither.
        for (int attempt = 0; attempt < 100 && result == TMoveResult::Failed; ++attempt) {
            const std::string name = makeUniqueTempFile(folder_, "FRN");
            if (name.empty()) break;
            (void)::unlink(name.c_str());
            if (::linkat(AT_FDCWD, procName(file_.descriptor()).c_str(), AT_FDCWD, name.c_str(),
                         AT_SYMLINK_FOLLOW) != 0) {
                if (errno == EEXIST) continue;
                break;
            }
            result = ::rename(name.c_str(), target.c_str()) == 0 ? TMoveResult::Ok : TMoveResult::Failed;
            if (result != TMoveResult::Ok) (void)::unlink(name.c_str());
            break;
        }
    } else {
        result = replace ? (moveReplacing(temp_, target) ? TMoveResult::Ok : TMoveResult::Failed)
                         : moveNoReplace(temp_, target);
    }
    if (result == TMoveResult::Ok) {
        placed_ = true;
        temp_.clear();
    }
    return result;
}

void TNewFile::discard() {
    file_.close();
    if (!placed_ && !temp_.empty()) (void)::unlink(temp_.c_str());
    temp_.clear();
}

bool giveOwner(const TRawFile& file, std::uint32_t owner, std::uint32_t group) {
    if (!file.isOpen()) return false;
    if (::fchown(file.descriptor(), owner, group) == 0) return true;
    (void)::fchown(file.descriptor(), static_cast<uid_t>(-1), group);
    return false;
}

int copyKeepingHoles(const TRawFile& in, const TRawFile& out, std::int64_t length, std::size_t block,
                     const std::function<void()>& beforeBlock) {
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[block]);
    if (!buffer) return -3;
    std::int64_t copied = 0, start = 0, end = 0;
    while (copied < length && nextData(in.descriptor(), copied, length, start, end)) {
        for (std::int64_t pos = start; pos < end;) {
            if (beforeBlock) beforeBlock();
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(end - pos, block));
            const std::int64_t n = in.readAt(buffer.get(), want, pos);
            if (n < 0) return -1;
            if (n > 0 && out.writeAt(buffer.get(), static_cast<std::size_t>(n), pos) != n) return -2;
            pos += n;
            copied = pos;
            if (n < static_cast<std::int64_t>(want)) return out.truncate(copied) ? 0 : -2; // it ended early
        }
        copied = end;
    }
    // The holes at the end are the length alone.
    return out.truncate(length) ? 0 : -2;
}

} // namespace ferrant::platform
