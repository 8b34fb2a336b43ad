#pragma once
// The counters of one duplicate group: how many of its files deleting could remove and how many
// bytes that would free, one copy kept. A member whose file has another name (a hard link) frees
// nothing when deleted, so it is the copy kept when the group has one; otherwise the first member
// is. The job's "Duplicate files" and "Duplicate size" are the sums over the groups.

#include <algorithm>
#include <cstdint>

namespace ferrant {

class TGroupTally {
public:
    // A new group whose first member has size bytes; frees tells whether deleting it would free
    // them (the file has no other name).
    void begin(std::int64_t size, bool frees) {
        *this = TGroupTally{};
        firstSize_ = size;
        add(size, frees);
    }
    void add(std::int64_t size, bool frees) {
        if (!frees) {
            ++keptNames_;
            return;
        }
        ++freeing_;
        freeingBytes_ += size;
    }
    // Both 0 for a group of one member and before the first.
    std::int64_t files() const { return keptNames_ > 0 ? freeing_ : std::max<std::int64_t>(freeing_ - 1, 0); }
    std::int64_t bytes() const {
        return keptNames_ > 0 || freeing_ == 0 ? freeingBytes_ : freeingBytes_ - firstSize_;
    }

private:
    std::int64_t freeing_ = 0;      // members whose deletion frees their bytes
    std::int64_t keptNames_ = 0;    // members whose file has another name
    std::int64_t freeingBytes_ = 0; // the bytes of the freeing members
    std::int64_t firstSize_ = 0;
};

} // namespace ferrant
