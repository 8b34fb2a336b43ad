#pragma once
// Files and folders.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ferrant::platform {

// Makes a new, empty, unique file "<prefix>XXXXXX.TMP" in folder (which carries a trailing "/"),
// mode 0600. Returns its path, or an empty text on failure.
std::string makeUniqueTempFile(const std::string& folder, const std::string& prefix);

bool isDirectory(const std::string& path);
// True when the folder at path can be listed; otherwise false with the system's reason.
bool canReadFolder(const std::string& path, std::string& reason);
bool fileExists(const std::string& path);
// Creates path with every missing parent (mode 0777 less the umask, or the given mode).
bool createFolders(const std::string& path, unsigned mode = 0777);
// Deletes one file (never a folder); false when it could not be deleted.
bool deleteFile(const std::string& path);
// What readSmallFile found.
enum class TSmallFileResult {
    Read,       // text holds the whole file
    Missing,    // no entry of that name
    NotRegular, // a FIFO, device, socket or folder (a link to one included): never read
    TooLarge,   // more than maxBytes
    Failed,     // it could not be opened or read
};
// Reads the whole file at path into text when it is a regular file of at most maxBytes (links are
// followed). A FIFO is not opened for long and never waited on; a device is never read. On any
// result but Read, text is empty and why says what was wrong.
TSmallFileResult readSmallFile(const std::string& path, std::size_t maxBytes, std::string& text,
                               std::string& why);

// path with a trailing "/" (unchanged when it already has one; "/" for an empty text is not
// added: an empty path stays empty).
std::string withTrailingSlash(const std::string& path);
// path without its trailing "/" ("/" itself stays "/").
std::string withoutTrailingSlash(std::string path);
// The folder part of a path, with its trailing "/" ("/a/b.txt" gives "/a/"; empty without "/").
std::string folderOfPath(const std::string& path);
// The last component of a path ("/a/b.txt" gives "b.txt").
std::string fileNameOfPath(const std::string& path);

// An open handle on a folder, through which a file in it has a short absolute name
// ("/proc/self/fd/<n>/<name>") however long the folder's own path is, for fixed-size name fields.
// The name is valid in this process while the handle is open.
class TFolderHandle {
public:
    TFolderHandle() = default;
    ~TFolderHandle();
    TFolderHandle(const TFolderHandle&) = delete;
    TFolderHandle& operator=(const TFolderHandle&) = delete;
    // Opens folder; false when it cannot be opened.
    bool open(const std::string& folder);
    // The short name of the file name (no folder part) in the folder.
    std::string shortName(const std::string& name) const;

private:
    int fd_ = -1;
};

} // namespace ferrant::platform
