/*
 * Buffers the contents of one group of equal-sized files so that pairs can be compared without
 * opening the files again. Create must come before each group's Load, because loading appends to
 * the items already held. Each record passes through addItem, readItem and storeItem, with
 * bufferA_ carrying the bytes from one step to the next. The validity flags, hashes and file
 * origins are parallel vectors indexed by item number, and count_ grows together with them.
 * Compare reuses both item buffers as scratch space for spilled items.
 */
#include "core/lists/vlm_opt.h"

#include "core/lists/found_record.h"
#include "core/platform/files.h"
#include "core/platform/text.h"
#include "core/settings/frn_ini.h"

#include <xxhash.h>

#include <atomic>
#include <cstring>
#include <new>
#include <unordered_map>

namespace ferrant {

namespace {
std::int64_t blockLimit = -1;
std::atomic<std::int64_t> loads{0};
std::atomic<std::uint64_t> hashMask{~std::uint64_t{0}};

// A refused or failed allocation gives null instead of an exception. The limit is tested per
// request, so with a limit of 100, two 60-byte item buffers pass while a 180-byte block fails. The
// memory is not cleared.
template <typename T> std::unique_ptr<T[]> tryAllocate(std::int64_t count) {
    if (count < 0 || (blockLimit >= 0 && count > blockLimit)) return nullptr;
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<std::size_t>(count)]);
}

// Returns a copy that the caller may change and put back. ok separates a missing row from a record
// that is merely all zeros.
TFoundRecord recordAt(TVLM& list, std::int64_t i, bool& ok) {
    TFoundRecord rec{};
    const std::uint8_t* row = list.Get(i);
    ok = row != nullptr;
    if (ok) std::memcpy(&rec, row, sizeof rec);
    return rec;
}

// "a/b.txt" gives "b.txt", and a path without a slash comes back whole. This must match the name
// under which ExtractMember writes its file.
std::string lastComponent(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
} // namespace

void TVLMOpt::setBlockLimit(std::int64_t bytes) {
    blockLimit = bytes;
}

std::int64_t TVLMOpt::loadCount() {
    return loads.load(std::memory_order_relaxed);
}

// The mask is applied when an item is stored, not when it is compared. Changing it in the middle
// of a group could give equal items different hashes, and Compare would then call them different.
void TVLMOpt::setHashMaskForTests(std::uint64_t mask) {
    hashMask = mask;
}

std::string TGroupArchive::folder(const std::string& tempFolder) const {
    return tempFolder + "arch/" + name + std::to_string(n) + "/";
}

TVLMOpt::TVLMOpt(const TMemberSource* members, bool archiveOption, std::string tempFolder)
    : source_(members), archiveOption_(archiveOption), tempFolder_(std::move(tempFolder)) {
    if (tempFolder_.empty()) tempFolder_ = frnSettings().tempFolder;
    // Later paths are built by plain concatenation, so the slash must be there.
    tempFolder_ = platform::withTrailingSlash(tempFolder_);
}

TVLMOpt::~TVLMOpt() {
    Destroy();
}

// An early return leaves ready_ false and may leave a spill file behind; the next Create or the
// destructor removes it through Destroy.
void TVLMOpt::Create(std::int64_t itemSize, std::int64_t capacity) {
    Destroy();
    count_ = 0;
    ready_ = false;
    if (itemSize <= 0 || capacity <= 0) return;
    try {
        spillName_ = platform::makeUniqueTempFile(tempFolder_, "FRN");
        if (spillName_.empty()) return;
        spillOpen_ = spill_.open(spillName_, platform::TRawFile::Mode::ReadWrite);
        if (!spillOpen_) return;
        bufferA_ = tryAllocate<std::uint8_t>(itemSize);
        bufferB_ = bufferA_ ? tryAllocate<std::uint8_t>(itemSize) : nullptr;
        if (!bufferA_ || !bufferB_) {
            bufferA_.reset();
            bufferB_.reset();
            return;
        }
        // Tested by division because the product itself could overflow: 2^40-byte items with a
        // capacity of 2^23 would need 2^63 bytes, one more than INT64_MAX.
        if (capacity > INT64_MAX / itemSize) return;
        block_ = tryAllocate<std::uint8_t>(capacity * itemSize);
        if (!block_) return;
        itemSize_ = itemSize;
        blockSize_ = capacity * itemSize;
        blockCount_ = 1;
        capacity_ = itemsPerBlock_ = blockSize_ / itemSize;
        ready_ = true;
    } catch (...) {
        ready_ = false;
    }
}

void TVLMOpt::Destroy() {
    archives_.clear();
    bufferA_.reset();
    bufferB_.reset();
    block_.reset();
    blockCount_ = 0;
    spill_.close();
    spillOpen_ = false;
    // The name is needed until the file is gone, so it is cleared only after the deletion, which
    // itself follows the close.
    if (!spillName_.empty()) deleteListFile(spillName_);
    spillName_.clear();
    count_ = capacity_ = itemsPerBlock_ = blockSize_ = itemSize_ = 0;
    valid_.clear();
    hashes_.clear();
    files_.clear();
    ready_ = false;
}

// Works in three passes: build the table and write the indexes back, number the archives, then
// extract. Numbering has to precede extraction because folder() includes n.
bool TVLMOpt::prepareArchives(TVLM& list, std::int64_t first, std::int64_t last) {
    // Archive paths are file-system paths: one archive per exact path.
    std::unordered_map<std::string, std::size_t> byPath;
    for (std::int64_t i = first; i <= last; ++i) {
        bool ok = false;
        TFoundRecord rec = recordAt(list, i, ok);
        if (!ok) return false;
        if (!rec.inArchive) continue;
        std::string key(shortString(rec.folder));
        key += shortString(rec.name);
        // The table size is the index a new archive will get. For a key already present,
        // try_emplace changes nothing and it->second is the earlier index.
        auto [it, added] = byPath.try_emplace(key, archives_.size());
        if (added) archives_.push_back(TGroupArchive{key, std::string(shortString(rec.name)), 0, {}});
        TGroupArchive& archive = archives_[it->second];
        archive.members.emplace_back(shortString(rec.member.memberPath));
        rec.memberIndex = static_cast<std::int64_t>(archive.members.size()) - 1;
        rec.archiveIndex = static_cast<std::int64_t>(it->second);
        // addItem later finds the extracted file through these two indexes, read from the list
        // again, so a record that cannot be put back ends the load.
        if (!list.Put(&rec, i)) return false;
    }
    // Archives of one name (case ignored) get the numbers 0, 1, 2 ... in table order, so that
    // their extraction folders differ.
    for (std::size_t a = 0; a < archives_.size(); ++a) {
        // A nonzero number means an earlier archive of the same name has already numbered this
        // one. Names A.zip, b.zip, a.zip, A.ZIP get 0, 0, 1, 2.
        if (archives_[a].n != 0) continue;
        std::int32_t k = 0;
        for (std::size_t b = a + 1; b < archives_.size(); ++b) {
            if (archives_[b].n == 0 && platform::equalNoCase(archives_[a].name, archives_[b].name))
                archives_[b].n = ++k;
        }
    }
    for (const TGroupArchive& archive : archives_) {
        // A null source fails only when the table has an archive; a range of plain files still
        // loads.
        if (!source_ || !source_->ExtractMembers(archive.path, archive.members, archive.folder(tempFolder_)))
            return false;
    }
    return true;
}

// A failure part way does not remove the items already stored, so count_ can be nonzero after
// false.
bool TVLMOpt::Load(TVLM& list, std::int64_t first, std::int64_t last) {
    loads.fetch_add(1, std::memory_order_relaxed);
    archives_.clear();
    if (!ready_ || first < 0 || last < first) return false;
    try {
        if (archiveOption_ && !prepareArchives(list, first, last)) return false;
        for (std::int64_t i = first; i <= last; ++i) {
            const std::uint8_t* row = list.Get(i);
            if (!row) return false;
            TFoundRecord rec;
            std::memcpy(&rec, row, sizeof rec);
            if (!addItem(reinterpret_cast<const std::uint8_t*>(&rec))) return false;
        }
        return true;
    } catch (...) {
        return false;
    }
}

bool TVLMOpt::addItem(const std::uint8_t* row) {
    TFoundRecord rec;
    std::memcpy(&rec, row, sizeof rec);
    bool valid = false;
    TItemFile origin;
    if (!rec.inArchive) {
        std::string path(shortString(rec.folder));
        path += shortString(rec.name);
        if (!readItem(path, valid, origin)) return false;
        return storeItem(valid, origin);
    }
    std::string_view member = shortString(rec.member.memberPath);
    std::string file;
    if (archiveOption_) {
        // Both indexes come from the list's record and are checked before they are used as
        // subscripts.
        if (rec.archiveIndex < 0 || rec.archiveIndex >= static_cast<std::int64_t>(archives_.size()))
            return false;
        const TGroupArchive& archive = archives_[static_cast<std::size_t>(rec.archiveIndex)];
        if (rec.memberIndex < 0 || rec.memberIndex >= static_cast<std::int64_t>(archive.members.size()))
            return false;
        file = archive.folder(tempFolder_) + archive.members[static_cast<std::size_t>(rec.memberIndex)];
    } else {
        std::string archivePath(shortString(rec.folder));
        archivePath += shortString(rec.name);
        const std::string folder = tempFolder_ + "arch/";
        if (!source_ || !source_->ExtractMember(archivePath, member, folder)) return false;
        file = folder + lastComponent(member);
    }
    bool read = readItem(file, valid, origin);
    platform::deleteFile(file); // the extracted copy goes whether or not it could be read
    // The bytes are already in bufferA_, so the file may be gone by now. An empty origin is stored
    // because the one just read describes the temporary copy.
    return read && storeItem(valid, TItemFile{});
}

bool TVLMOpt::readItem(const std::string& path, bool& valid, TItemFile& origin) {
    platform::TRawFile file;
    if (!file.open(path, platform::TRawFile::Mode::ReadOnly)) return false;
    std::int64_t length = -1;
    origin.known = platform::fileIdentity(file, origin.id, length, origin.links);
    // At most itemSize_ bytes are read, so got alone cannot reveal a longer file. With an item
    // size of 100, a 120-byte file also gives got == 100, and only its size shows the change.
    std::int64_t got = file.readAt(bufferA_.get(), static_cast<std::size_t>(itemSize_), 0);
    if (got < 0) return false;
    // A file that is now shorter or longer than the group's size has changed since the scan.
    valid = got == itemSize_ && file.size() == itemSize_;
    // A changed file still counts as read, so it takes an item number and later items stay aligned
    // with their records.
    return true;
}

bool TVLMOpt::itemFile(std::int64_t i, platform::TFileId& id, std::uint64_t& links) const {
    if (i < 0 || i >= count_ || !files_[static_cast<std::size_t>(i)].known) return false;
    id = files_[static_cast<std::size_t>(i)].id;
    links = files_[static_cast<std::size_t>(i)].links;
    return true;
}

bool TVLMOpt::storeItem(bool valid, const TItemFile& origin) {
    if (count_ < capacity_) {
        std::memcpy(block_.get() + count_ * itemSize_, bufferA_.get(), static_cast<std::size_t>(itemSize_));
    } else {
        // With a capacity of 3 and 100-byte items, item 5 starts 200 bytes past spillOffset_.
        std::int64_t at = spillOffset_ + (count_ - capacity_) * itemSize_;
        // Returning before the vectors grow keeps them in step with count_.
        if (spill_.writeAt(bufferA_.get(), static_cast<std::size_t>(itemSize_), at) != itemSize_)
            return false;
    }
    valid_.push_back(valid);
    // A valid item may also hash to 0, so it is valid_, not the hash, that keeps an invalid item
    // from matching.
    hashes_.push_back(valid ? XXH3_64bits(bufferA_.get(), static_cast<std::size_t>(itemSize_)) &
                                  hashMask.load(std::memory_order_relaxed)
                            : 0);
    files_.push_back(origin);
    ++count_;
    return true;
}

// An item in the block is returned in place and buffer stays untouched; a spilled one is valid
// only until buffer is used again.
const std::uint8_t* TVLMOpt::item(std::int64_t index, std::uint8_t* buffer) {
    if (index < 0 || index >= count_ || !valid_[static_cast<std::size_t>(index)]) return nullptr;
    if (index < capacity_) return block_.get() + index * itemSize_;
    std::int64_t at = spillOffset_ + (index - capacity_) * itemSize_;
    if (spill_.readAt(buffer, static_cast<std::size_t>(itemSize_), at) != itemSize_) return nullptr;
    return buffer;
}

bool TVLMOpt::Compare(std::int64_t i, std::int64_t j) {
    if (!ready_) return false;
    // Items of different hashes differ: neither is read.
    if (i >= 0 && j >= 0 && i < count_ && j < count_ &&
        hashes_[static_cast<std::size_t>(i)] != hashes_[static_cast<std::size_t>(j)])
        return false;
    const std::uint8_t* b = item(j, bufferA_.get());
    if (!b) return false;
    // Both items may be spilled, so each needs its own buffer. A failed spill read gives false,
    // just as a difference does.
    const std::uint8_t* a = item(i, bufferB_.get());
    if (!a) return false;
    return std::memcmp(a, b, static_cast<std::size_t>(itemSize_)) == 0;
}

} // namespace ferrant
