#pragma once
// TTextFileScan: the search of one file for the text search job, in its three forms (plain,
// whole words, fast), with the line handling: line numbers, the history of lines before a hit,
// the lines after it, and the texts of the reported lines.

#include "core/platform/rawfile.h"
#include "core/textsearch/text_matcher.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ferrant {

struct TextPar;

// The search options derived from a text block once per search.
struct TTextOptions {
    std::string pattern; // the bytes to find, upper-cased when fold is set
    bool fold = false;   // ASCII letters without regard to case (neither case-sensitive nor hex)
    bool hex = false;    // 0 bytes are pattern bytes, not passed over
    bool wholeWords = false;
    bool fast = false;
    bool firstOnly = false;
    bool showLineNumber = false;
    bool linesWanted = false; // line records are written
    int before = 0;           // lines before a hit (at most kMaxHistory)
    int after = 0;            // lines after a hit
};
inline constexpr int kMaxHistory = 16;
TTextOptions deriveTextOptions(const TextPar& text);

// What a file search reports to its job.
class TTextSink {
public:
    virtual ~TTextSink() = default;
    // A reported line with its final text (line number prefix, trimmed, cut to 150 bytes), a hit
    // line or a context line. When lines are not wanted it is called once, at the file's first
    // hit, with an empty text.
    virtual void outputLine(std::string_view text, bool hit) = 0;
    // A block was read: bytes read so far.
    virtual void blockRead(std::int64_t done) = 0;
    virtual bool stopped() const = 0;
};

class TTextFileScan {
public:
    // Read blocks: the read buffer's room; each read takes at most kBlockSize - 1 bytes.
    static constexpr std::size_t kBlockSize = 524288;

    // options and sink must outlive the scan; buffer holds bufferSize bytes (at least 2).
    TTextFileScan(const TTextOptions& options, TTextSink& sink, std::uint8_t* buffer, std::size_t bufferSize);

    // Searches the file at path in the form the options choose; returns its hits (0 when it
    // cannot be opened).
    std::int64_t search(const std::string& path);
    // True when the last search could not open its file.
    bool openFailed() const { return openFailed_; }
    // Opens each file by its whole path first, and inside its folder only where that fails (a
    // path too long for one call): for a scan that meets the files of a folder among other
    // folders' files, where keeping the folder open would mean opening it again and again.
    void setOpenByPath(bool on) { openByPath_ = on; }

private:
    struct THistoryLine {
        std::array<char, 81> text;
        std::uint8_t length;
        std::int64_t number;
    };
    enum class TStep { More, Done };

    std::int64_t fastSearch(const std::string& path);
    std::int64_t fastBlockSearch(const std::string& path);
    bool openFile(const std::string& path);
    void resetFile();
    bool readBlock(); // the next block into block_/blockEnd_; false at the end of the file
    void keepLineStart();
    bool carriedLine(const std::uint8_t* begin) const { return carried_ && begin == block_; }
    // The bytes of the line that begins at begin and ends at end, together with the part of it
    // that lay in earlier blocks; cut where no reported text can reach.
    std::string_view lineBytes(const std::uint8_t* begin, const std::uint8_t* end);
    bool lineBlank(const std::uint8_t* begin, const std::uint8_t* end) const;
    bool lineOpen() const { return lineStart_ < blockEnd_ || carriedLine(lineStart_); }
    TStep plainBlock();
    TStep wordBlock();
    void endOfFile();
    bool wordMatches() const;
    void firstOccurrence(const std::uint8_t* hit);

    void processLines(const std::uint8_t* p, const std::uint8_t* limit);
    void plainLines(const std::uint8_t* p, const std::uint8_t* limit);
    void lineEnd(const std::uint8_t* begin, const std::uint8_t* end);
    void addHistory(const std::uint8_t* begin, const std::uint8_t* end, std::int64_t number);
    void outputBefore();
    void emit(const std::uint8_t* begin, const std::uint8_t* end, std::int64_t number, bool hit);
    void emitText(std::string_view line, std::int64_t number, bool hit);
    void linesAfterFirstForm();
    void hit();

    const TTextOptions& o_;
    TTextSink& sink_;
    std::uint8_t* buffer_;
    std::size_t readSize_;
    TTextMatcher matcher_;
    TTextMatcher fastMatcher_; // the fast search of files without a mapped view: 0 bytes count
    std::array<bool, 256> separator_{};

    platform::TRawFile folder_; // the folder of the last file opened
    std::string folderPath_;

    // Per file.
    platform::TRawFile file_;
    std::int64_t offset_ = 0;
    bool lastBlockRead_ = false;
    const std::uint8_t* block_ = nullptr;
    const std::uint8_t* blockEnd_ = nullptr;
    const std::uint8_t* lineStart_ = nullptr;
    std::int64_t hits_ = 0;
    std::int64_t lineNo_ = 0;
    bool hitOnLine_ = false;
    bool firstHitPending_ = true;
    std::array<THistoryLine, kMaxHistory> history_{};
    int historyCount_ = 0;
    int afterPending_ = 0;
    bool inWord_ = false;
    std::size_t wordLength_ = 0;
    std::array<std::uint8_t, 62> word_{};
    std::string text_; // the text of the line being reported
    bool openFailed_ = false;
    bool openByPath_ = false;
    // The line that begins at block_ began in an earlier block: carry_ holds its first bytes
    // (from its first byte that is no blank, unless line numbers are shown), carryBlank_ says
    // whether all of it was blank.
    bool carried_ = false;
    bool carryBlank_ = true;
    std::string carry_;
    std::string lineScratch_;
};

} // namespace ferrant
