#pragma once
// The fixed-length records of the found-file lists, as byte images: the found-file record
// (804 bytes), the text-mode record (955 bytes: a found-file record followed by the found line),
// the member-name record (256 bytes) and the 274-byte member block of an archive member.
//
// All records are packed and little-endian (the only byte order Ferrant runs on). Text fields are
// short strings: one length byte and up to the field's room of 8-bit (UTF-8) characters. In the
// name and folder fields the bytes after the text are zero, because the sort compares those fields
// whole; whoever writes a new text into them zero-fills the field first (setShortString does).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrant {

// Record lengths of the three kinds of list.
inline constexpr std::uint16_t kFoundRecordLength = 804;
inline constexpr std::uint16_t kTextRecordLength = 955;
inline constexpr std::uint16_t kMemberNameRecordLength = 256;

// Longest texts in bytes (cut at a UTF-8 character boundary).
inline constexpr std::size_t kMaxNameLength = 200;
inline constexpr std::size_t kMaxFolderLength = 255;
inline constexpr std::size_t kMaxMemberPathLength = 255;
inline constexpr std::size_t kMaxLineTextLength = 150;

// Kinds of row (TFoundRecord::kind).
inline constexpr std::uint8_t kKindFile = 1;
inline constexpr std::uint8_t kKindTextLine = 3;
inline constexpr std::uint8_t kKindDeleted = 4;
inline constexpr std::uint8_t kKindFolder = 5;
inline constexpr std::uint8_t kKindArchiveMember = 6;

// Attribute bits (TFoundRecord::attributes).
inline constexpr std::uint32_t kAttrReadOnly = 0x01;
inline constexpr std::uint32_t kAttrHidden = 0x02;
inline constexpr std::uint32_t kAttrSystem = 0x04;
inline constexpr std::uint32_t kAttrDirectory = 0x10;
inline constexpr std::uint32_t kAttrArchive = 0x20;

#pragma pack(push, 1)

// The description of one archive member, as the archive reader reports it. The same bytes are
// offsets 492 to 765 of a found-file record.
struct TMemberBlock {
    std::uint8_t memberPath[256]; // short string, at most 255 bytes
    std::int64_t memberSize;      // uncompressed
    double memberDate;            // day count; platform::noDate() (NaN) when unknown
    std::uint16_t memberAttributes;
};

// One found file, folder, archive member or found text line.
struct TFoundRecord {
    double date;       // last modification, day count since 1899-12-30, local time
    std::int64_t size; // bytes
    std::uint32_t attributes;
    std::uint8_t name[201];    // short string, at most 200 bytes; byte 200 of the field always 0
    std::uint8_t folder[256];  // short string, at most 255 bytes, trailing "/"; byte 255 always 0
    std::int32_t reserved1;    // written as -1
    std::uint32_t color;       // text colour 0x00BBGGRR of a found text line, else 0
    std::uint8_t kind;         // kKindFile ... kKindArchiveMember
    std::uint8_t reserved2;    // written as 1
    std::int32_t group;        // -1: no group; duplicate groups count from 1
    std::uint8_t inArchive;    // 1 for an archive member
    TMemberBlock member;       // only for archive members
    std::uint8_t signatureSet; // 1 when signature holds the content signature
    std::uint8_t truncated;    // 1 when a name or path did not fit
    std::uint8_t signature[20];
    std::int64_t archiveIndex; // position of the row's archive in the group store's archive table
    std::int64_t memberIndex;  // position of the member in that archive's member list; -1 when made
};

// A row of a text search list: the found-file record and the found line.
struct TTextRecord {
    TFoundRecord file;
    std::uint8_t lineText[151]; // short string, at most 150 bytes
};

// One member path of an archive (the lists of the group store).
struct TMemberNameRecord {
    std::uint8_t path[256]; // short string, at most 255 bytes
};

#pragma pack(pop)

static_assert(sizeof(TMemberBlock) == 274);
static_assert(offsetof(TMemberBlock, memberPath) == 0);
static_assert(offsetof(TMemberBlock, memberSize) == 256);
static_assert(offsetof(TMemberBlock, memberDate) == 264);
static_assert(offsetof(TMemberBlock, memberAttributes) == 272);

static_assert(sizeof(TFoundRecord) == kFoundRecordLength);
static_assert(offsetof(TFoundRecord, date) == 0);
static_assert(offsetof(TFoundRecord, size) == 8);
static_assert(offsetof(TFoundRecord, attributes) == 16);
static_assert(offsetof(TFoundRecord, name) == 20);
static_assert(offsetof(TFoundRecord, folder) == 221);
static_assert(offsetof(TFoundRecord, reserved1) == 477);
static_assert(offsetof(TFoundRecord, color) == 481);
static_assert(offsetof(TFoundRecord, kind) == 485);
static_assert(offsetof(TFoundRecord, reserved2) == 486);
static_assert(offsetof(TFoundRecord, group) == 487);
static_assert(offsetof(TFoundRecord, inArchive) == 491);
static_assert(offsetof(TFoundRecord, member) == 492);
static_assert(offsetof(TFoundRecord, member) + offsetof(TMemberBlock, memberSize) == 748);
static_assert(offsetof(TFoundRecord, member) + offsetof(TMemberBlock, memberDate) == 756);
static_assert(offsetof(TFoundRecord, member) + offsetof(TMemberBlock, memberAttributes) == 764);
static_assert(offsetof(TFoundRecord, signatureSet) == 766);
static_assert(offsetof(TFoundRecord, truncated) == 767);
static_assert(offsetof(TFoundRecord, signature) == 768);
static_assert(offsetof(TFoundRecord, archiveIndex) == 788);
static_assert(offsetof(TFoundRecord, memberIndex) == 796);

static_assert(sizeof(TTextRecord) == kTextRecordLength);
static_assert(offsetof(TTextRecord, file) == 0);
static_assert(offsetof(TTextRecord, lineText) == 804);

static_assert(sizeof(TMemberNameRecord) == kMemberNameRecordLength);

// --- Short strings -------------------------------------------------------------------------

// The text of a short string field (the length byte is clamped to the field's room).
template <std::size_t N> std::string_view shortString(const std::uint8_t (&field)[N]) {
    std::size_t len = field[0] < N - 1 ? field[0] : N - 1;
    return {reinterpret_cast<const char*>(field + 1), len};
}

// Writes text into a short string field of the given room: the whole field is zero-filled first,
// the text is cut to maxLength bytes at a UTF-8 character boundary. Returns the bytes stored.
std::size_t setShortString(std::uint8_t* field, std::size_t fieldSize, std::size_t maxLength,
                           std::string_view text);

template <std::size_t N> std::size_t setShortString(std::uint8_t (&field)[N], std::string_view text) {
    return setShortString(field, N, N - 1, text);
}

// Sets the last byte of the name field (offset 200) and of the folder field (offset 255) to 0, as
// every record keeps them. Where a text reaches that byte, it is cut at the character boundary
// before it, so that the kept text is whole characters; the length byte keeps its value and the
// bytes after the kept text are zero.
void clearLastNameBytes(TFoundRecord& rec);

// True when the row's name or folder (or member path) was cut short: the row does not name its
// file exactly, and nothing may act on the file it seems to name.
inline bool rowWasCut(const TFoundRecord& rec) {
    return rec.truncated != 0;
}

// --- Making a record from a found item -------------------------------------------------------

// What the scanner hands over for one match.
struct TFoundItem {
    std::string_view name;   // file name without folder (bytes as on disk)
    std::string_view folder; // the containing folder (the folder being scanned), with or without "/"
    std::int64_t size = 0;
    double date = 0;
    std::uint32_t attributes = 0;
    bool inArchive = false;
    // For an archive member: the member block (name/folder/size/date/attributes then describe the
    // archive file itself). Ignored when inArchive is false.
    const TMemberBlock* member = nullptr;
};

// Makes a found-file record from a found item, step for step as every list expects it:
// a folder entry (directory bit, not in an archive) gets an empty name and folder = folder + name
// + "/"; otherwise name cut to 200 bytes and folder + "/". Kind 1 file, 5 folder, 6 archive member
// (whose size, attributes and date are then the member's). The truncated flag is set when the name
// reached 200 bytes or the folder 255 bytes, or for a member when its path reached 255 bytes.
// Every byte of the record is defined (the fields not named above are zero).
void makeFoundRecord(TFoundRecord& rec, const TFoundItem& item);

} // namespace ferrant
