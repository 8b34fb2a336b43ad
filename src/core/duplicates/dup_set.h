#pragma once
// Duplicates between folder sets: TDupSet (mode 4) scans the source folders and the search
// folders with a sub-job each (TDupSetSearch, mode 0) and, once both have ended, compares the two
// lists taken together with the duplicate search's comparison. A group is reported only when it
// holds a file of each set: the duplicates of the source files within the search folders. A file
// reached through both sets (same device and inode) is one entry, kept as a source file.
//
// The source set is scanned with the page's "Source File Filters" and "Exclude Files", the search
// set with every name and the same "Exclude Files"; size, date and attribute filters are off.

#include "core/duplicates/dup_job.h"
#include "core/search/search_params.h"

#include <atomic>
#include <memory>
#include <string>

namespace ferrant {

class TDupSet;

class TDupSetSearch : public TFunc {
public:
    // record is the search record the sub-job scans with (filled by Configure); easy and record
    // must outlive the sub-job.
    TDupSetSearch(const EasyPar& easy, ExtPar& record);

    // Keeps the set flag (1 source, 0 search), a copy of par, the name and the owning job; builds
    // the search record of the set and prepares the process-wide folder lists from it.
    void Configure(int set, const DupSetPar& par, std::string setName, TDupSet* owner);

    // RunThreaded when the multi-threaded option is on, else RunSingle; 0 after an exception.
    std::int64_t Go() override;
    // Shows nothing of its own, and tells the owning job that this set's scan has ended.
    void Finish() override;

    int setFlag = 0;
    std::string name;
    std::unique_ptr<DupSetPar> dupSetPar;
    TDupSet* owner = nullptr;
    bool finished = false;

private:
    ExtPar& record_;
};

class TDupSet : public TDupFunc {
public:
    // The three choices come from par; easy is the simple page's record the sub-jobs are given.
    TDupSet(const DupSetPar& par, const EasyPar& easy);
    ~TDupSet() override;

    // Allocates the compare buffer (0 and no scan when it cannot), opens the progress window and
    // starts the source sub-job, then the search sub-job. Returns 0.
    std::int64_t Go() override;
    // Runs once both sub-jobs have ended, on the user-interface thread: the comparison of both
    // lists, or "No duplicate files founds." when the search was stopped.
    void Finish() override;
    void Stop() override;
    // Keeps the groups that hold files of both sets, numbered anew, and their counters; then
    // shows them as the duplicate search does.
    void FinishCompare() override;
    bool runEnded() const override;

    // Called by a sub-job whose scan has ended.
    void subJobEnded(TDupSetSearch& sub);

    TDupSetSearch* source() const { return source_.get(); }
    TDupSetSearch* search() const { return search_.get(); }
    // The two sets taken together, as compared (source rows first).
    TVLM* combinedList() const { return combined_.get(); }

private:
    void startSubJob(std::unique_ptr<TDupSetSearch>& slot, ExtPar& record, int set, const char* setName);
    bool combineLists();

    std::unique_ptr<DupSetPar> par_;
    const EasyPar& easyPage_;
    std::unique_ptr<ExtPar> sourceRecord_, searchRecord_;
    std::unique_ptr<TDupSetSearch> source_, search_;
    std::unique_ptr<TVLM> combined_;
    std::atomic<int> endedSubJobs_{0};
    std::atomic<bool> done_{false};
};

} // namespace ferrant
