/*
 * Turns one scanner match into the packed 804-byte record that the lists keep. makeFoundRecord
 * zeroes the record, writes name and folder through setShortString, fills in the plain values,
 * lets a member block override some of them and derives the truncated flag last. Texts are
 * shortened in two stages, first to the field's room and then by clearLastNameBytes, so the flag
 * rests on lengths taken before the second stage.
 */
#include "core/lists/found_record.h"

#include "core/platform/text.h"

#include <cstring>

namespace ferrant {

std::size_t setShortString(std::uint8_t* field, std::size_t fieldSize, std::size_t maxLength,
                           std::string_view text) {
    std::memset(field, 0, fieldSize);
    if (maxLength > fieldSize - 1) maxLength = fieldSize - 1;
    // The length byte counts to 255 at most, which fills the 256-byte folder field exactly.
    if (maxLength > 255) maxLength = 255;
    std::string_view cut = platform::utf8Cut(text, maxLength);
    field[0] = static_cast<std::uint8_t>(cut.size());
    std::memcpy(field + 1, cut.data(), cut.size());
    return cut.size();
}

namespace {

std::string withSlash(std::string_view folder) {
    std::string s(folder);
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

template <std::size_t N> void clearLastByte(std::uint8_t (&field)[N]) {
    // A 200-byte ASCII name in the 201-byte field keeps 199 bytes and gets one zero. If its last
    // character takes bytes 199 and 200, only 198 bytes stay and both are zeroed.
    if (field[0] < N - 1) return;
    const std::string_view text(reinterpret_cast<const char*>(field + 1), N - 1);
    const std::size_t keep = platform::utf8Cut(text, N - 2).size();
    std::memset(field + 1 + keep, 0, N - 1 - keep);
}

} // namespace

void clearLastNameBytes(TFoundRecord& rec) {
    clearLastByte(rec.name);
    clearLastByte(rec.folder);
}

void makeFoundRecord(TFoundRecord& rec, const TFoundItem& item) {
    // Every byte defined, so that list files are reproducible; the fields that matter are set below.
    std::memset(&rec, 0, sizeof rec);

    const bool isMember = item.inArchive && item.member != nullptr;
    const bool isFolderEntry = (item.attributes & kAttrDirectory) != 0 && !item.inArchive;
    std::string built; // a folder as a text of its own only where it needs a slash added
    std::string_view folder = item.folder;
    std::size_t nameLen = 0;
    bool cut = false;
    if (isFolderEntry) {
        // Folder "/home" and name "doc" give "/home/doc/"; the name field stays empty.
        built = withSlash(withSlash(item.folder) + std::string(item.name));
        folder = built;
    } else {
        nameLen = setShortString(rec.name, item.name);
        cut = nameLen < item.name.size();
        // From here folder may view built, so built has to live until the text is copied into the
        // record.
        if (folder.empty() || folder.back() != '/') folder = built = withSlash(item.folder);
    }
    std::size_t folderLen = setShortString(rec.folder, folder);
    cut = cut || folderLen < folder.size();

    rec.reserved2 = 1;
    rec.size = item.size;
    rec.attributes = item.attributes;
    rec.date = item.date;
    rec.inArchive = item.inArchive ? 1 : 0;
    rec.reserved1 = -1;
    if (isMember) std::memcpy(&rec.member, item.member, sizeof(TMemberBlock));

    rec.kind = kKindFile;
    if (item.attributes & kAttrDirectory) rec.kind = kKindFolder;
    if (item.inArchive) rec.kind = kKindArchiveMember;
    // Runs after the item's own values are stored, since those describe the archive file.
    if (isMember) {
        rec.size = rec.member.memberSize;
        rec.attributes = rec.member.memberAttributes;
        rec.date = rec.member.memberDate;
    }

    clearLastNameBytes(rec);
    rec.group = -1;
    rec.color = 0;
    rec.signatureSet = 0;
    rec.memberIndex = -1;
    rec.truncated = 0;

    if (isMember) {
        std::size_t pathLen = rec.member.memberPath[0];
        rec.truncated = pathLen >= kMaxMemberPathLength ? 1 : 0;
    } else {
        // A text cut short at a character boundary may end below the limit: it did not fit either.
        rec.truncated = (nameLen >= kMaxNameLength || folderLen >= kMaxFolderLength || cut) ? 1 : 0;
    }
}

} // namespace ferrant
