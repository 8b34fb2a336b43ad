#pragma once
// What the job tests share: an environment that sets the process-wide
// state a job reads (options, settings, the prepared folder lists, the host) for one test and
// restores it afterwards. Rows of a result list are described relative to the fixture root.

#include "core/engine/jobs.h"
#include "core/engine/thread_handler.h"
#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/search/search_params.h"
#include "core/settings/frn_ini.h"
#include "core/settings/options.h"
#include "core/support/fixture_tree.h"
#include "core/support/recording_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ferrant::test {

struct TJobEnv {
    TJobEnv() : savedSettings(frnSettings()) {
        defaultOptions(options());
        options().searchArchives = 0;
        options().ignoreZeroLength = 0;
        options().multiThreaded = 0;
        frnSettings().tempFolder = temp.root();
        frnSettings().ItemsInMem = 20; // lists spill into their files early
        std::random_device rd;
        setScanSemaphoreName("frnTestJobs_" + std::to_string(rd()));
        setFixedText(easy->filePattern, "*");
        setFixedText(ext->filePatterns[0], "*");
        clearDirLists();
    }
    ~TJobEnv() {
        clearDirLists();
        setScanSemaphoreName("");
        frnSettings() = savedSettings;
        defaultOptions(options());
    }
    TJobEnv(const TJobEnv&) = delete;
    TJobEnv& operator=(const TJobEnv&) = delete;

    static void clearDirLists() {
        std::memset(&searchDirList(), 0, sizeof(TDirList));
        std::memset(&exclDirList(), 0, sizeof(TDirList));
    }

    // The simple page's folder table: folders relative to the tree's root ("" is the root), each
    // with its subfolder flag; then prepSearchDirs as a start handler runs it.
    void searchIn(const std::vector<std::pair<std::string, bool>>& folders) {
        for (int i = 0; i < kParSlots; ++i)
            setFixedText(easy->dirs[i], "");
        int i = 0;
        for (const auto& [rel, sub] : folders) {
            setFixedText(easy->dirs[i], tree.path(rel.empty() || rel.back() == '/' ? rel : rel + "/"));
            easy->dirSearch[i] = 1;
            easy->dirSubdirs[i] = sub ? 1 : 0;
            ++i;
        }
        prepSearchDirs(true, *easy, *ext, false);
    }
    void pattern(const std::string& p) { setFixedText(easy->filePattern, p); }

    // "folder/name" of a record relative to the root (a folder row: "folder/"), and its size.
    std::string rowText(const std::uint8_t* row) const {
        TFoundRecord rec;
        std::memcpy(&rec, row, sizeof rec);
        std::string folder(shortString(rec.folder));
        if (folder.compare(0, tree.root().size(), tree.root()) == 0)
            folder = folder.substr(tree.root().size());
        return folder + std::string(shortString(rec.name));
    }
    std::vector<std::string> rows(TVLM* list) const {
        std::vector<std::string> out;
        if (!list) return out;
        for (std::int64_t i = 0; i < list->Count(); ++i)
            out.push_back(rowText(list->Get(i)));
        return out;
    }
    std::vector<std::int64_t> sizes(TVLM* list) const {
        std::vector<std::int64_t> out;
        if (!list) return out;
        for (std::int64_t i = 0; i < list->Count(); ++i) {
            TFoundRecord rec;
            std::memcpy(&rec, list->Get(i), sizeof rec);
            out.push_back(rec.size);
        }
        return out;
    }

    // Waits (at most 20 s) until a job's run has ended.
    static bool waitForEnd(const TFunc& job) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!job.runEnded()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    TFrnSettings savedSettings;
    TFixtureTree temp; // list files live here, outside the scanned tree
    TFixtureTree tree;
    TRecordingHost host;
    std::unique_ptr<EasyPar> easy = std::make_unique<EasyPar>();
    std::unique_ptr<ExtPar> ext = std::make_unique<ExtPar>();
};

} // namespace ferrant::test
