#pragma once
// TText: the text search job (mode 3). It runs the single-threaded folder scan and searches every
// file the filters accept for the text of its text block, at once, while the scan goes on. Only
// files that hold the text enter the result list (955-byte records): each file record is followed
// by one record per reported line (hit lines and the context lines around them) when lines are
// wanted. Archive members are extracted into the temporary folder and searched there; documents
// with a filter (PDF, RTF, DOC, PPT, XLS) are searched in their converted text.

#include "core/engine/jobs.h"
#include "core/lists/found_record.h"
#include "core/textsearch/text_scan.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ferrant {

struct FoundEntry;
struct TextPar;
class TArchiveHdl;
class TDocFilters;

// Colours of reported lines (0x00BBGGRR).
inline constexpr std::uint32_t kHitLineColor = 0x0000FF;     // a hit line shown with context
inline constexpr std::uint32_t kContextLineColor = 0xFF0000; // context lines; hit lines without context

class TText : public TFunc, public TTextSink {
public:
    // Keeps the text block of easy when fromSimplePage, else of ext. The records must outlive
    // the job.
    TText(bool fromSimplePage, const ExtPar& ext, const EasyPar& easy);
    ~TText() override;

    // TFunc's progress window, then the search text (the hexadecimal digits and " (Hex)" in
    // hexadecimal mode) and a found-text count of 0.
    void ShowProgress() override;
    // Installs the per-file step as the scan's found callback.
    void PrepareThreads() override;
    // Runs the whole search single-threaded on the calling thread, whatever the options say,
    // with Finish at its end; returns the hit count. Without a read buffer: error 50, no scan.
    std::int64_t Go() override;
    // Says how many files and folders could not be read (they were not searched), then TFunc's.
    void Finish() override;

    // The occurrences found so far (also the job's found-text count).
    std::int64_t hitCount() const { return hitCount_; }
    // Files the search could not open.
    std::int64_t unreadableFiles() const { return unreadableFiles_; }

    // The per-file step: called by the scanner for each accepted entry of folder; reader is the
    // open archive reader while a member is reported.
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
};

// The read buffer's size for an amount of available memory: 5 % of it, at least 524,288 and at
// most 5,242,880 bytes.
std::size_t textBufferSize(std::int64_t availableMemory);

} // namespace ferrant
