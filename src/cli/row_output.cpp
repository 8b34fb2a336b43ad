/*
 * Settles from a command's flags where its rows go and in which form, and prints them there. The
 * constructor checks the flags and opens the target; write picks the line, table or export
 * printer; commit flushes stdout or puts the finished file in place. A search may also hand over
 * records early through the stream, which fills the same buffer. That buffer, the target and the
 * failure flags live in one TState, so streamed rows and the rows of write keep their order. A
 * write that returned false is not to be followed by commit if the old file should stay.
 */
#include "cli/row_output.h"

#include "cli/cli.h"
#include "cli/job_host.h"
#include "cli/row_format.h"
#include "cli/row_table.h"
#include "cli/row_views.h"
#include "core/engine/row_stream.h"
#include "core/lists/batch_printer.h"
#include "core/lists/list_export.h"
#include "core/lists/vlm.h"
#include "core/platform/process.h"
#include "core/platform/replace_file.h"
#include "core/settings/options.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

namespace ferrant::cli {
namespace {

// Rows are written in pieces of about this size.
constexpr std::size_t kChunk = 1 << 20;

// The names of --format. A new form adds its line here and its case to TRowOutput::write.
constexpr struct {
    const char* name;
    TRowFormat format;
} kFormatNames[] = {
    {"tsv", TRowFormat::tsv}, {"csv", TRowFormat::csv},     {"html", TRowFormat::html},
    {"txt", TRowFormat::txt}, {"table", TRowFormat::table}, {"json", TRowFormat::json},
};

// Joins the names in table order for the error message: "tsv, csv, html, ...". The -0 form has no
// name in the table, so --format cannot choose it.
std::string formatNameList() {
    std::string names;
    for (const auto& f : kFormatNames)
        names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

// The match is exact, so "CSV" is refused. No value is returned after fail, so this relies on fail
// not coming back.
TRowFormat formatNamed(const std::string& command, const std::string& name) {
    for (const auto& f : kFormatNames)
        if (name == f.name) return f.format;
    fail(command + "--format: unknown format " + name + " (" + formatNameList() + ")");
}

// Only the three export forms can come from an extension; the others are reached through --format,
// -0 or the defaults.
TRowFormat formatOfSaveFile(const std::string& command, const std::string& file) {
    switch (listFormatOfFile(file)) {
    case TListFormat::csv: return TRowFormat::csv;
    case TListFormat::html: return TRowFormat::html;
    case TListFormat::txt: return TRowFormat::txt;
    case TListFormat::unknown: break;
    }
    fail(command + "--save: " + file + ": the extension names no list format (.html, .csv or .txt)");
}

// Forms the list export does not write map to unknown. TRowOutput::write sends those to its own
// printers before this is asked.
TListFormat listFormat(TRowFormat format) {
    switch (format) {
    case TRowFormat::csv: return TListFormat::csv;
    case TRowFormat::html: return TListFormat::html;
    case TRowFormat::txt: return TListFormat::txt;
    case TRowFormat::tsv:
    case TRowFormat::table:
    case TRowFormat::json:
    case TRowFormat::print0: break;
    }
    return TListFormat::unknown;
}

} // namespace

bool TOutputFlags::take(const std::string& command, std::span<const std::string> args, std::size_t& i) {
    const std::string& arg = args[i];
    // The assignment is also the return value: the flag is set and true goes back in one step.
    if (arg == "-0" || arg == "--print0") return print0 = true;
    if (arg.rfind("--color=", 0) == 0) {
        // 8 is the length of "--color=", so "--color=never" leaves "never". The word itself is
        // checked later, in chooseTerminalForm.
        color = arg.substr(8);
        return true;
    }
    std::string* value = arg == "--output"   ? &output
                         : arg == "--save"   ? &save
                         : arg == "--format" ? &format
                         : arg == "--color"  ? &color
                                             : nullptr;
    // Nothing has been changed at this point, so the caller can try the argument as one of its
    // own.
    if (!value) return false;
    *value = flagValue(command, args, i);
    return true;
}

// What the output and its stream share. The stream keeps a reference to this state and is owned by
// it, so it cannot outlive what it writes to.
struct TRowOutput::TState {
    std::string command;
    std::string path; // empty: stdout
    platform::TReplacingFile file;
    std::FILE* stream = stdout;
    std::string buffer;
    TRowFormat format = TRowFormat::tsv;
    TTableStyle table;
    std::atomic<std::int64_t> cutRows{0}; // rows -0 left out
    std::unique_ptr<TRowStream> rowStream;
    std::int64_t streamedRows = 0;
    int streamError = 0; // the errno of a failed write of the stream's rows (0: none given)
    bool streamFailed = false;

    // A closed pipe means the reader has seen enough, which is no failure. An error of 0 means the
    // library gave no reason; EIO then stands in, so that the message does not end in "Success".
    [[noreturn]] void failed(int error) {
        if (error == EPIPE) throw TCliExit{kExitOk};
        fail(command + "cannot write " + (path.empty() ? std::string("the output") : path) + ": " +
             std::strerror(error != 0 ? error : EIO));
    }
    // errno is cleared first because fwrite may fail without setting it, and a stale value, above
    // all an old EPIPE, would give the wrong ending.
    void flush() {
        errno = 0;
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), stream) != buffer.size())
            failed(errno);
        buffer.clear();
    }
};

namespace {

// NO_COLOR set to an empty string counts as not set.
bool noColorAsked() {
    const char* value = std::getenv("NO_COLOR");
    return value && *value;
}

} // namespace

// A person at a terminal gets the table, with colour; a pipe or a file the tab-separated lines
// unless a form was asked for.
void TRowOutput::chooseTerminalForm(const std::string& c, const TOutputFlags& flags, TState& state) {
    // Checked before the form is known to be a table, so a mistyped word is refused in the other
    // forms too.
    if (flags.color != "" && flags.color != "auto" && flags.color != "always" && flags.color != "never")
        fail(c + "--color: auto, always or never: " + flags.color);
    // Reads state.path, so the constructor must have set it before this call. Descriptor 1 is
    // stdout.
    const bool toTerminal = state.path.empty() && platform::isTerminal(1);
    if (flags.format.empty() && flags.save.empty() && !flags.print0 && toTerminal)
        state.format = TRowFormat::table;
    if (state.format != TRowFormat::table) return;
    // "always" wins over both a pipe and NO_COLOR. With "auto" or no flag, colour needs a terminal
    // and no NO_COLOR.
    state.table.colour = flags.color == "always" || (flags.color != "never" && toTerminal && !noColorAsked());
    if (toTerminal) state.table.width = platform::terminalColumns(1);
}

// Must come before write: the table writer takes its own copy of the style when the printing
// starts.
void TRowOutput::setHighlight(const std::string& text, bool caseSensitive) {
    state_->table.highlight = text;
    state_->table.caseSensitive = caseSensitive;
}

// The braces follow the field order of TOutputFlags: only output is filled, so with an empty path
// a terminal still gets the table.
TRowOutput::TRowOutput(const std::string& command, const std::string& path)
    : TRowOutput(command, TOutputFlags{path, {}, {}, {}, false}) {}

TRowOutput::TRowOutput(const std::string& command, const TOutputFlags& flags)
    : state_(std::make_unique<TState>()) {
    // The prefix carries its own ": ", so messages just append to it; without a command it stays
    // empty.
    state_->command = command.empty() ? std::string() : command + ": ";
    const std::string& c = state_->command;
    if (!flags.save.empty() && !flags.output.empty()) fail(c + "--save and --output do not go together");
    if (!flags.save.empty() && !flags.format.empty())
        fail(c + "--format does not go with --save, whose extension names the format");
    // At most one of these two lines applies, as the pair was refused above. With neither flag the
    // form stays tsv until chooseTerminalForm looks at the terminal.
    if (!flags.format.empty()) state_->format = formatNamed(c, flags.format);
    if (!flags.save.empty()) state_->format = formatOfSaveFile(c, flags.save);
    if (flags.print0) {
        if (!flags.format.empty() || !flags.save.empty())
            fail(c + "-0 goes with neither --format nor --save");
        state_->format = TRowFormat::print0;
    }
    const std::string& path = flags.save.empty() ? flags.output : flags.save;
    state_->path = path;
    chooseTerminalForm(c, flags, *state_);
    // Opened only after all flags have passed, so a bad combination ends the run before a file is
    // touched.
    if (!path.empty()) {
        std::string error;
        if (!state_->file.open(path, error))
            fail(c + (flags.save.empty() ? "--output" : "--save") + ": cannot write " + path + ": " + error);
        state_->stream = state_->file.stream();
    }
    // The extra 4096 bytes leave room for a usual row that carries the buffer past kChunk, without
    // a reallocation.
    state_->buffer.reserve(kChunk + 4096);
}

// Defined here because unique_ptr needs the complete TState to delete it, and the header only
// declares that type.
TRowOutput::~TRowOutput() = default;

namespace {

// The line of one record in format (tsv, json or print0). cutRows counts the rows -0 leaves out.
void appendLine(std::string& text, const std::uint8_t* row, std::uint16_t length, TRowFormat format,
                std::atomic<std::int64_t>& cutRows) {
    // Returns before the line end below: a path is ended by its NUL alone, and a newline would
    // become part of the next path.
    if (format == TRowFormat::print0) {
        bool cut = false;
        appendPathNul(text, row, cut);
        // Several printing threads may count at once. Relaxed order is enough, since the number
        // guards no other data.
        if (cut) cutRows.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    if (format == TRowFormat::json)
        appendJsonRow(text, row, length);
    else
        appendRow(text, row, length);
    text += '\n';
}

// The lines of the rows [first, first + n): false when a record cannot be read, with failedRow
// the first such row.
bool formatLines(const TVLM& list, TRowFormat format, std::atomic<std::int64_t>& cutRows, std::int64_t first,
                 std::int64_t n, std::vector<std::uint8_t>& records, std::string& text,
                 std::int64_t& failedRow) {
    const std::uint16_t length = list.recordLength();
    // Lines are appended to text in row order; records is scratch space the caller can pass again
    // for the next batch.
    return forEachRecord(list, first, n, records, failedRow,
                         [&](const std::uint8_t* row) { appendLine(text, row, length, format, cutRows); });
}

} // namespace

// Prints the records a search hands over, on the worker's thread, into the output's buffer.
class TRowOutput::TStream : public TRowStream {
public:
    explicit TStream(TState& state) : state_(state) {}
    // A failed write is only noted here and reported by write or commit, so the program is not
    // ended from the worker's thread. From then on each call returns false and drops its records.
    bool put(const std::uint8_t* records, std::size_t n, std::uint16_t length) override {
        if (state_.streamFailed) return false;
        // Records lie back to back, length bytes apart: with a length of 600, record 2 starts at
        // byte 1200.
        for (std::size_t i = 0; i < n; ++i)
            appendLine(state_.buffer, records + i * length, length, state_.format, state_.cutRows);
        // Counts the rows handed over, including those still in the buffer and those -0 left out.
        state_.streamedRows += static_cast<std::int64_t>(n);
        // A smaller rest stays in the buffer until a later put, write or commit sends it on.
        if (state_.buffer.size() < kChunk) return true;
        errno = 0;
        if (std::fwrite(state_.buffer.data(), 1, state_.buffer.size(), state_.stream) ==
            state_.buffer.size()) {
            state_.buffer.clear();
            return true;
        }
        state_.streamError = errno;
        state_.streamFailed = true;
        return false;
    }

private:
    TState& state_;
};

TRowStream* TRowOutput::stream() {
    const TRowFormat f = state_->format;
    if (f != TRowFormat::tsv && f != TRowFormat::json && f != TRowFormat::print0) return nullptr;
    if (state_->path.empty() && platform::isTerminal(1)) return nullptr;
    // Made on the first call and kept, so later calls give the same stream. The output owns it;
    // the caller must not delete it.
    if (!state_->rowStream) state_->rowStream = std::make_unique<TStream>(*state_);
    return state_->rowStream.get();
}

std::int64_t TRowOutput::streamedRows() const {
    return state_->streamedRows;
}

namespace {

// The export's bytes, through the output's buffer.
class TOutputSink : public TExportSink {
public:
    explicit TOutputSink(std::function<void(std::string_view)> put) : put_(std::move(put)) {}
    // Can return true without a test: a failed write ends in TState::failed, which does not
    // return.
    bool put(std::string_view bytes) override {
        put_(bytes);
        return true;
    }

private:
    std::function<void(std::string_view)> put_;
};

} // namespace

bool TRowOutput::exportTo(TVLM& list, int before) {
    // The exports hand over blocks of about a MiB: written as they come.
    TOutputSink sink([this](std::string_view bytes) {
        // Whatever the buffer already holds must go out first, since the export's bytes bypass it.
        state_->flush();
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), state_->stream) != bytes.size()) state_->failed(errno);
    });
    TExportSettings settings;
    settings.shortSizes = listOptions().shortSizes != 0;
    settings.fullYearDates = false; // the command line's lists keep the locale's short date
    // Compares counts instead of asking for a flag, so an interrupt from before the printing does
    // not stop the export.
    settings.stopRequested = [before] { return interruptCount() != before; };
    std::int64_t failedRow = 0;
    const TExportResult result = exportList(list, listFormat(state_->format), sink, settings, &failedRow);
    // failedRow counts from 0 and the message from 1: a failure at row 0 is told as row 1.
    if (result == TExportResult::readFailed)
        fail(state_->command + "cannot read row " + std::to_string(failedRow + 1) + " of the list file " +
             list.fileName());
    state_->flush();
    return result == TExportResult::ok;
}

// A failed stream is reported before anything more is printed. The printers then compare the
// interrupt count with the one taken here: if the search was interrupted once, only a change from
// 1 stops them.
bool TRowOutput::write(TVLM& list) {
    if (state_->streamFailed) state_->failed(state_->streamError);
    // An interrupt of the search came before: what it found is printed whole.
    const int before = interruptCount();
    switch (state_->format) {
    case TRowFormat::tsv:
    case TRowFormat::json:
    case TRowFormat::print0: return writeLines(list, before);
    case TRowFormat::table: return writeTable(list, before);
    case TRowFormat::csv:
    case TRowFormat::html:
    case TRowFormat::txt: break;
    }
    return exportTo(list, before);
}

// Reads the list in two passes, one to measure the columns and one to print, because the header
// has to know the widths before the first row.
bool TRowOutput::writeTable(TVLM& list, int before) {
    const std::int64_t count = list.Count();
    if (count == 0) return true; // a person is told "No files found." instead of an empty header
    // The widths come from the first rows: a longer value further down is shortened to them.
    constexpr std::int64_t kMeasuredRows = 10000;
    // Rows between two looks at the interrupt count, which bounds how long a stop can take.
    constexpr std::int64_t kPiece = 1024;
    TTableWriter table(state_->table, list.recordLength());
    std::vector<std::uint8_t> records;
    std::int64_t failedRow = 0;
    const auto failedRead = [&] {
        fail(state_->command + "cannot read row " + std::to_string(failedRow + 1) + " of the list file " +
             list.fileName());
    };
    // A list of 300 rows is measured whole, one of 50000 by its first 10000.
    if (!forEachRecord(list, 0, std::min(count, kMeasuredRows), records, failedRow,
                       [&](const std::uint8_t* row) { table.measure(row); }))
        failedRead();
    // Has to stand between measuring and the first row, as it also fits the widths to the
    // terminal.
    table.appendHeader(state_->buffer);
    for (std::int64_t first = 0; first < count; first += kPiece) {
        if (interruptCount() != before) return false;
        // The last piece may be short: 2500 rows are read as 1024, 1024 and 452.
        if (!forEachRecord(list, first, std::min(kPiece, count - first), records, failedRow,
                           [&](const std::uint8_t* row) { table.appendRow(state_->buffer, row); }))
            failedRead();
        if (state_->buffer.size() >= kChunk) state_->flush();
    }
    state_->flush();
    return true;
}

bool TRowOutput::writeLines(TVLM& list, int before) {
    const std::int64_t count = list.Count();
    const auto failedRead = [&](std::int64_t row) {
        fail(state_->command + "cannot read row " + std::to_string(row + 1) + " of the list file " +
             list.fileName());
    };
    std::string text;
    std::int64_t failedRow = 0;
    // Each batch is written whole or not at all; an interrupt stops the printing between two.
    const auto put = [&](bool ok) {
        state_->buffer.append(text);
        if (!ok) failedRead(failedRow);
        if (state_->buffer.size() >= kChunk) state_->flush();
    };
    bool stopped = false;
    const TRowFormat format = state_->format;
    std::atomic<std::int64_t>& cutRows = state_->cutRows;
    // A single-threaded run prints on this thread alone too.
    const int threads = options().multiThreaded ? TBatchPrinter::threadsFor(count) : 0;
    // The callback holds list and cutRows by reference, and both outlive the printer. The format
    // is copied.
    TBatchPrinter printer(count, threads,
                          [&list, format, &cutRows](std::int64_t first, std::int64_t n,
                                                    std::vector<std::uint8_t>& records, std::string& lines,
                                                    std::int64_t& failed) {
                              return formatLines(list, format, cutRows, first, n, records, lines, failed);
                          });
    // Batches are taken in rising order, which keeps the lines in list order however the threads
    // finish. The interrupt test sits in the condition, so stopped also records why the loop
    // ended.
    for (std::int64_t k = 0; k < printer.batches() && !(stopped = interruptCount() != before); ++k)
        put(printer.take(k, text, failedRow));
    state_->flush();
    // Goes to stderr to keep the NUL-separated paths on stdout free of other text. The count
    // includes rows the stream left out, as both share cutRows.
    if (const std::int64_t cut = cutRows.load(); cut > 0)
        std::fprintf(stderr, "ferrant-cli: %s-0: %lld row%s left out: the name or folder was cut short\n",
                     state_->command.c_str(), static_cast<long long>(cut), cut == 1 ? "" : "s");
    return !stopped;
}

// The stream's failure is tested first, so a file that lacks rows is not moved into place.
void TRowOutput::commit() {
    if (state_->streamFailed) state_->failed(state_->streamError);
    state_->flush();
    if (state_->path.empty()) {
        errno = 0;
        // fwrite to stdout can succeed by filling the library's buffer, so a full disk may show
        // only at this flush. ferror also catches an earlier failure.
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) state_->failed(errno);
        return;
    }
    std::string error;
    if (!state_->file.commit(error)) fail(state_->command + "cannot write " + state_->path + ": " + error);
}

// An interrupted write skips commit, so outputFile is not replaced by half a list. The empty
// command leaves messages without a prefix.
void writeRows(TVLM& list, const std::string& outputFile) {
    TRowOutput output({}, outputFile);
    if (output.write(list)) output.commit();
}

} // namespace ferrant::cli
