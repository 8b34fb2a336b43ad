#pragma once
// How the folders of a multi-threaded run are divided among its workers. Folders on one drive go
// to one group, so that each drive is read by one worker at a time while different drives are
// read in parallel; only when all folders are on one drive are the folders themselves divided.
//
// Every grouping takes the folders of searchDirList (slots in order up to the first empty one),
// first empties the directory lists it fills, keeps each group's entries in the order of the
// folders and orders the groups by their first folder. Each returns the number of groups.

#include "core/engine/dir_lists.h"
#include "core/platform/mounts.h"

#include <string>
#include <vector>

namespace ferrant {

class TDriveTable;
class TFunc;

// One folder to scan, as searchDirList holds it.
struct TDirSlot {
    std::string path;
    bool subfolders = false;
};

// The folders of searchDirList: slots in order up to the first empty one, at most 101.
std::vector<TDirSlot> searchFolders();

// By physical drive: the drive of a folder is the mount that holds it (the longest matching mount
// point of mounts); a drive of the drive table has its table position as number, while network
// mounts and mounts the table lacks share one extra number after the table's. One group per number.
int groupFoldersPhysical(TDirLists& lists, const std::vector<TDirSlot>& folders,
                         const std::vector<platform::TMount>& mounts, const TDriveTable& drives);
// By drive text: one group per mount point holding a folder, whatever its type.
int groupFoldersByDrive(TDirLists& lists, const std::vector<TDirSlot>& folders,
                        const std::vector<platform::TMount>& mounts);
// By folder: one group per folder. When that gives at most one group and the first folder is to
// be scanned with its subfolders, its direct subfolders (hidden ones too) are sorted by name
// without regard to case and divided instead: group 0 scans the folder's own files and the first
// n div 2 subfolders, group 1 (made only when there are more) the rest, each with its subfolders.
// A folder on a pseudo file system (proc, sysfs, devtmpfs...) is never divided: the scanner does
// not enter it, so none of its subfolders may be scanned as a start folder either.
int groupFoldersByFolder(TDirLists& lists, const std::vector<TDirSlot>& folders);

// The grouping of a multi-threaded run: by physical drive (byPhysical) or by drive text; when that
// gives exactly one group, by folder instead. groupedByDrive tells whether a drive grouping stood
// (it chooses the thread limit).
int groupFoldersForRun(TDirLists& lists, const std::vector<TDirSlot>& folders,
                       const std::vector<platform::TMount>& mounts, const TDriveTable& drives,
                       bool byPhysical, bool& groupedByDrive);

// The direct subfolders of folder, sorted by name without regard to case.
std::vector<std::string> sortedSubfolders(const std::string& folder);

// The job-level steps on the machine's mounts and drive table; the first two set the job's
// grouped-by-drive flag, the third clears it.
int prepDirListsPhysical(TFunc& job);
int PrepDirListsByDrive(TFunc& job);
int PrepDirListsByFolder(TFunc& job);

// Makes one suspended worker per group (worker i scans group i), with no job yet.
void CreateThreads(TFunc& job);

} // namespace ferrant
