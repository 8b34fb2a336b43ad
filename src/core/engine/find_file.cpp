/*
 * Steps through one folder with a platform directory reader and turns the current entry into a
 * FoundEntry. A walk starts with findFirst or findFirstAt and continues with findNext or
 * findAgain. Each of these clears statRead_, so metadata read for one entry is not taken for the
 * next.
 */
#include "core/engine/find_file.h"

#include "core/platform/oledate.h"

namespace ferrant {

double entryDate(std::int64_t seconds, std::int64_t nanoseconds) {
    return platform::oleDateFromFileTime(seconds, nanoseconds);
}

bool TmyFindFile::findFirst(const std::string& folder, bool shortReadIsEnd) {
    statRead_ = false;
    // An empty path goes to open unchanged, because adding the slash would turn it into the root
    // folder.
    if (folder.empty() || folder.back() == '/') {
        if (!dir_.open(folder)) return false;
    } else if (!dir_.open(folder + '/')) {
        return false;
    }
    dir_.setShortReadIsEnd(shortReadIsEnd);
    return findNext();
}

bool TmyFindFile::findFirstAt(const TmyFindFile& parent, std::string_view name, bool shortReadIsEnd) {
    statRead_ = false;
    if (!dir_.openAt(parent.dir_, name)) return false;
    dir_.setShortReadIsEnd(shortReadIsEnd);
    return findNext();
}

bool TmyFindFile::findNext() {
    statRead_ = false;
    return dir_.next();
}

bool TmyFindFile::findAgain() {
    statRead_ = false;
    return dir_.rewind() && dir_.next();
}

bool TmyFindFile::readStat() {
    // A failed read is remembered too, so an entry that vanished is not examined again until the
    // position moves.
    if (!statRead_) {
        statOk_ = dir_.stat(stat_);
        statRead_ = true;
    }
    return statOk_;
}

namespace {

std::uint32_t entryAttributes(std::string_view name, bool isFolder, const platform::TDirEntryStat* stat) {
    std::uint32_t a = isFolder ? kAttrDirectory : kAttrArchive;
    if (!name.empty() && name.front() == '.') a |= kAttrHidden;
    if (stat != nullptr && !stat->ownerWritable()) a |= kAttrReadOnly;
    return a;
}

} // namespace

std::uint32_t TmyFindFile::attributes() const {
    // Without a successful readStat for this entry the read-only bit stays clear, since only the
    // mode can set it.
    return entryAttributes(name(), dir_.isFolder(), statRead_ && statOk_ ? &stat_ : nullptr);
}

void fillFoundEntry(FoundEntry& entry, std::string_view name, bool isFolder,
                    const platform::TDirEntryStat* stat) {
    setShortString(entry.name, sizeof entry.name, kMaxNameLength, name);
    entry.size = stat ? stat->size : 0;
    entry.date = stat ? entryDate(stat->mtimeSeconds, stat->mtimeNanoseconds) : platform::noDate();
    entry.attributes = entryAttributes(name, isFolder, stat);
    entry.inArchive = 0;
}

void TmyFindFile::fillEntry(FoundEntry& entry) {
    const bool ok = readStat();
    fillFoundEntry(entry, name(), dir_.isFolder(), ok ? &stat_ : nullptr);
}

} // namespace ferrant
