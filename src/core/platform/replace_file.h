#pragma once
// A file that takes the place of another only once it is complete: it is written under a
// temporary name in the target's folder and renamed over the target at the end, so that a run
// that fails or is given up leaves the target as it was.

#include <cstdio>
#include <string>

namespace ferrant::platform {

class TReplacingFile {
public:
    TReplacingFile() = default;
    // Removes the temporary file unless it was committed.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Makes the temporary file beside target (beside the file a symbolic link names, when target
    // is one), with the target's permission bits, or 0666 less the umask for a new file. False,
    // with the reason in error, when target is a folder, an existing target may not be written,
    // or its folder takes no new file.
    bool open(const std::string& target, std::string& error);
    // The stream to write to; nullptr until open succeeded and after commit or discard.
    std::FILE* stream() const { return stream_; }
    // Flushes and closes the file and renames it over the target. False, with the reason in
    // error, when a write or the rename failed; the temporary file is then removed.
    bool commit(std::string& error);
    // Closes and removes the temporary file; the target stays as it was.
    void discard();

private:
    std::string target_;
    std::string temp_;
    std::FILE* stream_ = nullptr;
};

} // namespace ferrant::platform
