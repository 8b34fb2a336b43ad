#pragma once
// TFindLarge: the largest-files job (mode 6). It scans like a file search, but instead of
// listing every match it keeps only the N largest items seen so far, and at the end lists them
// sorted by size, largest first. Memory stays bounded by N records however many files are
// scanned.

#include "core/engine/jobs.h"
#include "core/lists/found_record.h"
#include "core/lists/list_identities.h"
#include "core/search/hashlist.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace ferrant {

struct FoundEntry;

// One kept item: a copy of its found-file record.
struct TFileListObj {
    TFoundRecord rec;
    TListedId id; // the file as the scan examined it
    bool idKnown = false;
};

class TFindLarge : public TFunc {
public:
    inline static constexpr int kMaxCount = 100;

    // n: how many items to keep (1 to 100; other values are brought into that range). easy is
    // copied; its file pattern is the job's pattern.
    TFindLarge(bool fromSimplePage, int n, const ExtPar& ext, const EasyPar& easy);
    // Frees every kept item, then what TFunc frees.
    ~TFindLarge() override;

    // ShowProgress, statusText(), then the run as TFunc's Go.
    std::int64_t Go() override;
    // Replaces every worker's filter and found callbacks by largeFilter and largeFound.
    void PrepareThreads() override;
    // Lists the kept items sorted by size, largest first, or shows "No files found.".
    void Finish() override;

    // The filter: the name matches the pattern, and the kept list has room or the size is larger
    // than the current minimum. Runs under the scan lock. wholeName: the entry's name on disk
    // (TmySearch::wholeName); empty: the entry's name field.
    bool largeFilter(const FoundEntry& entry, std::string_view wholeName = {});
    // The found callback: keeps a copy of the record while there is room, else replaces the
    // current minimum when the item is larger. Runs under the scan lock.
    // id: the file as the scan examined it (nullptr when not known).
    void largeFound(const std::string& folder, const FoundEntry& entry, std::string_view wholeName = {},
                    const TListedId* id = nullptr);

    // "Searching for largest file." for N below 2, else "Searching for N largest files.".
    std::string statusText() const;

    int count() const { return n_; }
    // The kept items, in kept-list order (for tests and callers that inspect the job).
    const TmyHashlist<TFileListObj>& kept() const { return kept_; }
    std::int64_t currentMinimum() const { return currentMin_; }
    int minimumPosition() const { return minPos_; }

private:
    void keep(const TFileListObj& obj);
    // The start folders the workers' scans noted.
    TListIdentities startFolders();
    void findMinimum();
    void installOn(TSearchThread& worker);

    int n_;
    TmyHashlist<TFileListObj> kept_;
    std::int64_t currentMin_ = -1;
    int minPos_ = 0;
    std::unique_ptr<EasyPar> easyCopy_;
    std::string pattern_;
};

// The disk overview's start of a largest-files search: folderText (trimmed) must not be empty
// (else message 38) and must name an existing folder (else message 47), each shown as an error.
// On success easy becomes a fresh record with the file pattern "*" and that one folder, with its
// search and subfolder flags set, and prepSearchDirs has run with it. False after a message.
bool prepareLargestSearch(std::string_view folderText, EasyPar& easy, ExtPar& ext);

} // namespace ferrant
