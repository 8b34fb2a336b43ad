#pragma once
// What the search commands (find, largest) share: the flags that override the options record for
// one run, the host that shows a job's progress line on a terminal and turns Ctrl-C into the
// Stop button, running a job to its end, and writing a result list as tab-separated lines.

#include "cli/cli.h"
#include "core/host/modes.h"
#include "core/host/ui_host.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

namespace ferrant {
class TFunc;
class TVLM;
} // namespace ferrant

namespace ferrant::cli {

struct TListActions;

// The option flags of a search run; unset ones leave the stored options as they are.
struct TOptionFlags {
    int hidden = -1;         // --hidden 1 (find hidden entries), --no-hidden 0 (exclude them)
    bool zeroLength = false; // --zero-length: find empty files too
    bool folders = false;    // --folders: match folder names as well
    bool singleThread = false;
    int archives = -1; // --archives 1, --no-archives 0
    bool noExcludedFolders = false;

    // Takes a flag of this set; false when arg is none of them.
    bool take(const std::string& arg);
    // Applies the flags to the process-wide options record (for this run only: it is not saved).
    void apply() const;
};

// The help lines of those flags, for the commands' usage texts.
#define FERRANT_OPTION_FLAGS_HELP                                                                            \
    "  --hidden               find hidden files and folders (names beginning with \".\")\n"                  \
    "  --no-hidden            leave out hidden files and folders themselves (the files inside a\n"           \
    "                         hidden folder are still found when their names are not hidden)\n"              \
    "  --zero-length          find empty files too\n"                                                        \
    "  --folders              match folder names as well (folders are listed as rows of kind 5)\n"           \
    "  --archives             look inside archives\n"                                                        \
    "  --no-archives          do not look inside archives\n"                                                 \
    "  --single-thread        scan with one worker\n"                                                        \
    "  --no-excluded-folders  ignore the excluded folders of the options (by default /usr/ is one)\n"        \
    "Without these flags the options stored in the settings store apply."

// A TUiHost for the run of one job: messages go to the program's terminal host; while stderr is
// a terminal a progress line (status, found files, searched folders) is redrawn on it at most ten
// times a second and cleared when the progress window would close; the job's info texts (such as
// "No files found.") are written as messages. Ctrl-C presses Stop: at the next processEvents the
// job's stop handler runs (a second Ctrl-C ends the program at once).
class TJobHost : public TUiHost {
public:
    explicit TJobHost(TTerminalHost& terminal);
    ~TJobHost() override;
    TJobHost(const TJobHost&) = delete;
    TJobHost& operator=(const TJobHost&) = delete;

    void showError(const std::string& text) override { terminal_.showError(text); }
    void showPlain(const std::string& text) override { terminal_.showPlain(text); }
    void showInformation(const std::string& text) override { terminal_.showInformation(text); }
    bool askYesNo(const std::string& text) override;
    int askYesNoAll(const std::string& question, const std::string& path) override;
    int askOverwrite(const std::string& fileName, const std::string& sourceDetails,
                     const std::string& targetDetails) override;

    void progressOpen(TMode mode, bool showProgress) override;
    void progressClose() override;
    void progressSetFoundFiles(std::int64_t count) override;
    void progressSetSearchedFolders(std::int64_t count) override;
    void progressSetStatus(const std::string& text) override;
    void progressSetInfo(const std::string& text) override;
    void progressFinished() override { clearLine(); }
    void progressSetStopHandler(std::function<void()> onStop) override;
    void processEvents() override;
    void runOnUiThreadAndWait(const std::function<void()>& fn) override;

    // True once Ctrl-C was pressed.
    bool stopped() const;

private:
    void redraw(bool force);
    void clearLine();
    void takeLineAway();

    TTerminalHost& terminal_;
    TUiHost* previous_;
    const bool drawLine_;
    std::recursive_mutex mutex_;
    std::function<void()> onStop_;
    bool stopRun_ = false;
    bool lineShown_ = false;
    bool windowOpen_ = false;
    std::string status_;
    std::int64_t found_ = 0;
    std::int64_t folders_ = 0;
    std::chrono::steady_clock::time_point lastDraw_{};
};

// Runs job with Go and waits until its run has ended, letting host's events (Ctrl-C) through.
void runToEnd(TFunc& job, TJobHost& host);

// True once Ctrl-C, SIGTERM or SIGHUP arrived while a TJobHost lived.
bool interrupted();

// Appends the output line of one list record (without its line end): kind, group, size, date
// ("YYYY-MM-DD HH:MM:SS", local, the fraction of a second dropped; empty when there is no date),
// attribute letters ("a-r-"), folder, name, member path, line text (text search records) and cut
// ("1" when the row was cut short, rowWasCut, else "0"), separated by tabs and escaped with
// appendEscaped. recordLength is the list's.
void appendRow(std::string& out, const std::uint8_t* row, std::uint16_t recordLength);

// Where the rows of a search command go: stdout, or the file of --output. The file is checked and
// a temporary file made beside it when the object is made, before the scan, so that a bad path
// ends the program at once (kExitFailure) instead of after a long search; the rows take the
// file's place only at commit, so a run that fails or is interrupted while printing leaves the
// file as it was. A write error ends the program (quietly with kExitOk on a closed pipe).
class TRowOutput {
public:
    TRowOutput(const std::string& command, const std::string& path);
    ~TRowOutput();
    TRowOutput(const TRowOutput&) = delete;
    TRowOutput& operator=(const TRowOutput&) = delete;

    // Writes every record of list, in list order, one line each (appendRow). False when an
    // interrupt that arrived during the printing stopped it; the lines written so far stay
    // written (stdout) or are dropped with the temporary file (--output).
    bool write(TVLM& list);
    // Ends the output: flushes stdout, or renames the file into place (an empty file when no row
    // was written).
    void commit();

private:
    struct TState;
    std::unique_ptr<TState> state_;
};

// How a search command ends once its job's run has ended, over the list the job shows
// (displayedList): a list failure (already shown) gives kExitFailure and leaves the output
// untouched; otherwise the list is sorted by sortKind (when not negative; a failed sort ends the
// program naming its cause), written and committed. The
// result: kExitInterrupted when an interrupt stopped the search or the printing, else kExitOk,
// or kExitNothingFound for an empty list.
// With actions, the action runs on the sorted list before it is printed, unless the search was
// interrupted (a partial list is no ground for deleting or moving files); a failed entry then
// gives kExitFailure, an interrupt during the action kExitInterrupted.
int endSearch(const std::string& command, TFunc& job, TRowOutput& output, int sortKind = -1,
              const TListActions* actions = nullptr);

// Writes list to outputFile (stdout when empty) as endSearch does, for callers without a job.
void writeRows(TVLM& list, const std::string& outputFile);

// The folder argument as an absolute path with a trailing "/"; ends the program with kExitFailure
// when it names no folder.
std::string folderArgument(const std::string& command, const std::string& arg);

// The folder arguments as the folder grid hands them to the engine: each made absolute by
// folderArgument, sorted by path (byte order, so a folder comes before the folders below it) and
// exact duplicates dropped, so that the folder list can leave out the covered subfolders. Ends
// the program when one names no folder or its path is too long for the folder table.
std::vector<std::string> startFolders(const std::string& command, const std::vector<std::string>& args);

// Says on stderr which of the start folders (made by startFolders) cannot be listed, and why, and
// ends the program (kExitFailure) when none can; then names each start folder that lies in an
// excluded folder of the options in force (with the flag that lifts it). The search then runs as
// the options say.
void checkStartFolders(const std::string& command, const std::vector<std::string>& folders);

// The value after a flag at args[i] (moving i on); ends the program when it is missing or empty.
const std::string& flagValue(const std::string& command, std::span<const std::string> args, std::size_t& i);

} // namespace ferrant::cli
