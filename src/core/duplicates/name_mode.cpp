// The name comparison of the duplicate search: groups entries whose names are equal by the name
// rule, whatever their size or content. No file is opened.
//
// Without "ignore extension" the list sorted by name holds every set of equal names as one run.
// With it, the names that equal each other once their extensions are gone ("a", "a.txt") may be
// far apart in that order ("a", "a-b", "a.txt"), so a second list of the names without their
// extensions, sorted the same way, brings each such set together. Either way a set becomes a
// group when it holds at least two different files, and the groups are numbered in the order in
// which their first member stands in the sorted list.

#include "core/duplicates/dup_job.h"
#include "core/duplicates/name_rule.h"
#include "core/duplicates/same_thread.h"
#include "core/host/ui_host.h"
#include "core/lists/vlm.h"
#include "core/platform/text.h"
#include "core/search/messages.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace ferrant {

namespace {

// The members of every group, as indexes into the sorted scan list.
struct TNameGroups {
    std::vector<std::int64_t> members;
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
    std::vector<TEntryId> seen;
    std::vector<std::int64_t> kept;
    for (std::int64_t index : set) {
        TFoundRecord rec;
        std::memcpy(&rec, list.Get(index), sizeof rec);
        TEntryId id = entryId(rec);
        if (id.known && std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
        if (id.known) seen.push_back(std::move(id));
        kept.push_back(index);
    }
    if (kept.size() < 2) return;
    groups.begin();
    groups.members.insert(groups.members.end(), kept.begin(), kept.end());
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

// Sets of names equal without their extensions: a list of the stems (each row's index into the
// scan list kept in its archive index field), sorted by name, holds each set as one run.
bool stemSets(TVLM& list, TNameGroups& groups, const std::function<bool(std::int64_t)>& progress) {
    std::unique_ptr<TVLM> stems = TVLM::makeFoundList(kFoundRecordLength);
    if (!stems) return false;
    for (std::int64_t i = 0; i < list.Count(); ++i) {
        TFoundRecord rec = recordAt(list, i);
        if (rec.kind == kKindFolder) continue;
        std::string stem(withoutExtension(entryName(rec)));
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
    // Numbered in the order in which their first members stand in the list.
    std::vector<std::size_t> order(groups.size());
    for (std::size_t g = 0; g < order.size(); ++g)
        order[g] = g;
    std::sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
        return groups.members[groups.starts[x]] < groups.members[groups.starts[y]];
    });
    TNameGroups sorted;
    for (std::size_t g : order) {
        sorted.begin();
        sorted.members.insert(sorted.members.end(), groups.members.begin() + groups.starts[g],
                              groups.members.begin() + groups.end(g));
    }
    groups = std::move(sorted);
    return true;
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
            bool ok = job_.ignoreExt ? stemSets(list_, sets, progress)
                                     : (wholeNameSets(list_, sets, progress), true);
            if (!ok) ShowErrorByNumber(49);
            for (std::size_t g = 0; ok && g < sets.size(); ++g) {
                ++groups;
                for (std::size_t k = sets.starts[g]; k < sets.end(g); ++k) {
                    TFoundRecord rec = recordAt(list_, sets.members[k]);
                    if (k != sets.starts[g]) {
                        ++job_.dupFiles;
                        job_.dupSize += rec.size;
                    }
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
