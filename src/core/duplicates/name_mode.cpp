// The name comparison of the duplicate search: groups entries whose names are equal by the name
// rule, whatever their size or content. No file is opened.
//
// The list sorted by name holds every set of equal file names as one run. The names compared
// are not always those it is sorted by: an archive member is compared by its own name but sorted
// by its archive's, and without their extensions names that equal each other ("a", "a.txt") may
// be far apart in that order ("a", "a-b", "a.txt"). Then a second list of the names compared,
// sorted the same way, brings each set together. Either way a set becomes a group when it holds
// at least two different files (a file listed twice counts once), and the groups are numbered in
// the order of their names.

#include "core/duplicates/dup_job.h"
#include "core/duplicates/name_rule.h"
#include "core/duplicates/same_thread.h"
#include "core/host/ui_host.h"
#include "core/lists/vlm.h"
#include "core/platform/text.h"
#include "core/search/messages.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

namespace ferrant {

namespace {

// The members of every group, as indexes into the sorted scan list, each with whether deleting
// it would free its bytes.
struct TNameGroups {
    std::vector<std::int64_t> members;
    std::vector<bool> frees;
    std::vector<std::size_t> starts; // group g is members[starts[g] .. starts[g + 1])

    void begin() { starts.push_back(members.size()); }
    std::size_t size() const { return starts.size(); }
    std::size_t end(std::size_t g) const { return g + 1 < starts.size() ? starts[g + 1] : members.size(); }
};

// Drops the later rows of one file from a set, keeping the first; a set is a group when two
// different files remain.
void addSet(TVLM& list, std::vector<std::int64_t>& set, TNameGroups& groups) {
    if (set.size() < 2) return;
    std::sort(set.begin(), set.end());
    std::unordered_set<TEntryId, TEntryIdHash> seen;
    std::vector<std::int64_t> kept;
    std::vector<bool> frees;
    for (std::int64_t index : set) {
        TFoundRecord rec;
        std::memcpy(&rec, list.Get(index), sizeof rec);
        TEntryId id = entryId(rec);
        if (id.known && !seen.insert(id).second) continue;
        kept.push_back(index);
        frees.push_back(id.frees());
    }
    if (kept.size() < 2) return;
    groups.begin();
    groups.members.insert(groups.members.end(), kept.begin(), kept.end());
    groups.frees.insert(groups.frees.end(), frees.begin(), frees.end());
}

TFoundRecord recordAt(TVLM& list, std::int64_t index) {
    TFoundRecord rec{};
    const std::uint8_t* row = list.Get(index);
    if (row) std::memcpy(&rec, row, sizeof rec);
    return rec;
}

// Runs of equal whole names in the list sorted by name.
void wholeNameSets(TVLM& list, TNameGroups& groups, const std::function<bool(std::int64_t)>& progress) {
    std::vector<std::int64_t> set;
    TFoundRecord leader = recordAt(list, 0);
    set.push_back(0);
    for (std::int64_t i = 1; i < list.Count(); ++i) {
        if (!progress(i)) return; // stopped: the sets so far stand
        TFoundRecord entry = recordAt(list, i);
        if (leader.kind != kKindFolder && namesEqual(leader, entry, false)) {
            set.push_back(i);
            continue;
        }
        addSet(list, set, groups);
        set.assign(1, i);
        leader = entry;
    }
    addSet(list, set, groups);
}

// Sets of equal compared names: a list of those names (each row's index into the scan list kept in
// its archive index field), sorted by name, holds each set as one run.
bool comparedNameSets(TVLM& list, bool ignoreExt, TNameGroups& groups,
                      const std::function<bool(std::int64_t)>& progress) {
    std::unique_ptr<TVLM> stems = TVLM::makeFoundList(kFoundRecordLength);
    if (!stems) return false;
    for (std::int64_t i = 0; i < list.Count(); ++i) {
        TFoundRecord rec = recordAt(list, i);
        if (rec.kind == kKindFolder) continue;
        std::string_view name = entryName(rec);
        std::string stem(ignoreExt ? withoutExtension(name) : name);
        setShortString(rec.name, stem);
        rec.inArchive = 0;
        rec.archiveIndex = i;
        if (!stems->Add(&rec)) return false;
    }
    if (stems->Count() == 0) return true;
    if (!stems->Sort(10)) return false;
    std::vector<std::int64_t> set;
    TFoundRecord leader = recordAt(*stems, 0);
    set.push_back(std::int64_t{leader.archiveIndex}); // a copy: the field is packed
    for (std::int64_t k = 1; k < stems->Count(); ++k) {
        if (!progress(k)) break;
        TFoundRecord entry = recordAt(*stems, k);
        if (platform::equalNoCase(shortString(leader.name), shortString(entry.name))) {
            set.push_back(std::int64_t{entry.archiveIndex});
            continue;
        }
        addSet(list, set, groups);
        set.assign(1, std::int64_t{entry.archiveIndex});
        leader = entry;
    }
    addSet(list, set, groups);
    return true;
}

bool holdsArchiveMembers(TVLM& list) {
    for (std::int64_t i = 0; i < list.Count(); ++i)
        if (recordAt(list, i).inArchive) return true;
    return false;
}

} // namespace

void TSameFilesThread::nameMode() {
    TUiHost& host = uiHost();
    std::int32_t groups = 0;
    if (!stopped() && job_.foundCount >= 2) {
        host.progressSetStatus(MessageText(15));
        host.progressSetProgress(0);
        if (!list_.Sort(10)) {
            ShowErrorByNumber(49);
        } else {
            host.progressSetStatus(MessageText(18));
            lastPercent_ = -1;
            interval_ = job_.foundCount <= 10'000 ? 50 : 100;
            const std::int64_t count = list_.Count();
            auto progress = [&](std::int64_t i) {
                if (i % interval_ != 0) return !stopped();
                int percent = static_cast<int>(i * 100 / std::max<std::int64_t>(count, 1));
                if (percent != lastPercent_) {
                    lastPercent_ = percent;
                    host.progressSetProgress(percent);
                    if (job_.dupFiles % 10 == 0) host.progressSetFoundFiles(job_.dupFiles);
                }
                host.processEvents();
                return !stopped();
            };
            TNameGroups sets;
            bool ok = job_.ignoreExt || holdsArchiveMembers(list_)
                          ? comparedNameSets(list_, job_.ignoreExt, sets, progress)
                          : (wholeNameSets(list_, sets, progress), true);
            if (!ok) ShowErrorByNumber(49);
            for (std::size_t g = 0; ok && g < sets.size(); ++g) {
                ++groups;
                TGroupTally tally;
                for (std::size_t k = sets.starts[g]; k < sets.end(g); ++k) {
                    TFoundRecord rec = recordAt(list_, sets.members[k]);
                    const std::int64_t files = tally.files(), bytes = tally.bytes();
                    if (k == sets.starts[g])
                        tally.begin(rec.size, sets.frees[k]);
                    else
                        tally.add(rec.size, sets.frees[k]);
                    job_.dupFiles += tally.files() - files;
                    job_.dupSize += tally.bytes() - bytes;
                    rec.group = groups;
                    if (rec.inArchive) rec.size = rec.member.memberSize;
                    append(rec);
                }
            }
        }
    }
    job_.dupGroups = groups;
    job_.FinishCompare();
}

} // namespace ferrant
