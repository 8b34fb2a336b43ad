/*
 * Gives each test its own surroundings and turns files on disk into rows of the found-files list.
 * The constructor points the home folder, the temporary folder and the trash's mount folder into
 * the fixture tree before it creates the list, and the destructor puts the process-wide settings
 * back. To make a row, the file's lstat data is shaped into a record, its identity is noted with
 * the list and the record is appended; tests then select by the returned index. The identity is
 * the one found at that moment, so a test has to add the row first and change the file afterwards.
 */
#include "fileops_fixture.h"

#include "core/lists/list_identities.h"
#include "core/platform/files.h"
#include "core/platform/oledate.h"
#include "core/platform/trash.h"
#include "core/settings/frn_ini.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ferrant::test {

namespace fs = std::filesystem;

// The class declares tree before home_, so the tree already exists when home_ asks it for a
// folder. homeTrash() counts on the default data folder below HOME, so XDG_DATA_HOME must not name
// another one.
TFileOpsTest::TFileOpsTest()
    : home_("HOME", tree.addFolder("home").c_str()), dataHome_("XDG_DATA_HOME", nullptr) {
    oldTemp_ = frnSettings().tempFolder;
    frnSettings().tempFolder = tree.addFolder("frntmp") + "/";
    // No test may reach a real $topdir/.Trash-$uid: the fixture tree stands in for the mount.
    platform::setTrashTopdirOverride(tree.path("mnt"));
    // Two records in memory, the rest in the list file: runs must write back through Put.
    EXPECT_TRUE(list.Create(2, kFoundRecordLength));
}

TFileOpsTest::~TFileOpsTest() {
    // The list goes first, while the temporary folder setting is still the one it was created
    // under; the tree is destroyed only after this body.
    list.Destroy();
    platform::setTrashTopdirOverride({});
    frnSettings().tempFolder = oldTemp_;
}

std::int64_t TFileOpsTest::addRow(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    const bool folder = S_ISDIR(st.st_mode);
    std::string p = path;
    // Without this, "/a/b/" would give an empty name; now it gives the name "b" and the folder
    // "/a/".
    if (folder && p.back() == '/') p.pop_back();
    const auto slash = p.find_last_of('/');
    const std::string name = p.substr(slash + 1);
    std::uint32_t attr = folder ? kAttrDirectory : kAttrArchive;
    if ((st.st_mode & S_IWUSR) == 0) attr |= kAttrReadOnly;
    if (!name.empty() && name[0] == '.') attr |= kAttrHidden;
    const std::string folderText = p.substr(0, slash + 1);
    TFoundItem item;
    item.name = name;
    item.folder = folderText;
    item.size = folder ? 0 : static_cast<std::int64_t>(st.st_size);
    item.date = platform::oleDateFromFileTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    item.attributes = attr;
    TFoundRecord rec;
    makeFoundRecord(rec, item);
    return addRecordOf(rec, path);
}

std::int64_t TFileOpsTest::addFileRow(const std::string& rel, std::int64_t size) {
    if (!fs::exists(tree.path(rel))) tree.addFile(rel, size);
    return addRow(tree.path(rel));
}

std::int64_t TFileOpsTest::addRecord(const TFoundRecord& rec) {
    EXPECT_TRUE(list.Add(&rec));
    return list.Count() - 1;
}

std::int64_t TFileOpsTest::addRecordOf(const TFoundRecord& rec, const std::string& path) {
    struct stat st {};
    // With a trailing slash lstat would resolve a link to a folder and note the identity of its
    // target.
    EXPECT_EQ(::lstat(platform::withoutTrailingSlash(path).c_str(), &st), 0) << path;
    TListedId id;
    id.device = st.st_dev;
    id.inode = st.st_ino;
    id.size = S_ISDIR(st.st_mode) ? 0 : static_cast<std::int64_t>(st.st_size);
    id.mtimeSeconds = st.st_mtim.tv_sec;
    id.mtimeNanoseconds = st.st_mtim.tv_nsec;
    list.identities().add(rec, id);
    return addRecord(rec);
}

// Returns a copy: a test that edits it has to store it again with list.Put.
TFoundRecord TFileOpsTest::row(std::int64_t index) {
    TTextRecord rec{};
    EXPECT_TRUE(copyRecord(list, index, rec));
    return rec.file;
}

TSelection TFileOpsTest::all() const {
    TSelection s;
    for (std::int64_t i = 0; i < list.Count(); ++i)
        s.push_back(i);
    return s;
}

bool TFileOpsTest::exists(const std::string& rel) const {
    struct stat st {};
    // lstat does not follow links, so a link whose target is gone still exists here.
    return ::lstat(tree.path(rel).c_str(), &st) == 0;
}

std::string TFileOpsTest::content(const std::string& path) const {
    return readFile(path);
}

std::vector<std::string> TFileOpsTest::trashed() const {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a trash folder that was never created gives an empty result instead of an
    // exception.
    for (const auto& e : fs::directory_iterator(homeTrash() + "files", ec))
        names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

TOtherFileSystem::TOtherFileSystem(const std::string& besides) {
    struct stat here {
    }, shm{};
    // Equal device numbers mean a rename would work between the two, so the folder would be no use
    // for forcing a copy.
    if (::stat(besides.c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev)
        return;
    dir_.emplace("/dev/shm");
}

TOtherFileSystem::~TOtherFileSystem() = default;

} // namespace ferrant::test
