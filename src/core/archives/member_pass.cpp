#include "core/archives/member_pass.h"

#include "core/archives/archive_extract.h"
#include "core/archives/archive_reader.h"
#include "core/lists/found_record.h"
#include "core/platform/text.h"

#include <archive_entry.h>

#include <array>
#include <cstdint>
#include <vector>

namespace ferrant {
namespace {

// The members the extraction writes as files (the same tests as its own); path is the member's
// whole path.
bool extractableFile(const TArchiveReader& reader, const std::string& path) {
    archive_entry* e = reader.entry();
    std::vector<std::string> comps;
    if (e == nullptr || !splitMemberPath(path, comps)) return false;
    if (archive_entry_is_encrypted(e)) return false;
    return archive_entry_filetype(e) == AE_IFREG && archive_entry_hardlink(e) == nullptr;
}

// Streams the current member's data to sink; a member whose data runs past its stored size is
// damaged or hostile and counts as incomplete, as the extraction cuts it off there.
bool streamMember(TArchiveReader& reader, TMemberSink& sink) {
    archive_entry* e = reader.entry();
    const std::int64_t limit = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
    std::array<char, 64 * 1024> buffer;
    std::int64_t total = 0;
    for (unsigned pieces = 0;; ++pieces) {
        const std::ptrdiff_t n = reader.readData(buffer.data(), buffer.size());
        if (n == 0) return true;
        total += n;
        if (n < 0 || (limit >= 0 && total > limit)) return false;
        if (!sink.data(buffer.data(), static_cast<std::size_t>(n))) return false;
        if (pieces % 16 == 15 && !sink.tick()) return false;
    }
}

} // namespace

bool readWantedMembers(const std::string& archivePath, TMemberSink& sink, const std::atomic<bool>* stop) {
    TArchiveReader reader;
    reader.setStopFlag(stop);
    if (!reader.open(archivePath)) return false;
    TReadResult r = TReadResult::Error;
    bool goOn = true;
    while (goOn && (r = reader.next()) == TReadResult::Entry) {
        if (!sink.tick()) return false;
        std::string whole = reader.entryPath();
        const std::string path{platform::utf8Cut(whole, kMaxMemberPathLength)};
        if (!sink.wants(path) || !extractableFile(reader, whole)) continue;
        sink.begin(path);
        const bool complete = streamMember(reader, sink);
        sink.end(complete);
        // An incomplete member may have been cut short by a tick: ask once more.
        if (!complete) goOn = sink.tick();
    }
    return goOn && r == TReadResult::End && !(stop != nullptr && stop->load());
}

} // namespace ferrant
