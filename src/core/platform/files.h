#pragma once
// Files and folders.

#include <cstdint>
#include <string>

namespace ferrant::platform {

// Makes a new, empty, unique file "<prefix>XXXXXX.TMP" in folder (which carries a trailing "/"),
// mode 0600. Returns its path, or an empty text on failure.
std::string makeUniqueTempFile(const std::string& folder, const std::string& prefix);

bool isDirectory(const std::string& path);
bool fileExists(const std::string& path);
// Creates path with every missing parent (mode 0777 less the umask, or the given mode).
bool createFolders(const std::string& path, unsigned mode = 0777);
// Deletes one file (never a folder); false when it could not be deleted.
bool deleteFile(const std::string& path);
// path with a trailing "/" (unchanged when it already has one; "/" for an empty text is not
// added: an empty path stays empty).
std::string withTrailingSlash(const std::string& path);
// path without its trailing "/" ("/" itself stays "/").
std::string withoutTrailingSlash(std::string path);
// The folder part of a path, with its trailing "/" ("/a/b.txt" gives "/a/"; empty without "/").
std::string folderOfPath(const std::string& path);
// The last component of a path ("/a/b.txt" gives "b.txt").
std::string fileNameOfPath(const std::string& path);

} // namespace ferrant::platform
