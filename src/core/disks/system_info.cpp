/*
 * Builds the operating system line, and adds up a folder's file sizes by a depth-first walk on the
 * calling thread. The levels of the walk share one running total, one stop flag and the mount id
 * taken from the top folder.
 */
#include "core/disks/system_info.h"

#include "core/platform/dirlist.h"
#include "core/platform/os_version.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace ferrant {

std::string operatingSystemText() {
    const platform::TOsVersion v = platform::osVersion();
    std::string text = v.productName + " " + v.kernelRelease + " ";
    char numbers[32];
    // Two ints of at most 11 characters each, the dot and the terminator need 24 bytes, so nothing
    // is cut off.
    std::snprintf(numbers, sizeof numbers, "%d.%d", v.major, v.minor);
    return text + numbers;
}

namespace {

// One reader per depth, reused from folder to folder, so the walk allocates only when it goes
// deeper than before.
class TSizeWalk {
public:
    explicit TSizeWalk(const std::atomic<bool>* stop) : stop_(stop) {}

    std::int64_t run(const std::string& folder) {
        platform::TDirReader& top = reader(0);
        if (!top.open(folder) || !top.mountOf(mount_)) return 0;
        walk(0);
        return total_;
    }

private:
    platform::TDirReader& reader(std::size_t depth) {
        // The readers are held by pointer, so the reference a shallower walk keeps stays valid
        // when the vector grows here.
        while (readers_.size() <= depth)
            readers_.push_back(std::make_unique<platform::TDirReader>(depth == 0 ? 64 * 1024 : 16 * 1024));
        return *readers_[depth];
    }

    void walk(std::size_t depth) {
        platform::TDirReader& dir = *readers_[depth];
        platform::TDirEntryStat st;
        while (dir.next()) {
            // Each level returns in turn: the parent closes this reader, moves to its next entry
            // and sees the same flag.
            if (stop_ != nullptr && stop_->load(std::memory_order_relaxed)) return;
            if (!dir.isFolder()) {
                if (dir.stat(st)) total_ += st.size;
                continue;
            }
            platform::TDirReader& child = reader(depth + 1);
            platform::TDirReader::TMountId m;
            // The mount is compared before descending, so a folder on another mount is opened but
            // not listed.
            if (child.openAt(dir, dir.name()) && child.mountOf(m) && m == mount_) walk(depth + 1);
            child.close();
        }
    }

    const std::atomic<bool>* stop_;
    std::vector<std::unique_ptr<platform::TDirReader>> readers_;
    platform::TDirReader::TMountId mount_;
    std::int64_t total_ = 0;
};

} // namespace

std::int64_t folderSize(const std::string& folder, const std::atomic<bool>* stop) {
    if (folder.empty()) return 0;
    TSizeWalk walk(stop);
    return walk.run(folder);
}

} // namespace ferrant
