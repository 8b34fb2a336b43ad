#pragma once
// Test archives, written with libarchive's writer, and helpers to look at what was extracted.

#include "core/support/fixture_tree.h"
#include "core/support/temp_dir.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace ferrant::test {

enum class TMemberType { File, Folder, Symlink, Hardlink, Fifo, CharDevice };

struct TTestMember {
    std::string path;
    std::string data; // contents of a file member
    TMemberType type = TMemberType::File;
    unsigned perm = 0644;           // may carry set-id bits
    std::time_t mtime = 1700000000; // 2023-11-14 22:13:20 UTC
    std::string link;               // target of a symbolic or hard link
};

TTestMember fileMember(std::string path, std::string data, unsigned perm = 0644,
                       std::time_t mtime = 1700000000);
TTestMember folderMember(std::string path, unsigned perm = 0755);
// A symbolic link, hard link, FIFO or character device member (link: the link's target).
TTestMember specialMember(std::string path, TMemberType type, std::string link = {});

enum class TTestFormat { Zip, SevenZip, Tar, TarGz };

// Writes the members, in order, as an archive of the given format at path. With a passphrase
// (zip only) the file members are encrypted. Fails the test (ADD_FAILURE) on a writer error and
// answers false then.
bool writeArchive(const std::string& path, TTestFormat format, const std::vector<TTestMember>& members,
                  const std::string& passphrase = {});

// The archive writer of fixture trees (TFixtureTree::setArchiveWriter): 7-Zip for ".7z", tar for
// ".tar", gzip-compressed tar for ".tgz", ZIP for everything else (".zip", ".docx", ...). A member
// path ending in "/" is a folder; an mtime of 0 is 1700000000.
bool writeFixtureArchive(const std::string& path, const std::vector<TFixtureMember>& members);

// The names in a folder (not recursive), sorted; empty when it does not exist.
std::vector<std::string> folderNames(const std::string& folder);
// Every path below folder, relative to it, sorted, folders with a trailing "/".
std::vector<std::string> treeNames(const std::string& folder);

} // namespace ferrant::test
