#pragma once
// What the duplicate-search tests share: the job environment with the comparison's settings at
// their defaults, a duplicate search run to its end, the groups of its duplicates list, and an
// independent reference that groups the files of a tree by their full content, compared file by
// file (device and inode) with the rows of the groups.

#include "core/duplicates/compare_buffer.h"
#include "core/duplicates/content_buckets.h"
#include "core/duplicates/dup_job.h"
#include "core/engine/jobs_support.h"
#include "core/lists/list_identities.h"
#include "core/lists/vlm.h"
#include "core/lists/vlm_opt.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace ferrant::test {

using TInode = std::pair<std::uint64_t, std::uint64_t>;

// The device and inode of the file at path (links followed); (0, 0) when there is none.
inline TInode inodeOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {0, 0};
    return {st.st_dev, st.st_ino};
}

// Every file row of list knows the file it names: the identity noted for it is that of the file
// at its path (which the file operations demand before they act on a row).
inline void expectRowsKnowTheirFiles(TVLM& list) {
    for (std::int64_t i = 0; i < list.Count(); ++i) {
        TFoundRecord rec;
        std::memcpy(&rec, list.Get(i), sizeof rec);
        if (rec.kind != kKindFile) continue;
        const std::string path = std::string(shortString(rec.folder)) + std::string(shortString(rec.name));
        const TListedId* id = list.identities().find(rec);
        ASSERT_NE(id, nullptr) << path;
        EXPECT_EQ(TInode(id->device, id->inode), inodeOf(path)) << path;
    }
}

struct TDupEnv : TJobEnv {
    TDupEnv() {
        frnSettings().useOptCompare = true;
        frnSettings().useArchiveOpt = false;
        frnSettings().useMemoryPercent = 50;
        frnSettings().minInMemoryPercent = 50;
        frnSettings().minItemsGrp = 40;
        frnSettings().maxFileSizeOpt = 10240;
        options().excludeHidden = 0;
    }
    ~TDupEnv() {
        setAvailableMemoryForTests(-1);
        TCompareBuffer::setAllocationLimit(-1);
        TVLMOpt::setBlockLimit(-1);
        setRunBucketsForTests(true);
        setContentHashMaskForTests(~std::uint64_t{0});
    }
    void choices(bool content, bool name, bool ignoreExt) {
        easy->sameContent = content;
        easy->sameName = name;
        easy->ignoreExt = ignoreExt;
    }
    // A duplicate search from the simple page over the whole tree.
    std::unique_ptr<TSame> run(bool content = true, bool name = false, bool ignoreExt = false) {
        choices(content, name, ignoreExt);
        searchIn({{"", true}});
        auto job = std::make_unique<TSame>(true, *easy, *ext);
        job->Go();
        return job;
    }
    // The duplicates list as groups: group number -> rows (relative paths, in list order).
    std::map<int, std::vector<std::string>> groups(const TDupFunc& job) const {
        std::map<int, std::vector<std::string>> out;
        TVLM* list = job.duplicatesList();
        for (std::int64_t i = 0; list && i < list->Count(); ++i) {
            TFoundRecord rec;
            std::memcpy(&rec, list->Get(i), sizeof rec);
            std::string row = rowText(list->Get(i));
            if (rec.inArchive) row += ":" + std::string(shortString(rec.member.memberPath));
            const int group = rec.group;
            out[group].push_back(row);
        }
        return out;
    }
    // The same without numbers or order: a set of sets.
    std::set<std::set<std::string>> groupSets(const TDupFunc& job) const {
        std::set<std::set<std::string>> out;
        for (auto& [g, rows] : groups(job))
            out.insert(std::set<std::string>(rows.begin(), rows.end()));
        return out;
    }
    // The reference: the regular files below the root grouped by full content, files of length 0
    // left out, each group as the sorted (device, inode) of its files, every file once.
    std::multiset<std::vector<TInode>> referenceGroups() const {
        std::map<std::string, std::set<TInode>> byContent;
        for (auto& e : std::filesystem::recursive_directory_iterator(tree.root())) {
            if (!e.is_regular_file() || e.is_symlink() || e.file_size() == 0) continue;
            std::ifstream in(e.path(), std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            byContent[s.str()].insert(inodeOf(e.path().string()));
        }
        std::multiset<std::vector<TInode>> out;
        for (auto& [content, files] : byContent)
            if (files.size() > 1) out.insert(std::vector<TInode>(files.begin(), files.end()));
        return out;
    }
    // The groups of the job's duplicates list in the same form, row by row: a file listed twice in
    // one group appears twice.
    std::multiset<std::vector<TInode>> groupFiles(const TDupFunc& job) const {
        std::map<int, std::vector<TInode>> byGroup;
        TVLM* list = job.duplicatesList();
        for (std::int64_t i = 0; list && i < list->Count(); ++i) {
            TFoundRecord rec;
            std::memcpy(&rec, list->Get(i), sizeof rec);
            const int group = rec.group; // a copy: the field is packed
            byGroup[group].push_back(
                inodeOf(std::string(shortString(rec.folder)) + std::string(shortString(rec.name))));
        }
        std::multiset<std::vector<TInode>> out;
        for (auto& [g, files] : byGroup) {
            std::sort(files.begin(), files.end());
            out.insert(files);
        }
        return out;
    }
};

} // namespace ferrant::test
