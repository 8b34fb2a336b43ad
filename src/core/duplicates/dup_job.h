#pragma once
// TDupFunc: what the two duplicate jobs share (the duplicate search TSame and the search between
// folder sets TDupSet): the three duplicate choices, the compare buffer, the duplicates list with
// its counters, the comparison worker, and the end of the comparison.

#include "core/duplicates/compare_buffer.h"
#include "core/engine/jobs.h"
#include "core/host/modes.h"

#include <cstdint>
#include <memory>

namespace ferrant {

class TSameFilesThread;

class TDupFunc : public TFunc {
public:
    TDupFunc(TMode mode, bool fromSimplePage, const EasyPar& easy, const ExtPar& ext, bool sameContent,
             bool sameName, bool ignoreExt);
    // Frees the worker, the duplicates list and the compare buffer, then the job.
    ~TDupFunc() override;

    // The end of the comparison (called by the worker): with duplicates, the progress window
    // closes and the main window shows the duplicates list with the counters; without, the
    // progress window says "No duplicate files founds." and offers "Main Window" only.
    virtual void FinishCompare();
    // Hands the duplicates list (not the scan list) to the list view.
    void ShowList() override;
    // Stops the scan, and the comparison when it runs.
    void Stop() override;
    TVLM* displayedList() const override { return duplicates_.get(); }
    // Also true when the job could not start (no compare buffer).
    bool runEnded() const override { return notStarted_ || TFunc::runEnded(); }

    // The duplicates list: every member of every group, in the order found.
    TVLM* duplicatesList() const { return duplicates_.get(); }
    TSameFilesThread* worker() const { return worker_.get(); }

    const bool sameContent;
    const bool sameName;
    const bool ignoreExt;
    TCompareBuffer buffer;

    // Each file that joins an existing group counts (a group of n files adds n - 1), and its size.
    std::int64_t dupFiles = 0;
    std::int64_t dupGroups = 0;
    std::int64_t dupSize = 0;

protected:
    // Allocates the compare buffer unless the job has one. False after message 19 when it cannot.
    bool prepareBuffer();
    // Finish's first step: "No duplicate files founds." when nothing was found or the scan was
    // stopped, else the info line cleared and the progress bar at 0.
    void showScanOutcome();
    // Creates the worker over input and runs the whole comparison on this thread.
    void runComparison(TVLM& input);

    std::unique_ptr<TVLM> duplicates_;
    std::unique_ptr<TSameFilesThread> worker_;
    bool notStarted_ = false;
};

// The duplicate search (mode 2): scans with the search parameters, then compares what it found.
class TSame : public TDupFunc {
public:
    // The three choices come from easy when fromSimplePage is set, else from ext.
    TSame(bool fromSimplePage, const EasyPar& easy, const ExtPar& ext);

    // Allocates the compare buffer (0 and no scan when it cannot), opens the progress window with
    // "Searching duplicate files..." and runs the scan.
    std::int64_t Go() override;
    // Called when the scan is complete, on the user-interface thread: runs the comparison over the
    // scan list, unless nothing was found or the scan was stopped.
    void Finish() override;
};

} // namespace ferrant
