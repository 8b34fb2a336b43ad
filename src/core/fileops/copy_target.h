#pragma once
// What a copy or move run checks about its target so that it never destroys a file it copies,
// nor one it placed itself: whether the target folder lies inside the folders the files came
// from, and which files the run has placed so far.

#include "core/fileops/run_common.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace ferrant {

class TVLM;

// The folders the last search looked in (the prepared searchDirList), with trailing "/".
std::vector<std::string> searchedFolders();
// The distinct folders of the selected rows of list (rows that cannot be read are passed over).
std::vector<std::string> selectedRowFolders(TVLM& list, const TSelection& selection);
// True when folder (with or without trailing "/") is one of folders or lies below one, compared
// byte for byte as written and again with every link resolved.
bool folderLiesInside(const std::string& folder, const std::vector<std::string>& folders);

// The files a run has placed: each by its device and inode, with the source it came from.
class TPlacedFiles {
public:
    // Remembers the file now at target as placed from source.
    void add(const std::string& target, const std::string& source);
    // The source the file now at target was placed from, or nullptr when the run did not place it.
    const std::string* sourceOf(const std::string& target) const;

private:
    std::map<std::pair<std::uint64_t, std::uint64_t>, std::string> placed_;
};

} // namespace ferrant
