/*
 * Walks a found-files list by index and hands the index of every row to select to a callback,
 * counting as it goes. The group and folder walks share TWalk, which reports progress after a row
 * is handled; the pattern walk keeps its own result and reports before a row is tested. Group
 * selection has to wait: TGroupRun collects the file rows of a run and selects all but the kept
 * one when the run ends. A record that cannot be read ends a walk with readFailed set, and what
 * was selected before it stays counted.
 */
#include "core/lists/selections.h"

#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/search/mask.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {
namespace {

bool isFileRow(const TFoundRecord& rec) {
    return rec.kind == kKindFile || rec.kind == kKindArchiveMember;
}

// Counts the selections and calls the progress callback every kSelectProgressInterval rows.
class TWalk {
public:
    TWalk(const TSelectRowFn& onSelect, const TSelectProgressFn& onProgress)
        : onSelect_(onSelect), onProgress_(onProgress) {}

    void select(std::int64_t index) {
        ++result_.selected;
        if (onSelect_) onSelect_(index);
    }
    // After row index has been handled: false when the walk is to stop.
    bool rowDone(std::int64_t index) {
        // Turns the 0-based index into a count: index 499 is the 500th row and gives the first
        // report, so a list of 499 rows never reports.
        std::int64_t walked = index + 1;
        if (walked % kSelectProgressInterval != 0 || !onProgress_) return true;
        if (onProgress_(walked, result_.selected)) return true;
        result_.stopped = true;
        return false;
    }
    TSelectResult& result() { return result_; }

private:
    const TSelectRowFn& onSelect_;
    const TSelectProgressFn& onProgress_;
    TSelectResult result_;
};

// The file rows of one group run and the one among them that stays unselected.
class TGroupRun {
public:
    explicit TGroupRun(TGroupKeep keep) : keep_(keep) {}

    bool sameRun(std::int32_t group) const { return open_ && group == group_; }
    void begin(std::int32_t group) {
        open_ = true;
        group_ = group;
        members_.clear();
        // keptDate_ can keep its old value: while keptAt_ is -1, add takes the next row whatever
        // its date.
        keptAt_ = -1;
        keptPlain_ = false;
    }
    // plain: a file row (kind 1), not an archive member. A member cannot stand in for the
    // group's plain files, which may be deleted: the kept row is a plain file whenever the group
    // has one.
    void add(std::int64_t index, double date, bool plain) {
        const bool better = keep_ == TGroupKeep::newest ? date > keptDate_ : date < keptDate_;
        // A plain file displaces an archive member whatever the dates; only rows of like kind
        // compare dates. With newest, a member dated 50 at index 3 and files dated 40 and 45 at 4
        // and 5, the kept row moves from 3 to 4 to 5, and flush selects 3 and 4. The date test is
        // strict, so the earlier row of two equal dates stays.
        if (keptAt_ < 0 || (plain && !keptPlain_) || (plain == keptPlain_ && better)) {
            keptAt_ = index;
            keptDate_ = date;
            keptPlain_ = plain;
        }
        members_.push_back(index);
    }
    // Selects every member but the kept one (nothing for rows without a group).
    void flush(TWalk& walk) {
        // A run with a single file row selects nothing, as that row is the kept one. Rows with a
        // group below 1 are collected like the others and dropped here.
        if (open_ && group_ >= 1)
            for (std::int64_t index : members_)
                if (index != keptAt_) walk.select(index);
        open_ = false;
        members_.clear();
    }

private:
    TGroupKeep keep_;
    bool open_ = false;
    std::int32_t group_ = 0;
    std::vector<std::int64_t> members_;
    std::int64_t keptAt_ = -1;
    double keptDate_ = 0;
    bool keptPlain_ = false;
};

bool onlyBlanks(std::string_view text) {
    return text.find_first_not_of(' ') == std::string_view::npos;
}

std::string withSlash(std::string_view folder) {
    std::string f(folder);
    if (f.empty() || f.back() != '/') f.push_back('/');
    return f;
}

// The folder of a row compared with f, which ends in "/", without making a string per row.
bool folderEquals(std::string_view folder, const std::string& f) {
    if (!folder.empty() && folder.back() == '/') return folder == f;
    // Acts as if "/" were appended to folder: "/data" has 5 bytes, so f must have 6 and begin with
    // them. An empty folder thus equals "/", as withSlash would make it.
    return folder.size() + 1 == f.size() && f.compare(0, folder.size(), folder) == 0;
}

} // namespace

// Only neighbouring rows form a run: a group number that comes back after another group starts a
// new run with its own kept row, so the list must be ordered by group. When a stop or a failed
// read ends the walk early, the open run is not flushed and none of its rows are selected, because
// a later row could still have changed which one is kept.
TSelectResult selectGroups(TVLM& list, TGroupKeep keep, const TSelectRowFn& onSelect,
                           const TSelectProgressFn& onProgress) {
    TWalk walk(onSelect, onProgress);
    TGroupRun run(keep);
    const std::int64_t count = list.Count();
    for (std::int64_t i = 0; i < count; ++i) {
        const auto* rec = reinterpret_cast<const TFoundRecord*>(list.Get(i));
        if (rec == nullptr) {
            walk.result().readFailed = true;
            return walk.result();
        }
        if (!run.sameRun(rec->group)) {
            run.flush(walk);
            run.begin(rec->group);
        }
        if (isFileRow(*rec)) run.add(i, rec->date, rec->kind == kKindFile);
        if (!walk.rowDone(i)) return walk.result();
    }
    // The last run has no row of another group after it to close it.
    run.flush(walk);
    return walk.result();
}

TSelectResult selectFolder(TVLM& list, std::int64_t current, TFolderMatch match, const TSelectRowFn& onSelect,
                           const TSelectProgressFn& onProgress) {
    TWalk walk(onSelect, onProgress);
    const std::int64_t count = list.Count();
    if (current < 0 || current >= count || (match == TFolderMatch::otherFolders && count < 2))
        return walk.result();
    const auto* cur = reinterpret_cast<const TFoundRecord*>(list.Get(current));
    if (cur == nullptr) {
        walk.result().readFailed = true;
        return walk.result();
    }
    if (onlyBlanks(shortString(cur->folder))) return walk.result();
    // The folder is copied here, so cur is not read again once the loop fetches other records.
    const std::string f = withSlash(shortString(cur->folder));
    const bool wantEqual = match == TFolderMatch::sameFolder;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto* rec = reinterpret_cast<const TFoundRecord*>(list.Get(i));
        if (rec == nullptr) {
            walk.result().readFailed = true;
            return walk.result();
        }
        if (isFileRow(*rec) && folderEquals(shortString(rec->folder), f) == wantEqual) walk.select(i);
        if (!walk.rowDone(i)) return walk.result();
    }
    return walk.result();
}

namespace {

std::string trimmedBlanks(const std::string& text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    // For "  *.txt " the first non-blank is at 2 and the last at 6, so 5 characters are taken.
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

std::int64_t patternProgressInterval(std::int64_t count) {
    return count < 10001 ? 500 : 1000;
}

TSelectResult selectByPattern(TVLM& list, const TPatternSelection& patterns, const TSelectRowFn& onSelect,
                              const TSelectProgressFn& onProgress) {
    TSelectResult result;
    const std::string name = trimmedBlanks(patterns.namePattern);
    const std::string folder = trimmedBlanks(patterns.folderPattern);
    if (name.empty() && folder.empty()) return result;
    const std::int64_t count = list.Count();
    // Intervals below 1 are raised to 1, since the modulo in the loop would otherwise divide by
    // zero.
    const std::int64_t progressEvery = std::max<std::int64_t>(1, patterns.progressInterval);
    const std::int64_t eventsEvery = std::max<std::int64_t>(1, patterns.eventsInterval);
    std::string rowFolder;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t row = i + 1; // the grid's row number, as the intervals count
        // Both callbacks run before the row is tested, so a stop at row 100 leaves row 100
        // unselected. Where both are due, onEvents goes first and its stop skips the progress
        // call.
        if (row % eventsEvery == 0 && patterns.onEvents && !patterns.onEvents()) {
            result.stopped = true;
            return result;
        }
        if (row % progressEvery == 0 && onProgress && !onProgress(row, result.selected)) {
            result.stopped = true;
            return result;
        }
        const auto* rec = reinterpret_cast<const TFoundRecord*>(list.Get(i));
        if (rec == nullptr) {
            result.readFailed = true;
            return result;
        }
        if (!isFileRow(*rec)) continue;
        bool take = true;
        if (!folder.empty()) {
            rowFolder.assign(shortString(rec->folder)); // one buffer for every row
            if (rowFolder.empty() || rowFolder.back() != '/') rowFolder.push_back('/');
            take = matchesPattern(folder, rowFolder, false);
        }
        if (take && !name.empty()) take = matchesPattern(name, shortString(rec->name), true);
        if (!take) continue;
        ++result.selected;
        if (onSelect) onSelect(i);
    }
    return result;
}

} // namespace ferrant
