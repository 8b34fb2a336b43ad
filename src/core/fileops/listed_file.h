#pragma once
// TListedFiles: the files of a list's rows, reached as the search reached them. The row's folder
// is opened below the start folder of the search without following a link (TFolderChain), and
// the file found there by the row's name must still be the one the search listed: the same
// device and inode, size and modification time as the list's identities hold for the row.
// Anything else is "changed since the search" and is never acted on.
//
// One object serves a whole run: consecutive rows of one folder share its open descriptors.

#include "core/lists/found_record.h"
#include "core/lists/list_identities.h"
#include "core/platform/folder_chain.h"

#include <cstdint>
#include <string>

namespace ferrant {

class TVLM;

class TListedFiles {
public:
    explicit TListedFiles(TVLM& list);

    enum class TState : std::uint8_t {
        Same,     // the listed file is there: folder() has its folder open, name() names it
        Vanished, // nothing of the row's name is there any more (or its folder is gone)
        Changed,  // something else is there, or the way to it has changed, or it was never noted
        Failed,   // the folder could not be opened (no access)
    };
    // Reaches the file of rec: a file row's file, an archive member row's archive, or a folder
    // row's folder (which is then the entry name() of folder()).
    TState reach(const TFoundRecord& rec);
    // Examines the entry reached last once more, right before acting on it.
    TState recheck();

    platform::TFolderChain& folder() { return chain_; }
    const std::string& name() const { return name_; }
    // The full path of the entry reached last.
    std::string path() const { return chain_.path() + name_; }
    // What the search noted of it (valid after reach answered Same).
    const TListedId& listed() const { return listed_; }

    // Whether st is the file id describes. A folder is compared by device and inode alone: its
    // time changes with every file removed from it.
    static bool matches(const platform::TFileStatus& st, const TListedId& id);

private:
    TVLM& list_;
    platform::TFolderChain chain_;
    std::string name_;
    TListedId listed_;
    bool folderRow_ = false;
};

// For the operations given a path instead of a row: opens the folder of path by its path and
// takes the file there now as the listed one (its identity into id). False when there is no entry
// of that name or its folder cannot be opened.
bool reachPath(const std::string& path, platform::TFolderChain& folder, std::string& name, TListedId& id);

// The identity of st, as the search would have noted it.
TListedId listedIdOf(const platform::TFileStatus& st);

} // namespace ferrant
