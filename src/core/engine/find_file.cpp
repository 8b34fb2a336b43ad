#include "core/engine/find_file.h"

#include "core/platform/oledate.h"


namespace ferrant {

double entryDate(std::int64_t seconds, std::int64_t nanoseconds) {
    return platform::oleDateFromFileTime(seconds, nanoseconds);
}

bool TmyFindFile::findFirst(const std::string& folder, bool shortReadIsEnd) {
    statRead_ = false;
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
    if (!statRead_) {
        statOk_ = dir_.stat(stat_);
        statRead_ = true;
    }
    return statOk_;
}

std::uint32_t TmyFindFile::attributes() const {
    std::uint32_t a = dir_.isFolder() ? kAttrDirectory : kAttrArchive;
    const std::string_view n = name();
    if (!n.empty() && n.front() == '.') a |= kAttrHidden;
    if (statRead_ && statOk_ && !stat_.ownerWritable()) a |= kAttrReadOnly;
    return a;
}

void TmyFindFile::fillEntry(FoundEntry& entry) {
    const bool ok = readStat();
    setShortString(entry.name, sizeof entry.name, kMaxNameLength, name());
    entry.size = ok ? stat_.size : 0;
    entry.date = ok ? entryDate(stat_.mtimeSeconds, stat_.mtimeNanoseconds) : platform::noDate();
    entry.attributes = attributes();
    entry.inArchive = 0;
}

} // namespace ferrant
