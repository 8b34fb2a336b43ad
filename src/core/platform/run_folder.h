#pragma once
// The run folder: each running program keeps its working files (list files, sort files, the
// extraction folder) in a folder of its own, "FRNRun-XXXXXX/" inside the temporary folder, and
// holds an advisory lock (flock) on it for as long as it runs. The lock goes with the process,
// however it ends (kill -9 and crashes included), so the next start of any Ferrant program
// removes every run folder whose lock nobody holds: list files cannot outlive their run.
//
// A folder is made as "FRNNew-XXXXXX", locked, and only then renamed to its "FRNRun-" name, so a
// start never sees a run folder before its owner holds the lock.

#include <string>

namespace ferrant::platform {

class TRunFolder {
public:
    TRunFolder() = default;
    // Removes the folder with everything in it (close()).
    ~TRunFolder() { close(); }
    TRunFolder(const TRunFolder&) = delete;
    TRunFolder& operator=(const TRunFolder&) = delete;

    // Removes the stale run folders in base (removeStaleRunFolders), then makes, locks and names
    // this run's folder in base (which carries a trailing "/"), mode 0700. False with the reason
    // in why; the object is then not open.
    bool open(const std::string& base, std::string& why);
    // Removes the folder and its content (never following a symbolic link) and drops the lock.
    void close();
    bool isOpen() const { return lockFd_ >= 0; }
    // The folder with a trailing "/"; empty when not open.
    const std::string& path() const { return path_; }

private:
    std::string path_;
    int lockFd_ = -1;
};

// True when the folder open at dirFd is the run folder of a running program: someone holds its
// lock. Probed with a shared lock that is given back at once, so it never blocks.
bool isRunFolderHeld(int dirFd);

// Removes every "FRNRun-*" folder in base that belongs to this user and whose lock nobody holds,
// with its content. Answers how many were removed.
int removeStaleRunFolders(const std::string& base);

} // namespace ferrant::platform
