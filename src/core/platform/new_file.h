#pragma once
// A copy's new file: written in the target's folder while it has no name at all (O_TMPFILE), so
// that a copy killed halfway leaves nothing behind, and given the target's name only once it is
// complete. Where the file system cannot make unnamed files it is a named "FRNxxxxxx.TMP" file
// beside the target, removed again unless it was placed. Also the copy of a file's data that
// keeps its holes.

#include "core/platform/file_ops.h"
#include "core/platform/rawfile.h"

#include <cstdint>
#include <functional>
#include <string>

namespace ferrant::platform {

class TNewFile {
public:
    TNewFile() = default;
    // Removes the file unless it was placed.
    ~TNewFile() { discard(); }
    TNewFile(const TNewFile&) = delete;
    TNewFile& operator=(const TNewFile&) = delete;

    // Makes the new, empty file (mode 0600) in folder (with a trailing "/"). False when neither
    // kind can be made there.
    bool create(const std::string& folder);
    // The open file to write (read and write).
    const TRawFile& file() const { return file_; }
    // True when the file has no name until it is placed.
    bool unnamed() const { return unnamed_; }

    // Gives the complete file the name target, which lies in the folder it was made in. Without
    // replace nothing is ever replaced (TargetExists when something has that name). With replace
    // an existing file of that name is replaced in one rename: the old file is never gone before
    // the new one has its name, and stays as it was when anything fails.
    TMoveResult place(const std::string& target, bool replace);
    // Closes and removes the file unless it was placed.
    void discard();

private:
    TRawFile file_;
    std::string folder_;
    std::string temp_; // the named file's path until it is placed; empty for an unnamed file
    bool unnamed_ = false;
    bool placed_ = false;
};

// For tests: with off, TNewFile makes the named file even where the file system could make an
// unnamed one, so that the way of file systems without O_TMPFILE can be tried anywhere.
void setUnnamedNewFiles(bool on);

// Gives the open file the owner and group (fchown), falling back to the group alone where the
// owner cannot be given (not privileged). True when both were given.
bool giveOwner(const TRawFile& file, std::uint32_t owner, std::uint32_t group);

// Copies the data of in (length bytes) to out at the same offsets, skipping the holes of in
// (SEEK_DATA and SEEK_HOLE; the whole file is data where the file system does not tell), and
// sets out's length to what was copied, so that holes stay holes. Blocks are at most block bytes;
// beforeBlock runs before each. The result: 0, -1 when a read failed, -2 when a write fell short
// (the disk is full), -3 when no buffer could be had.
int copyKeepingHoles(const TRawFile& in, const TRawFile& out, std::int64_t length, std::size_t block,
                     const std::function<void()>& beforeBlock);

} // namespace ferrant::platform
