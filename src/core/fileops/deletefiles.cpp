#include "core/fileops/deletefiles.h"

#include "core/fileops/delete_one.h"
#include "core/host/ui_host.h"
#include "core/lists/vlm.h"
#include "core/platform/file_ops.h"
#include "core/search/messages.h"

namespace ferrant {
namespace {

enum TAttrSlot { kSystem = 0, kReadOnly = 1, kHidden = 2 };

} // namespace

TDeleteFiles::TDeleteFiles(TVLM& list, TSelection selection)
    : list_(list), selection_(std::move(selection)) {}

std::int64_t TDeleteFiles::Delete() {
    deleted_ = 0;
    busy_ = true;
    cancel_.store(false, std::memory_order_relaxed);
    decisions_ = TDecisions{};
    try {
        for (std::int64_t index : selection_) {
            uiHost().processEvents();
            if (cancel_.load(std::memory_order_relaxed) || handle(index) == TStep::Stop) break;
        }
    } catch (const std::exception&) {
        // An error ends the run; what was deleted so far is counted and summed up below.
    }
    if (view.progress) view.progress(0);
    if (view.status) view.status("");
    busy_ = false;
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
    report(index, TEntryOutcome::PassedOver, "");
    return TStep::Next;
}

TDeleteFiles::TStep TDeleteFiles::handleFolder(std::int64_t index, TFoundRecord& rec) {
    const std::string path(shortString(rec.folder));
    if (!removeEmptyFolders) {
        report(index, TEntryOutcome::PassedOver, path);
        return TStep::Next;
    }
    if (platform::fileStatus(path).type == platform::TEntryType::Folder && removeEmptyFolder(path, recycle)) {
        count(rec);
        markDeleted(index, rec);
        report(index, TEntryOutcome::Done, path);
    } else {
        report(index, TEntryOutcome::Declined, path); // not empty (or not there): it stays
    }
    return TStep::Next;
}

TDeleteFiles::TStep TDeleteFiles::handleFile(std::int64_t index, TFoundRecord& rec) {
    const std::string folder(shortString(rec.folder));
    const std::string path = folder + std::string(shortString(rec.name));
    if (view.status) view.status(std::string(shortString(rec.name)));
    const platform::TFileStatus before = platform::fileStatus(path);
    if (!before.exists()) {
        markDeleted(index, rec);
        report(index, TEntryOutcome::Vanished, path);
        return TStep::Next;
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
    // A folder now in the file's place is not what the user chose: it is never deleted here.
    const bool tried = before.type != platform::TEntryType::Folder;
    std::string why;
    const bool ok = tried && deleteOneFile(path, recycle, overwrite, &why);
    const bool gone = !platform::fileStatus(path).exists();
    if (ok && gone) count(rec);
    if (gone) markDeleted(index, rec);
    if (removeEmptyFolders) (void)removeEmptyFolder(folder, recycle);
    if (view.doneCount) view.doneCount(deleted_);
    if (view.progress) view.progress(progressPercent(deleted_, selectedCount()));
    if (!(ok && gone) && !why.empty() && view.entryWhy) view.entryWhy(index, why);
    report(index, ok && gone ? TEntryOutcome::Done : TEntryOutcome::Failed, path);
    return TStep::Next;
}

TDeleteFiles::TStep TDeleteFiles::checkAttributes(const TFoundRecord& rec, const std::string& path,
                                                  bool& go) {
    const bool has[3] = {(rec.attributes & kAttrSystem) != 0, (rec.attributes & kAttrReadOnly) != 0,
                         (rec.attributes & kAttrHidden) != 0};
    go = false;
    if (has[kHidden] && !has[kSystem] && !has[kReadOnly] && decisions_.noAll[kHidden]) return TStep::Next;
    if (has[kSystem] && decisions_.noAll[kSystem]) return TStep::Next;
    if (has[kReadOnly] && decisions_.noAll[kReadOnly]) return TStep::Next;
    static const char* const questions[3] = {kAskSystemText, kAskReadOnlyText, kAskHiddenText};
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
