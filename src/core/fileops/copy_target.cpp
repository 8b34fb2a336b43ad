#include "core/fileops/copy_target.h"

#include "core/lists/vlm.h"
#include "core/platform/dirlist.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/search/search_params.h"

#include <set>

namespace ferrant {
namespace {

bool atOrBelow(const std::string& folder, const std::string& top) {
    const std::string f = platform::withTrailingSlash(folder), t = platform::withTrailingSlash(top);
    return !t.empty() && f.compare(0, t.size(), t) == 0;
}

} // namespace

std::vector<std::string> searchedFolders() {
    std::vector<std::string> out;
    const TDirList& dirs = searchDirList();
    for (int i = 0; i < dirListCount(dirs); ++i)
        out.push_back(platform::withTrailingSlash(std::string(fixedText(dirs.paths[i]))));
    return out;
}

std::vector<std::string> selectedRowFolders(TVLM& list, const TSelection& selection) {
    std::set<std::string> folders;
    TTextRecord row;
    for (std::int64_t index : selection)
        if (copyRecord(list, index, row) && row.file.kind != kKindDeleted)
            folders.insert(std::string(shortString(row.file.folder)));
    return {folders.begin(), folders.end()};
}

bool folderLiesInside(const std::string& folder, const std::vector<std::string>& folders) {
    const std::string resolved = platform::resolvedPath(folder);
    for (const std::string& top : folders) {
        if (atOrBelow(folder, top)) return true;
        const std::string real = platform::resolvedPath(top);
        if (!resolved.empty() && !real.empty() && atOrBelow(resolved, real)) return true;
    }
    return false;
}

void TPlacedFiles::add(const std::string& target, const std::string& source) {
    const platform::TFileStatus st = platform::fileStatus(target);
    if (st.exists()) placed_[{st.device, st.inode}] = source;
}

const std::string* TPlacedFiles::sourceOf(const std::string& target) const {
    const platform::TFileStatus st = platform::fileStatus(target);
    if (!st.exists()) return nullptr;
    const auto it = placed_.find({st.device, st.inode});
    return it == placed_.end() ? nullptr : &it->second;
}

} // namespace ferrant
