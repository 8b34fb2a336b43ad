#pragma once
// What the duplicate-search tests share: the job environment with the comparison's settings at
// their defaults, a duplicate search run to its end, the groups of its duplicates list, and an
// independent reference that groups the files of a tree by their full content.

#include "core/duplicates/compare_buffer.h"
#include "core/duplicates/dup_job.h"
#include "core/engine/jobs_support.h"
#include "core/lists/vlm_opt.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace ferrant::test {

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
    // left out and every file (device, inode) counted once, under its first path in name order.
    std::set<std::set<std::string>> referenceGroups() const {
        std::map<std::string, std::set<std::string>> byContent;
        std::set<std::pair<dev_t, ino_t>> seen;
        std::vector<std::string> paths;
        for (auto& e : std::filesystem::recursive_directory_iterator(tree.root()))
            if (e.is_regular_file() && !e.is_symlink()) paths.push_back(e.path().string());
        std::sort(paths.begin(), paths.end());
        for (const std::string& p : paths) {
            struct stat st {};
            ::stat(p.c_str(), &st);
            if (st.st_size == 0 || !seen.insert({st.st_dev, st.st_ino}).second) continue;
            std::ifstream in(p, std::ios::binary);
            std::ostringstream s;
            s << in.rdbuf();
            byContent[s.str()].insert(p.substr(tree.root().size()));
        }
        std::set<std::set<std::string>> out;
        for (auto& [content, files] : byContent)
            if (files.size() > 1) out.insert(files);
        return out;
    }
};

} // namespace ferrant::test
