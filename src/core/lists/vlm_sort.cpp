// TVLM::Sort: the list is written out to its file, sorted file to file by the sort engine, and the
// sorted file becomes the list file.

#include "core/host/ui_host.h"
#include "core/lists/vlm.h"
#include "core/platform/files.h"
#include "core/search/messages.h"
#include "core/settings/frn_ini.h"
#include "core/sort/sort_command.h"
#include "core/sort/sort_engine.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace ferrant {

namespace {

constexpr const char* kSortErrorText = "Error in TVLM.dllSort";

std::string keyLine(const char* pattern, int a) {
    char buf[96];
    std::snprintf(buf, sizeof buf, pattern, a);
    return buf;
}

std::string keyLine(const char* pattern, int a, int b) {
    char buf[96];
    std::snprintf(buf, sizeof buf, pattern, a, b);
    return buf;
}

// The key lines of each kind, in order, written exactly as the engine has always been given them.
std::vector<std::string> keyLines(int kind) {
    const std::string nameAsc2 = keyLine("KEY(StringN, ASC,  0, %d, %d)", 21, 200);
    const std::string nameAsc = keyLine("KEY(StringN, ASC, 0, %d, %d)", 21, 200);
    const std::string nameDesc = keyLine("KEY(StringN, DESC, 0, %d, %d)", 21, 200);
    const std::string folderAsc = keyLine("KEY(StringN, ASC, 0, %d, %d)", 222, 255);
    const std::string folderDesc = keyLine("KEY(StringN, DESC, 0, %d, %d)", 222, 255);
    const std::string sizeDesc = keyLine("KEY(Longint64, DESC, 0, %d)", 8);
    switch (kind) {
    case 0: return {keyLine("KEY(Longint64, ASC, 0, %d)", 8)};
    case 1: return {sizeDesc};
    case 2: return {nameAsc2, folderAsc, sizeDesc};
    case 3: return {nameDesc, folderAsc, sizeDesc};
    case 4: return {folderAsc};
    case 5: return {folderDesc};
    case 6: return {keyLine("KEY(Double, ASC,    0, %d)", 0)};
    case 7: return {keyLine("KEY(Double, DESC,   0, %d)", 0)};
    case 8: return {keyLine("KEY(LongInt, ASC,    0, %d)", 16)};
    case 9: return {keyLine("KEY(LongInt, DESC,   0, %d)", 16)};
    case 10: return {nameAsc, keyLine("KEY(LongInt64, DESC, 0, %d)", 8)};
    default: return {};
    }
}

std::string engineMessage(std::int32_t code) {
    char text[513] = {};
    std::int32_t length = 512;
    SSIGetErrorMessage(code, text, &length);
    return text;
}

} // namespace

std::string TVLM::sortCommandText(int kind, std::uint16_t recordLength) {
    const std::vector<std::string> keys = keyLines(kind);
    if (keys.empty()) return {};
    std::string text = keyLine("FILETYPE(FIXED,%d)", recordLength) + "\r\n";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        text += keys[i];
        // Kind 10 has always been sent without a line end after its last key.
        if (kind != 10 || i + 1 < keys.size()) text += "\r\n";
    }
    return text;
}

bool TVLM::writeBackMemoryPart() {
    const std::int64_t n = std::min(count_, capacity_);
    const std::int64_t fileRecords = mirroredCount_ + std::max<std::int64_t>(0, count_ - capacity_);
    // Records 0 .. mirrored-1 replace their copies at the start of the file; the rest of the memory
    // part (records added after the last sort, or all of it before the first) goes to the end, so
    // that it never overwrites the records that overflowed after the mirrored ones.
    const std::int64_t head = std::min(mirroredCount_, n);
    const std::size_t len = recordLength_;
    bool ok = file_.writeAt(block_.get(), static_cast<std::size_t>(head) * len, 0) ==
              static_cast<std::int64_t>(head * len);
    const std::int64_t tail = n - head;
    ok = ok && file_.writeAt(block_.get() + head * len, static_cast<std::size_t>(tail) * len,
                             fileRecords * len) == static_cast<std::int64_t>(tail * len);
    if (!ok) (void)file_.truncate(fileRecords * len);
    return ok;
}

bool TVLM::runEngine(int kind, const std::string& output) {
    const std::string command = sortCommandText(kind, recordLength_);
    TSortControlBlock block;
    // The log is written only when debugging asks for it: a data folder too long for the log's
    // field gives no log rather than a list that can never be sorted.
    std::string logFile = frnSettings().dataFolder + "sortsol.log";
    if (logFile.size() >= sizeof block.logFile) logFile.clear();
    // The list and output files have room for 259 bytes each; in a longer temporary folder they are
    // named through a handle on their folder (the engine makes its run files beside the output,
    // so those are reached the same way).
    platform::TFolderHandle inFolder, outFolder;
    const auto fitting = [](const std::string& path, platform::TFolderHandle& folder) {
        const std::size_t slash = path.rfind('/');
        if (path.size() < sizeof(TSortControlBlock::inputFile) || slash == std::string::npos ||
            !folder.open(path.substr(0, slash + 1)))
            return path;
        return folder.shortName(path.substr(slash + 1));
    };
    const std::string input = fitting(fileName_, inFolder), sorted = fitting(output, outFolder);
    if (command.empty() || command.size() > 2048 || !makeSortControlBlock(block, input, sorted, logFile)) {
        sortFailure_ = "the sort cannot take the list's file names: " + output;
        return false;
    }
    SSIHandle handle = 0;
    std::int32_t failed = SSICreateFromCommandString(&handle, command.c_str(), &block);
    bool ok = failed == 0;
    if (ok) {
        failed = SSISort(handle);
        ok = failed == 0;
        if (SSIFree(handle) != 0) ok = false;
    }
    if (failed != 0) {
        sortFailure_ = engineMessage(failed);
        if (kind == 10) uiHost().showPlain(sortFailure_);
    } else if (!ok) {
        sortFailure_ = "the sort engine could not end its run";
    }
    if (ok) {
        // Adopt only a complete result: every record exactly once.
        platform::TRawFile check;
        ok = check.open(output, platform::TRawFile::Mode::ReadOnly) && check.size() == count_ * recordLength_;
        if (!ok) sortFailure_ = "the sorted file is incomplete: " + output;
    }
    return ok;
}

bool TVLM::reopen(const std::string& path) {
    if (!file_.open(path, platform::TRawFile::Mode::ReadWrite)) return false;
    capacity_ = savedCapacity_;
    mirroredCount_ = 0;
    const std::int64_t n = std::min(count_, capacity_);
    const std::int64_t bytes = n * recordLength_;
    const std::int64_t got = n > 0 ? file_.readAt(block_.get(), static_cast<std::size_t>(bytes), 0) : 0;
    // A short read leaves the memory part at the records read; the rest is found in the file,
    // which now holds the whole list in order.
    mirroredCount_ = std::max<std::int64_t>(got, 0) / recordLength_;
    if (mirroredCount_ < n) capacity_ = mirroredCount_;
    return true;
}

bool TVLM::Sort(int kind) {
    sortFailure_.clear();
    if (!created_ || !file_.isOpen()) {
        sortFailure_ = "the list has no file";
        return false;
    }
    if (sortCommandText(kind, recordLength_).empty()) {
        sortFailure_ = "unknown sort kind " + std::to_string(kind);
        ShowError(kSortErrorText);
        return false;
    }
    // The sort reads the file: every record must be in it. The read-ahead window would show the
    // old order.
    dropReadWindow();
    lastGet_ = -2;
    errno = 0;
    if (!Flush() || !writeBackMemoryPart()) {
        lastError_ = errno;
        sortFailure_ = "cannot write the list file " + fileName_ + ": " +
                       (lastError_ != 0 ? std::strerror(lastError_) : "the file did not grow");
        return false;
    }
    // The memory part stays allocated while the engine runs (the list is closed: capacity 0, no
    // file), so that a failed run can give the list back exactly as it was.
    const std::int64_t oldMirrored = mirroredCount_;
    const std::int64_t oldFileRecords = mirroredCount_ + std::max<std::int64_t>(0, count_ - capacity_);
    savedCapacity_ = capacity_;
    capacity_ = 0;
    file_.close();

    errno = 0;
    const std::string output = platform::makeUniqueTempFile(tempFolder_, "FRN");
    if (output.empty()) {
        lastError_ = errno;
        sortFailure_ = "cannot create a file in " + tempFolder_ + ": " + std::strerror(lastError_);
    }
    bool ok = !output.empty() && runEngine(kind, output);
    if (ok && reopen(output)) {
        deleteListFile(fileName_);
        fileName_ = output;
        return true;
    }
    if (ok) sortFailure_ = "cannot open the sorted file " + output;
    // Give the list back from its old file in its old order: the records written back above are
    // cut off again, and the memory part is still in the block.
    if (!output.empty()) deleteListFile(output);
    if (file_.open(fileName_, platform::TRawFile::Mode::ReadWrite)) {
        (void)file_.truncate(oldFileRecords * recordLength_);
        capacity_ = savedCapacity_;
        mirroredCount_ = oldMirrored;
    }
    ShowError(kSortErrorText);
    return false;
}

} // namespace ferrant
