#include "cli/row_output.h"

#include "cli/cli.h"
#include "cli/job_host.h"
#include "cli/row_format.h"
#include "core/lists/batch_printer.h"
#include "core/lists/list_export.h"
#include "core/lists/vlm.h"
#include "core/platform/replace_file.h"
#include "core/settings/options.h"

#include <cerrno>
#include <cstdio>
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
    {"tsv", TRowFormat::tsv},
    {"csv", TRowFormat::csv},
    {"html", TRowFormat::html},
    {"txt", TRowFormat::txt},
};

std::string formatNameList() {
    std::string names;
    for (const auto& f : kFormatNames)
        names += (names.empty() ? "" : ", ") + std::string(f.name);
    return names;
}

TRowFormat formatNamed(const std::string& command, const std::string& name) {
    for (const auto& f : kFormatNames)
        if (name == f.name) return f.format;
    fail(command + "--format: unknown format " + name + " (" + formatNameList() + ")");
}

TRowFormat formatOfSaveFile(const std::string& command, const std::string& file) {
    switch (listFormatOfFile(file)) {
    case TListFormat::csv: return TRowFormat::csv;
    case TListFormat::html: return TRowFormat::html;
    case TListFormat::txt: return TRowFormat::txt;
    case TListFormat::unknown: break;
    }
    fail(command + "--save: " + file + ": the extension names no list format (.html, .csv or .txt)");
}

TListFormat listFormat(TRowFormat format) {
    switch (format) {
    case TRowFormat::csv: return TListFormat::csv;
    case TRowFormat::html: return TListFormat::html;
    case TRowFormat::txt: return TListFormat::txt;
    case TRowFormat::tsv: break;
    }
    return TListFormat::unknown;
}

} // namespace

bool TOutputFlags::take(const std::string& command, std::span<const std::string> args, std::size_t& i) {
    const std::string& arg = args[i];
    std::string* value = arg == "--output"   ? &output
                         : arg == "--save"   ? &save
                         : arg == "--format" ? &format
                                             : nullptr;
    if (!value) return false;
    *value = flagValue(command, args, i);
    return true;
}

struct TRowOutput::TState {
    std::string command;
    std::string path; // empty: stdout
    platform::TReplacingFile file;
    std::FILE* stream = stdout;
    std::string buffer;
    TRowFormat format = TRowFormat::tsv;

    [[noreturn]] void failed(int error) {
        if (error == EPIPE) throw TCliExit{kExitOk};
        fail(command + "cannot write " + (path.empty() ? std::string("the output") : path) + ": " +
             std::strerror(error != 0 ? error : EIO));
    }
    void flush() {
        errno = 0;
        if (!buffer.empty() && std::fwrite(buffer.data(), 1, buffer.size(), stream) != buffer.size())
            failed(errno);
        buffer.clear();
    }
};

TRowOutput::TRowOutput(const std::string& command, const std::string& path)
    : TRowOutput(command, TOutputFlags{path, {}, {}}) {}

TRowOutput::TRowOutput(const std::string& command, const TOutputFlags& flags)
    : state_(std::make_unique<TState>()) {
    state_->command = command.empty() ? std::string() : command + ": ";
    const std::string& c = state_->command;
    if (!flags.save.empty() && !flags.output.empty()) fail(c + "--save and --output do not go together");
    if (!flags.save.empty() && !flags.format.empty())
        fail(c + "--format does not go with --save, whose extension names the format");
    if (!flags.format.empty()) state_->format = formatNamed(c, flags.format);
    if (!flags.save.empty()) state_->format = formatOfSaveFile(c, flags.save);
    const std::string& path = flags.save.empty() ? flags.output : flags.save;
    state_->path = path;
    if (!path.empty()) {
        std::string error;
        if (!state_->file.open(path, error))
            fail(c + (flags.save.empty() ? "--output" : "--save") + ": cannot write " + path + ": " + error);
        state_->stream = state_->file.stream();
    }
    state_->buffer.reserve(kChunk + 4096);
}

TRowOutput::~TRowOutput() = default;

namespace {

// The lines of the rows [first, first + n): false when a record cannot be read, with failedRow
// the first such row.
bool formatLines(const TVLM& list, std::int64_t first, std::int64_t n, std::vector<std::uint8_t>& records,
                 std::string& text, std::int64_t& failedRow) {
    const std::uint16_t length = list.recordLength();
    return forEachRecord(list, first, n, records, failedRow, [&](const std::uint8_t* row) {
        appendRow(text, row, length);
        text += '\n';
    });
}

} // namespace

namespace {

// The export's bytes, through the output's buffer.
class TOutputSink : public TExportSink {
public:
    explicit TOutputSink(std::function<void(std::string_view)> put) : put_(std::move(put)) {}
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
        state_->flush();
        errno = 0;
        if (std::fwrite(bytes.data(), 1, bytes.size(), state_->stream) != bytes.size()) state_->failed(errno);
    });
    TExportSettings settings;
    settings.shortSizes = listOptions().shortSizes != 0;
    settings.stopRequested = [before] { return interruptCount() != before; };
    std::int64_t failedRow = 0;
    const TExportResult result = exportList(list, listFormat(state_->format), sink, settings, &failedRow);
    if (result == TExportResult::readFailed)
        fail(state_->command + "cannot read row " + std::to_string(failedRow + 1) + " of the list file " +
             list.fileName());
    state_->flush();
    return result == TExportResult::ok;
}

bool TRowOutput::write(TVLM& list) {
    // An interrupt of the search came before: what it found is printed whole.
    const int before = interruptCount();
    if (state_->format != TRowFormat::tsv) return exportTo(list, before);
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
    TBatchPrinter printer(
        count, TBatchPrinter::threadsFor(count),
        [&list](std::int64_t first, std::int64_t n, std::vector<std::uint8_t>& records, std::string& lines,
                std::int64_t& failed) { return formatLines(list, first, n, records, lines, failed); });
    for (std::int64_t k = 0; k < printer.batches() && !(stopped = interruptCount() != before); ++k)
        put(printer.take(k, text, failedRow));
    state_->flush();
    return !stopped;
}

void TRowOutput::commit() {
    state_->flush();
    if (state_->path.empty()) {
        errno = 0;
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) state_->failed(errno);
        return;
    }
    std::string error;
    if (!state_->file.commit(error)) fail(state_->command + "cannot write " + state_->path + ": " + error);
}

void writeRows(TVLM& list, const std::string& outputFile) {
    TRowOutput output({}, outputFile);
    if (output.write(list)) output.commit();
}

} // namespace ferrant::cli
