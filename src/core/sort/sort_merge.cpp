#include "core/sort/sort_merge.h"

#include "core/sort/sort_engine.h"
#include "core/sort/sort_memory.h"
#include "core/sort/sort_tournament.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>
#include <thread>

namespace ferrant {

using sortio::TBlockWriter;
using sortio::TRunFile;
using sortio::TRunReader;

namespace {

constexpr std::size_t kWriteBuffer = 8u << 20;
constexpr std::size_t kMaxReadBuffer = 4u << 20;
constexpr std::int64_t kSamplesPerRun = 64;
constexpr unsigned kMaxMergeThreads = 4;

// Which records of a run a merge takes: first .. end-1.
struct TRange {
    std::int64_t first = 0;
    std::int64_t end = -1; // -1: to the end of the run
};

// Merges runs[first, first + count) (each restricted to ranges[i] when ranges is given) into out
// from byte offset start on. Returns a TSortCode, with details in error.
std::int32_t mergeRuns(const TRecordOrder& order, std::vector<TRunFile>& runs, std::size_t first,
                       std::size_t count, const platform::TRawFile& out, std::int64_t budget,
                       std::string& error, const TRange* ranges = nullptr, std::int64_t start = 0,
                       sortio::TWriteQueue* queue = nullptr, const platform::TRawFile* files = nullptr) {
    const std::uint32_t len = order.recordLength();
    const std::size_t outBytes =
        std::clamp<std::size_t>(static_cast<std::size_t>(budget / 4), len, kWriteBuffer);
    // Two output buffers, the rest of the budget shared by the sources.
    // Larger reads than a few MiB only delay the first records: the kernel reads ahead anyway.
    const std::size_t perSource = std::clamp<std::size_t>(
        (static_cast<std::size_t>(budget) - std::min<std::size_t>(2 * outBytes, budget)) / count, len,
        kMaxReadBuffer);
    std::vector<std::unique_ptr<TRunReader>> sources;
    std::vector<bool> live(count);
    for (std::size_t i = 0; i < count; ++i) {
        sources.push_back(std::make_unique<TRunReader>(order, perSource));
        const TRange range = ranges != nullptr ? ranges[i] : TRange{};
        if (!sources.back()->open(runs[first + i], range.first, range.end,
                                  files != nullptr ? &files[first + i] : nullptr)) {
            error = "cannot open run file " + runs[first + i].path();
            return kSortRunFile;
        }
        live[i] = sources.back()->advance();
        if (sources.back()->failed()) {
            error = "cannot read run file " + runs[first + i].path();
            return kSortRunFile;
        }
    }
    // Ties go to the earlier run.
    TTournament tree(live, [&](std::size_t a, std::size_t b) {
        const TRunReader& x = *sources[a];
        const TRunReader& y = *sources[b];
        const int c = order.compare(x.key, x.record, y.key, y.record);
        return c != 0 ? c < 0 : a < b;
    });
    TBlockWriter writer(out, outBytes, len, start, queue);
    while (!tree.empty()) {
        TRunReader& top = *sources[tree.winner()];
        if (!writer.put(top.record)) {
            error = "write failed";
            return kSortWrite;
        }
        const bool more = top.advance();
        if (top.failed()) {
            error = "cannot read a run file";
            return kSortRunFile;
        }
        tree.replay(!more);
    }
    if (!writer.flush()) {
        error = "write failed";
        return kSortWrite;
    }
    return kSortOk;
}

} // namespace

std::int32_t mergePasses(const TRecordOrder& order, std::vector<TRunFile>& runs, std::size_t fanIn,
                         const std::string& folder, std::int64_t budget, TSortLog& log, std::string& error) {
    const auto mergeGroup = [&](std::size_t first, std::size_t count, TRunFile& merged) -> std::int32_t {
        platform::TRawFile file;
        if (!merged.make(folder) || !file.open(merged.path(), platform::TRawFile::Mode::ReadWrite)) {
            error = "cannot make a run file in " + folder;
            return kSortRunFile;
        }
        std::int64_t records = 0;
        for (std::size_t i = first; i < first + count; ++i)
            records += runs[i].records;
        file.reserve(records * order.recordLength());
        if (const std::int32_t rc = mergeRuns(order, runs, first, count, file, budget, error); rc != kSortOk)
            return rc;
        merged.records = records;
        return kSortOk;
    };
    return sortio::mergeInPasses(runs, fanIn, "runs", log, mergeGroup);
}

namespace {

// One record of a run as a point of the merge's total order: its keys, then its run, then its
// position in the run.
struct TPoint {
    std::vector<std::uint8_t> record;
    TKeyImage key;
    std::size_t run;
    std::int64_t pos;
    std::int64_t weight; // records of the run this sample stands for
};

class TPointReader {
public:
    explicit TPointReader(const TRecordOrder& order) : order_(order) {}

    // Reads record pos of the run (index runIndex) open as file into point; false on a read error.
    bool read(const platform::TRawFile& file, std::size_t runIndex, std::int64_t pos, TPoint& point) {
        const std::uint32_t len = order_.recordLength();
        point.record.resize(len);
        if (file.readAt(point.record.data(), len, pos * len) != len) return false;
        point.key =
            order_.prepare(point.record.data(), *arenas_.emplace_back(std::make_unique<TKeyArena>(512)));
        point.run = runIndex;
        point.pos = pos;
        return true;
    }

private:
    const TRecordOrder& order_;
    std::vector<std::unique_ptr<TKeyArena>> arenas_;
};

bool pointLess(const TRecordOrder& order, const TPoint& a, const TPoint& b) {
    const int c = order.compare(a.key, a.record.data(), b.key, b.record.data());
    if (c != 0) return c < 0;
    return a.run != b.run ? a.run < b.run : a.pos < b.pos;
}

// The number of records of run (index runIndex) that come before the splitter.
bool countBefore(const TRecordOrder& order, const TRunFile& run, const platform::TRawFile& file,
                 std::size_t runIndex, const TPoint& splitter, TPointReader& reader, std::int64_t& count) {
    std::int64_t lo = 0, hi = run.records;
    TPoint probe;
    while (lo < hi) {
        const std::int64_t mid = lo + (hi - lo) / 2;
        if (!reader.read(file, runIndex, mid, probe)) return false;
        if (pointLess(order, probe, splitter))
            lo = mid + 1;
        else
            hi = mid;
    }
    count = lo;
    return true;
}

// Cuts the merge into pieces of about equal size: splitters are picked from samples of every
// run, and each run is cut where its records pass each splitter. cuts[t][i] is where piece t
// begins in run i.
bool cutPieces(const TRecordOrder& order, const std::vector<TRunFile>& runs,
               const std::vector<platform::TRawFile>& files, unsigned pieces,
               std::vector<std::vector<std::int64_t>>& cuts) {
    TPointReader reader(order);
    std::vector<TPoint> samples;
    std::int64_t total = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        const std::int64_t n = runs[i].records;
        total += n;
        const std::int64_t count = std::min(n, kSamplesPerRun);
        for (std::int64_t s = 0; s < count; ++s) {
            TPoint point;
            if (!reader.read(files[i], i, n * s / count, point)) return false;
            point.weight = n * (s + 1) / count - n * s / count;
            samples.push_back(std::move(point));
        }
    }
    std::sort(samples.begin(), samples.end(),
              [&](const TPoint& a, const TPoint& b) { return pointLess(order, a, b); });
    cuts.assign(pieces + 1, std::vector<std::int64_t>(runs.size(), 0));
    for (std::size_t i = 0; i < runs.size(); ++i)
        cuts[pieces][i] = runs[i].records;
    std::int64_t seen = 0;
    std::size_t next = 0;
    for (unsigned t = 1; t < pieces; ++t) {
        const std::int64_t want = total * t / pieces;
        while (next < samples.size() && seen + samples[next].weight <= want)
            seen += samples[next++].weight;
        if (next == samples.size()) {
            cuts[t] = cuts[pieces];
            continue;
        }
        for (std::size_t i = 0; i < runs.size(); ++i) {
            if (!countBefore(order, runs[i], files[i], i, samples[next], reader, cuts[t][i])) return false;
            cuts[t][i] = std::max(cuts[t][i], cuts[t - 1][i]);
        }
    }
    return true;
}

} // namespace

std::int32_t mergeFinal(const TRecordOrder& order, std::vector<TRunFile>& runs, const platform::TRawFile& out,
                        std::int64_t budget, std::string& error) {
    std::int64_t total = 0;
    for (const TRunFile& run : runs)
        total += run.records;
    out.reserve(total * order.recordLength());
    const unsigned pieces = std::min(kMaxMergeThreads, sortThreads(total / 2));
    if (pieces <= 1) return mergeRuns(order, runs, 0, runs.size(), out, budget, error);
    // Every piece reads every run: through one descriptor each, read at offsets.
    std::vector<platform::TRawFile> files(runs.size());
    for (std::size_t i = 0; i < runs.size(); ++i) {
        if (!files[i].open(runs[i].path(), platform::TRawFile::Mode::ReadOnly)) {
            error = "cannot open run file " + runs[i].path();
            return kSortRunFile;
        }
    }
    std::vector<std::vector<std::int64_t>> cuts;
    if (!cutPieces(order, runs, files, pieces, cuts))
        return mergeRuns(order, runs, 0, runs.size(), out, budget, error);
    // Each piece writes where the records before it end, all through one writer.
    sortio::TWriteQueue queue(out);
    std::vector<std::int32_t> codes(pieces, kSortOk);
    std::vector<std::string> errors(pieces);
    std::vector<std::thread> threads;
    std::int64_t start = 0;
    for (unsigned t = 0; t < pieces; ++t) {
        std::vector<TRange> ranges(runs.size());
        std::int64_t records = 0;
        for (std::size_t i = 0; i < runs.size(); ++i) {
            ranges[i] = {cuts[t][i], cuts[t + 1][i]};
            records += cuts[t + 1][i] - cuts[t][i];
        }
        auto piece = [&, t, ranges = std::move(ranges), start] {
            codes[t] = mergeRuns(order, runs, 0, runs.size(), out, budget / pieces, errors[t], ranges.data(),
                                 start, &queue, files.data());
        };
        try {
            threads.emplace_back(piece);
        } catch (const std::system_error&) {
            piece(); // no thread to be had: this thread merges the piece
        }
        start += records * order.recordLength();
    }
    for (std::thread& th : threads)
        th.join();
    for (unsigned t = 0; t < pieces; ++t) {
        if (codes[t] != kSortOk) {
            error = errors[t];
            return codes[t];
        }
    }
    return kSortOk;
}

} // namespace ferrant
