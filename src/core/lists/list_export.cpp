/*
 * Writes a list as CSV, HTML or a text table to a sink, or to a file that replaces the old one
 * only on success. exportList writes the header row, then eachBatch formats the records on several
 * threads and passes the batches on in list order through TOutBuffer to the sink. The text table
 * needs the column widths before its first line, so measureList reads the whole list once
 * beforehand. Write failures stick in TOutBuffer and surface at the next check or at the final
 * flush, which therefore has to come before success is reported.
 */
#include "core/lists/list_export.h"

#include "core/lists/batch_printer.h"
#include "core/lists/export_text.h"
#include "core/lists/grid_rows.h"
#include "core/lists/vlm.h"
#include "core/platform/replace_file.h"
#include "core/platform/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ferrant {
namespace {

constexpr std::size_t kBlock = 1 << 20;

using TWidths = TCellWidths::TWidths;
// Appends the bytes of one grid row; scratch is the caller's, for the texts in between.
using TRowWriter = std::function<void(const TGridRowTexts& row, std::string& scratch, std::string& out)>;

// The export's bytes on their way to the sink, in blocks.
class TOutBuffer {
public:
    // The block is flushed only after an append has reached kBlock, so the reserve leaves some
    // room for the overshoot.
    explicit TOutBuffer(TExportSink& sink) : sink_(sink) { bytes_.reserve(kBlock + 65536); }
    void append(std::string_view text) {
        // A batch of rows is a block of its own: handed on as it is rather than copied.
        if (text.size() >= kBlock / 4) {
            // What is already buffered has to go out first, or the bytes would reach the sink out
            // of order. After a failure flush returns false and put is not called again.
            if (flush() && !sink_.put(text)) failed_ = true;
            return;
        }
        bytes_ += text;
        if (bytes_.size() >= kBlock) flush();
    }
    // Once a write has failed, later bytes are dropped rather than sent, so the sink never gets
    // output with a gap in it.
    bool flush() {
        if (!failed_ && !bytes_.empty() && !sink_.put(bytes_)) failed_ = true;
        bytes_.clear();
        return !failed_;
    }
    bool failed() const { return failed_; }

private:
    TExportSink& sink_;
    std::string bytes_;
    bool failed_ = false;
};

// Formats every record of the list with rowText, a batch at a time on a few threads, and hands
// the batches to take in list order (take returns false to stop).
TExportResult eachBatch(const TVLM& list, const TExportSettings& settings,
                        const std::function<void(const TGridRowTexts&, std::string&, std::string&)>& rowText,
                        const std::function<bool(const std::string&)>& take, std::int64_t* failedRow) {
    const std::uint16_t length = list.recordLength();
    const bool shortSizes = settings.shortSizes;
    // One object serves all the batches, which only call its const methods; the locale's forms are
    // thus read once for each export.
    const TGridDateText dates(settings.fullYearDates);
    TBatchPrinter printer(list.Count(), TBatchPrinter::threadsFor(list.Count()),
                          [&](std::int64_t first, std::int64_t n, std::vector<std::uint8_t>& records,
                              std::string& text, std::int64_t& failed) {
                              // Row and scratch belong to one batch, because batches may be
                              // formatted at the same time. For the same reason rowText must not
                              // change anything it shares between calls.
                              TGridRowTexts row;
                              std::string scratch;
                              return forEachRecord(list, first, n, records, failed,
                                                   [&](const std::uint8_t* rec) {
                                                       recordRowTexts(rec, length, shortSizes, row, &dates);
                                                       rowText(row, scratch, text);
                                                   });
                          });
    std::string text;
    for (std::int64_t k = 0; k < printer.batches(); ++k) {
        // A stop request is noticed between batches, not within one.
        if (settings.stopRequested && settings.stopRequested()) return TExportResult::stopped;
        std::int64_t failed = 0;
        const bool ok = printer.take(k, text, failed);
        // The text is handed on before the read result is looked at, so whatever a failing batch
        // delivered still reaches the output. If both fail, the write failure is the one returned.
        if (!take(text)) return TExportResult::writeFailed;
        if (!ok) {
            if (failedRow) *failedRow = failed;
            return TExportResult::readFailed;
        }
    }
    return TExportResult::ok;
}

TExportResult writeRows(const TVLM& list, const TExportSettings& settings, TOutBuffer& out,
                        const TRowWriter& rowText, std::int64_t* failedRow) {
    const TExportResult result = eachBatch(
        list, settings, rowText,
        [&out](const std::string& text) {
            // append returns nothing, so the failure is asked for afterwards. A small batch may
            // only be buffered here; its failure then shows at a later batch or at the flush in
            // exportList.
            out.append(text);
            return !out.failed();
        },
        failedRow);
    return result;
}

// --- CSV -------------------------------------------------------------------------------------

void csvRow(const TGridRowTexts& row, std::string& scratch, std::string& out) {
    // The line is built as UTF-8 and converted once at the end, where invalid bytes kept by
    // appendCsvField become U+FFFD. A found text line has all seven fields too, the ones after it
    // being empty.
    scratch.clear();
    for (int c = 0; c < kGridColumns; ++c) {
        if (c > 0) scratch += ',';
        appendCsvField(scratch, row.cells[c]);
    }
    scratch += "\r\n";
    appendUtf16(out, scratch);
}

// --- HTML ------------------------------------------------------------------------------------

constexpr std::string_view kHtmlStart =
    "<!DOCTYPE html>\n"
    "<html>\n"
    "<head>\n"
    "<meta charset=\"utf-8\">\n"
    "<title>Ferrant</title>\n"
    "<style>\n"
    "table { border-collapse: collapse; }\n"
    "th, td { border: 1px solid #999; padding: 1px 4px; white-space: pre; }\n"
    "th { text-align: left; }\n"
    ".h { display: none; }\n"
    ".r { text-align: right; }\n"
    ".c { text-align: center; }\n"
    "</style>\n"
    "</head>\n"
    "<body>\n"
    "<table>\n";
constexpr std::string_view kHtmlEnd = "</table>\n</body>\n</html>\n";

const char* htmlCellClass(int column) {
    // Hidden columns are tested first, since gridAlignment would report them as left-aligned and
    // they would be shown.
    if (column < kFirstShownColumn) return " class=\"h\"";
    switch (gridAlignment(column)) {
    case TCellAlign::right: return " class=\"r\"";
    case TCellAlign::centre: return " class=\"c\"";
    default: return "";
    }
}

void htmlRow(const TGridRowTexts& row, bool header, std::string& out) {
    const char* tag = header ? "th" : "td";
    out += "<tr>";
    for (int c = 0; c < kGridColumns; ++c) {
        out += '<';
        out += tag;
        if (row.textLine && c == kFirstShownColumn) {
            // With seven columns and the first shown one at 2, the line spans 5 cells.
            out += " colspan=\"" + std::to_string(kGridColumns - kFirstShownColumn) + "\"";
        } else {
            out += htmlCellClass(c);
        }
        out += '>';
        appendHtmlText(out, row.cells[c]);
        out += "</";
        out += tag;
        out += '>';
        // The span already covers the remaining columns; further cells would make the row wider
        // than the table.
        if (row.textLine && c == kFirstShownColumn) break;
    }
    out += "</tr>\n";
}

// --- TXT -------------------------------------------------------------------------------------

void measureRow(const TGridRowTexts& row, TWidths& widths) {
    // A found text line is laid across all the shown columns, so its length must not widen the
    // first one.
    if (row.textLine) return;
    for (int c = kFirstShownColumn; c < kGridColumns; ++c)
        widths[c] =
            std::max<std::uint32_t>(widths[c], static_cast<std::uint32_t>(characterCount(row.cells[c])));
}

// Pads text to width characters and adds one blank as separator. For 3 characters centred in width
// 8, before is (5 + 1) / 2 = 3, used is 6 and 3 blanks follow, the last being the separator. A
// text longer than width is written whole, with no blank after it.
void txtField(std::string_view text, TCellAlign align, std::size_t width, std::string& out) {
    const std::size_t length = characterCount(text);
    std::size_t before = 0;
    if (length < width && align == TCellAlign::right) before = width - length;
    if (length < width && align == TCellAlign::centre) before = (width - length + 1) / 2;
    appendUtf16Blanks(out, before);
    appendUtf16(out, text);
    const std::size_t used = before + length;
    appendUtf16Blanks(out, used < width + 1 ? width + 1 - used : 0);
}

void txtRow(const TGridRowTexts& row, const TWidths& widths, std::string& out) {
    // These columns have width 0, which leaves just the separator blank of each.
    appendUtf16Blanks(out, 2); // columns 0 and 1
    if (row.textLine) {
        // Sums each column with its separator, then takes one off because txtField adds a
        // separator itself. Widths 10, 20, 4, 16 and 7 give 62, so the line is padded to 61 and
        // one blank, the same length as an ordinary row.
        std::size_t span = 0;
        for (int c = kFirstShownColumn; c < kGridColumns; ++c)
            span += widths[c] + 1;
        txtField(row.cells[kFirstShownColumn], TCellAlign::left, span - 1, out);
    } else {
        for (int c = kFirstShownColumn; c < kGridColumns; ++c)
            txtField(row.cells[c], gridAlignment(c), widths[c], out);
    }
    appendUtf16(out, "\r\n");
}

// W(c) over the header and every record, a batch at a time on a few threads; the batches' widths
// travel as the bytes of a TWidths.
TExportResult measureList(const TVLM& list, const TExportSettings& settings, TWidths& widths,
                          std::int64_t* failedRow) {
    widths.fill(0);
    TGridRowTexts header;
    headerRowTexts(header);
    // The header sets the least width of each column, which is also the result for an empty list.
    measureRow(header, widths);
    const TCellWidths cells(settings.shortSizes, settings.fullYearDates);
    const std::uint16_t length = list.recordLength();
    TBatchPrinter printer(list.Count(), TBatchPrinter::threadsFor(list.Count()),
                          [&](std::int64_t first, std::int64_t n, std::vector<std::uint8_t>& records,
                              std::string& text, std::int64_t& failed) {
                              // Each batch gathers its own maxima, so the threads share no widths;
                              // they are merged below in the calling thread.
                              TWidths batch{};
                              const bool ok = forEachRecord(
                                  list, first, n, records, failed,
                                  [&](const std::uint8_t* rec) { cells.add(rec, length, batch); });
                              text.assign(reinterpret_cast<const char*>(batch.data()), sizeof batch);
                              return ok;
                          });
    std::string text;
    for (std::int64_t k = 0; k < printer.batches(); ++k) {
        if (settings.stopRequested && settings.stopRequested()) return TExportResult::stopped;
        std::int64_t failed = 0;
        const bool ok = printer.take(k, text, failed);
        // Checked before the widths are used: columns measured from part of a batch could be too
        // narrow.
        if (!ok) {
            if (failedRow) *failedRow = failed;
            return TExportResult::readFailed;
        }
        TWidths batch;
        // Copied rather than cast, as the string's bytes need not be aligned for 32-bit numbers.
        std::memcpy(batch.data(), text.data(), sizeof batch);
        for (int c = 0; c < kGridColumns; ++c)
            widths[c] = std::max(widths[c], batch[c]);
    }
    return TExportResult::ok;
}

class TFileSink : public TExportSink {
public:
    explicit TFileSink(std::FILE* stream) : stream_(stream) {}
    bool put(std::string_view bytes) override {
        // Cleared so that a short write that sets no errno is reported as EIO and not as some
        // earlier error.
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) == bytes.size()) return true;
        error_ = errno != 0 ? errno : EIO;
        return false;
    }
    // Why the last write failed.
    std::string reason() const { return std::strerror(error_ != 0 ? error_ : EIO); }

private:
    std::FILE* stream_;
    int error_ = 0;
};

// Only name is folded, so suffix has to be given in the form foldAscii yields, as the capitals in
// the calls below are.
bool endsWithNoCase(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    const std::string_view tail = name.substr(name.size() - suffix.size());
    return std::equal(tail.begin(), tail.end(), suffix.begin(), [](char a, char b) {
        return platform::foldAscii(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
    });
}

} // namespace

TListFormat listFormatOfFile(std::string_view fileName) {
    const std::size_t slash = fileName.rfind('/');
    // Looks at the last path component alone: "a.csv/list" has no known ending, while a file named
    // just ".csv" counts as CSV.
    const std::string_view base = slash == std::string_view::npos ? fileName : fileName.substr(slash + 1);
    if (endsWithNoCase(base, ".HTML")) return TListFormat::html;
    if (endsWithNoCase(base, ".CSV")) return TListFormat::csv;
    if (endsWithNoCase(base, ".TXT")) return TListFormat::txt;
    return TListFormat::unknown;
}

TExportResult exportList(const TVLM& list, TListFormat format, TExportSink& sink,
                         const TExportSettings& settings, std::int64_t* failedRow) {
    TOutBuffer out(sink);
    TGridRowTexts header;
    headerRowTexts(header);
    std::string text;
    TExportResult result = TExportResult::writeFailed;
    switch (format) {
    case TListFormat::csv: {
        out.append(kUtf16Bom);
        std::string scratch;
        csvRow(header, scratch, text);
        out.append(text);
        result = writeRows(list, settings, out, csvRow, failedRow);
        break;
    }
    case TListFormat::html:
        out.append(kHtmlStart);
        htmlRow(header, true, text);
        out.append(text);
        result = writeRows(
            list, settings, out,
            [](const TGridRowTexts& row, std::string&, std::string& o) { htmlRow(row, false, o); },
            failedRow);
        // The closing tags are written only after every row, so a stopped or failed export does
        // not end like a complete one.
        if (result == TExportResult::ok) out.append(kHtmlEnd);
        break;
    case TListFormat::txt: {
        TWidths widths;
        result = measureList(list, settings, widths, failedRow);
        // Nothing has been appended yet, so an export stopped or failed while measuring leaves the
        // sink untouched.
        if (result != TExportResult::ok) return result;
        out.append(kUtf16Bom);
        txtRow(header, widths, text);
        out.append(text);
        // The batches read widths by reference; it is final by now and outlives writeRows.
        result = writeRows(
            list, settings, out,
            [&widths](const TGridRowTexts& row, std::string&, std::string& o) { txtRow(row, widths, o); },
            failedRow);
        break;
    }
    case TListFormat::unknown: return TExportResult::writeFailed;
    }
    // Flushes after a stop or a read failure as well, and a write failure here takes the place of
    // that result.
    if (!out.flush()) return TExportResult::writeFailed;
    return result;
}

bool saveListFile(const TVLM& list, const std::string& fileName, TListFormat format,
                  const TExportSettings& settings, std::string& error) {
    // Refused before the file is opened, so an unknown type never gets as far as replacing
    // anything.
    if (format == TListFormat::unknown) {
        error = "the file type is none of .html, .csv and .txt";
        return false;
    }
    platform::TReplacingFile file;
    if (!file.open(fileName, error)) return false;
    TFileSink sink(file.stream());
    std::int64_t failedRow = 0;
    switch (exportList(list, format, sink, settings, &failedRow)) {
    case TExportResult::ok: return file.commit(error);
    case TExportResult::readFailed:
        // failedRow counts from 0, the message from 1.
        error = "cannot read row " + std::to_string(failedRow + 1) + " of the list file " + list.fileName();
        break;
    case TExportResult::writeFailed: error = sink.reason(); break;
    case TExportResult::stopped: error = "stopped"; break;
    }
    // Reached by every result except ok, which returns through commit above.
    file.discard();
    return false;
}

} // namespace ferrant
