#include "core/duplicates/same_thread.h"

#include "core/archives/archive_hdl.h"
#include "core/duplicates/buckets_ahead.h"
#include "core/duplicates/compare_buffer.h"
#include "core/duplicates/content_buckets.h"
#include "core/duplicates/dup_job.h"
#include "core/duplicates/name_rule.h"
#include "core/host/ui_host.h"
#include "core/lists/vlm.h"
#include "core/platform/file_identity.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/mounts.h"
#include "core/platform/rawfile.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "core/settings/frn_ini.h"
#include "core/sort/sort_engine.h"

#include <algorithm>
#include <cstring>
#include <tuple>

namespace ferrant {

namespace {

constexpr std::int64_t kFileBarSize = 52'428'800; // above this a file's own progress bar shows

// Keeps no state and opens a new reader for each call, so one shared instance is enough. The
// variant taking a list of members opens the archive once for all of them.
class TArchiveMemberSource : public TMemberSource {
public:
    bool ExtractMember(const std::string& archivePath, std::string_view memberPath,
                       const std::string& folder) const override {
        TArchiveHdl reader(archivePath, {});
        return reader.IsArchive() && reader.ExtractMember(memberPath, folder);
    }
    bool ExtractMembers(const std::string& archivePath, const std::vector<std::string>& memberPaths,
                        const std::string& folder) const override {
        TArchiveHdl reader(archivePath, {});
        return reader.IsArchive() && reader.ExtractMembers(memberPaths, folder);
    }
};

std::string lastComponent(std::string_view path) {
    std::size_t slash = path.find_last_of('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Copies the last min(n, 20) bytes before position n of block into the record's signature.
void takeSignature(TFoundRecord& rec, const std::uint8_t* block, std::int64_t n) {
    // Five bytes fill the first 5 places and leave the rest zero; of a 1000-byte block, bytes 980
    // to 999 are taken. For a file longer than one block this is the end of its first block, not
    // of the file.
    std::size_t len = static_cast<std::size_t>(std::min<std::int64_t>(n, sizeof rec.signature));
    std::memset(rec.signature, 0, sizeof rec.signature);
    std::memcpy(rec.signature, block + n - static_cast<std::int64_t>(len), len);
    rec.signatureSet = 1;
}

} // namespace

const TMemberSource& archiveMemberSource() {
    static const TArchiveMemberSource source;
    return source;
}

TSameFilesThread::TSameFilesThread(TDupFunc& job, TVLM& input)
    : job_(job), list_(input), tempFolder_(platform::withTrailingSlash(frnSettings().tempFolder)) {}

TSameFilesThread::~TSameFilesThread() = default;

namespace {
std::atomic<std::int64_t> gHeldRecords{0};
} // namespace

void TSameFilesThread::setHeldRecordsForTests(std::int64_t n) {
    gHeldRecords = n;
}

std::int64_t TSameFilesThread::heldRecords() {
    const std::int64_t n = gHeldRecords.load(std::memory_order_relaxed);
    return n > 0 ? n : 20'000;
}

bool TSameFilesThread::stopped() const {
    return stopFlag || job_.stopFlag;
}

TFoundRecord TSameFilesThread::record(std::int64_t index) {
    if (index >= runHeldFirst_ && index < runHeldFirst_ + static_cast<std::int64_t>(run_.size()))
        return run_[static_cast<std::size_t>(index - runHeldFirst_)];
    TFoundRecord rec{};
    const std::uint8_t* row = list_.Get(index);
    if (row) std::memcpy(&rec, row, sizeof rec);
    return rec;
}

void TSameFilesThread::put(const TFoundRecord& rec, std::int64_t index) {
    if (index >= runHeldFirst_ && index < runHeldFirst_ + static_cast<std::int64_t>(run_.size())) {
        run_[static_cast<std::size_t>(index - runHeldFirst_)] = rec;
        runDirty_[static_cast<std::size_t>(index - runHeldFirst_)] = 1;
        return;
    }
    list_.Put(&rec, index);
}

// The leaders of one size compare every later entry of that size: the records of the run (of a
// long run, those from the leader on, up to heldRecords()) are read once and held here, and what
// changed goes back to the list, in blocks, when the walk leaves them.
void TSameFilesThread::enterRun() {
    const std::int64_t size = entrySize(cur_);
    if (i_ >= runFirst_ && i_ < runEnd_ && size == runSize_) return;
    flushRun();
    runFirst_ = runHeldFirst_ = i_;
    runSize_ = size;
    runBudget_ = -1; // measured when a leader of the run gets that far in the decision
    runStoreFailed_ = false;
    // One pass counts the run and keeps its first records.
    run_.push_back(cur_);
    for (runEnd_ = i_ + 1; runEnd_ < count_; ++runEnd_) {
        const std::uint8_t* row = list_.Get(runEnd_);
        if (!row) break;
        TFoundRecord rec;
        std::memcpy(&rec, row, sizeof rec);
        if (entrySize(rec) != size) break;
        if (static_cast<std::int64_t>(run_.size()) < heldRecords()) run_.push_back(rec);
    }
    if (run_.size() < 2) run_.clear();
    runDirty_.assign(run_.size(), 0);
}

void TSameFilesThread::holdRunFrom(std::int64_t first) {
    const auto held = static_cast<std::int64_t>(run_.size());
    if (first >= runHeldFirst_ && first < runHeldFirst_ + held) return;
    flushRun();
    runHeldFirst_ = first;
    loadRun();
}

void TSameFilesThread::loadRun() {
    run_.clear();
    runDirty_.clear();
    const std::int64_t n = std::min(runEnd_ - runHeldFirst_, heldRecords());
    if (runEnd_ - runFirst_ < 2 || n < 1) return;
    run_.resize(static_cast<std::size_t>(n));
    if (!list_.readRecords(runHeldFirst_, n, reinterpret_cast<std::uint8_t*>(run_.data()))) {
        run_.clear();
        return;
    }
    runDirty_.assign(static_cast<std::size_t>(n), 0);
}

void TSameFilesThread::flushRun() {
    for (std::size_t k = 0; k < run_.size();) {
        if (!runDirty_[k]) {
            ++k;
            continue;
        }
        std::size_t end = k + 1;
        while (end < run_.size() && runDirty_[end])
            ++end;
        list_.putRecords(runHeldFirst_ + static_cast<std::int64_t>(k), static_cast<std::int64_t>(end - k),
                         reinterpret_cast<const std::uint8_t*>(&run_[k]));
        k = end;
    }
    run_.clear();
    runDirty_.clear();
}

void TSameFilesThread::append(const TFoundRecord& rec) {
    if (job_.duplicatesList()) job_.duplicatesList()->Add(&rec);
}

void TSameFilesThread::Execute() {
    TUiHost& host = uiHost();
    lastSizeShown_ = -1;
    groups_ = 0;
    if (!stopped() && job_.foundCount >= 2) {
        host.progressSetStatus(MessageText(15));
        host.progressSetProgress(0);
        if (!job_.sameContent) {
            nameMode();
            return;
        }
        if (!sortBySize()) {
            ShowErrorByNumber(48);
            return;
        }
        host.progressSetStatus(MessageText(18));
        interval_ = job_.foundCount <= 1000 ? 50 : 100;
        host.progressShowCompare(true);
        job_.foundCount = count_ = list_.Count();
        i_ = 0;
        j_ = 1;
        comparisons_ = 0;
        cur_ = record(0);
        const bool useStore = frnSettings().useOptCompare;
        while (i_ < count_ - 1 && !stopped() && cur_.size != 0) {
            enterRun();
            if (compareRunByBuckets()) continue;
            std::int64_t first = 0, last = 0, items = 0;
            if (useStore && decideGroupInMemory(first, last, items))
                compareGroupInMemory(first, last, items);
            else
                compareOneLeader();
        }
    }
    ahead_.reset();
    flushRun();
    leader_.file.close();
    members_.release();
    platform::removeTree(tempFolder_ + "arch/");
    host.progressShowCompare(false);
    job_.dupGroups = groups_;
    job_.FinishCompare();
}

bool TSameFilesThread::sortBySize() {
    // A long scan list would otherwise be sorted in memory, or gathered from a mapping of its
    // file, and the search's memory would grow with it.
    constexpr std::int64_t kSortMemory = std::int64_t{64} << 20;
    TSortMemoryScope small(kSortMemory);
    return list_.Sort(1);
}

void TSameFilesThread::updateProgress(std::int64_t i) {
    TUiHost& host = uiHost();
    // The bar follows the leader's position, not the number of pairs: leader 500 of 2000 shows 25
    // percent. A leader with many partners keeps i unchanged, so events are also handled by
    // comparison count.
    if (comparisons_ % 1000 == 0) host.processEvents();
    if (i % interval_ == 0 && job_.foundCount > 0) {
        int percent = static_cast<int>(i * 100 / job_.foundCount);
        if (percent != lastPercent_) {
            lastPercent_ = percent;
            host.progressSetProgress(percent);
        }
    }
    if (job_.dupFiles % 20 < 5) {
        host.progressSetFoundFiles(job_.dupFiles);
        host.processEvents();
    }
}

void TSameFilesThread::showCompareSize(std::int64_t size) {
    if (size == lastSizeShown_) return;
    lastSizeShown_ = size;
    uiHost().progressSetCompareSize(" " + getSizeText(size));
    uiHost().processEvents();
}

// The partner at j joins the current group (opening it with the current record when new), in
// the scan list and in the duplicates list, unless its file is in the group already: then it is
// left out, so that no group lists one file twice.
void TSameFilesThread::joinGroup(TFoundRecord& partner, std::int64_t j, const TEntryId& leaderId,
                                 const TEntryId& partnerId) {
    if (newGroup_) {
        groupFiles_.clear();
        if (leaderId.known) groupFiles_.insert(leaderId);
    }
    if (partnerId.known && !groupFiles_.insert(partnerId).second) {
        leaveOut(partner, j);
        return;
    }
    if (newGroup_) {
        newGroup_ = false;
        ++groups_;
        tally_.begin(cur_.size, leaderId.frees());
        cur_.group = static_cast<std::int32_t>(groups_);
        append(cur_);
        put(cur_, i_);
    }
    const std::int64_t files = tally_.files(), bytes = tally_.bytes();
    tally_.add(cur_.size, partnerId.frees());
    job_.dupFiles += tally_.files() - files;
    job_.dupSize += tally_.bytes() - bytes;
    partner.group = static_cast<std::int32_t>(groups_);
    append(partner);
    put(partner, j);
}

// A row that is the same file as the current one takes no part in any group: as a partner of a
// later entry it would start a second group holding the current record's group members again.
void TSameFilesThread::leaveOut(TFoundRecord& partner, std::int64_t j) {
    partner.group = kSameFileGroup;
    put(partner, j);
}

void TSameFilesThread::compareOneLeader() {
    lastPercent_ = -1;
    newGroup_ = true;
    openError_ = 0;
    if (stopped()) return;
    j_ = i_ + 1;
    cur_ = record(i_);
    // A row left out as another row of a file already compared leads nothing: its file did.
    while (i_ < count_ - 1 && !stopped() && cur_.group != kSameFileGroup) {
        ++comparisons_;
        if (cur_.size == 0) return;
        updateProgress(i_);
        TFoundRecord partner = record(j_);
        const bool sameSize = entrySize(partner) == entrySize(cur_);
        // Only a pair compared now can say its rows are one file.
        sameFile_ = false;
        if (partner.group == -1 && sameSize && comparePair(cur_, i_, partner, j_)) {
            if (!job_.sameName || namesEqual(cur_, partner, job_.ignoreExt))
                joinGroup(partner, j_, idA_, idB_);
        } else if (sameFile_) {
            leaveOut(partner, j_);
        }
        ++j_;
        if (!(sameSize && j_ < count_ && openError_ != 1)) break;
    }
    ++i_;
    j_ = i_ + 1;
    cur_ = record(i_);
}

bool TSameFilesThread::compareRunByBuckets() {
    if (!runBucketsOn() || i_ != runFirst_ || runEnd_ - runFirst_ < 2) return false;
    const std::int64_t n = runEnd_ - runFirst_;
    bool members = false;
    for (std::int64_t k = 0; k < n && !members; ++k)
        members = record(runFirst_ + k).inArchive;
    if (members && (members_.preparedFrom() < 0 || runFirst_ < members_.preparedFrom()) && !prepareMembers())
        return false;
    const std::vector<std::int32_t>* memberBuckets = members ? members_.buckets(runFirst_) : nullptr;
    if (members && !memberBuckets) return false;
    showCompareSize(runSize_);
    held_.clear();
    // Files with a progress bar of their own are compared here, where the bar moves.
    if (!members && !ahead_)
        ahead_ = std::make_unique<TBucketsAhead>(list_, count_, job_.buffer.blockSize(), kFileBarSize);
    const std::vector<std::int32_t> bucket =
        members
            ? *memberBuckets
            : ahead_->take(
                  runFirst_, n, runSize_, held_, [&] { return stopped(); }, [] { uiHost().processEvents(); });
    // Per bucket, its files not in a group yet that are still to come as partners.
    std::vector<std::vector<std::int64_t>> open(
        static_cast<std::size_t>(bucket.empty() ? 0 : *std::max_element(bucket.begin(), bucket.end()) + 1));
    for (std::int64_t k = 0; k < n; ++k)
        if (bucket[static_cast<std::size_t>(k)] >= 0)
            open[static_cast<std::size_t>(bucket[static_cast<std::size_t>(k)])].push_back(runFirst_ + k);
    for (std::int64_t k = 0; k + 1 < n && !stopped(); ++k) {
        const std::int32_t b = bucket[static_cast<std::size_t>(k)];
        if (b < 0) continue;
        std::vector<std::int64_t>& partners = open[static_cast<std::size_t>(b)];
        const std::int64_t i = runFirst_ + k;
        // Partners come after their leader: the ones up to it are behind the walk.
        partners.erase(partners.begin(), std::upper_bound(partners.begin(), partners.end(), i));
        if (partners.empty()) continue;
        holdRunFrom(i);
        leadInBucket(i, partners);
    }
    held_.clear();
    if (members) members_.releaseRun(runFirst_);
    i_ = runEnd_;
    j_ = i_ + 1;
    cur_ = record(i_);
    return true;
}

bool TSameFilesThread::prepareMembers() {
    std::int64_t ticks = 0;
    return members_.prepare(
        list_, runFirst_, count_, tempFolder_, &stopFlag, [&] { return stopped(); },
        [&] {
            if (++ticks % 32 == 0) uiHost().processEvents();
        });
}

bool TSameFilesThread::compareHeld(TFoundRecord& a, std::int64_t ia, TFoundRecord& b, std::int64_t ib,
                                   const THeldFile& x, const THeldFile& y) {
    openError_ = 0;
    sameFile_ = false;
    idA_ = idB_ = TEntryId{};
    if (a.signatureSet && b.signatureSet && std::memcmp(a.signature, b.signature, sizeof a.signature) != 0)
        return false;
    if (x.device == y.device && x.inode == y.inode) {
        sameFile_ = true;
        return false;
    }
    idA_ = plainEntryId(x.device, x.inode, x.links);
    idB_ = plainEntryId(y.device, y.inode, y.links);
    // Both first blocks were read whole: the signatures are what comparing them would take.
    for (auto [rec, index, file] : {std::tuple{&a, ia, &x}, std::tuple{&b, ib, &y}}) {
        if (rec->signatureSet) continue;
        std::memcpy(rec->signature, file->signature, sizeof rec->signature);
        rec->signatureSet = 1;
        put(*rec, index);
    }
    return x.content == y.content;
}

void TSameFilesThread::leadInBucket(std::int64_t i, std::vector<std::int64_t>& partners) {
    lastPercent_ = -1;
    newGroup_ = true;
    openError_ = 0;
    i_ = i;
    cur_ = record(i);
    // A row left out as another row of a file already compared leads nothing: its file did.
    if (cur_.group == kSameFileGroup) return;
    updateProgress(i);
    const auto heldOf = [&](std::int64_t index) -> const THeldFile* {
        const auto k = static_cast<std::size_t>(index - runFirst_);
        return k < held_.size() && held_[k].held ? &held_[k] : nullptr;
    };
    const THeldFile* leaderHeld = heldOf(i);
    const auto compareInBucket = [&](TFoundRecord& partner) {
        const THeldFile* partnerHeld = heldOf(j_);
        if (leaderHeld && partnerHeld) return compareHeld(cur_, i_, partner, j_, *leaderHeld, *partnerHeld);
        return comparePair(cur_, i_, partner, j_);
    };
    std::size_t kept = 0;
    std::size_t at = 0;
    for (; at < partners.size() && !stopped(); ++at) {
        ++comparisons_;
        j_ = partners[at];
        TFoundRecord partner = record(j_);
        sameFile_ = false;
        if (partner.group == -1 && compareInBucket(partner)) {
            if (!job_.sameName || namesEqual(cur_, partner, job_.ignoreExt))
                joinGroup(partner, j_, idA_, idB_);
        } else if (sameFile_) {
            leaveOut(partner, j_);
        }
        if (partner.group == -1) partners[kept++] = j_;
        // The leader cannot be read: it compares with nothing more.
        if (openError_ == 1) {
            ++at;
            break;
        }
    }
    for (; at < partners.size(); ++at)
        partners[kept++] = partners[at];
    partners.resize(kept);
}

bool TSameFilesThread::readablePath(const TFoundRecord& rec, std::string& path, std::string& tempCopy) {
    path = entryPath(rec);
    if (!rec.inArchive) return true;
    // The member goes into the private "arch/" folder first and then, under a fresh name that no
    // other file has, into the temporary folder: nothing already there is ever replaced.
    std::string_view member = shortString(rec.member.memberPath);
    const std::string folder = tempFolder_ + "arch/";
    if (!archiveMemberSource().ExtractMember(path, member, folder)) return false;
    const std::string extracted = folder + lastComponent(member);
    std::string fresh = platform::makeUniqueTempFile(tempFolder_, "FRN");
    bool ok = !fresh.empty() && platform::deleteFile(fresh) &&
              platform::moveNoReplace(extracted, fresh) == platform::TMoveResult::Ok;
    if (!ok) {
        platform::deleteFile(extracted);
        return false;
    }
    path = tempCopy = fresh;
    return true;
}

bool TSameFilesThread::comparePair(TFoundRecord& a, std::int64_t ia, TFoundRecord& b, std::int64_t ib) {
    openError_ = 0;
    sameFile_ = false;
    idA_ = idB_ = TEntryId{};
    if (a.signatureSet && b.signatureSet && std::memcmp(a.signature, b.signature, sizeof a.signature) != 0)
        return false;
    // Members read ahead are compared through their copies; where a copy could not be written,
    // the pair extracts its members as a comparison without copies does.
    if ((members_.covers(ia) || members_.covers(ib)) && !members_.fallsBack(ia) && !members_.fallsBack(ib))
        return compareCopied(a, ia, b, ib);
    std::string p1, p2, copy1, copy2;
    bool equal = false;
    if (!readablePath(a, p1, copy1)) {
        openError_ = 1;
    } else if (!readablePath(b, p2, copy2)) {
        openError_ = 2;
    } else {
        equal = compareContents(p1, a, ia, p2, b, ib);
        // A member was read from its copy: its file is the archive's and its member path.
        if (equal && a.inArchive) idA_ = entryId(a);
        if (equal && b.inArchive) idB_ = entryId(b);
        // Two rows of one member of one archive file compare equal through their copies.
        if (equal && a.inArchive && b.inArchive && idA_.known && idA_ == idB_) {
            equal = false;
            sameFile_ = true;
        }
    }
    if (!copy1.empty()) platform::deleteFile(copy1);
    if (!copy2.empty()) platform::deleteFile(copy2);
    return equal;
}

bool TSameFilesThread::compareContents(const std::string& p1, TFoundRecord& a, std::int64_t ia,
                                       const std::string& p2, TFoundRecord& b, std::int64_t ib) {
    using platform::TRawFile;
    copiedLeader_ = -1; // the first read buffer takes this pair's leader
    // A leader is compared with many partners in a row: its file stays open from one pair to the
    // next, and when it fits into one block, its content stays in the first read buffer.
    TLeaderFile& leader = leader_;
    const bool plainLeader = !a.inArchive;
    if (!(plainLeader && leader.index == ia && leader.file.isOpen() && leader.path == p1)) {
        leader.index = -1;
        leader.blockHeld = false;
        if (!leader.file.open(p1, TRawFile::Mode::ReadOnly)) return false;
        if (!platform::fileIdentity(leader.file, leader.id, leader.size, leader.links)) return false;
        leader.path = p1;
        if (plainLeader) leader.index = ia;
    }
    TRawFile& f1 = leader.file;
    TRawFile f2;
    if (!f2.open(p2, TRawFile::Mode::ReadOnly)) return false;
    platform::TFileId id2;
    const platform::TFileId id1 = leader.id;
    const std::int64_t size = leader.size;
    std::int64_t size2 = -1;
    std::uint64_t links2 = 1;
    if (!platform::fileIdentity(f2, id2, size2, links2)) return false;
    if (id1 == id2) {
        sameFile_ = true;
        return false;
    }
    idA_ = plainEntryId(id1.device, id1.inode, leader.links);
    idB_ = plainEntryId(id2.device, id2.inode, links2);
    // A file whose length changed since the scan equals nothing.
    if (size != entrySize(a) || size2 != entrySize(b)) return false;
    TUiHost& host = uiHost();
    const bool fileBar = size > kFileBarSize;
    showPairSize(size);
    const std::int64_t blockSize = job_.buffer.blockSize();
    if (size > blockSize) {
        f1.adviseSequential();
        f2.adviseSequential();
    }
    std::uint8_t* r1 = job_.buffer.first();
    std::uint8_t* r2 = job_.buffer.second();
    std::int64_t remaining = size, offset = 0;
    bool firstBlock = true;
    while (remaining > 0) {
        if (stopped()) return false;
        host.processEvents();
        const std::int64_t chunk = std::min(remaining, blockSize);
        const bool held = leader.blockHeld && offset == 0 && chunk == size;
        const std::int64_t n1 = held ? chunk : f1.readAt(r1, static_cast<std::size_t>(chunk), offset);
        leader.blockHeld = leader.index == ia && offset == 0 && chunk == size && n1 == chunk;
        const std::int64_t n = f2.readAt(r2, static_cast<std::size_t>(chunk), offset);
        // The block covers what both reads returned; a short read means the file shrank.
        if (n1 != chunk || n != chunk) return false;
        if (firstBlock) {
            firstBlock = false;
            if (!a.signatureSet) {
                takeSignature(a, r1, n1);
                put(a, ia);
            }
            if (!b.signatureSet) {
                takeSignature(b, r2, n);
                put(b, ib);
            }
        }
        if (std::memcmp(r1, r2, static_cast<std::size_t>(n)) != 0) return false;
        remaining -= chunk;
        offset += chunk;
        if (fileBar) host.progressSetFileProgress(static_cast<int>((size - remaining) * 100 / size));
    }
    return true;
}

void TSameFilesThread::showPairSize(std::int64_t size) {
    TUiHost& host = uiHost();
    if (size > kFileBarSize) {
        host.progressShowFileBar(true);
        host.progressSetFileProgress(0);
        host.progressSetCompareSize(getSizeText(size));
        host.processEvents();
        fileBarShown_ = true;
    } else {
        if (fileBarShown_) host.progressShowFileBar(false);
        fileBarShown_ = false;
        showCompareSize(size);
    }
}

bool TSameFilesThread::openSide(const TFoundRecord& rec, std::int64_t row, TSide& side, TEntryId& id) {
    if (rec.inArchive) {
        std::int64_t offset = 0, length = 0;
        if (!members_.copyOf(row, offset, length)) return false;
        side.file = &members_.spill();
        side.base = offset;
        side.length = length;
        return true;
    }
    platform::TFileId file;
    std::uint64_t links = 1;
    if (!side.own.open(entryPath(rec), platform::TRawFile::Mode::ReadOnly) ||
        !platform::fileIdentity(side.own, file, side.length, links))
        return false;
    id = plainEntryId(file.device, file.inode, links);
    side.file = &side.own;
    return true;
}

bool TSameFilesThread::compareCopied(TFoundRecord& a, std::int64_t ia, TFoundRecord& b, std::int64_t ib) {
    // The first read buffer takes other bytes here than the leader of compareContents holds.
    leader_.blockHeld = false;
    TSide x, y;
    // A member that could not be had fails as its extraction would, before any file is opened.
    if (a.inArchive && !members_.copyOf(ia, x.base, x.length)) {
        openError_ = 1;
        return false;
    }
    if (b.inArchive && !members_.copyOf(ib, y.base, y.length)) {
        openError_ = 2;
        return false;
    }
    if (!openSide(a, ia, x, idA_) || !openSide(b, ib, y, idB_)) return false;
    const std::int64_t size = x.length;
    if (size != entrySize(a) || y.length != entrySize(b)) return false;
    showPairSize(size);
    const std::int64_t blockSize = job_.buffer.blockSize();
    std::uint8_t* r1 = job_.buffer.first();
    std::uint8_t* r2 = job_.buffer.second();
    for (std::int64_t offset = 0; offset < size;) {
        if (stopped()) return false;
        uiHost().processEvents();
        const std::int64_t chunk = std::min(size - offset, blockSize);
        const auto want = static_cast<std::size_t>(chunk);
        // A leader that fits into one block is read once for all its partners.
        const bool whole = offset == 0 && chunk == size;
        const bool held = whole && copiedLeader_ == ia;
        copiedLeader_ = -1;
        if ((!held && x.file->readAt(r1, want, x.base + offset) != chunk) ||
            y.file->readAt(r2, want, y.base + offset) != chunk)
            return false;
        if (whole) copiedLeader_ = ia;
        if (offset == 0) {
            if (!a.signatureSet) {
                takeSignature(a, r1, chunk);
                put(a, ia);
            }
            if (!b.signatureSet) {
                takeSignature(b, r2, chunk);
                put(b, ib);
            }
        }
        if (std::memcmp(r1, r2, want) != 0) return false;
        offset += chunk;
        if (fileBarShown_) uiHost().progressSetFileProgress(static_cast<int>(offset * 100 / size));
    }
    // A member's file is its archive's, with its member path.
    if (a.inArchive) idA_ = members_.memberId(ia);
    if (b.inArchive) idB_ = members_.memberId(ib);
    // Two rows of one member of one archive file.
    if (a.inArchive && b.inArchive && idA_.known && idA_ == idB_) {
        sameFile_ = true;
        return false;
    }
    return true;
}

// The file of the row whose content is the store's item: as the store opened it for a plain
// file; the archive file and member path for a member (read from a copy).
TEntryId TSameFilesThread::storeEntryId(const TVLMOpt& store, std::int64_t item,
                                        const TFoundRecord& rec) const {
    if (rec.inArchive) return entryId(rec);
    platform::TFileId id;
    std::uint64_t links = 1;
    if (!store.itemFile(item, id, links)) return {};
    return plainEntryId(id.device, id.inode, links);
}

bool TSameFilesThread::decideGroupInMemory(std::int64_t& first, std::int64_t& last,
                                           std::int64_t& itemsInMemory) {
    const TFrnSettings& s = frnSettings();
    const std::int64_t size = entrySize(cur_);
    const std::int64_t c = runEnd_ - i_;
    if (runStoreFailed_) return false;
    if (size == 0 || size / 1024 > s.maxFileSizeOpt) return false;
    if (c < s.minItemsGrp) return false;
    // Reading the available memory costs a file read: once per run, and only for runs that pass
    // the two tests above.
    if (runBudget_ < 0) runBudget_ = groupStoreBudget(availablePhysicalMemory(), s.useMemoryPercent);
    const std::int64_t budget = runBudget_;
    const std::int64_t spill = budget >= c * size ? 0 : (c - budget / size) * size;
    platform::TVolumeInfo volume = platform::readVolume(tempFolder_);
    const std::int64_t free = volume.ok ? volume.freeBytes : -1;
    if (free - 102'400 < spill) return false;
    if ((budget / size) * 100 / c < s.minInMemoryPercent) return false;
    itemsInMemory = budget / size;
    first = i_;
    last = i_ + c - 1;
    return true;
}

void TSameFilesThread::compareGroupInMemory(std::int64_t first, std::int64_t last,
                                            std::int64_t itemsInMemory) {
    j_ = i_ + 1;
    if (first == last) {
        ++i_;
        cur_ = record(i_);
        return;
    }
    const std::int64_t savedJ = j_, savedI = i_, savedGroups = groups_;
    TVLMOpt store(&archiveMemberSource(), frnSettings().useArchiveOpt, tempFolder_);
    store.Create(entrySize(cur_), std::min(itemsInMemory, last - first + 1));
    // The store reads the records from the list and may write into them.
    flushRun();
    const bool loaded = store.Ready() && store.Load(list_, first, last);
    loadRun();
    if (!loaded) {
        runStoreFailed_ = true;
        store.Destroy();
        j_ = savedJ;
        i_ = savedI;
        groups_ = savedGroups;
        compareOneLeader();
        return;
    }
    cur_ = record(i_);
    newGroup_ = true;
    std::int64_t a = 1, b = 0;
    while (i_ < count_ - 1 && b < last - first && !stopped()) {
        ++comparisons_;
        if (cur_.size == 0) break;
        updateProgress(i_);
        showCompareSize(cur_.size);
        // A row left out as another row of a file already compared leads nothing.
        if (cur_.group != kSameFileGroup) {
            TFoundRecord partner = record(j_);
            if (partner.group == -1 && entrySize(partner) == entrySize(cur_) && store.Compare(a, b)) {
                const TEntryId leaderId = storeEntryId(store, b, cur_);
                const TEntryId partnerId = storeEntryId(store, a, partner);
                if (leaderId.known && leaderId == partnerId)
                    leaveOut(partner, j_);
                else if (!job_.sameName || namesEqual(cur_, partner, job_.ignoreExt))
                    joinGroup(partner, j_, leaderId, partnerId);
            }
            ++a;
            ++j_;
            if (a <= last - first) continue;
        }
        newGroup_ = true;
        ++i_;
        ++b;
        a = b + 1;
        j_ = i_ + 1;
        cur_ = record(i_);
    }
    i_ = last + 1;
    cur_ = record(i_);
    store.Destroy();
}

} // namespace ferrant
