/*
 * Turns the global list of search folders into directory groups and makes one worker for each
 * group. A grouping derives a text key per folder (a drive number, a mount text or the folder's
 * position), and folders with equal keys share a group. If a grouping for a run ends in a single
 * group, the folders are regrouped by position, and a lone folder may then be split into its
 * subfolders. The job-level steps fill the job's directory lists, and these must be complete
 * before the workers are made, since each worker receives a pointer to its group.
 */
#include "core/engine/dir_grouping.h"

#include "core/disks/drives.h"
#include "core/engine/find_file.h"
#include "core/engine/jobs.h"
#include "core/engine/scan_exclusions.h"
#include "core/engine/search_thread.h"
#include "core/platform/files.h"
#include "core/search/search_params.h"

#include <memory>

namespace ferrant {

std::vector<TDirSlot> searchFolders() {
    std::vector<TDirSlot> folders;
    const TDirList& dirs = searchDirList();
    // The slot bound is tested before the path is read, so a completely filled list ends the loop
    // without reading past it.
    for (int i = 0; i < kParSlots && dirs.paths[i][0] != 0; ++i)
        folders.push_back({std::string(fixedText(dirs.paths[i])), dirs.subdirs[i] != 0});
    return folders;
}

namespace {

// Adds folder to the group named key, making the group on its first folder.
void addToGroup(TDirLists& lists, const std::string& key, const TDirSlot& folder) {
    TDirGroup* group = lists.find(key);
    if (!group) group = &lists.addGroup(key);
    TDirLists::addEntry(*group, folder.path, folder.subfolders);
}

int driveNumber(const std::string& path, const std::vector<platform::TMount>& mounts,
                const TDriveTable& drives) {
    // With table indexes 0, 1 and 2 this ends as 3, and an empty table leaves it at 0. Being above
    // every index, it cannot merge a network folder with a numbered drive.
    int shared = 0; // network mounts and mounts the table lacks: one more than the largest number
    for (int i = 0; i < drives.Count(); ++i)
        shared = std::max(shared, drives.Objects(i).index + 1);
    const TmyDrive* drive = drives.find(platform::drivePart(path, mounts));
    if (!drive || drive->typeCode == driveNetwork || drive->index < 0) return shared;
    return drive->index;
}

// A folder on a file system such as proc or sysfs, which the scanner never enters; its
// subfolders must not become start folders of their own either.
bool onPseudoFileSystem(const std::string& folder) {
    TFolderExclusions mounts;
    mounts.preparePseudoMounts();
    return mounts.kindOfStartFolder(platform::withTrailingSlash(folder)).pseudo;
}

} // namespace

int groupFoldersPhysical(TDirLists& lists, const std::vector<TDirSlot>& folders,
                         const std::vector<platform::TMount>& mounts, const TDriveTable& drives) {
    lists.clear();
    for (const TDirSlot& folder : folders)
        addToGroup(lists, std::to_string(driveNumber(folder.path, mounts, drives)), folder);
    return lists.Count();
}

// Unlike the physical grouping, two network mounts get separate groups here, because the key is
// the mount's text and not the shared number.
int groupFoldersByDrive(TDirLists& lists, const std::vector<TDirSlot>& folders,
                        const std::vector<platform::TMount>& mounts) {
    lists.clear();
    for (const TDirSlot& folder : folders)
        addToGroup(lists, platform::drivePart(folder.path, mounts), folder);
    return lists.Count();
}

std::vector<std::string> sortedSubfolders(const std::string& folder) {
    TmyHashlist<void> names;
    TmyFindFile find;
    for (bool more = find.findFirst(folder); more; more = find.findNext()) {
        if (find.isDir()) names.AddKey(find.name());
    }
    find.findClose();
    names.Sort();
    std::vector<std::string> result;
    result.reserve(names.Count());
    for (int i = 0; i < names.Count(); ++i)
        result.push_back(names.Keys(i));
    return result;
}

int groupFoldersByFolder(TDirLists& lists, const std::vector<TDirSlot>& folders) {
    lists.clear();
    for (std::size_t i = 0; i < folders.size(); ++i) {
        TDirGroup& group = lists.addGroup(std::to_string(i));
        TDirLists::addEntry(group, folders[i].path, folders[i].subfolders);
    }
    // Keys are positions, so the count equals the number of folders. The empty test must come
    // before folders[0] is read.
    if (lists.Count() > 1 || folders.empty() || !folders[0].subfolders) return lists.Count();
    if (onPseudoFileSystem(folders[0].path)) return lists.Count();

    const std::string& top = folders[0].path;
    // Avoids a double slash: "/" stays "/", while "/data" becomes "/data/".
    std::string base = top.empty() || top.back() == '/' ? top : top + "/";
    std::vector<std::string> subs = sortedSubfolders(top);
    // Five subfolders split into two and three. A single one gives half = 0, so group 0 holds just
    // the top folder and group 1 the subfolder; with none, only group 0 is made.
    std::size_t half = subs.size() / 2;
    lists.clear();
    TDirGroup& first = lists.addGroup("0");
    // Entered without subfolders, because they follow as entries of their own and would otherwise
    // be scanned twice.
    TDirLists::addEntry(first, top, false);
    for (std::size_t i = 0; i < half; ++i)
        TDirLists::addEntry(first, base + subs[i], true);
    if (subs.size() > half) {
        TDirGroup& second = lists.addGroup("1");
        for (std::size_t i = half; i < subs.size(); ++i)
            TDirLists::addEntry(second, base + subs[i], true);
    }
    return lists.Count();
}

int groupFoldersForRun(TDirLists& lists, const std::vector<TDirSlot>& folders,
                       const std::vector<platform::TMount>& mounts, const TDriveTable& drives,
                       bool byPhysical, bool& groupedByDrive) {
    groupedByDrive = true;
    int groups = byPhysical ? groupFoldersPhysical(lists, folders, mounts, drives)
                            : groupFoldersByDrive(lists, folders, mounts);
    // Only exactly one group leads to regrouping; an empty folder list gives 0 and leaves
    // groupedByDrive true.
    if (groups == 1) {
        groupedByDrive = false;
        groups = groupFoldersByFolder(lists, folders);
    }
    return groups;
}

int prepDirListsPhysical(TFunc& job) {
    job.groupedByDrive = true;
    return groupFoldersPhysical(job.dirLists, searchFolders(), platform::readMounts(), driveTable());
}

int PrepDirListsByDrive(TFunc& job) {
    job.groupedByDrive = true;
    return groupFoldersByDrive(job.dirLists, searchFolders(), platform::readMounts());
}

int PrepDirListsByFolder(TFunc& job) {
    job.groupedByDrive = false;
    return groupFoldersByFolder(job.dirLists, searchFolders());
}

void CreateThreads(TFunc& job) {
    // Workers from an earlier call are dropped first, so that worker i matches group i.
    job.workers_.clear();
    for (int i = 0; i < job.dirLists.Count(); ++i) {
        job.workers_.push_back(std::make_unique<TSearchThread>(
            job.mode, i, false, job.fromSimplePage, job.easy, job.ext, &job.dirLists.group(i), nullptr));
    }
}

} // namespace ferrant
