// Archive listing and extraction through libarchive, on our side of it: recognising the archive,
// the member blocks the listing makes, and the extraction of members into a folder (paths that
// would leave it refused). The input is the archive file.

#include "core/archives/archive_hdl.h"
#include "fuzz_support.h"

#include <atomic>
#include <filesystem>
#include <vector>

using namespace ferrant;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzz::scratch() + "archive.bin";
    fuzz::writeFile(path, data, size);
    std::vector<std::string> members;
    TArchiveHdl hdl(path, [&members](const TMemberBlock& m, bool& goOn) {
        members.emplace_back(shortString(m.memberPath));
        goOn = members.size() < 64;
    });
    if (!hdl.IsArchive() || !hdl.ListMembers() || members.empty()) return 0;
    const std::string out = fuzz::freshFolder("out");
    (void)hdl.ExtractMember(members.front(), out);
    std::vector<std::string> some(members.begin(),
                                  members.begin() + std::min<std::size_t>(members.size(), 4));
    (void)hdl.ExtractMembers(some, out);
    // Nothing may land outside the folder: the scratch folder holds only the archive and out/.
    for (const auto& e : std::filesystem::directory_iterator(fuzz::scratch()))
        if (e.path().filename() != "archive.bin" && e.path().filename() != "out") std::abort();
    return 0;
}
