#include "core/engine/scan_exclusions.h"

#include "core/platform/dirlist.h"
#include "core/platform/mounts.h"
#include "core/platform/text.h"
#include "core/search/search_params.h"

#include <algorithm>
#include <cstring>

namespace ferrant {

void foldInto(std::string& out, std::string_view text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        out = platform::foldCase(text);
        return;
    }
    out.assign(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
}

void TFolderExclusions::add(std::string_view path, bool subfolders) {
    TEntry e;
    e.folded = platform::foldCase(path);
    e.foldedDir = e.folded;
    if (e.foldedDir.empty() || e.foldedDir.back() != '/') e.foldedDir += '/';
    e.givenLength = path.size();
    e.subfolders = subfolders;
    entries_.push_back(std::move(e));
}

void TFolderExclusions::prepare(const TOptions& options) {
    entries_.clear();
    lastRaw_.clear();
    bounds_.clear();
    const TDirList& excl = exclDirList();
    for (int i = 0; i < kParSlots; ++i) {
        const std::string_view path = fixedText(excl.paths[i]);
        if (path.empty()) break;
        add(path, excl.subdirs[i] == 1);
    }
    for (int i = 0; i < kExcludedFolderSlots; ++i) {
        const std::string_view path = fixedText(options.excludedFolders[i]);
        if (path.empty()) break;
        if (options.excludedFolderInForce[i] != 0) add(path, options.excludedFolderSubfolders[i] != 0);
    }
}

void TFolderExclusions::preparePseudoMounts() {
    mountKinds_.clear();
    longestMount_ = 0;
    mounts_ = platform::readMounts();
    for (const platform::TMount& m : mounts_) {
        std::string dir = m.mountPoint;
        if (dir.empty() || dir.back() != '/') dir += '/';
        // Later lines of the mount table cover earlier ones at the same point.
        longestMount_ = std::max(longestMount_, dir.size());
        mountKinds_[dir] = TMountKind{m.isPseudo, platform::shortReadMeansEnd(m.fsType)};
    }
}

TFolderExclusions::TMountKind TFolderExclusions::kindOfStartFolder(const std::string& folder) const {
    std::string real = platform::resolvedPath(folder);
    if (real.empty()) real = folder;
    const std::string drive = platform::drivePart(real, mounts_);
    TMountKind kind;
    for (const platform::TMount& m : mounts_)
        if (m.mountPoint == drive) kind = TMountKind{m.isPseudo, platform::shortReadMeansEnd(m.fsType)};
    return kind;
}

void TFolderExclusions::foldFolder(std::string_view folder) {
    // The folded text of the folder tested last is kept with where each of its path components
    // ends: the part this folder shares with it, up to a "/", is not folded again. A walk tests
    // a folder after its parent, so a deep tree costs one fold of each name, not of each path.
    std::size_t common = 0;
    const std::size_t most = std::min(folder.size(), lastRaw_.size());
    if (std::memcmp(folder.data(), lastRaw_.data(), most) == 0)
        common = most;
    else
        common = static_cast<std::size_t>(
            std::mismatch(folder.begin(), folder.begin() + static_cast<std::ptrdiff_t>(most), lastRaw_.begin()).first -
            folder.begin());
    while (!bounds_.empty() && bounds_.back().first > common)
        bounds_.pop_back();
    std::size_t raw = bounds_.empty() ? 0 : bounds_.back().first;
    folded_.resize(bounds_.empty() ? 0 : bounds_.back().second);
    while (raw < folder.size()) {
        std::size_t end = folder.find('/', raw);
        end = end == std::string_view::npos ? folder.size() : end + 1;
        foldInto(piece_, folder.substr(raw, end - raw));
        folded_ += piece_;
        raw = end;
        if (folder[end - 1] == '/') bounds_.emplace_back(raw, folded_.size());
    }
    lastRaw_.assign(folder);
}

bool TFolderExclusions::test(std::string_view folder, bool onlySubfolderEntries) {
    if (entries_.empty()) return false;
    foldFolder(folder);
    for (const TEntry& e : entries_) {
        if (onlySubfolderEntries && !e.subfolders) continue;
        if (e.folded == folded_) return true;
        // isSubFolder on the folded texts: the parent is shorter as given, and below it.
        if (e.subfolders && e.givenLength < folder.size() && e.foldedDir != folded_ &&
            folded_.starts_with(e.foldedDir))
            return true;
    }
    return false;
}

bool TFolderExclusions::isExcluded(std::string_view folder) {
    return test(folder, false);
}

bool TFolderExclusions::isCoveredWithSubfolders(std::string_view folder) {
    return test(folder, true);
}

} // namespace ferrant
