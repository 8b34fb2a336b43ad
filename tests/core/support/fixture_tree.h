#pragma once
// TFixtureTree: a realistic folder tree in a fresh temporary folder, removed with everything in
// it when the object goes (also when unreadable folders were made, and never through a symbolic
// link). Paths given to the add functions are relative to the root ("a/b/c.txt"); missing parent
// folders are made on the way. Every add function returns the full path of what it made and
// fails the running test (ADD_FAILURE) when the file system refuses.

#include "core/support/temp_dir.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant::test {

// One member of a fixture archive: its path inside the archive ("dir/a.txt"; a trailing "/" makes
// a folder member), its content and its modification time (0: now).
struct TFixtureMember {
    std::string path;
    std::string content;
    std::time_t mtime = 0;
};

class TFixtureTree {
public:
    // Writes the archive file at path with the given members; true on success. Archive formats are
    // chosen by the writer (usually from the extension of path).
    using TArchiveWriter =
        std::function<bool(const std::string& path, const std::vector<TFixtureMember>& members)>;

    // A new, empty root folder (a TTempDir) in $TMPDIR (else /tmp).
    TFixtureTree();
    ~TFixtureTree();
    TFixtureTree(const TFixtureTree&) = delete;
    TFixtureTree& operator=(const TFixtureTree&) = delete;

    // The root, with a trailing "/".
    const std::string& root() const { return dir_.folder(); }
    // root() + rel.
    std::string path(std::string_view rel) const;

    std::string addFolder(std::string_view rel);
    // A file of exactly size bytes (a repeating text pattern; beyond 1 MiB the file is made sparse,
    // so a 4 GiB file costs no disk space).
    std::string addFile(std::string_view rel, std::int64_t size = 0);
    std::string addFileWithContent(std::string_view rel, std::string_view content);
    // Sets the modification time of an existing entry (not following a symbolic link).
    void setModified(std::string_view rel, std::time_t seconds, long nanoseconds = 0);
    // Local calendar time to seconds since the epoch (month 1 to 12).
    static std::time_t localTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
    // Clears the owner's write bit (the read-only attribute).
    void makeReadOnly(std::string_view rel);

    // A hard link rel to the existing file target (relative to the root).
    std::string addHardLink(std::string_view rel, std::string_view target);
    // A symbolic link rel whose text is target exactly as given (relative to the link's folder, or
    // absolute); target need not exist.
    std::string addSymlink(std::string_view rel, std::string_view target);
    std::string addFifo(std::string_view rel);
    // A folder with mode 000. Its contents (made before the mode is taken away) are given as files
    // relative to it. Whether the scan is really kept out depends on the user: see
    // canMakeUnreadable.
    std::string addUnreadableFolder(std::string_view rel, const std::vector<std::string>& files = {});
    // False when mode 000 does not keep this process out of a folder (running as root, or with
    // CAP_DAC_OVERRIDE / CAP_DAC_READ_SEARCH); tests that need unreadable folders skip then.
    static bool canMakeUnreadable();

    // Nested folders below rel whose deepest path (full, from "/") is at least minBytes long
    // (each level a 100-byte name); a file "deep.txt" of size 1 is made in the deepest folder.
    // Returns the deepest folder's full path with a trailing "/".
    std::string addLongPath(std::string_view rel, std::size_t minBytes);

    // Files with awkward names in folder rel, one byte each; returns their names in the order made:
    // blanks, quotes, non-ASCII, an invalid UTF-8 byte sequence, a 200-byte and a 255-byte name.
    std::vector<std::string> addOddNames(std::string_view rel);
    // The invalid UTF-8 name addOddNames makes ("bad-\xff\xfe-name.txt").
    static std::string invalidUtf8Name();

    // An archive at rel written by the installed archive writer. Fails the test when none is
    // installed or it fails.
    std::string addArchive(std::string_view rel, const std::vector<TFixtureMember>& members);
    // Installs the process-wide archive writer (an empty function removes it).
    static void setArchiveWriter(TArchiveWriter writer);
    static bool hasArchiveWriter();

private:
    std::string prepare(std::string_view rel); // full path, parents made
    TTempDir dir_;
};

} // namespace ferrant::test
