/*
 * Runs a search that keeps only the n_ biggest matches and lists them by size at the end. Each
 * worker's scanner gets two callbacks: the filter turns away names and sizes that cannot qualify,
 * and the found callback copies the rest into kept_. The list, its smallest size and that item's
 * position are shared by the workers and change together under scanLock(). Finish then replaces
 * the rows of the result list with the kept records.
 */
#include "core/engine/find_large.h"

#include "core/engine/found_entry.h"
#include "core/engine/search.h"
#include "core/engine/search_thread.h"
#include "core/engine/thread_handler.h"
#include "core/host/ui_host.h"
#include "core/lists/vlm.h"
#include "core/platform/files.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace ferrant {
namespace {

// The size an entry's record would carry: an archive member's own size, else the entry's.
std::int64_t entrySize(const FoundEntry& entry) {
    return entry.inArchive ? entry.member.memberSize : entry.size;
}

// Padding to 20 columns makes non-negative sizes sort as text in numeric order: 999 gets 17
// leading spaces and 1536 gets 16, and a space sorts before a digit. The longest 64-bit value,
// sign included, also takes 20 characters.
std::string sizeKey(std::int64_t size) {
    char text[32];
    std::snprintf(text, sizeof text, "%20lld", static_cast<long long>(size));
    return text;
}

} // namespace

// The pattern is read from easyCopy_, which works because that member is declared before pattern_.
// The clamp turns 0 into 1 and 500 into 100, so the kept list has room for at least one item.
TFindLarge::TFindLarge(bool fromSimplePage, int n, const ExtPar& ext, const EasyPar& easy)
    : TFunc(TMode::Large, fromSimplePage, easy, ext), n_(std::clamp(n, 1, kMaxCount)),
      easyCopy_(std::make_unique<EasyPar>(easy)), pattern_(fixedText(easyCopy_->filePattern)) {}

TFindLarge::~TFindLarge() {
    // The workers and the supervisor reach into the kept list: they go first.
    endRun();
    kept_.FreeAll();
}

std::string TFindLarge::statusText() const {
    if (n_ < 2) return "Searching for largest file.";
    return "Searching for " + std::to_string(n_) + " largest files.";
}

std::int64_t TFindLarge::Go() {
    ShowProgress();
    uiHost().progressSetStatus(statusText());
    return TFunc::Go();
}

void TFindLarge::installOn(TSearchThread& worker) {
    if (!worker.scanner) return;
    const TmySearch* s = worker.scanner.get();
    worker.scanner->setCallbacks(
        {}, {}, [this, s](const FoundEntry& entry) { return largeFilter(entry, s->wholeName(entry)); },
        [this, s](const std::string& folder, const FoundEntry& entry, TArchiveHdl*) {
            // The identity is asked for while the scanner is still at this entry. When there is
            // none, nullptr is passed and the kept item's idKnown stays false.
            TListedId id;
            largeFound(folder, entry, s->wholeName(entry), s->entryIdentity(id) ? &id : nullptr);
        });
    // The filter's first test is the simple page's pattern, so names that cannot match need not
    // be examined.
    if (fromSimplePage) worker.scanner->useNameGate();
}

TListIdentities TFindLarge::startFolders() {
    // The workers' lists hold no rows here, only the start folders they scanned; the result list
    // may be the first worker's own.
    TListIdentities starts;
    // In a single-threaded run RunSingle has already moved the worker's list into resultList_, so
    // this merge is the one that brings in its start folders.
    if (resultList_) starts.merge(resultList_->identities());
    for (auto& worker : workers())
        if (worker->list) starts.merge(worker->list->identities());
    if (singleWorker && singleWorker->list) starts.merge(singleWorker->list->identities());
    return starts;
}

// RunSingle calls this between creating singleWorker and executing it, so the callbacks are in
// place before the first entry is scanned.
void TFindLarge::PrepareThreads() {
    for (auto& worker : workers())
        installOn(*worker);
    if (singleWorker) installOn(*singleWorker);
}

// The mask is tested before the lock is taken, so names that do not match never hold up other
// workers. A true answer is only provisional: another worker may raise the minimum before
// largeFound runs, which is why keep compares the size again.
bool TFindLarge::largeFilter(const FoundEntry& entry, std::string_view wholeName) {
    if (!matchesMask(pattern_, wholeName.empty() ? entry.nameText() : wholeName)) return false;
    std::int64_t size = entrySize(entry);
    std::lock_guard lock(scanLock());
    if (kept_.Count() < n_) return true;
    return size > currentMin_;
}

void TFindLarge::largeFound(const std::string& folder, const FoundEntry& entry, std::string_view wholeName,
                            const TListedId* id) {
    // The record is built outside the lock; only the change to the kept list is serialised.
    TFileListObj obj;
    makeFoundRecord(obj.rec, folder, entry, wholeName);
    if (id != nullptr) {
        obj.id = *id;
        obj.idKnown = true;
    }
    std::lock_guard lock(scanLock());
    keep(obj);
}

// The caller must hold scanLock(). With n_ = 3 and sizes 50, 20 and 70, the minimum is 20 at
// position 1. A 40 then replaces the 20 and becomes the new minimum, while another 20 would be
// refused because equal sizes do not displace a kept item.
void TFindLarge::keep(const TFileListObj& obj) {
    const TFoundRecord& rec = obj.rec;
    std::int64_t size = rec.size;
    if (kept_.Count() < n_) {
        kept_.Add(sizeKey(size), std::make_unique<TFileListObj>(obj).release());
        if (kept_.Count() == 1) {
            currentMin_ = size;
            minPos_ = 0;
        } else if (size < currentMin_) {
            currentMin_ = size;
            minPos_ = kept_.Count() - 1;
        }
        return;
    }
    if (size <= currentMin_) return;
    // The pointer is taken over before its slot is deleted, so the replaced item is freed when
    // keep returns.
    std::unique_ptr<TFileListObj> old(kept_.Objects(minPos_));
    kept_.Delete(minPos_);
    kept_.Add(sizeKey(size), std::make_unique<TFileListObj>(obj).release());
    findMinimum();
}

// Needs a non-empty list, which holds because keep calls it right after adding an item. The full
// rescan is needed since the replacement changes which position holds the minimum; it covers at
// most kMaxCount items.
void TFindLarge::findMinimum() {
    // Among equal sizes the first position wins.
    minPos_ = 0;
    currentMin_ = kept_.Objects(0)->rec.size;
    for (int i = 1; i < kept_.Count(); ++i) {
        if (kept_.Objects(i)->rec.size < currentMin_) {
            currentMin_ = kept_.Objects(i)->rec.size;
            minPos_ = i;
        }
    }
}

void TFindLarge::Finish() {
    bool windowOpen = true;
    try {
        if (multiThreaded && supervisor_) supervisor_->ShowCounters();
        reportNotEntered();
        if (kept_.Count() > 0) {
            // Until here these totals describe the scan. They are counted again from the kept
            // items so that the page labels, and the value RunSingle returns, agree with the rows
            // listed.
            foundCount = 0;
            foundSize = 0;
            // Must run before Clear, because startFolders also reads the identities of the result
            // list.
            const TListIdentities starts = startFolders();
            if (!resultList_) resultList_ = TVLM::make(frnSettings().ItemsInMem, kFoundRecordLength);
            if (resultList_) {
                resultList_->Clear();
                resultList_->identities().merge(starts);
                for (int i = 0; i < kept_.Count(); ++i) {
                    const TFoundRecord& rec = kept_.Objects(i)->rec;
                    if (kept_.Objects(i)->idKnown) resultList_->identities().add(rec, kept_.Objects(i)->id);
                    resultList_->Add(&rec);
                    ++foundCount;
                    foundSize += rec.size;
                }
                resultList_->Sort(1); // size, largest first; a failed sort keeps the kept order
            }
            // Cleared before the call because showFoundList closes the progress window first; the
            // reset of the progress bar at the end is then skipped, even if showing the list
            // throws.
            windowOpen = false;
            showFoundList();
        } else {
            showNothingFound(MessageText(5));
        }
    } catch (...) {
        // The outcome stays as far as it got.
    }
    uiHost().processEvents();
    if (windowOpen) uiHost().progressSetProgress(0);
}

bool prepareLargestSearch(std::string_view folderText, EasyPar& easy, ExtPar& ext) {
    auto first = folderText.find_first_not_of(" \t\r\n");
    auto last = folderText.find_last_not_of(" \t\r\n");
    std::string folder = first == std::string_view::npos
                             ? std::string()
                             : std::string(folderText.substr(first, last - first + 1));
    if (folder.empty()) {
        ShowErrorByNumber(38);
        return false;
    }
    if (!platform::isDirectory(folder)) {
        ShowErrorByNumber(47);
        return false;
    }
    // Both records are left untouched until the folder has passed its checks. Zeroing them leaves
    // the other folder slots empty and the other flags off.
    std::memset(&easy, 0, sizeof easy);
    setFixedText(easy.filePattern, "*");
    setFixedText(easy.dirs[0], platform::withTrailingSlash(folder));
    easy.dirSearch[0] = 1;
    easy.dirSubdirs[0] = 1;
    std::memset(&ext, 0, sizeof ext);
    prepSearchDirs(true, easy, ext, frnSettings().optimizeSearchList);
    return true;
}

} // namespace ferrant
