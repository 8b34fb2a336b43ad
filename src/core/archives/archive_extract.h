#pragma once
// Extraction of archive members into a folder. Member paths are outside input: a path that is
// absolute or has a ".." component is refused, every folder below the target is opened without
// following symbolic links (so nothing can land outside the target), only regular files and
// folders are written, protected members are declined, and files get at most the member's own
// permission bits without set-id bits.

#include <atomic>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

// The components of a member path below the target folder, with empty and "." components left
// out. False when the path is absolute, has a ".." component or has no component at all.
bool splitMemberPath(std::string_view path, std::vector<std::string>& components);

// Writes the member of the archive whose path (cut to 255 bytes, as listed) equals memberPath
// into folder under the last component of memberPath (the folder is created when missing). True
// when exactly one file was written; when several members of that path were written, the file is
// removed and the result is false.
// stop (may be nullptr) ends the extraction soon once set; the result is then false.
bool extractFlat(const std::string& archivePath, std::string_view memberPath, const std::string& folder,
                 const std::atomic<bool>* stop = nullptr);

// Writes every member whose path is in memberPaths below folder with its stored folders. True
// when the number of files written equals memberPaths.size() and the file of every listed path
// holds that member's data at the end (not a later member's that landed on the same place).
bool extractWithFolders(const std::string& archivePath, const std::vector<std::string>& memberPaths,
                        const std::string& folder, const std::atomic<bool>* stop = nullptr);

} // namespace ferrant
