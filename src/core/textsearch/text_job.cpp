#include "core/archives/archive_hdl.h"
#include "core/engine/found_entry.h"
#include "core/engine/search.h"
#include "core/engine/search_thread.h"
#include "core/host/ui_host.h"
#include "core/lists/list_identities.h"
#include "core/lists/vlm.h"
#include "core/platform/cpus.h"
#include "core/platform/files.h"
#include "core/platform/folders.h"
#include "core/platform/memory.h"
#include "core/platform/text.h"
#include "core/search/conversions.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/textsearch/doc_filters.h"
#include "core/textsearch/text_search.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ferrant {
namespace {

constexpr std::int64_t kLargeFile = 5242880; // files above this show their own progress
constexpr std::size_t kMinBuffer = 524288;
constexpr std::size_t kMaxBuffer = 5242880;

std::string tempFolder() {
    const std::string& t = frnSettings().tempFolder;
    return t.empty() ? platform::platformTempFolder() : t;
}

std::string_view lastComponent(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

} // namespace

std::size_t textBufferSize(std::int64_t availableMemory) {
    const std::int64_t size = availableMemory / 100 * 5;
    return static_cast<std::size_t>(std::clamp<std::int64_t>(size, static_cast<std::int64_t>(kMinBuffer),
                                                             static_cast<std::int64_t>(kMaxBuffer)));
}

struct TText::TFileToSearch {
    std::string path;
    std::string extracted; // an extracted archive member, deleted afterwards
    std::string converted; // a document's text, deleted afterwards
    std::int64_t size = 0;
};

TText::TText(bool fromSimplePage, const ExtPar& ext, const EasyPar& easy)
    : TFunc(TMode::Text, fromSimplePage, easy, ext), textPar(fromSimplePage ? easy.textPar : ext.textPar) {}

TText::~TText() {
    readers_.reset();
    endRun(); // the scan's callbacks point into this object
}

void TText::ShowProgress() {
    TFunc::ShowProgress();
    TUiHost& host = uiHost();
    if (textPar.hexMode)
        host.progressSetSearchText(std::string(fixedText(textPar.hexText)) + " (Hex)");
    else
        host.progressSetSearchText(std::string(fixedText(textPar.searchText)));
    host.progressSetFoundText(0);
    host.processEvents();
}

void TText::PrepareThreads() {
    if (!singleWorker || !singleWorker->scanner) return;
    TmySearch& s = *singleWorker->scanner;
    // The visit callback counts as the worker's does and keeps the entry's name as it is on disk:
    // the entry handed to the found callback carries it cut to 200 bytes.
    s.setCallbacks(
        [this, &s](const std::string&, std::string_view name) {
            s.visitedCount.add();
            rawName_.assign(name);
        },
        {}, {},
        [this](const std::string& folder, const FoundEntry& entry, TArchiveHdl* reader) {
            searchEntry(folder, entry, reader);
        });
    const unsigned readers = TTextReaders::readerCount(options().multiThreaded != 0);
    if (readers == 0 || options_.pattern.empty()) return;
    try {
        readers_ = std::make_unique<TTextReaders>(options_, readers, stopFlag, static_cast<TTaker&>(*this));
        // The readers keep up with a walk that reads ahead; one on this thread alone holds them up.
        // The walk's threads take the cores the readers and this thread leave: at least two from
        // eight CPUs on, below that one (a planner that lists and reads the metadata alone).
        const unsigned cpus = platform::usableCpus();
        const unsigned left = cpus > readers + 1 ? cpus - readers - 1 : 0;
        s.setWalkAhead(static_cast<int>(cpus < 8 ? 1 : std::max(2u, left)));
    } catch (const std::exception&) {
        readers_.reset(); // no threads to be had: every file is searched here
    }
}

std::int64_t TText::Go() {
    ShowProgress();
    uiHost().progressSetStatus("Searching Text...");
    hitCount_ = 0;
    unreadableFiles_ = 0;
    foundTextLines = 0;
    options_ = deriveTextOptions(textPar);
    if (filters_ == nullptr) filters_ = &docFilters();

    bufferSize_ = textBufferSize(platform::availableMemory());
    for (int attempt = 0; attempt < 3 && !buffer_; ++attempt, bufferSize_ /= 2) {
        try {
            buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize_);
        } catch (const std::bad_alloc&) {
        }
        if (buffer_) break;
    }
    if (!buffer_) {
        ShowErrorByNumber(50);
        uiHost().progressFinished(); // the way back to the main window
        markGoReturned();
        return 0;
    }
    try {
        scan_ = std::make_unique<TTextFileScan>(options_, *this, buffer_.get(), bufferSize_);
        RunSingle();
    } catch (...) {
        // The progress window stays as it was; what was found so far stays in the list.
    }
    readers_.reset();
    scan_.reset();
    buffer_.reset();
    markGoReturned();
    return hitCount_;
}

bool TText::prepareFile(const std::string& folder, const FoundEntry& entry, TArchiveHdl* reader,
                        TFileToSearch& f) {
    std::string_view name;
    if (entry.inArchive) {
        if (reader == nullptr) return false;
        const std::string_view memberPath = shortString(entry.member.memberPath);
        name = lastComponent(memberPath);
        const std::string folderOut = tempFolder() + "arch/";
        if (!reader->ExtractMember(memberPath, folderOut)) return false;
        // Noted only after the extraction succeeded, since the guard in searchEntry deletes
        // whatever is named here.
        f.extracted = f.path = folderOut + std::string(name);
        f.size = entry.member.memberSize;
    } else {
        // The name kept by the visit callback is used only if its cut form equals the entry's
        // name, as a check that both belong together. A name of 230 bytes is thus opened in full.
        // No separator is inserted, so folder must end with one.
        const bool raw = platform::utf8Cut(rawName_, kMaxNameLength) == entry.nameText();
        f.path.reserve(folder.size() + (raw ? rawName_.size() : entry.nameText().size()));
        f.path.assign(folder).append(raw ? std::string_view(rawName_) : entry.nameText());
        // A view into f.path: the filter type must be taken from it before f.path is replaced by
        // the converted file.
        name = std::string_view(f.path).substr(folder.size());
        f.size = entry.size;
    }
    const int type = docFilterType(name);
    if (type >= 0 && filters_ != nullptr && filters_->loaded(type)) {
        // A name of our own: the document's name with ".txt" could be a file of the user's.
        std::string dest = platform::makeUniqueTempFile(tempFolder(), "FRN");
        // Without a temporary file, or after a failed conversion, f.path stays as it was and the
        // document itself is searched.
        if (!dest.empty()) {
            if (filters_->convert(f.path, dest)) {
                f.converted = f.path = dest;
            } else {
                deleteListFile(dest);
            }
        }
    }
    return true;
}

void TText::searchEntry(const std::string& folder, const FoundEntry& entry, TArchiveHdl* reader) {
    if (entry.isFolder() || !scan_) return;
    if (readers_) {
        if (!entry.inArchive) {
            handOver(folder, entry);
            return;
        }
        readers_->drain();
    }
    searchHere(folder, entry, reader);
}

void TText::handOver(const std::string& folder, const FoundEntry& entry) {
    TTextTask& t = readers_->nextTask();
    TFileToSearch f;
    f.path.swap(t.path);                          // its room, kept from the task before
    (void)prepareFile(folder, entry, nullptr, f); // a plain file has its path always
    t.converted = std::move(f.converted);
    t.path.swap(f.path);
    if (!taskFolder_ || *taskFolder_ != folder) taskFolder_ = std::make_shared<const std::string>(folder);
    t.folder = taskFolder_;
    t.entry = entry;
    t.size = f.size;
    t.hasId = singleWorker && singleWorker->scanner && singleWorker->scanner->entryIdentity(t.id);
    readers_->submit();
}

void TText::countFile(bool hadHits, std::int64_t size) {
    foundTextLines = hitCount_;
    if (!hadHits || !singleWorker) return;
    TmySearch& s = *singleWorker->scanner;
    s.foundCount.add();
    s.foundSize.add(size);
    foundCount = s.foundCount;
    foundSize = s.foundSize;
    folderCount = s.folderCount;
}

void TText::searchHere(const std::string& folder, const FoundEntry& entry, TArchiveHdl* reader) {
    const std::int64_t hitsBefore = hitCount_;
    TFileToSearch f;
    // Runs also when the search of the file ends with an exception.
    struct TAfterFile {
        TText& job;
        TFileToSearch& f;
        std::int64_t hitsBefore;
        ~TAfterFile() {
            if (!f.converted.empty()) deleteListFile(f.converted);
            if (!f.extracted.empty()) deleteListFile(f.extracted);
            if (job.largeFile_) uiHost().progressShowFileProgress({});
            job.largeFile_ = false;
            job.countFile(job.hitCount_ != hitsBefore, f.size);
        }
    } after{*this, f, hitsBefore};

    if (!prepareFile(folder, entry, reader, f)) return;
    folder_ = &folder;
    entry_ = &entry;
    fileRecordPending_ = true;
    fileSize_ = f.size;
    largeFile_ = f.size > kLargeFile;
    if (largeFile_) {
        uiHost().progressShowFileProgress(MessageText(31) + " " + getSizeText(f.size));
        uiHost().progressSetFileProgress(0);
        uiHost().processEvents();
    }
    hitCount_ += scan_->search(f.path);
    if (scan_->openFailed()) ++unreadableFiles_;
}

void TText::Finish() {
    if (readers_) {
        readers_->drain();
        readers_.reset();
        hideFileProgress();
    }
    unreadableFileCount = unreadableFiles_;
    if (const std::string text = unreadableText(); !text.empty()) {
        TUiHost& host = uiHost();
        host.progressSetInfo(text);
        host.progressSetStatus(text);
    }
    TFunc::Finish();
}

TVLM* TText::rowList() const {
    if (singleWorker && singleWorker->list) return singleWorker->list.get();
    return resultList();
}

void TText::outputLine(std::string_view text, bool hit) {
    TVLM* list = rowList();
    if (list == nullptr || folder_ == nullptr || entry_ == nullptr) return;
    if (fileRecordPending_) {
        fileRecordPending_ = false;
        makeTextFileRecord(record_, *folder_, *entry_);
        TListedId id; // the file as the scan examined it: the search is still inside its callback
        if (singleWorker && singleWorker->scanner && singleWorker->scanner->entryIdentity(id))
            list->identities().add(record_.file, id);
        list->Add(&record_);
    }
    if (!options_.linesWanted) return;
    TTextRecord line;
    makeTextLineRecord(line, record_, text, hit, options_);
    list->Add(&line);
}

void TText::takeRows(TTextTask& task, std::span<const TTextRecord> rows) {
    TVLM* list = rowList();
    if (list == nullptr) return;
    for (const TTextRecord& row : rows) {
        if (!task.fileRowTaken) {
            task.fileRowTaken = true;
            if (task.hasId) list->identities().add(row.file, task.id);
        }
        list->Add(&row);
    }
}

void TText::takeEnd(TTextTask& task) {
    hitCount_ += task.hits;
    if (task.openFailed) ++unreadableFiles_;
    countFile(task.hits > 0, task.size);
    if (progressTask_ == &task) hideFileProgress();
}

void TText::waiting(TTextTask& task) {
    TUiHost& host = uiHost();
    if (progressTask_ != nullptr && progressTask_ != &task) hideFileProgress();
    // A large file shows its progress while the list waits for it, as when it is searched here.
    if (task.size > kLargeFile) {
        if (progressTask_ != &task)
            host.progressShowFileProgress(MessageText(31) + " " + getSizeText(task.size));
        progressTask_ = &task;
        const std::int64_t done = task.bytesRead.load(std::memory_order_relaxed);
        host.progressSetFileProgress(static_cast<int>(std::min<std::int64_t>(done * 100 / task.size, 100)));
    }
    host.processEvents();
}

void TText::hideFileProgress() {
    if (progressTask_ == nullptr) return;
    uiHost().progressShowFileProgress({});
    progressTask_ = nullptr;
}

void TText::blockRead(std::int64_t done) {
    if (!largeFile_ || fileSize_ <= 0) return;
    // fileSize_ is the size of the original file, while done counts bytes of the file being read.
    // That may be a longer converted text, hence the limit of 100.
    uiHost().progressSetFileProgress(static_cast<int>(std::min<std::int64_t>(done * 100 / fileSize_, 100)));
    uiHost().processEvents();
}

// The scan asks before each block and between fast matches, so a stop takes effect there and not
// in the middle of a block.
bool TText::stopped() const {
    return stopFlag.load(std::memory_order_relaxed) || (singleWorker && singleWorker->isStopped());
}

} // namespace ferrant
