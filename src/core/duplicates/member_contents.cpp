#include "core/duplicates/member_contents.h"

#include "core/archives/member_pass.h"
#include "core/archives/zip_names.h"
#include "core/duplicates/content_buckets.h"
#include "core/duplicates/crc32.h"
#include "core/duplicates/name_rule.h"
#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/platform/cpus.h"
#include "core/platform/file_identity.h"
#include "core/platform/files.h"
#include "core/platform/memory.h"
#include "core/platform/thread_crew.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace ferrant {
namespace {

// The CRC-32 of the plain file at path, which must be size bytes long; false when it cannot be
// read whole (the comparison finds it alone then, whatever its checksum). The last read asks for
// one byte more: a file that grew since the scan gives it, one that shrank falls short. Anything
// but a regular file (put in its place since) fails at once.
bool plainChecksum(const std::string& path, std::int64_t size, std::vector<std::uint8_t>& buffer,
                   std::uint32_t& crc) {
    constexpr std::int64_t kPiece = 1 << 20;
    platform::TRawFile file;
    if (!file.open(path, platform::TRawFile::Mode::ReadRegular)) return false;
    buffer.resize(static_cast<std::size_t>(kPiece) + 1);
    crc = 0;
    for (std::int64_t at = 0;; at += kPiece) {
        const std::int64_t left = size - at;
        const bool last = left <= kPiece;
        const auto want = static_cast<std::size_t>(last ? left + 1 : kPiece);
        const std::int64_t got = file.readAt(buffer.data(), want, at);
        if (got != (last ? left : kPiece)) return false;
        crc = crc32Update(crc, buffer.data(), static_cast<std::size_t>(got));
        if (last) return true;
    }
}

// The records of a run, read a block at a time (readRecords: several threads may read at once).
class TRowBlocks {
public:
    TRowBlocks(const TVLM& list, std::int64_t first, std::int64_t n) : list_(list), first_(first), n_(n) {}
    bool get(std::int64_t k, TFoundRecord& rec) {
        if (k < 0 || k >= n_) return false;
        if (k < at_ || k >= at_ + held_) {
            held_ = std::min(kBlock, n_ - k);
            rows_.resize(static_cast<std::size_t>(held_));
            if (!list_.readRecords(first_ + k, held_, reinterpret_cast<std::uint8_t*>(rows_.data()))) {
                held_ = 0;
                return false;
            }
            at_ = k;
        }
        rec = rows_[static_cast<std::size_t>(k - at_)];
        return true;
    }

private:
    static constexpr std::int64_t kBlock = 256;
    const TVLM& list_;
    std::int64_t first_, n_;
    std::int64_t at_ = 0, held_ = 0;
    std::vector<TFoundRecord> rows_;
};

} // namespace

// One pass through one archive. The first pass streams the candidates, takes the checksums of
// those that have none yet, and copies those whose zip checksum another entry shares (they are
// almost surely wanted); the copy pass copies the wanted members that have no copy yet. A member counts as
// readable as the extraction of that one member would find it: exactly one member of its path came out whole,
// and no later one of it broke off.
class TMemberPass : public TMemberSink {
public:
    TMemberPass(TMemberContents& owner, std::uint32_t archive, bool copies,
                const std::function<bool()>& stopped, const std::function<void()>* tick)
        : owner_(owner), ids_(owner.archiveMembers_[archive]), copies_(copies), stopped_(stopped),
          tick_(tick) {
        for (std::uint32_t id : ids_) {
            TMemberContents::TMember& m = owner_.members_[id];
            m.inPass = copies ? m.wanted && m.copyAt < 0 : m.candidate;
            if (!m.inPass) continue;
            m.whole = 0;
            m.present = false;
        }
    }

    bool wants(const std::string& path) override {
        const auto range = std::equal_range(ids_.begin(), ids_.end(), std::string_view(path), Less{owner_});
        first_ = range.first;
        last_ = range.second;
        return std::any_of(first_, last_, [&](std::uint32_t id) { return owner_.members_[id].inPass; });
    }

    void begin(const std::string&) override {
        at_ = 0;
        longer_ = false;
        crcs_.assign(static_cast<std::size_t>(last_ - first_), 0);
        for (auto it = first_; it != last_; ++it) {
            TMemberContents::TMember& m = owner_.members_[*it];
            // A later member of the path gets a stretch of its own.
            if (m.inPass && (copies_ || m.crcShared)) {
                m.copyAt = owner_.spillEnd_.fetch_add(m.size);
                m.copyFailed = false;
            }
        }
    }

    bool data(const void* bytes, std::size_t n) override {
        const auto len = static_cast<std::int64_t>(n);
        std::size_t k = 0;
        for (auto it = first_; it != last_; ++it, ++k) {
            TMemberContents::TMember& m = owner_.members_[*it];
            if (!m.inPass) continue;
            if (!copies_ && !m.crcKnown) crcs_[k] = crc32Update(crcs_[k], bytes, n);
            if (m.copyAt < 0 || !(copies_ || m.crcShared) || m.copyFailed) continue;
            // Data beyond the member's size is damage; a write that fails (a full disk) only
            // leaves the member to be extracted for its pairs.
            if (at_ + len > m.size)
                longer_ = true;
            else if (!owner_.writeSpill(bytes, n, m.copyAt + at_))
                m.copyFailed = true;
        }
        at_ += len;
        return !longer_;
    }

    void end(bool complete) override {
        std::size_t k = 0;
        for (auto it = first_; it != last_; ++it, ++k) {
            TMemberContents::TMember& m = owner_.members_[*it];
            if (!m.inPass) continue;
            const bool whole = complete && !longer_ && at_ == m.size;
            if (whole && m.whole < 2) ++m.whole;
            m.present = whole;
            if (whole && !copies_ && !m.crcKnown) m.crc = crcs_[k];
        }
    }

    bool tick() override {
        if (tick_) (*tick_)();
        return !stopped_();
    }

    // What the pass leaves: the content and the copy of a member that came out readable.
    void settle() {
        for (std::uint32_t id : ids_) {
            TMemberContents::TMember& m = owner_.members_[id];
            if (!m.inPass || m.readable()) continue;
            m.copyAt = -1;
        }
    }

private:
    struct Less {
        const TMemberContents& owner;
        bool operator()(std::uint32_t id, std::string_view path) const {
            return owner.pathOf(owner.members_[id]) < path;
        }
        bool operator()(std::string_view path, std::uint32_t id) const {
            return path < owner.pathOf(owner.members_[id]);
        }
    };
    TMemberContents& owner_;
    const std::vector<std::uint32_t>& ids_;
    bool copies_;
    const std::function<bool()>& stopped_;
    const std::function<void()>* tick_;
    std::vector<std::uint32_t>::const_iterator first_, last_;
    std::vector<std::uint32_t> crcs_; // of the members being read without a known checksum
    std::int64_t at_ = 0;
    bool longer_ = false; // the data ran past a member's size
};

TMemberContents::~TMemberContents() {
    clear();
}

void TMemberContents::clear() {
    spill_.close();
    if (!spillName_.empty()) platform::deleteFile(spillName_);
    spillName_.clear();
    spillEnd_ = 0;
    members_ = {};
    paths_ = {};
    archives_ = {};
    archiveIds_ = {};
    archiveMembers_ = {};
    runs_.clear();
    from_ = -1;
}

const TMemberContents::TMember* TMemberContents::member(std::int64_t row) const {
    auto it = std::lower_bound(members_.begin(), members_.end(), row,
                               [](const TMember& m, std::int64_t r) { return m.row < r; });
    return it != members_.end() && it->row == row ? &*it : nullptr;
}

const std::vector<std::int32_t>* TMemberContents::buckets(std::int64_t first) const {
    auto it = runs_.find(first);
    return it == runs_.end() ? nullptr : &it->second.buckets;
}

bool TMemberContents::copyOf(std::int64_t row, std::int64_t& offset, std::int64_t& length) const {
    const TMember* m = member(row);
    if (!m || m->copyAt < 0 || m->copyFailed) return false;
    offset = m->copyAt;
    length = m->size;
    return true;
}

bool TMemberContents::fallsBack(std::int64_t row) const {
    const TMember* m = member(row);
    return m && m->copyFailed && m->readable();
}

namespace {
std::atomic<std::int64_t> gSpillLimit{-1};
} // namespace

void TMemberContents::setSpillLimitForTests(std::int64_t bytes) {
    gSpillLimit = bytes;
}

bool TMemberContents::writeSpill(const void* bytes, std::size_t n, std::int64_t at) const {
    const std::int64_t limit = gSpillLimit.load(std::memory_order_relaxed);
    if (limit >= 0 && at + static_cast<std::int64_t>(n) > limit) return false;
    return spill_.writeAt(bytes, n, at) == static_cast<std::int64_t>(n);
}

TEntryId TMemberContents::memberId(std::int64_t row) const {
    const TMember* m = member(row);
    if (!m || !archiveIds_[m->archive].known) return {};
    TEntryId id = archiveIds_[m->archive];
    id.member = pathOf(*m);
    return id;
}

void TMemberContents::releaseRun(std::int64_t first) {
    auto run = runs_.find(first);
    if (run != runs_.end()) run->second.buckets = {};
}

bool TMemberContents::prepare(TVLM& list, std::int64_t first, std::int64_t count,
                              const std::string& tempFolder, const std::atomic<bool>* stop,
                              const std::function<bool()>& stopped, const std::function<void()>& tick) {
    clear();
    findRuns(list, first, count);
    readChecksums();
    if (!findCandidates(list, stopped)) {
        clear();
        return false;
    }
    spillName_ = platform::makeUniqueTempFile(tempFolder, "FRN");
    const bool spill = !spillName_.empty() && spill_.open(spillName_, platform::TRawFile::Mode::ReadWrite);
    if (!spill)
        for (TMember& m : members_) {
            m.crcShared = false;
            m.copyFailed = true; // no copy can be had: the pairs extract their members
        }
    passes(false, stop, stopped, tick);
    if (stopped()) {
        clear();
        return false;
    }
    bucketRuns();
    if (spill) passes(true, stop, stopped, tick);
    // The threads of the passes leave freed memory behind in their own heaps.
    platform::releaseFreedMemory();
    if (stopped()) {
        clear();
        return false;
    }
    from_ = first;
    return true;
}

void TMemberContents::sideBySide(unsigned threads, std::size_t tasks, const std::function<void()>& work) {
    const std::size_t helpers = std::min<std::size_t>(threads - 1, tasks == 0 ? 0 : tasks - 1);
    platform::TThreadCrew::TGroup group(platform::TThreadCrew::shared());
    for (std::size_t t = 0; t < helpers; ++t) {
        try {
            group.run(work);
        } catch (const std::system_error&) {
            break; // fewer hands only take longer
        }
    }
    work();
    group.wait();
}

void TMemberContents::readChecksums() {
    std::atomic<std::size_t> next{0};
    archiveIds_.assign(archives_.size(), TEntryId{});
    sideBySide(std::min(8u, platform::usableCpus()), archives_.size(), [&] {
        for (std::size_t a; (a = next.fetch_add(1)) < archives_.size();) {
            platform::TFileId file;
            std::uint64_t links = 1;
            if (platform::fileIdentity(archives_[a], file, links))
                archiveIds_[a] = plainEntryId(file.device, file.inode, links);
            const std::vector<TZipEntry> entries = zipCentralEntries(archives_[a]);
            if (entries.empty()) continue;
            // A name the directory holds twice gives no checksum: which member would be meant?
            std::unordered_map<std::string_view, std::pair<const TZipEntry*, int>> byName;
            for (const TZipEntry& e : entries) {
                auto& [entry, times] = byName[e.name];
                entry = &e;
                ++times;
            }
            for (std::uint32_t id : archiveMembers_[a]) {
                TMember& m = members_[id];
                auto it = byName.find(pathOf(m));
                if (it == byName.end() || it->second.second != 1 || it->second.first->size != m.size)
                    continue;
                m.crcKnown = true;
                m.crc = it->second.first->crc;
            }
        }
    });
}

bool TMemberContents::findCandidates(TVLM& list, const std::function<bool()>& stopped) {
    std::vector<std::pair<std::int64_t, std::int64_t>> todo; // first and end of each run
    for (const auto& [first, run] : runs_)
        todo.emplace_back(first, run.end);
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    const auto mask = static_cast<std::uint32_t>(contentHashMask());
    sideBySide(std::min(8u, platform::usableCpus()), todo.size(), [&] {
        std::vector<std::uint8_t> buffer;
        for (std::size_t k; (k = next.fetch_add(1)) < todo.size() && !failed.load() && !stopped();) {
            const auto [first, end] = todo[k];
            const auto from = std::lower_bound(members_.begin(), members_.end(), first,
                                               [](const TMember& m, std::int64_t r) { return m.row < r; });
            const auto to = std::lower_bound(from, members_.end(), end,
                                             [](const TMember& m, std::int64_t r) { return m.row < r; });
            std::unordered_map<std::uint32_t, int> times;
            int unknown = 0;
            for (auto m = from; m != to; ++m)
                m->crcKnown ? ++times[m->crc & mask] : ++unknown;
            TRun& run = runs_.at(first);
            TRowBlocks rows(list, first, end - first);
            for (std::int64_t row = first; row < end; ++row) {
                TFoundRecord rec;
                if (!rows.get(row - first, rec)) {
                    failed = true;
                    break;
                }
                std::uint32_t crc = 0;
                if (rec.inArchive || !plainChecksum(entryPath(rec), entrySize(rec), buffer, crc)) continue;
                ++times[crc & mask];
                run.plainCrcs.emplace_back(row, crc);
            }
            for (auto m = from; m != to; ++m) {
                m->crcShared = m->crcKnown && times[m->crc & mask] >= 2;
                m->candidate = !m->crcKnown || m->crcShared || unknown > 0;
            }
        }
    });
    return !failed && !stopped();
}

void TMemberContents::passes(bool copies, const std::atomic<bool>* stop, const std::function<bool()>& stopped,
                             const std::function<void()>& tick) {
    // The archives with the most bytes to read go first, so that none is left alone at the end.
    std::vector<std::pair<std::int64_t, std::uint32_t>> bytes;
    for (std::uint32_t a = 0; a < archives_.size(); ++a) {
        std::int64_t sum = 0;
        for (std::uint32_t id : archiveMembers_[a]) {
            const TMember& m = members_[id];
            if (copies ? m.wanted && m.copyAt < 0 : m.candidate) sum += m.size + 1;
        }
        if (sum > 0) bytes.emplace_back(-sum, a);
    }
    std::sort(bytes.begin(), bytes.end());
    std::vector<std::uint32_t> todo;
    for (const auto& [sum, a] : bytes)
        todo.push_back(a);
    (copies ? copyPasses_ : hashPasses_) += static_cast<std::int64_t>(todo.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&](const std::function<void()>* ownTick) {
        for (std::size_t k; (k = next.fetch_add(1)) < todo.size();) {
            TMemberPass pass(*this, todo[k], copies, stopped, ownTick);
            readWantedMembers(archives_[todo[k]], pass, stop);
            pass.settle();
        }
    };
    // Only the calling thread lets events through.
    const auto caller = std::this_thread::get_id();
    sideBySide(std::min(8u, platform::usableCpus()), todo.size(),
               [&] { work(std::this_thread::get_id() == caller ? &tick : nullptr); });
}

// One walk over the rows: the runs of two entries or more of one size (the comparison stops at
// the first empty file) that hold a member, and their members, each archive once.
void TMemberContents::findRuns(TVLM& list, std::int64_t first, std::int64_t count) {
    std::unordered_map<std::string, std::uint32_t> archiveIndex;
    std::size_t runMembers = 0, runPaths = 0;
    std::int64_t runFirst = first, runSize = -1;
    const auto closeRun = [&](std::int64_t end) {
        if (end - runFirst < 2) {
            members_.resize(runMembers);
            paths_.resize(runPaths);
        }
        if (members_.size() > runMembers) runs_[runFirst].end = end;
        runMembers = members_.size();
        runPaths = paths_.size();
    };
    std::int64_t row = first;
    TRowBlocks rows(list, first, count - first);
    for (; row < count; ++row) {
        TFoundRecord rec;
        if (!rows.get(row - first, rec) || rec.size == 0) break;
        const std::int64_t size = entrySize(rec);
        if (size != runSize) {
            closeRun(row);
            runFirst = row;
            runSize = size;
        }
        if (!rec.inArchive) continue;
        TMember m;
        m.row = row;
        m.size = size;
        auto [it, added] =
            archiveIndex.try_emplace(entryPath(rec), static_cast<std::uint32_t>(archives_.size()));
        if (added) archives_.push_back(it->first);
        m.archive = it->second;
        const std::string_view path = shortString(rec.member.memberPath);
        m.pathAt = paths_.size();
        m.pathLength = static_cast<std::uint16_t>(path.size());
        paths_.insert(paths_.end(), path.begin(), path.end());
        members_.push_back(m);
    }
    closeRun(row);
    members_.shrink_to_fit();
    paths_.shrink_to_fit();
    archiveMembers_.assign(archives_.size(), {});
    for (std::uint32_t id = 0; id < members_.size(); ++id)
        archiveMembers_[members_[id].archive].push_back(id);
    for (auto& ids : archiveMembers_)
        std::stable_sort(ids.begin(), ids.end(), [&](std::uint32_t x, std::uint32_t y) {
            return pathOf(members_[x]) < pathOf(members_[y]);
        });
}

// The buckets of each run by checksum: the candidates that came out whole and the plain files
// that could be read, each with the checksum of its content; all else is alone.
void TMemberContents::bucketRuns() {
    const auto mask = static_cast<std::uint32_t>(contentHashMask());
    std::vector<std::pair<std::uint32_t, std::int64_t>> keyed; // checksum, position in the run
    for (auto& [first, run] : runs_) {
        keyed.clear();
        for (const auto& [row, crc] : run.plainCrcs)
            keyed.emplace_back(crc & mask, row - first);
        run.plainCrcs = {};
        auto m = std::lower_bound(members_.begin(), members_.end(), first,
                                  [](const TMember& x, std::int64_t r) { return x.row < r; });
        for (; m != members_.end() && m->row < run.end; ++m)
            if (m->candidate && m->readable()) keyed.emplace_back(m->crc & mask, m->row - first);
        std::sort(keyed.begin(), keyed.end());
        run.buckets.assign(static_cast<std::size_t>(run.end - first), -1);
        std::int32_t next = 0;
        for (std::size_t from = 0; from < keyed.size();) {
            std::size_t to = from + 1;
            while (to < keyed.size() && keyed[to].first == keyed[from].first)
                ++to;
            for (std::size_t k = from; to - from >= 2 && k < to; ++k)
                run.buckets[static_cast<std::size_t>(keyed[k].second)] = next;
            next += to - from >= 2 ? 1 : 0;
            from = to;
        }
        for (std::int64_t k = 0; k < run.end - first; ++k)
            if (run.buckets[static_cast<std::size_t>(k)] >= 0)
                if (TMember* w = member(first + k)) w->wanted = true;
    }
}

} // namespace ferrant
