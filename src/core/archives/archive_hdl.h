#pragma once
// TArchiveHdl: the archive reader. It is made for one archive file, decides whether the file is
// an archive it can read (by content: plain or self-extracting, whatever the name says), lists
// its members through a callback and extracts members into a folder. One reader is used by one
// thread only.

#include "core/lists/found_record.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

class TArchiveReader;
class TVLM;

// Called once per member, in archive order, with the member's block. Clearing goOn stops the
// listing: no further member is reported. goOn is set on entry.
using TMemberCallback = std::function<void(const TMemberBlock& member, bool& goOn)>;

class TArchiveHdl {
public:
    // Opens the archive at archivePath and recognises its format by content; IsArchive tells the
    // outcome. onMember (may be empty) is kept for ListMembers. stop (may be nullptr; it must
    // outlive the reader) is polled while the archive is read, also inside one member's data:
    // once it is set, a listing or an extraction ends within a fraction of a second.
    TArchiveHdl(std::string archivePath, TMemberCallback onMember, const std::atomic<bool>* stop = nullptr);
    ~TArchiveHdl();
    TArchiveHdl(const TArchiveHdl&) = delete;
    TArchiveHdl& operator=(const TArchiveHdl&) = delete;

    // True when the file is an archive this reader can read.
    bool IsArchive() const { return isArchive_; }

    // Reports every member, folders included, to the callback. True when the archive's directory
    // was read to its end or the callback stopped the listing; false when the archive is not
    // readable or reading failed part way (the members reported until then stand).
    bool ListMembers();

    // True when the callback or the stop flag stopped the last listing.
    bool Stopped() const { return stopped_; }
    // True when the last listing ended early because the archive unpacked to more than
    // unpackLimitFor its size (a bomb): the members reported until then stand, the rest is
    // unseen. ListMembers still answers true.
    bool ListedInPart() const { return listedInPart_; }

    // Extracts the member whose path (as ListMembers reports it) is memberPath into folder,
    // without its stored folders: the file lands directly in folder under the last component of
    // memberPath. The folder is created when missing. True when exactly one file was written; when
    // the archive holds more than one member of that path, the file is removed again and the
    // result is false. False as well for a folder member, a member that is not a regular file,
    // a protected member, a path that is absolute or has a ".." component, read errors and data
    // that runs past the stored size.
    bool ExtractMember(std::string_view memberPath, const std::string& folder);

    // Extracts every member whose path is in memberPaths into folder, recreating its stored
    // folders below it. True when the number of files written equals memberPaths.size() and the
    // file of every listed path holds that member's data at the end. Members refused for the
    // reasons above, or whose data runs past their stored size, are not written and count as
    // missing; nothing is ever written outside folder, and no symbolic link below it is followed.
    bool ExtractMembers(const std::vector<std::string>& memberPaths, const std::string& folder);
    // The same for a member-name list (records of 256 bytes, Count() paths).
    bool ExtractMembers(TVLM& memberNames, const std::string& folder);

    const std::string& ArchivePath() const { return path_; }

private:
    bool reopen();

    std::string path_;
    TMemberCallback onMember_;
    std::unique_ptr<TArchiveReader> reader_; // open, positioned at the first member when fresh_
    bool fresh_ = false;
    bool firstIsEnd_ = false; // the archive has no member at all
    bool isArchive_ = false;
    bool stopped_ = false;
    bool listedInPart_ = false;
    const std::atomic<bool>* stop_ = nullptr;
    TMemberBlock member_{}; // the current member, handed to the callback
};

// Fills block from the reader's current member: zero-filled, then path (cut to 255 bytes at a
// character boundary), uncompressed size, date and attribute bits.
void fillMemberBlock(const TArchiveReader& reader, TMemberBlock& block);

} // namespace ferrant
