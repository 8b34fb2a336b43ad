/*
 * Turns the action flags of a listing command into a run over its finished list. A command passes
 * each argument to take, then calls check to refuse flags that do not fit together, and calls
 * actOnList once the list is complete. The rows are picked first and in full, and the selection
 * then moves into a delete or a copy run. That run works under a TJobHost, which carries its
 * messages, progress line and stop signals, while a TFailures counts the entries not done. The
 * count, a stop signal and the way a copy run ended decide the result.
 */
#include "cli/list_actions.h"

#include "cli/job_host.h"
#include "core/fileops/cpyfiles.h"
#include "core/fileops/deletefiles.h"
#include "core/lists/found_record.h"
#include "core/lists/row_texts.h"
#include "core/lists/selections.h"
#include "core/lists/vlm.h"
#include "core/platform/files.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace ferrant::cli {
namespace {

// The path is made absolute and normalised as text, so the folder need not exist: from /home/u,
// "../t" becomes "/home/t/". A ".." is folded without following links. If the current folder
// cannot be had, the value is used as given, with only the slash ensured.
std::string absoluteFolder(const std::string& command, const std::string& flag, const std::string& arg) {
    if (arg.empty()) fail(command + ": " + flag + ": empty value");
    std::error_code ec;
    const std::filesystem::path abs = std::filesystem::absolute(arg, ec).lexically_normal();
    return platform::withTrailingSlash(ec ? arg : abs.string());
}

// Gives the indices of the rows to act on, before any pattern narrows them. With a keep rule these
// are the copies to delete, copy or move, not the one that stays.
TSelection groupSelection(TVLM& list, const TListActions& actions) {
    TSelection sel;
    if (actions.select == TListActions::TSelect::All) {
        // Every row the grid lets a person select: found text lines and deleted rows are no
        // files to act on, and would count as files not done.
        sel.reserve(static_cast<std::size_t>(list.Count()));
        for (std::int64_t i = 0; i < list.Count(); ++i) {
            const std::uint8_t* row = list.Get(i);
            // An unreadable row ends the command instead of being skipped, so no action starts
            // from a selection that is only partly known.
            if (row == nullptr) fail("cannot read the list to select from");
            if (isSelectableKind(row[offsetof(TFoundRecord, kind)])) sel.push_back(i);
        }
        return sel;
    }
    // All has returned above, so whatever is not KeepNewest here is KeepOldest.
    const TGroupKeep keep =
        actions.select == TListActions::TSelect::KeepNewest ? TGroupKeep::newest : TGroupKeep::oldest;
    // The callback may have filled part of sel before a read failed, which is why the result is
    // checked before sel is handed on.
    if (selectGroups(list, keep, [&](std::int64_t i) { sel.push_back(i); }).readFailed)
        fail("cannot read the list to select from");
    return sel;
}

// Intersects the rule's rows with the pattern's rows. If --select picks rows 2, 5 and 7 and the
// patterns match 1, 5 and 7, rows 5 and 7 remain. Patterns can only take rows away, so they never
// bring back the copy a keep rule left out.
TSelection selectionOf(TVLM& list, const TListActions& actions) {
    TSelection sel = groupSelection(list, actions);
    if (actions.selectName.empty() && actions.selectFolder.empty()) return sel;
    TPatternSelection patterns;
    patterns.namePattern = actions.selectName;
    patterns.folderPattern = actions.selectFolder;
    // One flag for each row makes the test in erase_if a plain lookup, however many rows match.
    // The indices stay valid only while the list keeps its row count.
    std::vector<bool> chosen(static_cast<std::size_t>(list.Count()), false);
    if (selectByPattern(list, patterns, [&](std::int64_t i) {
            chosen[static_cast<std::size_t>(i)] = true;
        }).readFailed)
        fail("cannot read the list to select from");
    std::erase_if(sel, [&](std::int64_t i) { return !chosen[static_cast<std::size_t>(i)]; });
    return sel;
}

// Counts the failed entries of a run and names each on stderr.
class TFailures {
public:
    // Messages go through the run's host, which takes the progress line away before each.
    TFailures(TUiHost& terminal, std::string verb) : terminal_(terminal), verb_(std::move(verb)) {}
    // Called by the run with an entry's outcome. Outcomes not named here print and count nothing,
    // which is how a declined entry stays out of the failures.
    void operator()(std::int64_t, TEntryOutcome outcome, const std::string& path) {
        if (outcome == TEntryOutcome::Truncated) {
            ++count_;
            terminal_.showError("not " + verb_ + ", its name or folder was cut short in the list: " + path);
        } else if (outcome == TEntryOutcome::Failed) {
            ++count_;
            terminal_.showError("not " + verb_ + ": " + path + (why_.empty() ? "" : " (" + why_ + ")"));
        } else if (outcome == TEntryOutcome::Changed) {
            ++count_;
            terminal_.showError("not " + verb_ + ", changed since the search: " + path);
        } else if (outcome == TEntryOutcome::NoKeptCopy) {
            ++count_;
            terminal_.showError("not " + verb_ + ", no other copy of its group is left unchanged: " + path);
        } else if (outcome == TEntryOutcome::Collision) {
            ++count_;
            terminal_.showError("not " + verb_ + ", its name was taken by another file of this run: " + path +
                                (why_.empty() ? "" : " (" + why_ + ")"));
        } else if (outcome == TEntryOutcome::SourceKept) {
            // Counted as a failure although the copy was made, because a move that leaves its
            // source behind is not complete.
            ++count_;
            terminal_.showError("copied, the source is kept: " + path +
                                (why_.empty() ? "" : " (" + why_ + ")"));
        }
        // Cleared after every outcome, also those that print nothing; otherwise an old reason
        // would be shown with a later entry that gave none.
        why_.clear();
    }
    // The reason the run gives for the entry it reports next.
    void why(std::int64_t, const std::string& text) { why_ = text; }
    std::int64_t count() const { return count_; }

private:
    // In both runs this is the TJobHost, declared before the TFailures and so still alive whenever
    // a message is written.
    TUiHost& terminal_;
    std::string verb_;
    std::string why_;
    std::int64_t count_ = 0;
};

// Shows the run's entry, percentage and done count on the host's progress line (on a terminal,
// from half a second on), and takes the line away at the end.
class TActionProgress {
public:
    // The callbacks stored in view hold the host by reference and stay there after this object is
    // gone, so the host must outlive the last call the run makes through them.
    TActionProgress(TJobHost& host, TRunView& view, const std::string& doneLabel) : host_(host) {
        host.progressOpenAction(doneLabel);
        view.status = [&host](const std::string& name) { host.progressSetEntry(name); };
        view.progress = [&host](int percent) { host.progressSetProgress(percent); };
        view.doneCount = [&host](std::int64_t done) { host.progressSetFoundFiles(done); };
    }
    ~TActionProgress() { host_.progressClose(); }
    TActionProgress(const TActionProgress&) = delete;
    TActionProgress& operator=(const TActionProgress&) = delete;

private:
    TJobHost& host_;
};

// The order of the locals matters: they are destroyed in reverse, so the progress line closes
// while the host still lives, and the host puts the earlier signal handlers back before run goes.
bool runDelete(TTerminalHost& terminal, TVLM& list, const TListActions& a, TSelection sel) {
    TDeleteFiles run(list, std::move(sel));
    run.recycle = a.deleteMode == TListActions::TDelete::Trash;
    run.overwrite = a.deleteMode == TListActions::TDelete::Overwrite;
    run.removeEmptyFolders = a.removeEmptyFolders;
    TJobHost host(terminal);
    TFailures failures(host, "deleted");
    // Passed by reference so that the run counts in this very object. A copy would keep its own
    // count, and failures.count() below would stay 0.
    run.view.entryDone = std::ref(failures);
    run.view.entryWhy = [&failures](std::int64_t i, const std::string& why) { failures.why(i, why); };
    // A stop signal reaches this through the host's processEvents, which calls it at most once. It
    // only asks the run to cancel; Delete still has to return by itself.
    host.progressSetStopHandler([&run] { run.requestCancel(); });
    TActionProgress progress(host, run.view, "deleted");
    run.Delete();
    host.progressSetStopHandler({});
    // A stopped run is no success even when no entry failed, since rows may be left undone.
    return failures.count() == 0 && !host.stopped();
}

// Copies or moves, depending on which folder is set. An empty moveTo means copy, so copyTo must
// then hold the target.
bool runCopy(TTerminalHost& terminal, TVLM& list, const TListActions& a, TSelection sel) {
    TCopyFiles run(list, std::move(sel));
    run.copyMode = a.moveTo.empty();
    run.targetText = run.copyMode ? a.copyTo : a.moveTo;
    run.keepFolders = a.keepStructure;
    // The setting belongs to the terminal, because the job host passes each overwrite question on
    // to it. It has to be in place before Run asks the first one.
    terminal.setAnswerOverwrite(a.overwrite);
    TJobHost host(terminal);
    TFailures failures(host, run.copyMode ? "copied" : "moved");
    run.view.entryDone = std::ref(failures);
    run.view.entryWhy = [&failures](std::int64_t i, const std::string& why) { failures.why(i, why); };
    host.progressSetStopHandler([&run] { run.requestCancel(); });
    // Held in an optional so that the line can be closed before the summary while the host lives
    // on; built in place because the type cannot be copied.
    std::optional<TActionProgress> progress(std::in_place, host, run.view, run.copyMode ? "copied" : "moved");
    run.Run();
    progress.reset(); // the summary below stands on a line of its own
    host.progressSetStopHandler({});
    // A run that never started has no counts worth a summary.
    if (run.start() != TCopyFiles::TStart::Started) return false;
    terminal.showInformation(run.notDoneWord() + " " + std::to_string(run.notCopiedCount()));
    // A full disk, a folder that could not be created or a stop signal gives false even if no
    // single entry was reported as failed.
    return failures.count() == 0 && run.end() != TCopyFiles::TEnd::DiskFull &&
           run.end() != TCopyFiles::TEnd::FolderNotCreated && !host.stopped();
}

} // namespace

bool TListActions::take(const std::string& command, std::span<const std::string> args, std::size_t& i,
                        bool withSelect) {
    // A reference to the element, not to the position: it still names the flag after flagValue has
    // moved i.
    const std::string& arg = args[i];
    if (arg == "--delete") {
        const std::string& mode = flagValue(command, args, i);
        if (mode == "trash")
            deleteMode = TDelete::Trash;
        else if (mode == "plain")
            deleteMode = TDelete::Plain;
        else if (mode == "overwrite")
            deleteMode = TDelete::Overwrite;
        else
            fail(command + ": --delete: trash, plain or overwrite, not: " + mode);
    } else if (arg == "--copy-to") {
        copyTo = absoluteFolder(command, arg, flagValue(command, args, i));
    } else if (arg == "--move-to") {
        moveTo = absoluteFolder(command, arg, flagValue(command, args, i));
    } else if (arg == "--overwrite") {
        overwrite = true;
    } else if (arg == "--keep-structure") {
        keepStructure = true;
    } else if (arg == "--remove-empty-folders") {
        removeEmptyFolders = true;
    } else if (arg == "--select-name" || arg == "--select-folder") {
        const std::string& pattern = flagValue(command, args, i);
        // An empty pattern would later read as "not given" and widen the action to every row, so
        // it is refused, as is one of blanks only. Other patterns are stored with their blanks.
        if (pattern.find_first_not_of(' ') == std::string::npos)
            fail(command + ": " + arg + ": empty pattern");
        (arg == "--select-name" ? selectName : selectFolder) = pattern;
    } else if (withSelect && arg == "--select") {
        const std::string& rule = flagValue(command, args, i);
        if (rule == "keep-newest")
            select = TSelect::KeepNewest;
        else if (rule == "keep-oldest")
            select = TSelect::KeepOldest;
        else
            fail(command + ": --select: keep-newest or keep-oldest, not: " + rule);
        selectGiven = true;
    } else {
        // Here i has not moved, so the caller can try the argument as a flag of its own. A
        // --select without withSelect ends here too.
        return false;
    }
    return true;
}

void TListActions::check(const std::string& command, bool duplicates) const {
    // Each term adds 0 or 1: --delete trash together with --copy-to /t gives 2 and is refused.
    const int actions = (deleteMode != TDelete::None) + !copyTo.empty() + !moveTo.empty();
    if (actions > 1) fail(command + ": give one of --delete, --copy-to and --move-to");
    if (keepStructure && copyTo.empty() && moveTo.empty())
        fail(command + ": --keep-structure goes with --copy-to or --move-to");
    if (overwrite && copyTo.empty() && moveTo.empty())
        fail(command + ": --overwrite goes with --copy-to or --move-to");
    if (removeEmptyFolders && deleteMode == TDelete::None)
        fail(command + ": --remove-empty-folders goes with --delete");
    if (selectGiven && actions == 0) fail(command + ": --select needs --delete, --copy-to or --move-to");
    if ((!selectName.empty() || !selectFolder.empty()) && actions == 0)
        fail(command + ": --select-name and --select-folder need --delete, --copy-to or --move-to");
    // Patterns alone do not satisfy this, as they could match every copy of a group.
    if (duplicates && actions > 0 && !selectGiven)
        fail(command + ": an action on a duplicates list needs --select keep-newest or --select keep-oldest, "
                       "so that every group keeps one of its files");
}

// Expects flags that passed check. If several actions were set, the delete would win and the
// others would be ignored without a word.
bool actOnList(TTerminalHost& terminal, TVLM& list, const TListActions& actions) {
    if (!actions.any()) return true;
    TSelection sel = selectionOf(list, actions);
    if (actions.deleteMode != TListActions::TDelete::None)
        return runDelete(terminal, list, actions, std::move(sel));
    return runCopy(terminal, list, actions, std::move(sel));
}

} // namespace ferrant::cli
