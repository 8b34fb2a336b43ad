/*
 * Finds files that occur in both a source set and a search set of folders. TDupSet scans each set
 * with its own TDupSetSearch; the second one to end sets off Finish, which joins both lists into
 * combined_, marks each row's set in reserved1 and runs the comparison over the result.
 * FinishCompare then drops the groups whose files come from one set only and counts anew before
 * the base class shows the outcome. The comparison has to leave the marks in the rows it copies,
 * as they decide which groups stay.
 */
#include "core/duplicates/dup_set.h"

#include "core/duplicates/group_tally.h"
#include "core/duplicates/name_rule.h"
#include "core/host/ui_host.h"
#include "core/lists/found_record.h"
#include "core/lists/list_identities.h"
#include "core/lists/vlm.h"
#include "core/search/messages.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"

#include <cstring>
#include <set>
#include <tuple>
#include <vector>

namespace ferrant {

namespace {

// Which set a row of the combined list came from, kept in the record's reserved field (written as
// -1 everywhere else) while the comparison runs.
constexpr std::int32_t kFromSource = 1;
constexpr std::int32_t kFromSearch = 0;

// The base class takes a record before this class's own members exist, so it gets this shared,
// zeroed one.
const ExtPar& emptyExtPar() {
    static const auto record = std::make_unique<ExtPar>();
    return *record;
}

// A row that cannot be fetched gives a zeroed record.
TFoundRecord recordAt(TVLM& list, std::int64_t i) {
    TFoundRecord rec{};
    const std::uint8_t* row = list.Get(i);
    if (row) std::memcpy(&rec, row, sizeof rec);
    return rec;
}

using TIdKey = std::tuple<std::uint64_t, std::uint64_t, std::string>;

} // namespace

TDupSetSearch::TDupSetSearch(const EasyPar& easy, ExtPar& record)
    : TFunc(TMode::DupSetSub, false, easy, record), record_(record) {}

void TDupSetSearch::Configure(int set, const DupSetPar& par, std::string setName, TDupSet* job) {
    setFlag = set;
    name = std::move(setName);
    dupSetPar = std::make_unique<DupSetPar>(par);
    owner = job;
    // Must come before the copies below, which fill parts of the cleared record.
    std::memset(&record_, 0, sizeof record_);
    std::memcpy(record_.exclPatterns, par.exclPatterns, sizeof record_.exclPatterns);
    // Only the source set (1) is narrowed by the file filters; the search set takes "*", and so
    // does a source set whose first filter is empty.
    if (set == 1) std::memcpy(record_.filePatterns, par.fileFilters, sizeof record_.filePatterns);
    if (set != 1 || record_.filePatterns[0][0] == 0) setFixedText(record_.filePatterns[0], "*");
    record_.sizeKind = static_cast<std::uint8_t>(FilterKind::Ignore);
    record_.dateKind = static_cast<std::uint8_t>(FilterKind::Ignore);
    std::memcpy(record_.dirs, set == 1 ? par.srcDirs : par.searchDirs, sizeof record_.dirs);
    std::memcpy(record_.dirSearch, set == 1 ? par.srcDirSearch : par.searchDirSearch,
                sizeof record_.dirSearch);
    std::memcpy(record_.dirSubdirs, set == 1 ? par.srcDirSubdirs : par.searchDirSubdirs,
                sizeof record_.dirSubdirs);
    prepSearchDirs(false, easy, record_, frnSettings().optimizeSearchList);
    std::memset(record_.exclDirs, 0, sizeof record_.exclDirs);
    std::memset(record_.exclDirSearch, 0, sizeof record_.exclDirSearch);
    std::memset(record_.exclDirSubdirs, 0, sizeof record_.exclDirSubdirs);
}

// An exception ends in 0 with finished possibly still false, a state startSubJob checks for after
// the call.
std::int64_t TDupSetSearch::Go() {
    try {
        if (options().multiThreaded) {
            RunThreaded();
            return 0;
        }
        return RunSingle();
    } catch (...) {
        return 0;
    }
}

void TDupSetSearch::Finish() {
    TFunc::Finish(); // mode 0: nothing to show
    // subJobEnded counts its calls, so a second Finish of one sub-job would pass for the end of
    // the other.
    if (finished) return;
    finished = true;
    if (owner) owner->subJobEnded(*this);
}

TDupSet::TDupSet(const DupSetPar& par, const EasyPar& easy)
    : TDupFunc(TMode::DupSet, false, easy, emptyExtPar(), par.sameContent != 0, par.sameName != 0,
               par.ignoreExt != 0),
      par_(std::make_unique<DupSetPar>(par)), easyPage_(easy), sourceRecord_(std::make_unique<ExtPar>()),
      searchRecord_(std::make_unique<ExtPar>()) {}

TDupSet::~TDupSet() {
    // The sub-jobs' supervisors may still call back into this job: they go first.
    search_.reset();
    source_.reset();
}

void TDupSet::startSubJob(std::unique_ptr<TDupSetSearch>& slot, ExtPar& record, int set,
                          const char* setName) {
    // The slot is filled before Go, so that Stop can reach the sub-job while it scans and
    // combineLists finds it if Go leads straight into the comparison.
    slot = std::make_unique<TDupSetSearch>(easyPage_, record);
    slot->Configure(set, *par_, setName, this);
    if (stopFlag) slot->stopFlag = true;
    slot->Go();
    // A run that ended without its Finish (an exception, nothing to scan) has ended all the same.
    if (slot->runEnded() && !slot->finished) {
        // Set first, so that a Finish arriving later does not count this sub-job again.
        slot->finished = true;
        subJobEnded(*slot);
    }
}

std::int64_t TDupSet::Go() {
    if (!prepareBuffer()) return 0;
    ShowProgress();
    uiHost().progressSetStatus("Searching duplicate files...");
    startSubJob(source_, *sourceRecord_, 1, "source");
    startSubJob(search_, *searchRecord_, 0, "search");
    return 0;
}

bool TDupSet::runEnded() const {
    return notStarted_ || done_;
}

void TDupSet::Stop() {
    TDupFunc::Stop();
    // A sub-job not yet created gets the stop from startSubJob instead, which copies the job's
    // flag.
    for (TDupSetSearch* sub : {source_.get(), search_.get()})
        if (sub) sub->stopPressed();
}

void TDupSet::subJobEnded(TDupSetSearch&) {
    if (++endedSubJobs_ == 2) Finish();
}

bool TDupSet::combineLists() {
    combined_ = TVLM::makeFoundList(kFoundRecordLength);
    if (!combined_) return false;
    foundCount = foundSize = 0;
    folderCount = 0;
    unreadableCount = 0;
    unreadableFolders.clear();
    std::set<TIdKey> sourceIds;
    // The source set must come first: sourceIds has to be complete before a search row is tested
    // against it. Otherwise a file reached through both sets could enter twice and be matched with
    // itself.
    for (TDupSetSearch* sub : {source_.get(), search_.get()}) {
        folderCount += sub->folderCount;
        unreadableCount += sub->unreadableCount;
        keepUnreadable(sub->unreadableFolders);
        TVLM* list = sub->resultList();
        if (list) combined_->identities().merge(list->identities());
        for (std::int64_t i = 0; list && i < list->Count(); ++i) {
            TFoundRecord rec = recordAt(*list, i);
            TEntryId id = entryId(rec);
            TIdKey key{id.device, id.inode, id.member};
            if (sub->setFlag == 1) {
                if (id.known) sourceIds.insert(key);
            } else if (id.known && sourceIds.count(key)) {
                continue; // the same file through both sets stays a source file
            }
            rec.reserved1 = sub->setFlag == 1 ? kFromSource : kFromSearch;
            if (!combined_->Add(&rec)) return false;
            ++foundCount;
            foundSize += rec.size;
        }
    }
    return true;
}

void TDupSet::Finish() {
    if (stopFlag) {
        showNothingFound(MessageText(17));
    } else {
        uiHost().progressSetInfo("");
        uiHost().progressSetProgress(0);
    }
    if (combineLists()) runComparison(*combined_);
    // Set even when the lists could not be joined, since runEnded would otherwise stay false for a
    // job that has started.
    done_ = true;
}

void TDupSet::FinishCompare() {
    // The groups come in one piece each: keep those with files of both sets.
    std::unique_ptr<TVLM> all = std::move(duplicates_);
    duplicates_ = TVLM::makeFoundList(kFoundRecordLength);
    if (duplicates_ && all) duplicates_->shareIdentities(*all);
    // The counters start over because groups may be dropped here. Of groups 1, 2 and 3, if 2 holds
    // source files only, 3 is renumbered 2.
    dupFiles = dupGroups = dupSize = 0;
    std::vector<TFoundRecord> group;
    auto flush = [&] {
        bool source = false, search = false;
        for (const TFoundRecord& r : group)
            (r.reserved1 == kFromSource ? source : search) = true;
        if (source && search) {
            ++dupGroups;
            TGroupTally tally;
            for (std::size_t k = 0; k < group.size(); ++k) {
                TFoundRecord r = group[k];
                r.group = static_cast<std::int32_t>(dupGroups);
                // The mark has done its work; the shown rows carry the field's usual value again.
                r.reserved1 = -1;
                const bool frees = entryId(r).frees();
                k == 0 ? tally.begin(r.size, frees) : tally.add(r.size, frees);
                if (duplicates_) duplicates_->Add(&r);
            }
            dupFiles += tally.files();
            dupSize += tally.bytes();
        }
        group.clear();
    };
    for (std::int64_t i = 0; all && i < all->Count(); ++i) {
        TFoundRecord rec = recordAt(*all, i);
        if (!group.empty() && rec.group != group.front().group) flush();
        group.push_back(rec);
    }
    // No following row closes the last group. Without any rows the group is empty, neither flag is
    // set and nothing is counted.
    flush();
    TDupFunc::FinishCompare();
}

} // namespace ferrant
