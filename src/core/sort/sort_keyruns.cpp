#include "core/sort/sort_keyruns.h"

#include "core/sort/sort_engine.h"
#include "core/sort/sort_io.h"
#include "core/sort/sort_memory.h"
#include "core/sort/sort_tournament.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace ferrant {

namespace {

using sortio::TRunFile;

// Each entry of a run of keys: the record's position (4 bytes), the image's length (4 bytes),
// then the image.
constexpr std::size_t kHeader = 8;
constexpr std::size_t kMinBuffer = 4u << 10;
// Larger reads than a few MiB only delay the first entries: the kernel reads ahead anyway.
constexpr std::size_t kMaxReadBuffer = 4u << 20;
constexpr std::int64_t kSamples = 64;

struct TKeyRun {
    TRunFile file; // file.records entries
    std::int64_t bytes = 0;
};

// The bytes of a key image: its prefix stands for an image of up to 8 bytes, which is not stored.
const std::uint8_t* imageBytes(const TKeyImage& key, std::uint8_t (&small)[8]) {
    if (key.image != nullptr) return key.image;
    for (int i = 0; i < 8; ++i)
        small[i] = static_cast<std::uint8_t>(key.prefix >> (56 - 8 * i));
    return small;
}

std::uint64_t prefixOf(const std::uint8_t* image, std::uint32_t length) {
    std::uint8_t bytes[8] = {};
    std::memcpy(bytes, image, std::min<std::uint32_t>(length, 8));
    std::uint64_t v;
    std::memcpy(&v, bytes, 8);
    return __builtin_bswap64(v);
}

// Appends entries to a run of keys through a buffer.
class TKeyRunWriter {
public:
    TKeyRunWriter(const platform::TRawFile& file, std::size_t bufferBytes)
        : file_(file), buffer_(std::max(bufferBytes, kMinBuffer)) {}

    bool put(std::uint32_t index, const std::uint8_t* image, std::uint32_t length) {
        const std::size_t need = kHeader + length;
        if (used_ + need > buffer_.size()) {
            if (!flush()) return false;
            if (need > buffer_.size()) buffer_.resize(need);
        }
        std::uint8_t* p = buffer_.data() + used_;
        std::memcpy(p, &index, 4);
        std::memcpy(p + 4, &length, 4);
        std::memcpy(p + kHeader, image, length);
        used_ += need;
        return true;
    }

    // Writes what is buffered; false once a write has fallen short.
    bool flush() {
        if (ok_ && used_ > 0)
            ok_ = file_.writeAt(buffer_.data(), used_, written_) == static_cast<std::int64_t>(used_);
        written_ += static_cast<std::int64_t>(used_);
        used_ = 0;
        return ok_;
    }
    std::int64_t bytes() const { return written_ + static_cast<std::int64_t>(used_); }

private:
    const platform::TRawFile& file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
    std::int64_t written_ = 0;
    bool ok_ = true;
};

// One source of a merge of runs of keys: the run read through a buffer, with its current entry.
class TKeyRunReader {
public:
    bool open(const TKeyRun& run, std::size_t bufferBytes) {
        buffer_.resize(std::max(bufferBytes, kMinBuffer));
        fileEnd_ = run.bytes;
        if (!file_.open(run.file.path(), platform::TRawFile::Mode::ReadOnly)) return false;
        file_.adviseSequential();
        return true;
    }

    // Moves to the next entry; false at the end of the run or when it cannot be read (failed()).
    bool advance() {
        if (!ensure(kHeader)) return false;
        const std::uint8_t* p = buffer_.data() + pos_;
        std::memcpy(&index, p, 4);
        std::memcpy(&length, p + 4, 4);
        if (!ensure(kHeader + length)) return false;
        image = buffer_.data() + pos_ + kHeader;
        prefix = prefixOf(image, length);
        pos_ += kHeader + length;
        return true;
    }
    bool failed() const { return failed_; }

    // The order of the merge: the images byte by byte (a shorter one first when it begins the
    // other), then the position, so that equal keys keep their input order.
    bool before(const TKeyRunReader& other) const {
        if (prefix != other.prefix) return prefix < other.prefix;
        const std::uint32_t n = std::min(length, other.length);
        if (n > 8)
            if (const int c = std::memcmp(image + 8, other.image + 8, n - 8); c != 0) return c < 0;
        if (length != other.length) return length < other.length;
        return index < other.index;
    }

    std::uint64_t prefix = 0;
    const std::uint8_t* image = nullptr;
    std::uint32_t length = 0;
    std::uint32_t index = 0;

private:
    // Makes n bytes from pos_ on available in the buffer; false at the end of the run (nothing
    // left) or when the run cannot be read or ends inside an entry (failed_).
    bool ensure(std::size_t n) {
        if (end_ - pos_ >= n) return true;
        const std::size_t tail = end_ - pos_;
        if (tail == 0 && filePos_ == fileEnd_) return false;
        std::memmove(buffer_.data(), buffer_.data() + pos_, tail);
        pos_ = 0;
        end_ = tail;
        if (buffer_.size() < n) buffer_.resize(n);
        const auto want = static_cast<std::size_t>(
            std::min<std::int64_t>(static_cast<std::int64_t>(buffer_.size() - tail), fileEnd_ - filePos_));
        if (want > 0) {
            if (file_.readAt(buffer_.data() + tail, want, filePos_) != static_cast<std::int64_t>(want)) {
                failed_ = true;
                return false;
            }
            filePos_ += static_cast<std::int64_t>(want);
            end_ += want;
        }
        if (end_ < n) {
            failed_ = true;
            return false;
        }
        return true;
    }

    platform::TRawFile file_;
    std::vector<std::uint8_t> buffer_;
    std::size_t pos_ = 0, end_ = 0;
    std::int64_t filePos_ = 0, fileEnd_ = 0;
    bool failed_ = false;
};

// Merges runs[first, first + count), handing each entry in order to take(reader), which returns a
// TSortCode. Returns kSortOk, kSortRunFile (with details in error) or what take returned.
template <class Take>
std::int32_t mergeKeyRuns(const std::vector<TKeyRun>& runs, std::size_t first, std::size_t count,
                          std::size_t bufferBytes, std::string& error, Take take) {
    std::vector<TKeyRunReader> readers(count);
    std::vector<bool> live(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (!readers[i].open(runs[first + i], bufferBytes)) {
            error = "cannot open run file " + runs[first + i].file.path();
            return kSortRunFile;
        }
        live[i] = readers[i].advance();
        if (readers[i].failed()) {
            error = "cannot read run file " + runs[first + i].file.path();
            return kSortRunFile;
        }
    }
    TTournament tree(live, [&](std::size_t a, std::size_t b) { return readers[a].before(readers[b]); });
    while (!tree.empty()) {
        TKeyRunReader& top = readers[tree.winner()];
        if (const std::int32_t rc = take(top); rc != kSortOk) return rc;
        const bool more = top.advance();
        if (top.failed()) {
            error = "cannot read run file " + runs[first + tree.winner()].file.path();
            return kSortRunFile;
        }
        tree.replay(!more);
    }
    return kSortOk;
}

std::int32_t makeRun(const std::string& folder, TKeyRun& run, platform::TRawFile& file, std::string& error) {
    if (!run.file.make(folder) || !file.open(run.file.path(), platform::TRawFile::Mode::ReadWrite)) {
        error = "cannot make a run file in " + folder;
        return kSortRunFile;
    }
    return kSortOk;
}

// Puts the entry of one sorted record at to; returns the bytes it takes.
std::size_t putEntry(const TKeyedRecords& keyed, std::size_t i, std::uint8_t* to) {
    const TKeyImage& key = keyed.sortedKey(i);
    const std::uint32_t index = keyed.sortedIndex(i);
    std::uint8_t small[8];
    std::memcpy(to, &index, 4);
    std::memcpy(to + 4, &key.length, 4);
    std::memcpy(to + kHeader, imageBytes(key, small), key.length);
    return kHeader + key.length;
}

// Writes the sorted records of keyed as a run of keys into file, in blocks of about blockBytes:
// the sort's threads fill each block, every one its part at the place the entries before it leave,
// while a write queue writes the block before. False on a short write; bytes is the run's length.
bool writeRun(const TKeyedRecords& keyed, const platform::TRawFile& file, std::size_t blockBytes,
              std::int64_t& bytes) {
    const auto n = static_cast<std::size_t>(keyed.prepared());
    std::vector<std::uint8_t> blocks[2];
    std::uint64_t tickets[2] = {0, 0};
    sortio::TWriteQueue writer(file);
    std::vector<std::size_t> cuts, offsets;
    bytes = 0;
    for (std::size_t first = 0, b = 0; first < n; ++b) {
        std::size_t end = first, size = 0;
        while (end < n && (end == first || size + kHeader + keyed.sortedKey(end).length <= blockBytes))
            size += kHeader + keyed.sortedKey(end++).length;
        std::vector<std::uint8_t>& block = blocks[b % 2];
        if (tickets[b % 2] != 0 && !writer.waitFor(tickets[b % 2])) return false;
        if (block.size() < size) block.resize(size);
        const unsigned parts = sortThreads(static_cast<std::int64_t>(end - first));
        cuts.assign(1, first);
        offsets.assign(1, 0);
        for (unsigned p = 1; p <= parts; ++p) {
            cuts.push_back(first + (end - first) * p / parts);
            std::size_t at = offsets.back();
            for (std::size_t i = cuts[p - 1]; i < cuts[p]; ++i)
                at += kHeader + keyed.sortedKey(i).length;
            offsets.push_back(at);
        }
        runInParallel(parts, [&](unsigned p) {
            std::uint8_t* to = block.data() + offsets[p];
            for (std::size_t i = cuts[p]; i < cuts[p + 1]; ++i)
                to += putEntry(keyed, i, to);
        });
        tickets[b % 2] = writer.submit(block.data(), size, bytes);
        bytes += static_cast<std::int64_t>(size);
        first = end;
    }
    return writer.waitFor(std::max(tickets[0], tickets[1]));
}

// Cuts the input into batches whose entries and images fit the budget beside the buffers, sorts
// each by its keys and writes it as a run of keys.
std::int32_t formKeyRuns(const TRecordOrder& order, const platform::TRawFile& in, std::int64_t total,
                         std::int64_t budget, double keyBytes, const std::string& folder,
                         std::size_t writeBytes, std::vector<TKeyRun>& runs, std::string& error) {
    const auto overhead = static_cast<double>(TKeyedRecords::overheadPerRecord(order));
    const std::int64_t room = std::max<std::int64_t>(
        0, budget - static_cast<std::int64_t>(TKeyedRecords::gatherBuffers(order.recordLength(), budget) +
                                              writeBytes));
    TKeyedRecords keyed(order);
    for (std::int64_t next = 0; next < total;) {
        // Images vary: a quarter more than the average is left for them, so that a batch seldom
        // ends early (which wastes the work on its entries beyond the end).
        const auto count = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(static_cast<double>(room) / (overhead + keyBytes * 1.25)), 1,
            total - next);
        const std::int64_t allowance =
            std::max<std::int64_t>(0, room - count * static_cast<std::int64_t>(overhead));
        const std::int64_t prepared =
            keyed.prepareFile(in, next, count, budget, static_cast<std::size_t>(allowance));
        if (prepared < 0) {
            error = "cannot read the input";
            return kSortOpenInput;
        }
        keyed.sort();
        TKeyRun run;
        platform::TRawFile file;
        if (const std::int32_t rc = makeRun(folder, run, file, error); rc != kSortOk) return rc;
        if (!writeRun(keyed, file, writeBytes / 2, run.bytes)) { // two blocks
            error = "write failed";
            return kSortWrite;
        }
        run.file.records = prepared;
        runs.push_back(std::move(run));
        next += prepared;
        // The images measured beat the sample's guess.
        keyBytes = static_cast<double>(keyed.imageBytes()) / static_cast<double>(prepared);
    }
    return kSortOk;
}

// Merges groups of runs into longer runs until at most fanIn are left.
std::int32_t mergeKeyPasses(std::vector<TKeyRun>& runs, std::size_t fanIn, std::int64_t budget,
                            std::size_t writeBytes, const std::string& folder, TSortLog& log,
                            std::string& error) {
    const auto mergeGroup = [&](std::size_t first, std::size_t count, TKeyRun& merged) -> std::int32_t {
        platform::TRawFile file;
        if (const std::int32_t rc = makeRun(folder, merged, file, error); rc != kSortOk) return rc;
        TKeyRunWriter writer(file, writeBytes);
        const std::size_t perSource = static_cast<std::size_t>(std::max<std::int64_t>(
                                          0, budget - static_cast<std::int64_t>(writeBytes))) /
                                      count;
        const std::int32_t rc = mergeKeyRuns(
            runs, first, count, std::min(perSource, kMaxReadBuffer), error, [&](const TKeyRunReader& r) {
                ++merged.file.records;
                return writer.put(r.index, r.image, r.length) ? kSortOk : kSortWrite;
            });
        if (rc == kSortWrite || (rc == kSortOk && !writer.flush())) {
            error = "write failed";
            return kSortWrite;
        }
        if (rc != kSortOk) return rc;
        merged.bytes = writer.bytes();
        return kSortOk;
    };
    return sortio::mergeInPasses(runs, fanIn, "runs of keys", log, mergeGroup);
}

// The final merge: the positions it yields are gathered from the input into the output.
std::int32_t mergeIntoOutput(const TRecordOrder& order, const platform::TRawFile& in,
                             const std::string& input, std::vector<TKeyRun>& runs,
                             const platform::TRawFile& out, std::int64_t budget, std::string& error) {
    const std::uint32_t len = order.recordLength();
    std::int64_t total = 0;
    for (const TKeyRun& run : runs)
        total += run.file.records;
    out.reserve(total * len);
    // Large blocks: every block costs a few hand-overs between threads, and its threads wait for
    // the slowest of them. The sources need little, as the kernel reads their files ahead: a
    // quarter of the budget is theirs.
    const std::size_t blocks =
        std::clamp<std::size_t>(static_cast<std::size_t>(budget / 4 * 3), len, 48u << 20);
    const std::size_t perSource =
        static_cast<std::size_t>(std::max<std::int64_t>(0, budget - static_cast<std::int64_t>(blocks))) /
        runs.size();
    TGatherPipeline pipeline(in, input, out, len, blocks, total);
    std::int32_t rc = mergeKeyRuns(
        runs, 0, runs.size(), std::min(perSource, kMaxReadBuffer), error,
        [&](const TKeyRunReader& r) { return pipeline.put(r.index) ? kSortOk : pipeline.code(); });
    if (rc == kSortOk) rc = pipeline.finish();
    if (rc == kSortWrite)
        error = "write failed";
    else if (rc == kSortOpenInput)
        error = "cannot read the input";
    else if (rc == kSortNoMemory)
        error = "no memory for gathering the records";
    return rc;
}

std::int64_t msSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

double sampleKeyBytes(const TRecordOrder& order, const platform::TRawFile& in, std::int64_t total) {
    const std::uint32_t len = order.recordLength();
    std::vector<std::uint8_t> record(len);
    TKeyArena arena(4096);
    const std::int64_t count = std::min(total, kSamples);
    std::size_t bytes = 0;
    for (std::int64_t s = 0; s < count; ++s) {
        if (in.readAt(record.data(), len, total * s / count * len) != len) return -1;
        bytes += order.prepare(record.data(), arena, true).length;
    }
    return count > 0 ? static_cast<double>(bytes) / static_cast<double>(count) : 0.0;
}

std::int32_t sortByKeyRuns(const TRecordOrder& order, const platform::TRawFile& in, const std::string& input,
                           const std::string& output, std::int64_t total, std::int64_t budget,
                           double keyBytes, TSortLog& log, std::string& error) {
    const auto started = std::chrono::steady_clock::now();
    const std::string folder = sortio::folderOf(output);
    const std::size_t writeBytes =
        std::clamp<std::size_t>(static_cast<std::size_t>(budget / 16), kMinBuffer, 1u << 20);
    std::vector<TKeyRun> runs;
    std::int32_t rc = formKeyRuns(order, in, total, budget, keyBytes, folder, writeBytes, runs, error);
    if (rc != kSortOk) return rc;
    log.line(std::to_string(runs.size()) + " runs of keys in " + std::to_string(msSince(started)) + " ms");
    rc = mergeKeyPasses(runs, sortio::fanIn(order.recordLength(), budget), budget, writeBytes, folder, log,
                        error);
    if (rc != kSortOk) return rc;
    platform::TRawFile out;
    rc = sortio::openOutput(output, out, error);
    if (rc == kSortOk && !runs.empty()) rc = mergeIntoOutput(order, in, input, runs, out, budget, error);
    return rc;
}

} // namespace ferrant
