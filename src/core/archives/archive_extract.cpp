#include "core/archives/archive_extract.h"

#include "core/archives/archive_reader.h"
#include "core/lists/found_record.h"
#include "core/platform/safe_write.h"
#include "core/platform/text.h"

#include <archive_entry.h>

#include <array>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace ferrant {
namespace {

// Refused: nothing was touched. Lost: the write failed after the name was taken over, so a file
// that an earlier member of the same path left there is gone as well.
enum class TOutcome { File, Folder, Refused, Lost };

std::string listedPath(const TArchiveReader& reader) {
    return std::string{platform::utf8Cut(reader.entryPath(), kMaxMemberPathLength)};
}

// Opens (creating where missing) the folders comps[0 .. count-1] below target; the last one gets
// lastMode, the ones above it 0777 (both less the umask). dir is the innermost folder: target
// itself when count is 0, else the folder that holder owns. False when a folder cannot be made
// or opened, or is a symbolic link.
bool openFolders(int target, const std::vector<std::string>& comps, std::size_t count, unsigned lastMode,
                 platform::TUniqueFd& holder, int& dir) {
    dir = target;
    for (std::size_t i = 0; i < count; ++i) {
        platform::TUniqueFd sub =
            platform::openOrMakeSubfolder(dir, comps[i], i + 1 == count ? lastMode : 0777);
        if (!sub.valid()) return false;
        holder = std::move(sub);
        dir = holder.fd();
    }
    return true;
}

// Copies the current member's data into a new file name of dir; removes it again on any error.
// A member whose data runs past its stored size (limit, when not negative) is damaged or hostile
// (a small size in front of a bomb): it is cut off there and counts as an error, so the disk never
// gets more than the archive claims.
bool writeFile(TArchiveReader& reader, int dir, const std::string& name, unsigned perm, std::int64_t limit) {
    platform::TUniqueFd out = platform::replaceFile(dir, name, perm);
    if (!out.valid()) return false;
    std::array<char, 64 * 1024> buffer;
    std::int64_t total = 0;
    for (;;) {
        std::ptrdiff_t n = reader.readData(buffer.data(), buffer.size());
        if (n == 0) return true;
        total += n;
        if (n < 0 || (limit >= 0 && total > limit) ||
            !platform::writeAll(out.fd(), buffer.data(), static_cast<std::size_t>(n))) {
            out.reset();
            platform::removeFileAt(dir, name);
            return false;
        }
    }
}

// Writes the reader's current member below target. With flatName a file goes straight into
// target under that name and no folders are made; without it the member's stored folders are
// recreated. destination: where a file goes, relative to target (also for Lost).
TOutcome writeEntry(TArchiveReader& reader, int target, const std::string* flatName,
                    std::string& destination) {
    const bool flat = flatName != nullptr;
    archive_entry* e = reader.entry();
    std::vector<std::string> comps;
    destination.clear();
    if (e == nullptr || !splitMemberPath(reader.entryPath(), comps)) return TOutcome::Refused;
    if (archive_entry_is_encrypted(e)) return TOutcome::Refused; // no passphrase is ever given
    unsigned perm = archive_entry_perm(e) & 0777;
    auto type = archive_entry_filetype(e);
    if (type == AE_IFDIR) {
        if (flat) return TOutcome::Folder;
        // The owner keeps full access so that the folder can be filled and removed again.
        platform::TUniqueFd made;
        int dir = -1;
        return openFolders(target, comps, comps.size(), perm | 0700, made, dir) ? TOutcome::Folder
                                                                                : TOutcome::Refused;
    }
    // Links (symbolic or hard), devices, FIFOs and sockets are never written.
    if (type != AE_IFREG || archive_entry_hardlink(e) != nullptr) return TOutcome::Refused;
    platform::TUniqueFd parent;
    int dir = -1;
    if (!openFolders(target, comps, flat ? 0 : comps.size() - 1, 0777, parent, dir)) return TOutcome::Refused;
    if (flat) {
        destination = *flatName;
    } else {
        for (const std::string& c : comps)
            destination += (destination.empty() ? "" : "/") + c;
    }
    const std::string& fileName = flat ? *flatName : comps.back();
    std::int64_t limit = archive_entry_size_is_set(e) ? archive_entry_size(e) : -1;
    return writeFile(reader, dir, fileName, perm, limit) ? TOutcome::File : TOutcome::Lost;
}

} // namespace

bool splitMemberPath(std::string_view path, std::vector<std::string>& components) {
    components.clear();
    if (path.empty() || path.front() == '/') return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view part = path.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") components.emplace_back(part);
        start = end + 1;
    }
    return !components.empty();
}

bool extractFlat(const std::string& archivePath, std::string_view memberPath, const std::string& folder,
                 const std::atomic<bool>* stop) {
    TArchiveReader reader;
    reader.setStopFlag(stop);
    if (!reader.open(archivePath)) return false;
    platform::TUniqueFd target = platform::openTargetFolder(folder, true);
    if (!target.valid()) return false;
    // The file is named by the last component of the path as listed, which is where callers
    // look for it, also when the listing cut a long path short.
    std::vector<std::string> listedComps;
    if (!splitMemberPath(memberPath, listedComps)) return false;
    const std::string flatName = listedComps.back();
    int written = 0;
    bool present = false;
    std::string name;
    while (reader.next() == TReadResult::Entry) {
        if (listedPath(reader) != memberPath) continue;
        TOutcome outcome = writeEntry(reader, target.fd(), &flatName, name);
        if (outcome == TOutcome::Lost) present = false;
        if (outcome != TOutcome::File) continue;
        ++written;
        present = true;
    }
    if (written > 1 || (stop != nullptr && stop->load())) {
        if (written > 0) platform::removeFileAt(target.fd(), name);
        return false;
    }
    return written == 1 && present;
}

bool extractWithFolders(const std::string& archivePath, const std::vector<std::string>& memberPaths,
                        const std::string& folder, const std::atomic<bool>* stop) {
    TArchiveReader reader;
    reader.setStopFlag(stop);
    if (!reader.open(archivePath)) return false;
    platform::TUniqueFd target = platform::openTargetFolder(folder, true);
    if (!target.valid()) return false;
    const std::unordered_set<std::string> wanted(memberPaths.begin(), memberPaths.end());
    // Each file below the target and the listed path whose data it holds now.
    std::unordered_map<std::string, std::string> holds;
    std::size_t written = 0;
    std::string destination;
    while (reader.next() == TReadResult::Entry) {
        std::string path = listedPath(reader);
        if (wanted.count(path) == 0) continue;
        TOutcome outcome = writeEntry(reader, target.fd(), nullptr, destination);
        if (outcome == TOutcome::Lost) holds.erase(destination);
        if (outcome != TOutcome::File) continue;
        ++written;
        holds[destination] = path;
    }
    // The count alone is not enough: a path that came out twice can stand in for one that was
    // refused, a later copy of a path that failed took the earlier copy's file with it, and two
    // spellings of one place ("a/b", "a/./b") leave only the later one's data there.
    std::unordered_set<std::string> held;
    for (const auto& [file, path] : holds)
        held.insert(path);
    return written == memberPaths.size() && held.size() == wanted.size() &&
           !(stop != nullptr && stop->load());
}

} // namespace ferrant
