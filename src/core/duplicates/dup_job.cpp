/*
 * Carries a duplicate search from its scan to its result. prepareBuffer must succeed before the
 * scan; once that is over, Finish hands the scan list to runComparison, which runs a worker over
 * it, and FinishCompare shows the counters and the list of duplicates. A stop has two flags to
 * reach, the job's and the worker's, and there is no worker before the comparison.
 */
#include "core/duplicates/dup_job.h"

#include "core/duplicates/compare_buffer.h"
#include "core/duplicates/same_thread.h"
#include "core/engine/thread_handler.h"
#include "core/host/ui_host.h"
#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"

namespace ferrant {

TDupFunc::TDupFunc(TMode mode, bool fromSimplePage, const EasyPar& easy, const ExtPar& ext, bool sameContent,
                   bool sameName, bool ignoreExt)
    : TFunc(mode, fromSimplePage, easy, ext), sameContent(sameContent), sameName(sameName),
      ignoreExt(ignoreExt), duplicates_(TVLM::makeFoundList(kFoundRecordLength)) {}

TDupFunc::~TDupFunc() {
    endRun(); // no worker may still write into what goes next
    // The worker was given a reference to this job, so it goes before the list and the buffer that
    // the job owns.
    worker_.reset();
    duplicates_.reset();
    buffer.release();
}

bool TDupFunc::prepareBuffer() {
    if (buffer.allocated()) return true;
    if (buffer.allocate(availablePhysicalMemory())) return true;
    ShowErrorByNumber(19);
    // Lets runEnded answer true, as no scan will follow to end the job.
    notStarted_ = true;
    return false;
}

void TDupFunc::Stop() {
    TFunc::Stop();
    if (worker_) worker_->stopFlag = true;
}

void TDupFunc::ShowList() {
    uiHost().showList(*this);
}

void TDupFunc::showScanOutcome() {
    if (multiThreaded && supervisor_) supervisor_->ShowCounters();
    // A stopped scan gets the message for an empty result even when it found files, and
    // TSame::Finish then skips the comparison on the same flag.
    if (foundCount == 0 || stopFlag) {
        showNothingFound(MessageText(17));
    } else {
        uiHost().progressSetInfo("");
        uiHost().progressSetProgress(0);
    }
}

void TDupFunc::runComparison(TVLM& input) {
    // The groups are copies of the input's rows: they name the files the input's rows named.
    if (duplicates_) duplicates_->shareIdentities(input);
    worker_ = std::make_unique<TSameFilesThread>(*this, input);
    // A stop pressed before the worker existed reached only the job's flag, since Stop had no
    // worker to pass it to.
    if (stopFlag) worker_->stopFlag = true;
    worker_->Execute();
}

void TDupFunc::FinishCompare() {
    TUiHost& host = uiHost();
    if (dupFiles != 0) {
        host.progressClose();
        ShowList();
        TFoundLabels labels;
        labels.foundFiles = getCountText(foundCount);
        labels.totalSize = getSizeText(foundSize);
        labels.dupFiles = getCountText(dupFiles);
        labels.dupGroups = getCountText(dupGroups);
        labels.dupSize = getSizeText(dupSize);
        addScanNotes(labels);
        host.showFoundPage(labels);
        return;
    }
    const std::string text = MessageText(17);
    host.progressSetInfo(text);
    host.progressFinished();
    host.progressShowFileBar(false);
    host.progressShowCompare(false);
    host.progressSetProgress(0);
    host.progressSetStatus(text);
    host.progressSetSearchedFolders(folderCount);
    host.progressSetFoundFiles(0);
}

namespace {
const std::uint8_t& pick(bool fromSimple, const std::uint8_t& easyFlag, const std::uint8_t& extFlag) {
    return fromSimple ? easyFlag : extFlag;
}
} // namespace

TSame::TSame(bool fromSimplePage, const EasyPar& easy, const ExtPar& ext)
    : TDupFunc(TMode::Same, fromSimplePage, easy, ext,
               pick(fromSimplePage, easy.sameContent, ext.sameContent) != 0,
               pick(fromSimplePage, easy.sameName, ext.sameName) != 0,
               pick(fromSimplePage, easy.ignoreExt, ext.ignoreExt) != 0) {}

std::int64_t TSame::Go() {
    if (!prepareBuffer()) return 0;
    ShowProgress();
    uiHost().progressSetStatus("Searching duplicate files...");
    return TFunc::Go();
}

void TSame::Finish() {
    showScanOutcome();
    // The list is tested apart from the count because it is dereferenced below.
    if (stopFlag || foundCount <= 0 || !resultList()) {
        uiHost().processEvents();
        return;
    }
    uiHost().progressSetInfo("");
    runComparison(*resultList());
}

} // namespace ferrant
