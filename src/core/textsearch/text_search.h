#pragma once
// TText: the text search job (mode 3). It runs the single-threaded folder scan and searches every
// file the filters accept for the text of its text block, at once, while the scan goes on. With
// the multi-threaded option on and more than one usable CPU, reader threads search the files
// ahead of the scan, and the job takes their results back in walk order, so that the list is the
// same as when the job searches each file itself (TTextReaders). Only
// files that hold the text enter the result list (955-byte records): each file record is followed
// by one record per reported line (hit lines and the context lines around them) when lines are
// wanted. Archive members are extracted into the temporary folder and searched there; documents
// with a filter (PDF, RTF, DOC, PPT, XLS) are searched in their converted text.

#include "core/engine/jobs.h"
#include "core/lists/found_record.h"
#include "core/textsearch/text_readers.h"
#include "core/textsearch/text_records.h"
#include "core/textsearch/text_scan.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ferrant {

struct FoundEntry;
struct TextPar;
class TArchiveHdl;
class TDocFilters;

class TText : public TFunc, public TTextSink, private TTextReaders::TTaker {
public:
    // Keeps the text block of easy when fromSimplePage, else of ext. The records must outlive
    // the job.
    TText(bool fromSimplePage, const ExtPar& ext, const EasyPar& easy);
    ~TText() override;

    // TFunc's progress window, then the search text (the hexadecimal digits and " (Hex)" in
    // hexadecimal mode) and a found-text count of 0.
    void ShowProgress() override;
    // Installs the per-file step as the scan's found callback, and starts the reader threads.
    void PrepareThreads() override;
    // Runs the whole search single-threaded on the calling thread, whatever the options say,
    // with Finish at its end; returns the hit count. Without a read buffer: error 50, no scan.
    std::int64_t Go() override;
    // Takes the results of the files still with the readers, says how many files and folders
    // could not be read (they were not searched), then TFunc's.
    void Finish() override;

    // The occurrences found so far (also the job's found-text count).
    std::int64_t hitCount() const { return hitCount_; }
    // Files the search could not open.
    std::int64_t unreadableFiles() const { return unreadableFiles_; }

    // The per-file step: called by the scanner for each accepted entry of folder; reader is the
    // open archive reader while a member is reported. With reader threads, a plain file is
    // handed to them; an archive member is searched here once they are done with the files
    // before it (members are extracted under their own names, one at a time).
    void searchEntry(const std::string& folder, const FoundEntry& entry, TArchiveHdl* reader);

    // The filters used for documents (docFilters() unless a test sets others).
    void setDocFilters(const TDocFilters* filters) { filters_ = filters; }

    const TextPar& textPar;

private:
    void outputLine(std::string_view text, bool hit) override;
    void blockRead(std::int64_t done) override;
    bool stopped() const override;

    // The path to search for an entry: extracted and converted files are noted for deleting.
    struct TFileToSearch;
    bool prepareFile(const std::string& folder, const FoundEntry& entry, TArchiveHdl* reader,
                     TFileToSearch& f);
    // The per-file step on this thread, and the hand-over of a file to the readers.
    void searchHere(const std::string& folder, const FoundEntry& entry, TArchiveHdl* reader);
    void handOver(const std::string& folder, const FoundEntry& entry);
    // After a file: the found-text count, and when it had hits the scan's and the job's counters.
    void countFile(bool hadHits, std::int64_t size);
    // The list the rows go to: the worker's while it scans, the result list at Finish.
    TVLM* rowList() const;
    void hideFileProgress();

    // The readers' results, in walk order.
    void takeRows(TTextTask& task, std::span<const TTextRecord> rows) override;
    void takeEnd(TTextTask& task) override;
    bool stopRequested() const override { return stopped(); }
    void waiting(TTextTask& task) override;

    TTextOptions options_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t bufferSize_ = 0;
    std::unique_ptr<TTextFileScan> scan_;
    const TDocFilters* filters_ = nullptr;
    std::int64_t hitCount_ = 0;
    std::int64_t unreadableFiles_ = 0;
    std::string rawName_; // the name of the last entry the scanner visited, as it is on disk

    // The entry being searched.
    const std::string* folder_ = nullptr;
    const FoundEntry* entry_ = nullptr;
    bool fileRecordPending_ = false;
    std::int64_t fileSize_ = 0;
    bool largeFile_ = false;
    TTextRecord record_{};

    std::unique_ptr<TTextReaders> readers_;
    std::shared_ptr<const std::string> taskFolder_; // the folder of the files handed over last
    const TTextTask* progressTask_ = nullptr;       // the large file whose progress is shown
};

// The read buffer's size for an amount of available memory: 5 % of it, at least 524,288 and at
// most 5,242,880 bytes.
std::size_t textBufferSize(std::int64_t availableMemory);

} // namespace ferrant
