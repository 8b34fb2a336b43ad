#pragma once
// TmySearch: the folder scanner. It walks one folder and, on request, its subfolders depth-first,
// leaves out excluded folders and unwanted entries, looks into archives, and hands every
// candidate to the callbacks its scanning worker installed. It also holds the match decisions
// for the simple page (easyFilter) and the extended page (extFilter).
//
// One scanner belongs to one scanning thread; only stop() and the counters' reads may come from
// other threads.

#include "core/engine/find_file.h"
#include "core/engine/found_entry.h"
#include "core/host/modes.h"
#include "core/lists/list_identities.h"
#include "core/platform/dirlist.h"
#include "core/settings/options.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

// How many of the folders a scan could not read it names; the rest it only counts.
inline constexpr std::size_t kKeptUnreadableFolders = 20;

struct EasyPar;
struct ExtPar;
class TArchiveHdl;
class TScanWalkState; // the scanner's per-scan tables and per-level buffers (search.cpp)

// A 64-bit counter written by the scanning thread alone and readable from any thread.
class TScanCounter {
public:
    std::int64_t get() const noexcept { return value_.load(std::memory_order_relaxed); }
    void set(std::int64_t v) noexcept { value_.store(v, std::memory_order_relaxed); }
    // Single writer: a plain load and store, no locked instruction.
    void add(std::int64_t n = 1) noexcept { set(get() + n); }
    operator std::int64_t() const noexcept { return get(); }

private:
    std::atomic<std::int64_t> value_{0};
};

class TmySearch {
public:
    // folder always carries a trailing "/".
    using TFolderFn = std::function<void(const std::string& folder)>;
    // name is the entry's raw name (not cut).
    using TVisitFn = std::function<void(const std::string& folder, std::string_view name)>;
    // True when the entry is a match.
    using TFilterFn = std::function<bool(const FoundEntry& entry)>;
    // folder (trailing "/") holds the entry, or for an archive member the archive; reader is the
    // archive reader while a member is reported, else nullptr.
    using TFoundFn =
        std::function<void(const std::string& folder, const FoundEntry& entry, TArchiveHdl* reader)>;
    // Single-threaded runs only: copy foundCount and folderCount into the job's counters and run
    // the job's progress update. Called for every entry the scanner looks at.
    using TProgressFn = std::function<void()>;

    // mode: the job mode (0 to 6). options is copied. ext and easy are the page records the
    // filters read (not owned, must outlive the scanner; either may be nullptr when the other page
    // is the one searched). singleThread: the scanner runs on the user-interface thread.
    TmySearch(TMode mode, const TOptions& options, const ExtPar* ext, const EasyPar* easy,
              bool fromSimplePage, bool singleThread);
    ~TmySearch();
    TmySearch(const TmySearch&) = delete;
    TmySearch& operator=(const TmySearch&) = delete;

    // Installs the given callbacks; an empty one leaves the installed one in place. Installing a
    // filter switches the name gate off (see useNameGate).
    void setCallbacks(TVisitFn onVisit, TFolderFn onFolder, TFilterFn onFilter, TFoundFn onFound);
    void setProgress(TProgressFn onProgress) { onProgress_ = std::move(onProgress); }
    // Lets the walk of a scan on the user-interface thread read ahead with up to threads threads
    // of its own, as a multi-threaded worker's walk does (the order is the same): for a
    // single-threaded run that has threads of its own at work behind the walk. 0 (the default):
    // the walk runs on the scanning thread alone.
    void setWalkAhead(int threads) { walkAhead_ = threads; }

    // Declares that the installed filter is the standard one (easyFilter or extFilter by the page,
    // perhaps answering false once the worker stops). The scanner then tests names against the
    // page's patterns before it reads an entry's metadata, and skips the metadata of entries
    // whose name cannot match and that are no archive to look into. Such an entry is still
    // reported to onVisit when its name alone passes the entry tests (the zero-length test, which
    // needs the size, is not made for it). Call after setCallbacks.
    void useNameGate(bool on = true);

    void resetCounters();

    // Scans folder (with or without a trailing "/") and, when withSubfolders, all folders below it.
    // Returns when done or stopped. A folder that cannot be read counts as empty (one that cannot
    // be entered for want of file descriptors is counted in notEnteredCount). Symbolic links
    // met on the way are never followed (a start folder given through one is); file systems
    // such as proc and sysfs are never entered, not even as the start folder. exclDirList, the
    // records and the options copy are read afresh at every call.
    void scanFolder(const std::string& folder, bool withSubfolders);

    // Makes the scan return at its next look at the flag; any thread may call it. Never cleared.
    void stop() noexcept { stop_.store(true, std::memory_order_relaxed); }
    bool stopped() const noexcept { return stop_.load(std::memory_order_relaxed); }

    // Shows text in the progress window's status line and as an information line (ferrant-cli
    // writes it on stderr), on the user-interface thread: something the user must know about a
    // result that is not complete.
    void note(const std::string& text) const;

    // True when folder (with or without trailing "/") is excluded by exclDirList or by the
    // options' excluded-folder table.
    bool isExcludedFolder(const std::string& folder) const;

    // The match decisions. easyFilter: the simple page's file pattern. extFilter: the extended
    // page's file patterns, excluded patterns, attribute, date and size filters. standardFilter:
    // the one of the page the search comes from.
    bool easyFilter(const FoundEntry& entry) const;
    bool extFilter(const FoundEntry& entry) const;
    bool standardFilter(const FoundEntry& entry) const {
        return fromSimplePage_ ? easyFilter(entry) : extFilter(entry);
    }
    bool attrTest(const FoundEntry& entry) const;
    bool dateTest(const FoundEntry& entry) const;
    bool sizeTest(const FoundEntry& entry) const;

    // The whole name on disk of entry, when entry is the one the scanner is handing to its
    // callbacks right now (its name field holds that name cut to 200 bytes); otherwise the
    // entry's own name field. Patterns are matched against this, and a folder row is built from it.
    std::string_view wholeName(const FoundEntry& entry) const;
    // The file of the entry being handed to the callbacks right now, as the scan examined it
    // (device, inode, size, modification time); for an archive member the archive's. False when
    // no entry is being handed over.
    bool entryIdentity(TListedId& id) const;

    TMode mode() const { return mode_; }
    bool fromSimplePage() const { return fromSimplePage_; }
    bool singleThread() const { return singleThread_; }
    const TOptions& options() const { return *options_; }

    TScanCounter foundCount;   // items the found callback counted
    TScanCounter foundSize;    // their bytes
    TScanCounter visitedCount; // entries that passed the entry tests
    TScanCounter folderCount;  // folders scanned
    // Folders the walk could not enter for want of file descriptors (a tree deeper than the
    // open-file limit allows, whose kept ancestor could not be reopened), and the first of them.
    TScanCounter notEnteredCount;
    // Folders below the start folder that could not be opened (unreadable, or gone since they
    // were listed): they count as empty.
    TScanCounter unreadableCount;
    std::string firstNotEntered() const {
        std::lock_guard lock(notEnteredMutex_);
        return firstNotEntered_;
    }
    // The first kKeptUnreadableFolders of those folders (paths with a trailing "/"), as met.
    std::vector<std::string> unreadableFolders() const {
        std::lock_guard lock(notEnteredMutex_);
        return unreadableFolders_;
    }

private:
    friend class TScanWalkState;
    // The name part of extFilter: some file pattern matches and no excluded pattern does.
    bool namePatternsPass(std::string_view name) const;

    std::unique_ptr<TOptions> options_;
    // The excluded folders as the job was started with them: the process-wide lists are rebuilt
    // for the next job (the second set of a duplicates-by-set search) while this one scans.
    std::unique_ptr<TDirList> exclDirs_;
    const ExtPar* ext_;
    const EasyPar* easy_;
    TMode mode_;
    bool fromSimplePage_;
    bool singleThread_;
    bool nameGate_ = false;
    int walkAhead_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex notEnteredMutex_; // a stopping worker reads the first path from another thread
    std::string firstNotEntered_;
    std::vector<std::string> unreadableFolders_;         // under notEnteredMutex_ as well
    std::string_view wholeName_;                         // of the entry being handed to the callbacks
    const platform::TDirEntryStat* entryStat_ = nullptr; // and its metadata (the archive's for a member)

    TVisitFn onVisit_;
    TFolderFn onFolder_;
    TFilterFn onFilter_;
    TFoundFn onFound_;
    TProgressFn onProgress_;

    std::unique_ptr<TScanWalkState> walk_;
};

} // namespace ferrant
