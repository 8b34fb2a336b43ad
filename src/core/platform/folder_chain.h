#pragma once
// TFolderChain: the folder of a listed file, reached the way the search reached it and no other
// way. The start folder of the search is opened by its path (a link there is followed, as the
// search followed it); every folder below it is opened one component at a time relative to its
// parent, never through a symbolic link. The operations then act on entries relative to the
// folder's descriptor, so that a folder renamed or swapped for a link afterwards cannot send them
// anywhere else.
//
// The chain stays open for the next file: a file in the same folder costs no open at all, one in
// a sibling folder one open per component that differs.

#include "core/platform/file_ops.h"
#include "core/platform/rawfile.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant::platform {

class TFolderChain {
public:
    TFolderChain() = default;
    ~TFolderChain();
    TFolderChain(const TFolderChain&) = delete;
    TFolderChain& operator=(const TFolderChain&) = delete;

    enum class TOpen : std::uint8_t {
        Ok,
        Missing, // a folder of the path does not exist (any more)
        Changed, // a component is a link or no folder, or the start folder is another one now
        Failed,  // it could not be opened (no access, no descriptors)
    };
    // Opens folder (absolute, trailing "/" allowed), which lies in or below start (absolute; "/"
    // when the start folder is not known). startDevice and startInode, when not 0, are the
    // start folder's identity when it was searched: another folder there now gives Changed.
    TOpen open(const std::string& start, const std::string& folder, std::uint64_t startDevice = 0,
               std::uint64_t startInode = 0);
    void close();
    bool isOpen() const { return !fds_.empty(); }
    // The folder that is open, with a trailing "/".
    const std::string& path() const { return path_; }

    // lstat of the entry name (one component) of the open folder.
    TFileStatus statEntry(std::string_view name) const;
    // Removes the file entry name (unlinkat, never a folder). False when it could not be removed.
    bool removeEntry(std::string_view name) const;
    // Removes the empty subfolder name. False when it is not empty or could not be removed.
    bool removeFolderEntry(std::string_view name) const;
    // Renames the entry name to newName in the same folder, never replacing anything.
    TMoveResult renameEntry(std::string_view name, std::string_view newName) const;
    // Moves the entry name to the path to, never replacing anything (renameat2 RENAME_NOREPLACE;
    // link and unlink where the file system lacks it).
    TMoveResult moveEntryTo(std::string_view name, const std::string& to) const;
    // Moves the entry name to the path to, replacing a file there (for a target the user allowed
    // to be replaced).
    bool moveEntryReplacing(std::string_view name, const std::string& to) const;
    // Moves the entry at the path from back to name in the open folder, never replacing anything.
    TMoveResult moveEntryFrom(const std::string& from, std::string_view name) const;
    // Opens the regular file name of the open folder, never through a link.
    bool openFile(std::string_view name, TRawFile& file, TRawFile::Mode mode) const;
    // Removes the open folder itself when it is empty now and lies below the start folder
    // (relative to its parent's descriptor); the chain then holds its parent. False otherwise.
    bool removeOwnFolderIfEmpty();
    // The open folder's descriptor, for the platform layer's own use; -1 when closed.
    int fd() const { return fds_.empty() ? -1 : fds_.back(); }

private:
    std::string start_;
    std::string path_;
    std::vector<std::string> names_; // the components below start_, one per descriptor after the first
    std::vector<int> fds_;           // fds_[0] is start_, fds_[k] is names_[k - 1]
};

// fstat of an open file, as fileStatus describes an entry.
TFileStatus statusOf(const TRawFile& file);

// The name as one path component (no "/", not empty, not "." or "..").
bool isPlainComponent(std::string_view name);

} // namespace ferrant::platform
