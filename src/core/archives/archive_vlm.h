#pragma once
// TArchiveVLM: one archive of the group store's archive table, with the paths of the members
// that are to be extracted from it in one go.

#include "core/lists/vlm.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

inline constexpr std::int64_t kMemberListCapacity = 2000;

class TArchiveVLM {
public:
    // Makes the member-name list (capacity 2000, record length 256, its list file in tempFolder,
    // or in the temporary folder of frnSettings() when empty) for the archive file name (without
    // folder), with n = 0. False when the list file cannot be made; the object then has no list.
    bool Create(std::string archiveName, const std::string& tempFolder = {});

    // Appends a member path as a member-name record (cut to 255 bytes at a character boundary).
    // False when there is no list or the record could not be stored.
    bool AddMember(std::string_view memberPath);

    // The member paths of the list, in list order.
    std::vector<std::string> MemberPaths() const;

    std::string name;              // the archive's file name, without folder
    std::int32_t n = 0;            // 0 for the first archive of a name, 1, 2, ... for later ones of that name
    std::unique_ptr<TVLM> members; // member-name records; owned
};

// The member paths held in a member-name list (record length 256), in list order.
std::vector<std::string> memberPathsOf(TVLM& list);

} // namespace ferrant
