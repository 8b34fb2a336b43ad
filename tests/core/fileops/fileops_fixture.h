#pragma once
// The fixture of the file operation tests: a fixture tree with a private HOME (and so a private
// home trash), the program's temporary folder inside it, a recording host, and a found-files list
// whose rows describe files of the tree as a search would have listed them.

#include "core/fileops/run_common.h"
#include "core/lists/found_record.h"
#include "core/lists/vlm.h"
#include "core/support/env_var.h"
#include "core/support/fixture_tree.h"
#include "core/support/recording_host.h"
#include "core/support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace ferrant::test {

class TFileOpsTest : public ::testing::Test {
protected:
    TFileOpsTest();
    ~TFileOpsTest() override;

    // Adds a row for the file or folder at the full path as the scanner would describe it now
    // (a folder as a kind-5 row), with the file noted as the listed one; returns its index.
    std::int64_t addRow(const std::string& path);
    // Adds a row for a file of the tree (made with size bytes when missing).
    std::int64_t addFileRow(const std::string& rel, std::int64_t size = 10);
    // Adds the record as it is.
    std::int64_t addRecord(const TFoundRecord& rec);
    // Adds the record with the file at path (an archive, for a member row) noted as the one the
    // search listed.
    std::int64_t addRecordOf(const TFoundRecord& rec, const std::string& path);
    TFoundRecord row(std::int64_t index);
    // Every index of the list, in order.
    TSelection all() const;

    bool exists(const std::string& rel) const;
    std::string content(const std::string& path) const;
    // The files in the home trash's files/ folder.
    std::vector<std::string> trashed() const;
    std::string homeTrash() const { return tree.path("home/.local/share/Trash/"); }

    // Runs a delete or copy run (its Delete or Run), keeping the outcome of every entry in outcomes.
    template <typename TRun> std::int64_t track(TRun& run, std::int64_t (TRun::*go)()) {
        run.view.entryDone = [this](std::int64_t i, TEntryOutcome o, const std::string&) { outcomes[i] = o; };
        return (run.*go)();
    }
    std::map<std::int64_t, TEntryOutcome> outcomes;

    TFixtureTree tree;
    TRecordingHost host;
    TVLM list;

private:
    TEnvVar home_;
    TEnvVar dataHome_;
    std::string oldTemp_;
};

// A private folder on another file system than the fixture tree (a tmpfs at /dev/shm), removed
// with everything in it afterwards; folder() is empty when there is none.
class TOtherFileSystem {
public:
    explicit TOtherFileSystem(const std::string& besides);
    ~TOtherFileSystem();
    TOtherFileSystem(const TOtherFileSystem&) = delete;
    TOtherFileSystem& operator=(const TOtherFileSystem&) = delete;
    // With a trailing "/".
    const std::string& folder() const { return dir_ ? dir_->folder() : none_; }

private:
    std::optional<TTempDir> dir_;
    std::string none_;
};

} // namespace ferrant::test
