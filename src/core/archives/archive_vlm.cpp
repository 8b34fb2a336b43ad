/*
 * Keeps the paths of an archive's members as fixed-length records in a disk-backed list and reads
 * them back as strings. Create has to succeed before AddMember can store anything; without a list,
 * adding fails and reading gives an empty result.
 */
#include "core/archives/archive_vlm.h"

#include "core/lists/found_record.h"

namespace ferrant {

bool TArchiveVLM::Create(std::string archiveName, const std::string& tempFolder) {
    name = std::move(archiveName);
    n = 0;
    members = TVLM::make(kMemberListCapacity, kMemberNameRecordLength, tempFolder);
    return members != nullptr;
}

bool TArchiveVLM::AddMember(std::string_view memberPath) {
    if (!members) return false;
    // Zeroed first, so no stray stack bytes reach the stored record.
    TMemberNameRecord rec{};
    setShortString(rec.path, memberPath);
    return members->Add(&rec);
}

std::vector<std::string> TArchiveVLM::MemberPaths() const {
    return members ? memberPathsOf(*members) : std::vector<std::string>{};
}

std::vector<std::string> memberPathsOf(TVLM& list) {
    std::vector<std::string> paths;
    // The cast below is valid only for records of exactly this length.
    if (list.recordLength() != kMemberNameRecordLength) return paths;
    paths.reserve(static_cast<std::size_t>(list.Count()));
    for (std::int64_t i = 0; i < list.Count(); ++i) {
        const std::uint8_t* rec = list.Get(i);
        // An unreadable record ends the walk, so the result may be shorter than the list.
        if (rec == nullptr) break;
        const auto* name = reinterpret_cast<const TMemberNameRecord*>(rec);
        paths.emplace_back(shortString(name->path));
    }
    return paths;
}

} // namespace ferrant
