#include "core/textsearch/text_scan.h"

#include "core/platform/text.h"
#include "core/search/search_params.h"
#include "core/textsearch/searches.h"

#include <algorithm>
#include <cstring>

namespace ferrant {
namespace {

// The word separators of the whole-word search. The Latin-1 bytes 0xA6 and 0xB0 are left out:
// in UTF-8 text they are continuation bytes and would split words such as "Bær" or "ðe".
constexpr std::uint8_t kSeparators[] = {0x20, 0x2C, 0x2E, 0x3B, 0x3A, 0x2D, 0x2F, 0x2B, 0x2A,
                                        0x5C, 0x22, 0x25, 0x26, 0x28, 0x29, 0x3D, 0x27, 0x3F,
                                        0x21, 0x5B, 0x5D, 0x7C, 0x5E, 0x3C, 0x3E, 0x7B, 0x7D,
                                        0x7E, 0x40, 0x23, 0x24, 0x0D, 0x0A, 0x09, 0x1A, 0x00};

// A reported line is copied only this far: it is cut to 150 bytes after trimming.
constexpr std::size_t kLineCopy = 600;
// Upper limit for the copy of a history line; its length is stored in a single byte, so this must
// stay below 256.
constexpr std::size_t kHistoryText = 80;

// The first byte above 32 in [begin, end), or end. 64 bytes at a time without an early exit, so
// that the compiler can vectorize the test: a line that runs through whole blocks of 0 bytes (a
// sparse file) costs little.
const std::uint8_t* firstNonBlank(const std::uint8_t* begin, const std::uint8_t* end) {
    while (end - begin >= 64) {
        unsigned any = 0;
        for (int i = 0; i < 64; ++i)
            any |= begin[i] > 32 ? 1u : 0u;
        if (any != 0) break;
        begin += 64;
    }
    while (begin < end && *begin <= 32)
        ++begin;
    return begin;
}

bool isBlank(const std::uint8_t* begin, const std::uint8_t* end) {
    return firstNonBlank(begin, end) == end;
}

// The test for an empty range also keeps null pointers away from memchr.
const std::uint8_t* findByte(const std::uint8_t* p, const std::uint8_t* end, int c) {
    return p < end ? static_cast<const std::uint8_t*>(std::memchr(p, c, static_cast<std::size_t>(end - p)))
                   : nullptr;
}

const std::uint8_t* findLastByte(const std::uint8_t* p, const std::uint8_t* end, int c) {
    return p < end ? static_cast<const std::uint8_t*>(memrchr(p, c, static_cast<std::size_t>(end - p)))
                   : nullptr;
}

// Appends line bytes with every control byte turned into a blank.
void appendLine(std::string& out, const std::uint8_t* begin, const std::uint8_t* end) {
    for (; begin < end; ++begin)
        out += static_cast<char>(*begin < 32 ? ' ' : *begin);
}

void trimBlanks(std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    s = s.substr(b, e - b);
}

} // namespace

TTextOptions deriveTextOptions(const TextPar& t) {
    TTextOptions o;
    o.hex = t.hexMode != 0;
    std::size_t len = std::min<std::size_t>(t.textLength, kSearchTextBytes - 1);
    // Text ends where the fixed field ends, but decoded hexadecimal bytes may contain 0, so there
    // only the stored length counts.
    if (!o.hex) len = std::min(len, fixedText(t.searchText).size());
    o.pattern.assign(t.searchText, len);
    // Folding upper-cases the pattern here because the matcher expects it so; hexadecimal patterns
    // always compare exactly.
    o.fold = t.caseSensitive == 0 && !o.hex;
    if (o.fold)
        for (char& c : o.pattern)
            c = static_cast<char>(platform::foldAscii(static_cast<unsigned char>(c)));
    o.wholeWords = t.wholeWords != 0;
    o.fast = t.fastSearch != 0;
    o.firstOnly = t.firstOnly != 0;
    o.showLineNumber = t.showLineNumber != 0;
    // Limited to kMaxHistory, the size of the arrays that collect the lines before a hit. A ticked
    // option with a count of 0 is the same as an unticked one.
    o.before = (t.showLinesBefore != 0 && t.linesBefore > 0) ? std::min<int>(t.linesBefore, kMaxHistory) : 0;
    o.after = (t.showLinesAfter != 0 && t.linesAfter > 0) ? t.linesAfter : 0;
    // The fast search counts occurrences and knows no lines.
    o.linesWanted = !o.fast && (o.before > 0 || o.after > 0 || t.showFoundLine != 0 || o.showLineNumber);
    return o;
}

TTextFileScan::TTextFileScan(const TTextOptions& options, TTextSink& sink, std::uint8_t* buffer,
                             std::size_t bufferSize)
    : o_(options), sink_(sink), buffer_(buffer), readSize_(std::min(kBlockSize, bufferSize) - 1) {
    if (!o_.pattern.empty()) {
        matcher_.setup(o_.pattern, o_.fold, !o_.hex);
        fastMatcher_.setup(o_.pattern, o_.fold, false);
    }
    for (std::uint8_t s : kSeparators)
        separator_[s] = true;
}

void TTextFileScan::resetFile() {
    offset_ = 0;
    lastBlockRead_ = false;
    block_ = blockEnd_ = lineStart_ = nullptr;
    hits_ = 0;
    lineNo_ = 0;
    hitOnLine_ = false;
    firstHitPending_ = true;
    historyCount_ = 0;
    afterPending_ = 0;
    inWord_ = false;
    wordLength_ = 0;
    matcher_.reset();
    fastMatcher_.reset();
    openFailed_ = false;
    carried_ = false;
    carryBlank_ = true;
    carry_.clear();
}

std::int64_t TTextFileScan::search(const std::string& path) {
    resetFile();
    if (o_.pattern.empty()) return 0;
    if (o_.fast) return fastSearch(path);
    if (!openFile(path)) {
        openFailed_ = true;
        return 0;
    }
    bool done = false;
    while (!done && !sink_.stopped() && readBlock())
        done = (o_.wholeWords ? wordBlock() : plainBlock()) == TStep::Done;
    if (!done && !sink_.stopped()) endOfFile();
    file_.close();
    return hits_;
}

bool TTextFileScan::openFile(const std::string& path) {
    if (openByPath_ && file_.open(path, platform::TRawFile::Mode::ReadOnly)) return true;
    // The files of one folder come one after the other: opening them inside the open folder
    // spares the walk along the whole path for every file.
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return file_.open(path, platform::TRawFile::Mode::ReadOnly);
    const std::string_view dir(path.data(), slash + 1);
    if (dir != folderPath_) {
        folderPath_.assign(dir);
        if (!folder_.openFolder(folderPath_)) folder_.close();
    }
    if (!folder_.isOpen()) return file_.open(path, platform::TRawFile::Mode::ReadOnly);
    return file_.openIn(folder_, path.c_str() + slash + 1, platform::TRawFile::Mode::ReadOnly);
}

std::int64_t TTextFileScan::fastSearch(const std::string& path) {
    TFileSearch fs;
    fs.setCaseSensitive(!o_.fold);
    fs.setPattern(o_.pattern);
    (void)fs.MapFile(path);
    // No view: a file of 2 GiB or more, which one view cannot hold, or one the system would not
    // map. It is read in blocks instead, with the same matches (0 bytes are pattern bytes here
    // too, and matches do not overlap).
    if (fs.FileName().empty()) return fastBlockSearch(path);
    if (fs.FirstMatch() < 0) return 0;
    hit();
    if (!o_.firstOnly)
        while (!sink_.stopped() && fs.NextMatch() >= 0)
            ++hits_;
    return hits_;
}

std::int64_t TTextFileScan::fastBlockSearch(const std::string& path) {
    if (!openFile(path)) {
        openFailed_ = true;
        return 0;
    }
    bool done = false;
    while (!done && !sink_.stopped() && readBlock()) {
        for (const std::uint8_t* p = block_; !done;) {
            const std::uint8_t* h = fastMatcher_.next(p, blockEnd_);
            if (h == nullptr) break;
            hit();
            done = o_.firstOnly || sink_.stopped();
            p = h + 1;
        }
    }
    file_.close();
    return hits_;
}

bool TTextFileScan::readBlock() {
    if (lastBlockRead_) return false;
    if (o_.linesWanted) keepLineStart();
    const std::int64_t n = file_.readOnce(buffer_, readSize_, offset_);
    if (n <= 0) {
        // The line kept from the block before is the file's last; an empty block follows it.
        lastBlockRead_ = true;
        block_ = blockEnd_ = lineStart_ = buffer_;
        return false;
    }
    // A short read is the end of the file: one system call less for every small file.
    lastBlockRead_ = static_cast<std::size_t>(n) < readSize_;
    offset_ += n;
    block_ = lineStart_ = buffer_;
    blockEnd_ = buffer_ + n;
    sink_.blockRead(offset_);
    return true;
}

// The next read overwrites the block: the line that has not ended in it keeps its start, so that it
// is reported whole wherever the block boundaries fall.
void TTextFileScan::keepLineStart() {
    if (block_ == nullptr) return; // the file's first block
    if (!carriedLine(lineStart_)) {
        carry_.clear();
        carryBlank_ = true;
        carried_ = false;
    }
    if (lineStart_ >= blockEnd_) return;
    const std::uint8_t* b = lineStart_;
    const std::uint8_t* nonBlank = carryBlank_ ? firstNonBlank(b, blockEnd_) : b;
    if (nonBlank < blockEnd_) carryBlank_ = false;
    if (!o_.showLineNumber && carry_.empty()) b = nonBlank;
    const std::size_t room = kLineCopy - std::min(kLineCopy, carry_.size());
    carry_.append(reinterpret_cast<const char*>(b), std::min<std::size_t>(room, blockEnd_ - b));
    carried_ = true;
}

std::string_view TTextFileScan::lineBytes(const std::uint8_t* begin, const std::uint8_t* end) {
    const auto n = static_cast<std::size_t>(end - begin);
    if (!carriedLine(begin)) return {reinterpret_cast<const char*>(begin), std::min(n, kLineCopy)};
    lineScratch_.assign(carry_);
    lineScratch_.append(reinterpret_cast<const char*>(begin), std::min(n, kLineCopy));
    return lineScratch_;
}

bool TTextFileScan::lineBlank(const std::uint8_t* begin, const std::uint8_t* end) const {
    return (!carriedLine(begin) || carryBlank_) && isBlank(begin, end);
}

void TTextFileScan::hit() {
    ++hits_;
    hitOnLine_ = true;
    // Without line output the sink gets one empty line per file, at its first hit. Otherwise
    // hitOnLine_ makes the line go out once its end is known.
    if (!o_.linesWanted && firstHitPending_) {
        firstHitPending_ = false;
        sink_.outputLine({}, true);
    }
}

TTextFileScan::TStep TTextFileScan::plainBlock() {
    const std::uint8_t* mp = block_; // where matching goes on
    const std::uint8_t* lp = block_; // where the line handling goes on
    for (;;) {
        const std::uint8_t* h = matcher_.next(mp, blockEnd_);
        if (o_.linesWanted) processLines(lp, h ? h : blockEnd_);
        if (h == nullptr) return TStep::More;
        hit();
        if (o_.firstOnly) {
            if (o_.linesWanted) firstOccurrence(h);
            return TStep::Done;
        }
        // The hit's own byte still belongs to its line: a line feed there ends the hit line.
        mp = h + 1;
        lp = h;
    }
}

// Needs a word exactly as long as the pattern; wordBlock and endOfFile test the length first.
bool TTextFileScan::wordMatches() const {
    for (std::size_t i = 0; i < o_.pattern.size(); ++i) {
        const std::uint8_t c = o_.fold ? platform::foldAscii(word_[i]) : word_[i];
        if (c != static_cast<std::uint8_t>(o_.pattern[i])) return false;
    }
    return true;
}

TTextFileScan::TStep TTextFileScan::wordBlock() {
    const std::size_t plen = o_.pattern.size();
    for (const std::uint8_t* q = block_; q < blockEnd_; ++q) {
        const std::uint8_t c = *q;
        if (!separator_[c]) {
            if (!inWord_) {
                inWord_ = true;
                word_[0] = c;
                wordLength_ = 1;
            } else if (wordLength_ <= plen) {
                word_[wordLength_++] = c; // one byte more than the pattern marks a longer word
            }
            continue;
        }
        // The word is settled before the line feed, since a hit directly in front of a line feed
        // belongs to the line it ends.
        if (inWord_) {
            inWord_ = false;
            if (wordLength_ == plen && wordMatches()) {
                hit();
                if (o_.firstOnly) {
                    if (o_.linesWanted) firstOccurrence(q);
                    return TStep::Done;
                }
            }
        }
        if (c == '\n' && o_.linesWanted) {
            ++lineNo_;
            lineEnd(lineStart_, q);
            lineStart_ = q + 1;
        }
    }
    return TStep::More;
}

void TTextFileScan::endOfFile() {
    if (o_.wholeWords && inWord_ && wordLength_ == o_.pattern.size() && wordMatches()) hit();
    inWord_ = false;
    if (!o_.linesWanted) return;
    // A last line without a line feed: a hit line, or one of the lines after a hit.
    if (hitOnLine_) {
        ++lineNo_;
        outputBefore();
        emit(lineStart_, blockEnd_, lineNo_, true);
        hitOnLine_ = false;
    } else if (afterPending_ > 0 && lineOpen()) {
        ++lineNo_;
        emit(lineStart_, blockEnd_, lineNo_, false);
        --afterPending_;
    }
}

void TTextFileScan::firstOccurrence(const std::uint8_t* h) {
    ++lineNo_;
    outputBefore();
    // The hit line runs to its line feed, in this block or a later one.
    const std::uint8_t* lf = findByte(h, blockEnd_, '\n');
    while (lf == nullptr && !sink_.stopped() && readBlock())
        lf = findByte(block_, blockEnd_, '\n');
    emit(lineStart_, lf ? lf : blockEnd_, lineNo_, true);
    if (lf == nullptr) return; // the file ended with the hit line
    lineStart_ = lf + 1;
    linesAfterFirstForm();
}

// The lines after the hit line, from lineStart_ on: blank ones are passed over and not counted.
void TTextFileScan::linesAfterFirstForm() {
    int left = o_.after;
    if (left < 1) return;
    const std::uint8_t* p = lineStart_;
    for (;;) {
        if (p >= blockEnd_) {
            if (sink_.stopped()) return;
            if (!readBlock()) {
                // A last line without a line feed is a line too.
                if (lineOpen() && !lineBlank(lineStart_, blockEnd_))
                    emit(lineStart_, blockEnd_, ++lineNo_, false);
                return;
            }
            p = block_;
        }
        const std::uint8_t* lf = findByte(p, blockEnd_, '\n');
        if (lf == nullptr) {
            p = blockEnd_;
            continue;
        }
        ++lineNo_;
        if (!lineBlank(lineStart_, lf)) {
            emit(lineStart_, lf, lineNo_, false);
            if (--left == 0) return;
        }
        p = lineStart_ = lf + 1;
    }
}

void TTextFileScan::processLines(const std::uint8_t* p, const std::uint8_t* limit) {
    while (p < limit) {
        // The range holds no further hit, so once the hit line and the lines after it are done,
        // the rest can be handled in bulk.
        if (!hitOnLine_ && afterPending_ == 0) {
            plainLines(p, limit);
            return;
        }
        const std::uint8_t* lf = findByte(p, limit, '\n');
        // The unfinished line keeps its lineStart_, and a later call or endOfFile completes it.
        if (lf == nullptr) return;
        ++lineNo_;
        lineEnd(lineStart_, lf);
        lineStart_ = p = lf + 1;
    }
}

// Lines without hit and without lines after pending: they only count, and the last of them that
// are not blank go into the history.
void TTextFileScan::plainLines(const std::uint8_t* p, const std::uint8_t* limit) {
    const std::uint8_t* last = findLastByte(p, limit, '\n');
    if (last == nullptr) return;
    std::int64_t n = 0;
    for (const std::uint8_t* q = p; (q = findByte(q, last + 1, '\n')) != nullptr; ++q)
        ++n;
    if (o_.before > 0) {
        // Newest first, back to the run's first line (which began at lineStart_).
        std::array<const std::uint8_t*, kMaxHistory> begins{}, ends{};
        std::array<std::int64_t, kMaxHistory> numbers{};
        int found = 0;
        std::int64_t number = lineNo_ + n;
        for (const std::uint8_t* e = last;; --number) {
            const std::uint8_t* s = findLastByte(p, e, '\n');
            const std::uint8_t* b = s ? s + 1 : lineStart_;
            if (!lineBlank(b, e)) {
                begins[found] = b;
                ends[found] = e;
                numbers[found] = number;
                if (++found == o_.before) break;
            }
            if (s == nullptr) break;
            e = s;
        }
        for (int i = found - 1; i >= 0; --i)
            addHistory(begins[i], ends[i], numbers[i]);
    }
    lineNo_ += n;
    lineStart_ = last + 1;
}

// Handles one finished line; the caller has already counted it in lineNo_. A new hit restarts the
// count of lines after. Lines that are output never enter the history, so none of them appears
// again before the next hit.
void TTextFileScan::lineEnd(const std::uint8_t* begin, const std::uint8_t* end) {
    if (hitOnLine_) {
        outputBefore();
        emit(begin, end, lineNo_, true);
        historyCount_ = 0;
        afterPending_ = o_.after;
        hitOnLine_ = false;
    } else if (afterPending_ > 0) {
        emit(begin, end, lineNo_, false);
        --afterPending_;
    } else if (o_.before > 0) {
        addHistory(begin, end, lineNo_);
    }
}

void TTextFileScan::addHistory(const std::uint8_t* begin, const std::uint8_t* end, std::int64_t number) {
    if (lineBlank(begin, end)) return;
    if (historyCount_ == o_.before) {
        std::move(history_.begin() + 1, history_.begin() + historyCount_, history_.begin());
        --historyCount_;
    }
    THistoryLine& h = history_[static_cast<std::size_t>(historyCount_++)];
    const std::string_view line = lineBytes(begin, end);
    const std::string_view raw = line.substr(0, std::min(line.size(), kHistoryText));
    const std::string_view cut = platform::utf8Cut(raw, kHistoryText);
    for (std::size_t i = 0; i < cut.size(); ++i)
        h.text[i] = static_cast<unsigned char>(cut[i]) < 32 ? ' ' : cut[i];
    h.length = static_cast<std::uint8_t>(cut.size());
    h.number = number;
}

// The history lines, oldest first, each with the number of the line it was.
void TTextFileScan::outputBefore() {
    for (int s = 0; s < historyCount_; ++s) {
        const THistoryLine& h = history_[static_cast<std::size_t>(s)];
        emitText(std::string_view(h.text.data(), h.length), h.number, false);
    }
    // Emptied so that the next hit does not repeat these lines.
    historyCount_ = 0;
}

void TTextFileScan::emit(const std::uint8_t* begin, const std::uint8_t* end, std::int64_t number, bool hit) {
    // A carried start holds no leading blanks already.
    if (!o_.showLineNumber && (!carriedLine(begin) || carry_.empty()))
        while (begin < end && *begin <= 32)
            ++begin;
    const std::string_view line = lineBytes(begin, end);
    emitText(line.substr(0, std::min(line.size(), kLineCopy)), number, hit);
}

void TTextFileScan::emitText(std::string_view line, std::int64_t number, bool hit) {
    text_.clear();
    // Put in front before trimming, so the number shields the indentation: "7:  x" keeps its inner
    // blanks and loses only those at the end.
    if (o_.showLineNumber) text_ = std::to_string(number) + ":";
    const auto* b = reinterpret_cast<const std::uint8_t*>(line.data());
    appendLine(text_, b, b + line.size());
    trimBlanks(text_);
    // The sink gets a view of text_, which the next line overwrites, so the text is valid only
    // during the call.
    sink_.outputLine(text_, hit);
}

} // namespace ferrant
