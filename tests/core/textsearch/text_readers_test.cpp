// The text search with reader threads against the search of one file after another (the same job
// with the multi-threaded option off): on random trees, many small files and a few large ones,
// the two lists are the same record for record, with the same counters, and both agree with a
// naive search of each file; unreadable files and documents come out the same; a stop keeps a
// prefix of the list, never a gap.

#include "core/settings/options.h"
#include "core/textsearch/doc_filters.h"
#include "text_harness.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

using namespace std::string_literals;

namespace ferrant::test {
namespace {

// Resets the readers' test settings however a test ends.
struct TReaderSettings {
    TReaderSettings(int readers, const TTextReaders::TLimits& limits = {}) {
        TTextReaders::setReaderCount(readers);
        TTextReaders::setLimits(limits);
    }
    ~TReaderSettings() {
        TTextReaders::setReaderCount(-1);
        TTextReaders::setLimits({});
    }
};

struct TResult {
    std::vector<std::string> records; // each list record, byte for byte
    std::int64_t hits = 0, foundFiles = 0, foundSize = 0, foundText = 0, unreadable = 0;
    std::vector<std::string> infos; // what the job said at its end
    bool operator==(const TResult&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TResult& r) {
    return os << r.records.size() << " records, " << r.hits << " hits, " << r.foundFiles << " files, "
              << r.foundSize << " bytes, " << r.unreadable << " unreadable";
}

struct TReadersEnv : TTextEnv {
    // The job over the whole tree: readers = 0 searches each file on the job's thread.
    TResult search(int readers, const TTextReaders::TLimits& limits = {}) {
        TReaderSettings settings(readers, limits);
        options().multiThreaded = readers > 0 ? 1 : 0;
        searchIn({{"", true}});
        const std::size_t callsBefore = host.callsOf("info-line").size();
        TText job(true, *ext, *easy);
        if (filters) job.setDocFilters(filters);
        TResult r;
        r.hits = job.Go();
        for (std::int64_t i = 0; job.resultList() && i < job.resultList()->Count(); ++i)
            r.records.emplace_back(reinterpret_cast<const char*>(job.resultList()->Get(i)),
                                   sizeof(TTextRecord));
        r.foundFiles = job.foundCount;
        r.foundSize = job.foundSize;
        r.foundText = job.foundTextLines;
        r.unreadable = job.unreadableFiles();
        const std::vector<std::string> infos = host.callsOf("info-line");
        r.infos.assign(infos.begin() + static_cast<std::ptrdiff_t>(callsBefore), infos.end());
        return r;
    }
    const TDocFilters* filters = nullptr;
};

// --- The naive reference: every leftmost occurrence, going on behind it ---------------------------

struct TNaive {
    std::int64_t hits = 0;
    std::vector<std::int64_t> hitLines; // from 1, each once
};

TNaive naive(const std::string& content, const std::string& pattern, bool fold, bool skipNul) {
    const auto key = [fold](unsigned char c) { return (fold && c >= 'a' && c <= 'z') ? c - 32 : c; };
    std::vector<std::pair<int, std::int64_t>> bytes; // the bytes that count, with their lines
    std::int64_t line = 1;
    for (unsigned char c : content) {
        if (!(skipNul && c == 0)) bytes.emplace_back(key(c), line);
        if (c == '\n') ++line;
    }
    TNaive r;
    for (std::size_t i = 0; i + pattern.size() <= bytes.size();) {
        std::size_t j = 0;
        while (j < pattern.size() && bytes[i + j].first == key(static_cast<unsigned char>(pattern[j])))
            ++j;
        if (j < pattern.size()) {
            ++i;
            continue;
        }
        ++r.hits;
        const std::int64_t l = bytes[i + pattern.size() - 1].second;
        if (r.hitLines.empty() || r.hitLines.back() != l) r.hitLines.push_back(l);
        i += pattern.size();
    }
    return r;
}

// --- Random trees ------------------------------------------------------------------------------

struct TTreeShape {
    int smallFiles;
    int largeFiles;        // 0.6 to 1.3 MB, across read blocks
    bool hugeFile = false; // one of 6 MiB, which shows its own progress
};

// Text of the letters of the patterns below, line feeds, blanks, 0 bytes and upper case.
std::string randomText(std::mt19937& rng, std::size_t size) {
    static const std::string letters = "nneeddllee NEEDLE\n\n\n  \0xyxy-cat(cat)"s;
    std::uniform_int_distribution<std::size_t> pick(0, letters.size() - 1);
    std::string s(size, ' ');
    for (char& c : s)
        c = letters[pick(rng)];
    // Now and then a whole occurrence, so that most small files have hits.
    std::uniform_int_distribution<int> coin(0, 2);
    if (size > 8 && coin(rng) != 0) s.replace(size / 2, 6, "needle");
    return s;
}

std::map<std::string, std::string> makeTree(TFixtureTree& tree, unsigned seed, const TTreeShape& shape) {
    std::mt19937 rng(seed);
    std::map<std::string, std::string> files; // relative path -> content
    const std::vector<std::string> folders = {"", "a/", "a/b/", "a/b/c/", "d/", "d/e/", "f/"};
    std::uniform_int_distribution<std::size_t> folder(0, folders.size() - 1);
    std::uniform_int_distribution<std::size_t> smallSize(0, 400);
    std::uniform_int_distribution<std::size_t> largeSize(600000, 1300000);
    const auto add = [&](const std::string& name, std::size_t size) {
        const std::string rel = folders[folder(rng)] + name;
        files[rel] = randomText(rng, size);
        tree.addFileWithContent(rel, files[rel]);
    };
    for (int i = 0; i < shape.smallFiles; ++i)
        add("s" + std::to_string(i) + ".txt", smallSize(rng));
    for (int i = 0; i < shape.largeFiles; ++i)
        add("L" + std::to_string(i) + ".txt", largeSize(rng));
    if (shape.hugeFile) add("huge.txt", 6 * 1024 * 1024 + 17);
    return files;
}

// --- The cases -----------------------------------------------------------------------------------

struct TSearchMode {
    std::string name;
    std::function<void(TReadersEnv&)> set;
};

const std::vector<TSearchMode>& searchModes() {
    static const std::vector<TSearchMode> modes = {
        {"LineNumbers",
         [](TReadersEnv& e) {
             e.text("needle");
             e.tp().showFoundLine = e.tp().showLineNumber = 1;
         }},
        {"FilesOnlyCase",
         [](TReadersEnv& e) {
             e.text("EE");
             e.tp().caseSensitive = 1;
         }},
        {"Context",
         [](TReadersEnv& e) {
             e.text("dle");
             e.lines(2, 1);
             e.tp().showLineNumber = 1;
         }},
        {"FrequentWithContext",
         [](TReadersEnv& e) {
             e.text("e");
             e.lines(1, 1);
         }},
        {"WholeWords",
         [](TReadersEnv& e) {
             e.text("cat");
             e.tp().wholeWords = 1;
             e.tp().showFoundLine = 1;
         }},
        {"FirstOnlyWithAfter",
         [](TReadersEnv& e) {
             e.text("needle");
             e.tp().firstOnly = 1;
             e.lines(0, 2);
         }},
        {"Fast",
         [](TReadersEnv& e) {
             e.text("needle");
             e.tp().fastSearch = 1;
         }},
        {"HexWithZero",
         [](TReadersEnv& e) {
             e.hex("e\0"s, "6500");
             e.tp().showFoundLine = 1;
         }},
    };
    return modes;
}

class TextReaders : public ::testing::TestWithParam<TSearchMode> {};

TEST_P(TextReaders, TheListIsTheOneOfTheSearchOfOneFileAfterAnother) {
    TReadersEnv env;
    GetParam().set(env);
    makeTree(env.tree, 7, {400, 3});
    const TResult single = env.search(0);
    ASSERT_GT(single.foundFiles, 0);
    // Several reader counts, and limits so small that the window is full at every file, the
    // later tasks wait for the budget and the oldest one hands its rows over while it is searched.
    const std::vector<std::pair<int, TTextReaders::TLimits>> runs = {
        {8, {}}, {3, {}}, {1, {}}, {4, {3, 1, 2}}, {8, {1, 1, 1}}};
    for (const auto& [readers, limits] : runs)
        EXPECT_EQ(env.search(readers, limits), single)
            << readers << " readers, window " << limits.window << ", budget " << limits.rowBudget;
}

INSTANTIATE_TEST_SUITE_P(Modes, TextReaders, ::testing::ValuesIn(searchModes()),
                         [](const ::testing::TestParamInfo<TSearchMode>& info) { return info.param.name; });

// The rows of the list as "F:<path>" and "<line number>" rows, file by file.
std::map<std::string, std::vector<std::int64_t>> hitLinesByFile(const TReadersEnv& env, const TResult& r) {
    std::map<std::string, std::vector<std::int64_t>> out;
    std::string file;
    for (const std::string& bytes : r.records) {
        TTextRecord rec;
        std::memcpy(&rec, bytes.data(), sizeof rec);
        if (rec.file.kind != kKindTextLine) {
            file = env.rowText(reinterpret_cast<const std::uint8_t*>(bytes.data()));
            out[file];
        } else {
            out[file].push_back(std::stoll(std::string(shortString(rec.lineText))));
        }
    }
    return out;
}

TEST(TextReadersReference, ManySmallFilesAFewLargeOnesAgreeWithANaiveSearch) {
    for (unsigned seed : {1u, 2u, 3u}) {
        TReadersEnv env;
        const std::map<std::string, std::string> files = makeTree(env.tree, seed, {1500, 4, seed == 1});
        env.text("needle");
        env.tp().showFoundLine = env.tp().showLineNumber = 1;
        const TResult multi = env.search(8);
        EXPECT_EQ(multi, env.search(0)) << "seed " << seed;

        std::map<std::string, std::vector<std::int64_t>> expected;
        std::int64_t hits = 0, size = 0;
        for (const auto& [rel, content] : files) {
            const TNaive n = naive(content, "needle", true, true);
            hits += n.hits;
            if (n.hits == 0) continue;
            expected[rel] = n.hitLines;
            size += static_cast<std::int64_t>(content.size());
        }
        EXPECT_EQ(hitLinesByFile(env, multi), expected) << "seed " << seed;
        EXPECT_EQ(multi.hits, hits);
        EXPECT_EQ(multi.foundFiles, static_cast<std::int64_t>(expected.size()));
        EXPECT_EQ(multi.foundSize, size);
        if (seed == 1) {
            EXPECT_GT(env.host.callsOf("fileProgress").size(), 0u) << "the large file shows its progress";
        }
    }
}

// Takes this process's effective user to nobody (the real and saved ones stay root, so that it
// comes back), so that files of mode 000 cannot be opened.
class TAsNobody {
public:
    TAsNobody() { ok_ = ::setgroups(0, nullptr) == 0 && ::setegid(65534) == 0 && ::seteuid(65534) == 0; }
    ~TAsNobody() {
        (void)::seteuid(0);
        (void)::setegid(0);
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

TEST(TextReadersReference, UnreadableFilesAreReportedAsBySearchingOneFileAfterAnother) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user (nobody)";
    TReadersEnv env;
    makeTree(env.tree, 11, {300, 1});
    for (const std::string rel : {"locked1.txt", "a/locked2.txt", "a/b/c/locked3.txt"}) {
        env.tree.addFileWithContent(rel, "a needle behind a lock\n");
        ASSERT_EQ(::chmod(env.tree.path(rel).c_str(), 0), 0);
    }
    // The second user walks the tree and writes the lists.
    for (const auto& e : std::filesystem::recursive_directory_iterator(env.tree.root())) {
        if (e.is_directory()) {
            ASSERT_EQ(::chmod(e.path().c_str(), 0755), 0);
        }
    }
    ASSERT_EQ(::chmod(env.tree.root().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(env.temp.root().c_str(), 0777), 0);
    env.text("needle");
    env.tp().showFoundLine = 1;

    TResult single, multi;
    {
        TAsNobody nobody;
        if (!nobody.ok()) GTEST_SKIP() << "cannot take the effective user nobody here";
        single = env.search(0);
        multi = env.search(6, {5, 1, 4});
    }
    EXPECT_EQ(single.unreadable, 3);
    EXPECT_EQ(multi, single);
    ASSERT_FALSE(single.infos.empty());
    EXPECT_EQ(single.infos.back(), "Not searched, could not be read: 3 files");
}

TEST(TextReadersReference, DocumentsAreSearchedInTheirTextAndTheirTextsAreDeleted) {
    TDocFilters filters;
    filters.load(FERRANT_FILTER_DIR);
    ASSERT_TRUE(filters.loaded(1)) << "RTF2TXT.so in " << FERRANT_FILTER_DIR;
    TReadersEnv env;
    env.filters = &filters;
    makeTree(env.tree, 5, {200, 0});
    for (int i = 0; i < 20; ++i) {
        const std::string rel = (i % 2 ? "a/" : "d/e/") + std::to_string(i) + ".rtf";
        env.tree.addFileWithContent(rel, i % 3 ? R"({\rtf1 the ne\'65dle\par x})" : "not rtf, a needle");
    }
    env.text("needle");
    env.tp().showLineNumber = 1;
    EXPECT_EQ(env.search(8, {4, 1, 1}), env.search(0));
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::recursive_directory_iterator(env.temp.root()))
        if (e.is_regular_file()) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{}) << "every converted text is deleted";
}

// The readers open files by their whole path; a path too long for that is opened inside its
// folder, as the search on the job's thread does.
TEST(TextReadersReference, AFileWhosePathIsTooLongForOneCallIsSearchedAllTheSame) {
    TReadersEnv env;
    makeTree(env.tree, 3, {50, 0});
    const std::string deepest = env.tree.addLongPath("long", 3850);
    ASSERT_LT(deepest.size(), 4000u);
    const std::string name = std::string(4100 - deepest.size(), 'n') + ".txt";
    ASSERT_LE(name.size(), 255u);
    // Written inside its folder: the whole path is too long for one call here too.
    const int dir = ::open(deepest.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(dir);
    ASSERT_GE(fd, 0);
    const std::string text = "a needle deep down\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ::close(fd);
    env.text("needle deep");
    env.tp().showFoundLine = 1;
    const TResult single = env.search(0);
    EXPECT_EQ(single.foundFiles, 1) << "the job's own search opens it inside its folder";
    EXPECT_EQ(single.unreadable, 0);
    EXPECT_EQ(env.search(4), single);
}

// A stop keeps the beginning of the list: the files before it whole, the one it came in perhaps
// in part, nothing after it.
TEST(TextReadersReference, AStopInTheMiddleKeepsAPrefixOfTheList) {
    TReadersEnv env;
    makeTree(env.tree, 21, {900, 3});
    env.text("e");
    env.lines(1, 1);
    const TResult full = env.search(0);
    for (const int stopAt : {50, 300, 700}) {
        for (const int readers : {0, 8}) {
            int calls = 0;
            env.host.onProcessEvents = [&env, &calls, stopAt] {
                if (++calls == stopAt && env.host.stopHandler()) env.host.stopHandler()();
            };
            const TResult stopped = env.search(readers, {readers == 8 ? 64u : 1024u, 4096, 64});
            env.host.onProcessEvents = {};
            ASSERT_LT(stopped.records.size(), full.records.size()) << "stop at " << stopAt;
            const auto prefixEnd = full.records.begin() + static_cast<std::ptrdiff_t>(stopped.records.size());
            EXPECT_TRUE(std::equal(full.records.begin(), prefixEnd, stopped.records.begin()))
                << readers << " readers, stop at " << stopAt << ": " << stopped.records.size() << " of "
                << full.records.size() << " records";
            EXPECT_LE(stopped.hits, full.hits);
        }
    }
}

} // namespace
} // namespace ferrant::test
