/*
 * Turns a selection of list rows into deletions, one row at a time, and reports how each attempt
 * ended. The unselected copies of the duplicate groups involved are gathered before the first row.
 * A file row then passes a fixed chain: it is reached as listed, its attributes are asked about, a
 * remaining copy is looked for, and it is examined again just before the deletion. The answers to
 * the questions and the run's count start afresh with the next run, while the totals keep growing.
 */
#include "core/fileops/deletefiles.h"

#include "core/fileops/delete_one.h"
#include "core/host/ui_host.h"
#include "core/lists/vlm.h"
#include "core/platform/file_ops.h"
#include "core/platform/trash.h"
#include "core/search/messages.h"

#include <unordered_set>

namespace ferrant {
namespace {

// The values index has and questions in checkAttributes and the arrays of TDecisions, so a new
// slot needs a place in all of them.
enum TAttrSlot { kSystem = 0, kReadOnly = 1, kHidden = 2 };

} // namespace

// Two TListedFiles are needed because each remembers only the entry it reached last: looking up a
// kept copy through keptFiles_ leaves listed_ on the file about to be deleted.
TDeleteFiles::TDeleteFiles(TVLM& list, TSelection selection)
    : list_(list), selection_(std::move(selection)), listed_(list), keptFiles_(list) {}

std::int64_t TDeleteFiles::Delete() {
    deleted_ = 0;
    busy_ = true;
    cancel_.store(false, std::memory_order_relaxed);
    decisions_ = TDecisions{};
    try {
        collectKeptCopies();
        for (std::int64_t index : selection_) {
            // Events are handled before the flag is read, so a click on Cancel made during the
            // previous row stops the run before this one is touched.
            uiHost().processEvents();
            if (cancel_.load(std::memory_order_relaxed) || handle(index) == TStep::Stop) break;
        }
    } catch (const std::exception&) {
        // An error ends the run; what was deleted so far is counted and summed up below.
    }
    if (view.progress) view.progress(0);
    if (view.status) view.status("");
    busy_ = false;
    // Added after the catch, so a run cut short by an exception still enters the total.
    totalDeleted_ += deleted_;
    if (view.doneCount) view.doneCount(deleted_);
    ShowInformation(MessageText(61) + " " + std::to_string(deleted_));
    if (deleted_ > 0) refresh_ = true;
    return deleted_;
}

TDeleteFiles::TStep TDeleteFiles::handle(std::int64_t index) {
    TTextRecord row;
    TFoundRecord& rec = row.file; // Put writes the whole row from here
    if (!copyRecord(list_, index, row)) {
        report(index, TEntryOutcome::Failed, "");
        return TStep::Next;
    }
    if (rowWasCut(rec)) {
        report(index, TEntryOutcome::Truncated,
               std::string(shortString(rec.folder)) + std::string(shortString(rec.name)));
        return TStep::Next;
    }
    if (rec.kind == kKindFolder) return handleFolder(index, rec);
    if (rec.kind == kKindFile) return handleFile(index, rec);
    // Rows marked deleted by an earlier run end here too, so a second run over the same selection
    // does not count them again.
    report(index, TEntryOutcome::PassedOver, "");
    return TStep::Next;
}

TDeleteFiles::TStep TDeleteFiles::handleFolder(std::int64_t index, TFoundRecord& rec) {
    const std::string path(shortString(rec.folder));
    if (!removeEmptyFolders) {
        report(index, TEntryOutcome::PassedOver, path);
        return TStep::Next;
    }
    const TListedFiles::TState state = listed_.reach(rec);
    if (state == TListedFiles::TState::Changed) {
        report(index, TEntryOutcome::Changed, path);
        return TStep::Next;
    }
    platform::TFolderChain& folder = listed_.folder();
    // rmdir removes only an empty folder; the trash takes one only after the same test.
    const bool removed = state == TListedFiles::TState::Same &&
                         (recycle ? platform::folderIsEmpty(listed_.path()) &&
                                        platform::moveToTrash(folder, listed_.name(), listed_.path())
                                  : folder.removeFolderEntry(listed_.name()));
    if (removed) {
        count(rec);
        markDeleted(index, rec);
        report(index, TEntryOutcome::Done, path);
    } else {
        report(index, TEntryOutcome::Declined, path); // not empty (or not there): it stays
    }
    return TStep::Next;
}

TDeleteFiles::TStep TDeleteFiles::handleFile(std::int64_t index, TFoundRecord& rec) {
    const std::string path = std::string(shortString(rec.folder)) + std::string(shortString(rec.name));
    if (view.status) view.status(std::string(shortString(rec.name)));
    switch (listed_.reach(rec)) {
    case TListedFiles::TState::Same: break;
    case TListedFiles::TState::Vanished:
        // The row is marked but not counted, because this run did not delete the file. With three
        // rows selected and one vanished, deleted_ reaches 2 at most and allDeleted stays false.
        markDeleted(index, rec);
        report(index, TEntryOutcome::Vanished, path);
        return TStep::Next;
    case TListedFiles::TState::Changed: report(index, TEntryOutcome::Changed, path); return TStep::Next;
    case TListedFiles::TState::Failed: report(index, TEntryOutcome::Failed, path); return TStep::Next;
    }
    bool go = false;
    if (checkAttributes(rec, path, go) == TStep::Stop) {
        report(index, TEntryOutcome::Declined, path);
        return TStep::Stop;
    }
    if (!go) {
        report(index, TEntryOutcome::Declined, path);
        return TStep::Next;
    }
    if (rec.group >= 1 && !keptCopyLeft(rec.group, listed_.listed())) {
        report(index, TEntryOutcome::NoKeptCopy, path);
        return TStep::Next;
    }
    // A question may have waited a long time: the file is examined once more.
    if (listed_.recheck() != TListedFiles::TState::Same) {
        report(index, TEntryOutcome::Changed, path);
        return TStep::Next;
    }
    platform::TFolderChain& folder = listed_.folder();
    std::string why;
    const bool ok = deleteListedFile(folder, listed_.name(), listed_.listed(), recycle, overwrite, &why);
    // The disk is asked as well as the return value. Only both together count as a deletion; a
    // file that is gone although deleteListedFile answered false is marked in the list, yet
    // reported as Failed and not counted.
    const bool gone = !folder.statEntry(listed_.name()).exists();
    if (ok && gone) count(rec);
    if (gone) markDeleted(index, rec);
    if (removeEmptyFolders) {
        if (recycle)
            (void)removeEmptyFolder(folder.path(), true);
        else
            (void)folder.removeOwnFolderIfEmpty();
    }
    if (view.doneCount) view.doneCount(deleted_);
    // Progress follows deletions, not rows handled: with four files selected and one declined it
    // is worked out from 3 of 4 at the end.
    if (view.progress) view.progress(progressPercent(deleted_, selectedCount()));
    if (!(ok && gone) && !why.empty() && view.entryWhy) view.entryWhy(index, why);
    report(index, ok && gone ? TEntryOutcome::Done : TEntryOutcome::Failed, path);
    return TStep::Next;
}

// One pass over the selection notes the groups, a second over the list picks the rows. If rows 2,
// 7 and 9 form group 5 and rows 2 and 7 are selected, keptCopies_[5] becomes {9}; were 9 selected
// as well, group 5 would get no entry and none of the three would be deleted.
void TDeleteFiles::collectKeptCopies() {
    keptCopies_.clear();
    std::unordered_set<std::int64_t> selected;
    std::unordered_set<std::int32_t> groups;
    for (std::int64_t index : selection_) {
        selected.insert(index);
        const auto* rec = reinterpret_cast<const TFoundRecord*>(list_.Get(index));
        if (rec != nullptr && rec->group >= 1) groups.insert(std::int32_t{rec->group}); // packed: a copy
    }
    if (groups.empty()) return;
    for (std::int64_t i = 0; i < list_.Count(); ++i) {
        const auto* rec = reinterpret_cast<const TFoundRecord*>(list_.Get(i));
        // An archive member is no kept copy: it cannot stand in for a plain file.
        if (rec == nullptr || rec->kind != kKindFile) continue;
        const std::int32_t group = rec->group; // packed: a copy
        if (!groups.count(group) || selected.count(i)) continue;
        keptCopies_[group].push_back(i);
    }
}

bool TDeleteFiles::keptCopyLeft(std::int32_t group, const TListedId& deleting) {
    const auto it = keptCopies_.find(group);
    if (it == keptCopies_.end()) return false;
    for (std::int64_t i : it->second) {
        TTextRecord row;
        if (!copyRecord(list_, i, row) || row.file.kind != kKindFile) continue;
        if (keptFiles_.reach(row.file) != TListedFiles::TState::Same) continue;
        const TListedId& kept = keptFiles_.listed();
        // A hard link to the file being deleted shares its device and inode. It is the same file
        // under another name, so the loop goes on looking for a separate one.
        if (kept.device != deleting.device || kept.inode != deleting.inode) return true;
    }
    return false;
}

TDeleteFiles::TStep TDeleteFiles::checkAttributes(const TFoundRecord& rec, const std::string& path,
                                                  bool& go) {
    const bool has[3] = {(rec.attributes & kAttrSystem) != 0, (rec.attributes & kAttrReadOnly) != 0,
                         (rec.attributes & kAttrHidden) != 0};
    go = false;
    // A No to all for hidden files settles only files with neither of the other two attributes;
    // one that is also system or read-only goes on to the checks below.
    if (has[kHidden] && !has[kSystem] && !has[kReadOnly] && decisions_.noAll[kHidden]) return TStep::Next;
    if (has[kSystem] && decisions_.noAll[kSystem]) return TStep::Next;
    if (has[kReadOnly] && decisions_.noAll[kReadOnly]) return TStep::Next;
    static const char* const questions[3] = {kAskSystemText, kAskReadOnlyText, kAskHiddenText};
    // Each attribute present needs its own consent, and the first refusal ends the questions. A
    // system and hidden file with yesAll already set for system is asked about only once, for
    // hidden.
    for (int slot : {kSystem, kReadOnly, kHidden}) {
        if (!has[slot] || decisions_.yesAll[slot]) continue;
        switch (uiHost().askYesNoAll(questions[slot], path)) {
        case kAnswerYes: break;
        case kAnswerYesToAll: decisions_.yesAll[slot] = true; break;
        case kAnswerNoToAll: decisions_.noAll[slot] = true; return TStep::Next;
        case kAnswerCancel: return TStep::Stop;
        default: return TStep::Next; // No, and whatever else closes the box
        }
    }
    go = true;
    return TStep::Next;
}

void TDeleteFiles::count(const TFoundRecord& rec) {
    ++deleted_;
    totalDeletedSize_ += rec.size;
}

// rec is the found-file part of a whole row copy (copyRecord): Put writes the whole row.
void TDeleteFiles::markDeleted(std::int64_t index, TFoundRecord& rec) {
    rec.kind = kKindDeleted;
    (void)list_.Put(&rec, index);
}

void TDeleteFiles::report(std::int64_t index, TEntryOutcome outcome, const std::string& path) {
    if (view.entryDone) view.entryDone(index, outcome, path);
}

} // namespace ferrant
