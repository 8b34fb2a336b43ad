#pragma once
// The modes of the main window. A job carries the mode of the window that started it, so the same
// values name the job kinds; the sub-jobs of a duplicates-between-folder-sets search carry
// DupSetSub. The values are the numbers the program has always used for them.

namespace ferrant {

enum class TMode : int {
    None = -1,     // no mode chosen yet
    DupSetSub = 0, // a sub-job (source or search folders) of a DupSet search
    Find = 1,      // file search
    Same = 2,      // duplicates
    Text = 3,      // text search
    DupSet = 4,    // duplicates between folder sets
    Disk = 5,      // disk overview; runs no job
    Large = 6,     // largest files
};

// True for the modes that keep a simple and an extended parameter page of their own.
constexpr bool hasParamPages(TMode mode) {
    return mode == TMode::Find || mode == TMode::Same || mode == TMode::Text;
}

} // namespace ferrant
