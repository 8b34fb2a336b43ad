// The sort benchmark's worker.
//
//   sort_bench make <list file> <records> <tree>   writes a list file of found-file records whose
//                                                   names, folders, sizes and dates come from the
//                                                   files below tree, repeated to the count
//   sort_bench sort <kind> <list file> <output> [budget MiB [record-runs]]
//                                                   sorts it with the sort engine, as TVLM::Sort does,
//                                                   and prints "ms=<wall> peak_kib=<VmHWM>
//                                                   anon_kib=<peak RssAnon, sampled>"; with
//                                                   record-runs, as where the list does not stay in
//                                                   the page cache (runs of whole records)
//   sort_bench check <kind> <input> <sorted>        verifies that sorted holds the records of
//                                                   input in the order of kind

#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/sort/sort_command.h"
#include "core/sort/sort_engine.h"
#include "core/sort/sort_keys.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace ferrant;

namespace {

long peakKib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

long statusKib(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::stol(line.substr(n + 1));
    return -1;
}

// The peak of the process's anonymous memory, sampled every few milliseconds while it lives: the
// memory the sort allocates, without the pages of files it maps (which VmHWM counts too).
class TAnonPeak {
public:
    TAnonPeak()
        : thread_([this] {
              while (!stop_.load()) {
                  peak_ = std::max(peak_.load(), statusKib("RssAnon"));
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~TAnonPeak() { stop(); }
    long stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        return std::max(peak_.load(), statusKib("RssAnon"));
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

// One file or folder of the sample tree, kept in memory once; makeList builds as many records from
// it as the count needs.
struct TEntry {
    std::string name, folder;
    std::int64_t size;
    double date;
    std::uint32_t attributes;
};

std::vector<TEntry> collect(const std::string& tree) {
    std::vector<TEntry> entries;
    std::error_code ec;
    const auto opts = fs::directory_options::skip_permission_denied;
    for (fs::recursive_directory_iterator it(tree, opts, ec), end; it != end; it.increment(ec)) {
        if (ec) continue;
        const fs::directory_entry& e = *it;
        if (e.is_symlink(ec)) continue;
        const bool dir = e.is_directory(ec);
        TEntry t;
        t.name = e.path().filename().string();
        t.folder = e.path().parent_path().string() + "/";
        t.size = dir ? 0 : static_cast<std::int64_t>(e.file_size(ec));
        const auto mtime = e.last_write_time(ec).time_since_epoch();
        t.date = 25569.0 + std::chrono::duration<double>(mtime).count() / 86400.0;
        t.attributes = dir ? kAttrDirectory : kAttrArchive;
        entries.push_back(std::move(t));
    }
    return entries;
}

int makeList(const std::string& path, long count, const std::string& tree) {
    const std::vector<TEntry> entries = collect(tree);
    // Besides giving a clear message, this keeps the modulo in the loop below from dividing by
    // zero.
    if (entries.empty()) {
        std::cerr << "no files below " << tree << "\n";
        return 1;
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer;
    buffer.reserve(4 << 20);
    for (long i = 0; i < count; ++i) {
        // The entries are used in rotation until the count is reached: with 3 entries and 7
        // records the picks are 0, 1, 2, 0, 1, 2, 0. A large list therefore holds many equal keys.
        const TEntry& e = entries[static_cast<std::size_t>(i) % entries.size()];
        TFoundRecord rec;
        makeFoundRecord(rec, {e.name, e.folder, e.size, e.date, e.attributes, false, nullptr});
        const char* p = reinterpret_cast<const char*>(&rec);
        buffer.insert(buffer.end(), p, p + sizeof rec);
        // Records are collected and written in blocks of about 4 MiB. The test comes after the
        // insert, so a block can pass the mark by less than one record, and clear() keeps the
        // capacity for the next one.
        if (buffer.size() >= (4u << 20)) {
            out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
            buffer.clear();
        }
    }
    // Writes the last, partly filled block; with a count of 0 it writes nothing and the file stays
    // empty.
    out.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::cout << "records=" << count << " distinct=" << entries.size() << "\n";
    // A failed stream stays failed, so this one test also covers the block writes in the loop.
    return out ? 0 : 1;
}

int sortList(int kind, const std::string& in, const std::string& out, long budgetMiB, bool recordRuns) {
    if (budgetMiB > 0) setSortMemoryBudget(static_cast<std::int64_t>(budgetMiB) << 20);
    if (recordRuns) setSortGatherLimit(0);
    const std::string command = TVLM::sortCommandText(kind, kFoundRecordLength);
    TSortControlBlock block;
    if (!makeSortControlBlock(block, in, out, "/dev/stderr")) return 1;
    TAnonPeak anon;
    const auto start = std::chrono::steady_clock::now();
    SSIHandle h = 0;
    std::int32_t rc = SSICreateFromCommandString(&h, command.c_str(), &block);
    if (rc == 0) {
        rc = SSISort(h);
        SSIFree(h);
    }
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    if (rc != 0) {
        char text[513];
        std::int32_t len = 512;
        SSIGetErrorMessage(rc, text, &len);
        std::cerr << "sort failed: " << text << "\n";
        return 1;
    }
    const long anonKib = anon.stop();
    std::cout << "ms=" << ms.count() << " peak_kib=" << peakKib() << " anon_kib=" << anonKib
              << " budget_mib=" << (sortMemoryBudget() >> 20) << "\n";
    return 0;
}

// An order-independent checksum of the records of a file: the sum of their FNV-1a hashes.
std::uint64_t checksum(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> rec(kFoundRecordLength);
    std::uint64_t sum = 0;
    // Only whole records are counted; a shorter remainder at the end of the file ends the loop
    // unhashed.
    while (in.read(rec.data(), kFoundRecordLength)) {
        std::uint64_t h = 1469598103934665603ull;
        for (char c : rec)
            h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        // Unsigned addition wraps and does not depend on order. A record that occurs twice counts
        // twice, whereas with XOR the pair would cancel out.
        sum += h;
    }
    return sum;
}

// Verifies that sorted holds the records of input in the order of kind.
int checkList(int kind, const std::string& input, const std::string& sorted) {
    TSortSpec spec;
    std::string error;
    parseSortCommand(TVLM::sortCommandText(kind, kFoundRecordLength), spec, error);
    const TRecordOrder order(spec);
    std::ifstream in(sorted, std::ios::binary);
    std::vector<std::uint8_t> prev(kFoundRecordLength), cur(kFoundRecordLength);
    TKeyArena prevArena, curArena;
    TKeyImage kp{};
    long n = 0;
    while (in.read(reinterpret_cast<char*>(cur.data()), kFoundRecordLength)) {
        curArena.clear();
        const TKeyImage kc = order.prepare(cur.data(), curArena);
        // Only a strictly greater predecessor is an error, so records with equal keys pass in
        // either order. The first record has no predecessor, and kp is still empty then.
        if (n > 0 && order.compare(kp, prev.data(), kc, cur.data()) > 0) {
            std::cerr << "out of order at record " << n << "\n";
            return 1;
        }
        prev.swap(cur);
        prevArena.clear();
        // The key is prepared again from prev in its own arena instead of copying kc, because
        // curArena is cleared at the start of the next round.
        kp = order.prepare(prev.data(), prevArena);
        ++n;
    }
    // Neighbours in order prove nothing about lost, repeated or altered records, so the contents
    // of both files are compared as well.
    if (checksum(input) != checksum(sorted)) {
        std::cerr << "the sorted file does not hold the same records\n";
        return 1;
    }
    std::cout << "checked=" << n << "\n";
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> a(argv + 1, argv + argc);
    if (a.size() == 4 && a[0] == "make") return makeList(a[1], std::stol(a[2]), a[3]);
    if ((a.size() == 4 || a.size() == 5 || (a.size() == 6 && a[5] == "record-runs")) && a[0] == "sort")
        return sortList(std::stoi(a[1]), a[2], a[3], a.size() >= 5 ? std::stol(a[4]) : 0, a.size() == 6);
    if (a.size() == 4 && a[0] == "check") return checkList(std::stoi(a[1]), a[2], a[3]);
    std::cerr << "usage: sort_bench make <file> <records> <tree> | sort <kind> <in> <out> [budget MiB "
                 "[record-runs]] | "
                 "check <kind> <input> <sorted>\n";
    return 2;
}
