#include "cli/row_output.h"

#include "cli/cli.h"
#include "cli/job_host.h"
#include "cli/row_format.h"
#include "core/lists/batch_printer.h"
#include "core/lists/vlm.h"
#include "core/platform/replace_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace ferrant::cli {
namespace {

// Rows are written in pieces of about this size.
constexpr std::size_t kChunk = 1 << 20;

} // namespace

struct TRowOutput::TState {
    std::string command;
    std::string path; // empty: stdout
    platform::TReplacingFile file;
    std::FILE* stream = stdout;
    std::string buffer;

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
    : state_(std::make_unique<TState>()) {
    state_->command = command.empty() ? std::string() : command + ": ";
    state_->path = path;
    if (!path.empty()) {
        std::string error;
        if (!state_->file.open(path, error))
            fail(state_->command + "--output: cannot write " + path + ": " + error);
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

bool TRowOutput::write(TVLM& list) {
    // An interrupt of the search came before: what it found is printed whole.
    const int before = interruptCount();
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
