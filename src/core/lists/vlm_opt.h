#pragma once
// TVLMOpt: the group content store. For a group of files of one size it reads the whole content
// of every file once, into one memory block and, for the items beyond its capacity, into a spill
// file in the temporary folder, so that any two files of the group can then be compared as two
// stored items without opening a file again.
//
// Item i (0 <= i < count) lives in the block at i * itemSize when i < capacity, else in the spill
// file at (i - capacity) * itemSize. A file whose length is no longer the item size (it changed
// since the scan) is stored as an item that equals nothing. Each item is hashed as it is stored,
// and Compare looks at the bytes of two items only when their hashes are equal.
//
// Archive members are extracted for reading through a TMemberSource (the archive layer lies above
// the lists), one at a time into tempFolder + "arch/", or with the archive option all members of
// one archive at once into tempFolder + "arch/" + archive name + number + "/".
//
// One store is used by one thread at a time.

#include "core/lists/vlm.h"
#include "core/platform/file_identity.h"
#include "core/platform/rawfile.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

// How the store gets the data of archive members.
class TMemberSource {
public:
    virtual ~TMemberSource() = default;
    // Writes member memberPath of the archive file at archivePath into folder, under the last
    // component of memberPath. True when exactly that file was written.
    virtual bool ExtractMember(const std::string& archivePath, std::string_view memberPath,
                               const std::string& folder) const = 0;
    // Writes every listed member below folder with its stored folders; true when all were written.
    virtual bool ExtractMembers(const std::string& archivePath, const std::vector<std::string>& memberPaths,
                                const std::string& folder) const = 0;
};

// One archive of the store's archive table.
struct TGroupArchive {
    std::string path;                 // the archive file's full path, the table's key
    std::string name;                 // its file name
    std::int32_t n = 0;               // 0 for the first archive of a name, 1, 2 ... for later ones
    std::vector<std::string> members; // member paths to extract, in the order met
    // The folder its members are extracted to: tempFolder + "arch/" + name + n + "/".
    std::string folder(const std::string& tempFolder) const;
};

class TVLMOpt {
public:
    // members may be null: then archive members cannot be loaded. archiveOption is [OPT]
    // useArchiveOpt; tempFolder (with a trailing "/") holds the spill file and "arch/", the
    // temporary folder of frnSettings() when empty.
    explicit TVLMOpt(const TMemberSource* members = nullptr, bool archiveOption = false,
                     std::string tempFolder = {});
    ~TVLMOpt(); // Destroy
    TVLMOpt(const TVLMOpt&) = delete;
    TVLMOpt& operator=(const TVLMOpt&) = delete;

    // Makes the spill file, the two item buffers and the block of capacity items. Ready() tells
    // whether all of them could be had.
    void Create(std::int64_t itemSize, std::int64_t capacity);
    bool Ready() const { return ready_; }

    // Stores the items of list's records first to last (inclusive) as items 0 to last - first.
    // With the archive option it first writes each member's archive index and member index into
    // its record and puts the record back. False when a member cannot be extracted, a file cannot
    // be opened or read, or a spill write falls short.
    bool Load(TVLM& list, std::int64_t first, std::int64_t last);

    // True when items i and j both exist and are byte for byte equal.
    bool Compare(std::int64_t i, std::int64_t j);

    // Frees everything and deletes the spill file. Safe to call twice.
    void Destroy();

    // The file item i was read from, as its open descriptor named it, and the file's number of
    // names (hard links). False for an archive member's item (it was read from a copy) and for an
    // index at or beyond the count.
    bool itemFile(std::int64_t i, platform::TFileId& id, std::uint64_t& links) const;

    std::int64_t Count() const { return count_; }
    std::int64_t capacity() const { return capacity_; }
    const std::string& spillFileName() const { return spillName_; }
    const std::vector<TGroupArchive>& archives() const { return archives_; }

    // For tests: block requests above this many bytes fail (negative: no limit).
    static void setBlockLimit(std::int64_t bytes);
    // For tests: how many times Load has run in this process.
    static std::int64_t loadCount();
    // For tests: the item hashes are cut to the bits of mask (0: every item collides with every
    // other), so that Compare must tell different items apart by their bytes. ~0 is normal.
    static void setHashMaskForTests(std::uint64_t mask);

private:
    bool prepareArchives(TVLM& list, std::int64_t first, std::int64_t last);
    bool addItem(const std::uint8_t* row);
    // One stored item's origin: the file it was read from (plain files only).
    struct TItemFile {
        bool known = false;
        platform::TFileId id;
        std::uint64_t links = 0;
    };
    bool readItem(const std::string& path, bool& valid, TItemFile& origin);
    bool storeItem(bool valid, const TItemFile& origin);
    const std::uint8_t* item(std::int64_t index, std::uint8_t* buffer);

    const TMemberSource* source_;
    bool archiveOption_;
    std::string tempFolder_;
    std::unique_ptr<std::uint8_t[]> block_;
    std::int64_t itemSize_ = 0;
    std::int64_t blockSize_ = 0;
    std::int64_t itemsPerBlock_ = 0;
    std::int64_t capacity_ = 0;
    std::int32_t blockCount_ = 0;
    bool spillOpen_ = false;
    std::string spillName_;
    std::int64_t spillOffset_ = 0;
    std::int64_t count_ = 0;
    bool ready_ = false;
    std::vector<TGroupArchive> archives_;
    platform::TRawFile spill_;
    std::unique_ptr<std::uint8_t[]> bufferA_, bufferB_;
    std::vector<bool> valid_; // per item: the file had the item size when it was read
    std::vector<std::uint64_t> hashes_;
    std::vector<TItemFile> files_;
};

} // namespace ferrant
