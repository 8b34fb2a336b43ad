/*
 * Joins recognition, listing and extraction for one archive file. The constructor opens the file
 * and reads its first header, and the first listing carries on from that same open reader; later
 * listings open the file again. Extraction passes only the path and stop flag to functions that
 * open a reader of their own, so it leaves the listing state alone.
 */
#include "core/archives/archive_hdl.h"

#include "core/archives/archive_extract.h"
#include "core/archives/archive_reader.h"
#include "core/archives/archive_vlm.h"
#include "core/platform/oledate.h"

#include <archive_entry.h>

#include <cstring>

namespace ferrant {

void fillMemberBlock(const TArchiveReader& reader, TMemberBlock& block) {
    std::memset(&block, 0, sizeof block);
    archive_entry* e = reader.entry();
    if (e == nullptr) return;
    setShortString(block.memberPath, reader.entryPath());
    // A member without a stored size is reported as 0, the same as an empty one.
    block.memberSize = archive_entry_size_is_set(e) ? archive_entry_size(e) : 0;
    block.memberDate =
        archive_entry_mtime_is_set(e)
            ? platform::oleDateFromFileTime(archive_entry_mtime(e), archive_entry_mtime_nsec(e))
            : platform::noDate();
    std::uint32_t attributes = 0;
    auto type = archive_entry_filetype(e);
    if (type == AE_IFDIR)
        attributes |= kAttrDirectory;
    else if (type == AE_IFREG)
        attributes |= kAttrArchive;
    if ((archive_entry_perm(e) & 0200) == 0) attributes |= kAttrReadOnly;
    block.memberAttributes = static_cast<std::uint16_t>(attributes);
    if (type == AE_IFDIR) block.memberSize = 0;
}

TArchiveHdl::TArchiveHdl(std::string archivePath, TMemberCallback onMember, const std::atomic<bool>* stop)
    : path_(std::move(archivePath)), onMember_(std::move(onMember)), stop_(stop) {
    // Recognition is libarchive's bidding on the first header: a file is an archive when a format
    // took it and its directory can be read from the start.
    if (!reopen()) return;
    TReadResult first = reader_->next();
    isArchive_ = first != TReadResult::Error;
    fresh_ = isArchive_;
    if (!isArchive_) reader_.reset();
    firstIsEnd_ = first == TReadResult::End;
}

// Defined here because the unique_ptr needs the complete TArchiveReader, which the header only
// declares.
TArchiveHdl::~TArchiveHdl() = default;

bool TArchiveHdl::reopen() {
    reader_ = std::make_unique<TArchiveReader>();
    reader_->setStopFlag(stop_);
    if (reader_->open(path_)) {
        // The limit needs the file size, known only after open. With the default floor, a 10 MiB
        // archive may unpack to 2000 MiB and a 1 MiB one to 1 GiB.
        reader_->setUnpackLimit(unpackLimitFor(reader_->fileSize()));
        return true;
    }
    reader_.reset();
    return false;
}

bool TArchiveHdl::ListMembers() {
    stopped_ = listedInPart_ = false;
    if (!isArchive_) return false;
    TReadResult r;
    // The constructor has already consumed the first header; calling next() here would skip the
    // first member.
    if (fresh_) {
        fresh_ = false;
        r = firstIsEnd_ ? TReadResult::End : TReadResult::Entry;
    } else {
        if (!reopen()) return false;
        r = reader_->next();
    }
    for (; r == TReadResult::Entry; r = reader_->next()) {
        fillMemberBlock(*reader_, member_);
        bool goOn = true;
        if (onMember_) onMember_(member_, goOn);
        if (!goOn) {
            stopped_ = true;
            break;
        }
    }
    reader_.reset();
    if (r == TReadResult::Stopped) stopped_ = true;
    listedInPart_ = r == TReadResult::Cut;
    // After a stop by the callback r is still Entry, so stopped_ is what makes the result true; a
    // read error gives false.
    return stopped_ || listedInPart_ || r == TReadResult::End;
}

bool TArchiveHdl::ExtractMember(std::string_view memberPath, const std::string& folder) {
    if (!isArchive_) return false;
    return extractFlat(path_, memberPath, folder, stop_);
}

bool TArchiveHdl::ExtractMembers(const std::vector<std::string>& memberPaths, const std::string& folder) {
    if (!isArchive_) return false;
    return extractWithFolders(path_, memberPaths, folder, stop_);
}

bool TArchiveHdl::ExtractMembers(TVLM& memberNames, const std::string& folder) {
    if (!isArchive_ || memberNames.recordLength() != kMemberNameRecordLength) return false;
    std::vector<std::string> paths = memberPathsOf(memberNames);
    // A count that differs from the list's refuses the whole request before the folder is created.
    if (static_cast<std::int64_t>(paths.size()) != memberNames.Count()) return false;
    return extractWithFolders(path_, paths, folder, stop_);
}

} // namespace ferrant
