#pragma once
// TmyFindFile: one directory enumeration. It reports regular files and folders only (symbolic
// links, FIFOs, sockets and device nodes never appear and are never opened), and reads an entry's
// metadata only when asked, so that a name can be tested before anything is fetched.
//
// The object keeps its buffer after findClose and can be reused for folder after folder; the
// scanner keeps one per level of its walk.

#include "core/engine/found_entry.h"
#include "core/platform/dirlist.h"

#include <string>
#include <string_view>

namespace ferrant {

class TmyFindFile {
public:
    TmyFindFile() = default;
    TmyFindFile(const TmyFindFile&) = delete;
    TmyFindFile& operator=(const TmyFindFile&) = delete;

    // Opens folder (with or without a trailing "/") and moves to its first entry. True when an
    // entry is current; false when the folder is empty, missing, no folder or unreadable. The
    // caller closes with findClose whatever the result (the destructor does it too).
    // shortReadIsEnd: the folder's file system fills every listing buffer as far as it can
    // (platform::shortReadMeansEnd), which saves a system call per folder.
    bool findFirst(const std::string& folder, bool shortReadIsEnd = false);
    // The same for the subfolder name of the folder that parent has open, opened relative to it
    // and never through a symbolic link.
    bool findFirstAt(const TmyFindFile& parent, std::string_view name, bool shortReadIsEnd = false);
    // Moves to the next entry; false at the end.
    bool findNext();
    // Starts the same enumeration again at its first entry (the walk's second pass over a
    // folder); true when an entry is current.
    bool findAgain();
    // Safe to call twice.
    void findClose() { dir_.close(); }
    bool isOpen() const { return dir_.isOpen(); }

    // The current entry. name() is the raw bytes of the file system (possibly invalid UTF-8).
    std::string_view name() const { return dir_.name(); }
    bool isDir() const { return dir_.isOpen() && dir_.isFolder(); }

    // Reads the current entry's size, modification time and mode (once per entry; later calls
    // answer from the first). False when the entry vanished or cannot be examined.
    bool readStat();
    const platform::TDirEntryStat& stat() const { return stat_; }
    // Attribute bits of the current entry (call readStat first): kAttrReadOnly when the owner may not
    // write, kAttrHidden for names beginning with ".", kAttrDirectory or kAttrArchive by type.
    std::uint32_t attributes() const;

    // Fills the name, size, date, attributes and in-archive flag (0) of entry from the current
    // entry (reading its metadata if not done yet). The member block is not touched. A failed
    // date conversion or a failed stat gives the date 1 January 1900.
    void fillEntry(FoundEntry& entry);

private:
    platform::TDirReader dir_;
    platform::TDirEntryStat stat_;
    bool statRead_ = false;
    bool statOk_ = false;
};

// Fills the name, size, date, attributes and in-archive flag (0) of entry for an entry called name
// whose metadata is stat (nullptr when it could not be read: size 0, date platform::noDate()).
void fillFoundEntry(FoundEntry& entry, std::string_view name, bool isFolder,
                    const platform::TDirEntryStat* stat);

// The date value of a file time in local time, or platform::noDate() when it cannot be converted
// or lies outside the range of date values.
double entryDate(std::int64_t seconds, std::int64_t nanoseconds);

} // namespace ferrant
