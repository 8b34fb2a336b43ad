#include "core/fileops/cpyfiles.h"

#include "core/archives/archive_extract.h"
#include "core/fileops/copy_one.h"
#include "core/host/ui_host.h"
#include "core/lists/list_identities.h"
#include "core/lists/vlm.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/folder_chain.h"
#include "core/platform/rawfile.h"
#include "core/search/messages.h"
#include "core/settings/frn_ini.h"

#include <vector>

namespace ferrant {
namespace {

bool sameFile(const std::string& a, const std::string& b) {
    return a == b || platform::isSameFile(a, b);
}

} // namespace

// Lives for one call of handle, so the destructor removes the extracted member on every way out,
// an exception included. rec refers into this object's own row: a copy of a TEntry would still
// refer to the row of the first one.
struct TCopyFiles::TEntry {
    std::int64_t index = 0;
    TTextRecord row{};
    TFoundRecord& rec = row.file; // Put writes the whole row from here
    std::string source, target;
    std::string memberFolder; // the private folder of an extracted member, removed after the entry
    bool replace = false;
    ~TEntry() {
        if (!memberFolder.empty()) (void)platform::removeTree(memberFolder);
    }
};

std::string keptStructureFolder(const std::string& target, const std::string& entryFolder) {
    std::string folder = entryFolder;
    // All leading slashes go, so an entry from "/" itself adds nothing and lands directly in
    // target.
    while (!folder.empty() && folder.front() == '/')
        folder.erase(folder.begin());
    return platform::withTrailingSlash(platform::withTrailingSlash(target) + folder);
}

TCopyFiles::TCopyFiles(TVLM& list, TSelection selection)
    : sourceFolders(searchedFolders()), list_(list), selection_(std::move(selection)), listed_(list) {}

std::int64_t TCopyFiles::Run() {
    copied_ = 0;
    sourceKept_ = 0;
    collisions_ = 0;
    end_ = TEnd::Completed;
    start_ = checkTarget();
    if (start_ != TStart::Started) return 0;
    busy_ = true;
    cancel_.store(false, std::memory_order_relaxed);
    overwrite_ = TOverwrite::None;
    try {
        for (std::int64_t index : selection_)
            if (handle(index) == TStep::Stop) break;
    } catch (const std::exception&) {
        // An error ends the run; the summary below still tells what was done.
    }
    if (view.progress) view.progress(0);
    if (view.status) view.status("");
    busy_ = false;
    std::string summary = doneWord() + " " + std::to_string(copied_);
    if (sourceKept_ > 0) summary += std::string("\n") + kSourceKeptText + " " + std::to_string(sourceKept_);
    if (collisions_ > 0) summary += std::string("\n") + kCollisionsText + " " + std::to_string(collisions_);
    ShowInformation(summary);
    return copied_;
}

TCopyFiles::TStart TCopyFiles::checkTarget() {
    if (targetText.empty()) {
        ShowErrorByNumber(35);
        return TStart::NoTarget;
    }
    target_ = platform::withTrailingSlash(targetText);
    std::vector<std::string> sources = sourceFolders;
    const std::vector<std::string> rows = selectedRowFolders(list_, selection_);
    sources.insert(sources.end(), rows.begin(), rows.end());
    const auto insideSources = [&] {
        if (!folderLiesInside(target_, sources)) return false;
        ShowError(kTargetInsideSourcesText);
        return true;
    };
    if (insideSources()) return TStart::InsideSources;
    if (!platform::isDirectory(target_)) {
        if (!AskYesNo(MessageText(63))) return TStart::NotCreated;
        if (!platform::createFolders(target_)) {
            ShowErrorByNumber(37);
            return TStart::CannotCreate;
        }
        // Made now, its links can be followed: it may have come out inside the sources after all.
        if (insideSources()) return TStart::InsideSources;
    }
    const std::string probe = platform::makeUniqueTempFile(target_, "FRN");
    if (probe.empty() || !platform::deleteFile(probe)) {
        ShowErrorByNumber(36);
        return TStart::CannotWrite;
    }
    return TStart::Started;
}

TCopyFiles::TStep TCopyFiles::handle(std::int64_t index) {
    uiHost().processEvents();
    TEntry e;
    e.index = index;
    if (!copyRecord(list_, index, e.row)) {
        report(index, TEntryOutcome::Failed, "");
        return TStep::Next;
    }
    const std::string name(shortString(e.rec.name));
    e.source = std::string(shortString(e.rec.folder)) + name;
    if (rowWasCut(e.rec)) {
        report(index, TEntryOutcome::Truncated, e.source);
        return TStep::Next;
    }
    if (e.rec.kind != kKindFile && e.rec.kind != kKindArchiveMember) {
        report(index, TEntryOutcome::PassedOver, "");
        return TStep::Next;
    }
    e.target = target_ + name;
    // The file the row names, or for a member its archive, as the search listed it.
    if (listed_.reach(e.rec) == TListedFiles::TState::Changed) {
        report(index, TEntryOutcome::Changed, e.source);
        return TStep::Next;
    }
    // For an archive member the source is the archive: the member itself lands beside it.
    if (e.rec.kind == kKindFile && sameFile(e.source, e.target)) {
        report(index, TEntryOutcome::SameFile, e.source);
        return TStep::Next;
    }
    if (placeTarget(e) == TStep::Stop) return TStep::Stop;
    uiHost().processEvents();
    if (cancel_.load(std::memory_order_relaxed)) {
        end_ = TEnd::Cancelled;
        return TStep::Stop;
    }
    if (e.rec.kind == kKindArchiveMember) {
        const TMemberStep step = prepareMember(e);
        if (step == TMemberStep::Changed) {
            report(index, TEntryOutcome::Changed, e.source); // the archive is what changed
            return TStep::Next;
        }
        if (step != TMemberStep::Ready) {
            // The member is what failed: named by its path in the archive, not the archive's.
            if (step == TMemberStep::Unsafe && view.entryWhy)
                view.entryWhy(index, "its path in the archive is absolute or climbs out with \"..\"");
            report(index, TEntryOutcome::Failed,
                   std::string(shortString(e.rec.member.memberPath)) + " in " + e.source);
            return TStep::Next;
        }
    }
    // With the folder structure kept the target can come out as the source itself ("/" as the
    // target): a copy onto itself is skipped like any other.
    if (e.rec.kind == kKindFile && sameFile(e.source, e.target)) {
        report(index, TEntryOutcome::SameFile, e.source);
        return TStep::Next;
    }
    if (view.status) view.status(platform::fileNameOfPath(e.source));
    // Two sources of one name meet at one target: the first one placed stays.
    if (const std::string* from = placed_.sourceOf(e.target)) {
        ++collisions_;
        if (view.entryWhy) view.entryWhy(index, e.target + " holds " + *from + ", placed by this run");
        report(index, TEntryOutcome::Collision, e.source);
        return TStep::Next;
    }
    bool go = true;
    if (askOverwrite(e, go) == TStep::Stop) {
        report(index, TEntryOutcome::Declined, e.target);
        return TStep::Stop;
    }
    if (!go) {
        report(index, TEntryOutcome::Declined, e.target);
        return TStep::Next;
    }
    return transfer(e);
}

// Moves the target from directly below target_ into the kept structure: with "/t/", an entry
// "/data/x/a.txt" goes from "/t/a.txt" to "/t/data/x/a.txt". A folder that cannot be made ends the
// whole run, not just this entry.
TCopyFiles::TStep TCopyFiles::placeTarget(TEntry& e) {
    if (!keepFolders) return TStep::Next;
    const std::string folder = keptStructureFolder(target_, std::string(shortString(e.rec.folder)));
    if (!platform::createFolders(folder)) {
        ShowErrorByNumber(37);
        end_ = TEnd::FolderNotCreated;
        return TStep::Stop;
    }
    e.target = folder + std::string(shortString(e.rec.name));
    return TStep::Next;
}

TCopyFiles::TMemberStep TCopyFiles::prepareMember(TEntry& e) {
    const std::string memberPath(shortString(e.rec.member.memberPath));
    std::vector<std::string> parts;
    if (!splitMemberPath(memberPath, parts)) return TMemberStep::Unsafe;
    // The member comes out of the archive that was listed: opened without following a link and
    // checked, then read through its descriptor whatever takes its path meanwhile.
    platform::TRawFile archive;
    if (!listed_.folder().openFile(listed_.name(), archive, platform::TRawFile::Mode::ReadRegular))
        return TMemberStep::Failed;
    if (!TListedFiles::matches(platform::statusOf(archive), listed_.listed())) return TMemberStep::Changed;
    // A private folder of its own, so that the member never meets another file of its name.
    e.memberFolder = platform::makeUniqueTempFolder(frnSettings().tempFolder, "FRNcopy");
    if (e.memberFolder.empty() || !extractFlat(archive.openedPath(), memberPath, e.memberFolder))
        return TMemberStep::Failed;
    e.source = e.memberFolder + parts.back();
    e.target = platform::folderOfPath(e.target) + parts.back();
    return TMemberStep::Ready;
}

TCopyFiles::TStep TCopyFiles::askOverwrite(TEntry& e, bool& go) {
    go = true;
    if (!platform::fileStatus(e.target).exists()) return TStep::Next;
    if (overwrite_ == TOverwrite::NoAll) {
        go = false;
        return TStep::Next;
    }
    if (overwrite_ == TOverwrite::None) {
        switch (uiHost().askOverwrite(platform::fileNameOfPath(e.target), MyGetFileInfoStr(e.source),
                                      MyGetFileInfoStr(e.target))) {
        case kAnswerYes: break;
        case kAnswerYesToAll: overwrite_ = TOverwrite::YesAll; break;
        case kAnswerNoToAll:
            overwrite_ = TOverwrite::NoAll;
            go = false;
            return TStep::Next;
        case kAnswerCancel:
            end_ = TEnd::Cancelled;
            go = false;
            return TStep::Stop;
        default: go = false; return TStep::Next;
        }
    }
    e.replace = true;
    return TStep::Next;
}

TCopyFiles::TStep TCopyFiles::transfer(TEntry& e) {
    int code;
    if (platform::fileStatus(e.target).type == platform::TEntryType::Folder)
        code = kCopyTargetNotCreated; // a folder is never replaced by a file
    else if (e.rec.kind == kKindArchiveMember)
        code = copyOneFile(e.source, e.target, e.replace); // the extracted copy
    else if (copyMode)
        code = copyListedFile(listed_.folder(), listed_.name(), listed_.listed(), e.target, e.replace);
    else
        code = moveListedFile(listed_.folder(), listed_.name(), listed_.listed(), e.target, e.replace);
    if (code == kMoveSourceKept) {
        // The copy is in place and the source still where it was: the row keeps naming it.
        placed_.add(e.target, e.source);
        ++sourceKept_;
        if (view.entryWhy)
            view.entryWhy(e.index, "copied to " + e.target + ", the source could not be deleted");
        report(e.index, TEntryOutcome::SourceKept, e.source);
        return TStep::Next;
    }
    if (code == kCopyOk) {
        placed_.add(e.target, e.source);
        ++copied_;
        if (view.doneCount) view.doneCount(copied_);
        if (view.progress) view.progress(progressPercent(copied_, selectedCount()));
        if (!copyMode && e.rec.kind == kKindFile) {
            const std::string folder = platform::folderOfPath(e.target);
            if (setShortString(e.rec.folder, folder) < folder.size()) e.rec.truncated = 1;
            (void)list_.Put(&e.rec, e.index);
            // The row names the moved file now: a later run acts on it there.
            const platform::TFileStatus moved = platform::fileStatus(e.target);
            if (moved.type == platform::TEntryType::File) list_.identities().add(e.rec, listedIdOf(moved));
        }
        report(e.index, TEntryOutcome::Done, e.target);
        uiHost().processEvents();
        return TStep::Next;
    }
    if (code == kCopySourceChanged) {
        report(e.index, TEntryOutcome::Changed, e.source);
        return TStep::Next;
    }
    report(e.index, TEntryOutcome::Failed, e.source);
    if (code == kCopyTargetNotWritten) {
        ShowErrorByNumber(33);
        end_ = TEnd::DiskFull;
        return TStep::Stop;
    }
    ShowInformation(std::to_string(code) + ":" + e.source + "***" + e.target);
    return TStep::Next;
}

void TCopyFiles::report(std::int64_t index, TEntryOutcome outcome, const std::string& path) {
    if (view.entryDone) view.entryDone(index, outcome, path);
}

} // namespace ferrant
