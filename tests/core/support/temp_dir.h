#pragma once
// TTempDir: a fresh private folder for one test, removed with everything in it when the object
// goes: never through a symbolic link, and with the owner's permissions given back to every
// folder first, so that folders a test made read-only or unreadable go too.

#include <string>
#include <vector>

namespace ferrant::test {

class TTempDir {
public:
    // A new folder "ferrant-test-XXXXXX" (mode 0700) in base, or in $TMPDIR (else /tmp) when base
    // is empty. Fails the running test (ADD_FAILURE) and leaves folder() empty when it cannot be
    // made.
    explicit TTempDir(const std::string& base = {});
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    // The folder with a trailing "/".
    const std::string& folder() const { return folder_; }
    // folder() + name.
    std::string file(const std::string& name) const { return folder_ + name; }
    // Creates sub (with parents) and answers its path with a trailing "/".
    std::string makeFolder(const std::string& sub) const;
    // Writes content as the whole file name (below the folder).
    void writeFile(const std::string& name, const std::string& content) const;
    // The whole content of file name; empty when it cannot be read.
    std::string readFile(const std::string& name) const;
    // The names in the folder (not recursive), sorted.
    std::vector<std::string> names() const;

private:
    std::string folder_;
};

// The whole content of the file at path; empty when it cannot be read.
std::string readFile(const std::string& path);
// Writes data as the whole file at path; fails the running test (ADD_FAILURE) when it cannot.
void writeFile(const std::string& path, const std::string& data);

// Removes name below the open folder parentFd and everything in it in the way ~TTempDir does.
// Every step is relative to an open folder, so paths beyond PATH_MAX go as well.
void removeTestTree(int parentFd, const char* name);

} // namespace ferrant::test
