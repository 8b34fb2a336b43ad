#pragma once
// TLockedFile: a file opened for reading and writing (created when missing, never truncated) that
// several processes share, with advisory whole-file locks (flock) around each read-modify-write.
// The settings store uses it so that two running programs never lose each other's changes.

#include <cstddef>
#include <cstdint>
#include <string>

namespace ferrant::platform {

class TLockedFile {
public:
    TLockedFile() = default;
    ~TLockedFile() { close(); }
    TLockedFile(const TLockedFile&) = delete;
    TLockedFile& operator=(const TLockedFile&) = delete;

    // Opens path for reading and writing, creating it empty (mode 0666 less the umask) when it
    // does not exist; an existing file keeps its content. False with the system's reason in why.
    bool open(const std::string& path, std::string& why);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Waits for the lock (shared for readers, exclusive for a writer); false on an error.
    bool lock(bool exclusive) const;
    void unlock() const;

    // The file's length in bytes, -1 on an error.
    std::int64_t size() const;
    // Reads length bytes at offset; false unless all of them were read.
    bool readAt(void* buffer, std::size_t length, std::int64_t offset) const;
    // Writes length bytes at offset; false unless all of them were written.
    bool writeAt(const void* buffer, std::size_t length, std::int64_t offset) const;

private:
    int fd_ = -1;
};

// Holds a lock on a TLockedFile for one scope.
class TFileLockScope {
public:
    TFileLockScope(const TLockedFile& file, bool exclusive) : file_(file), held_(file.lock(exclusive)) {}
    ~TFileLockScope() {
        if (held_) file_.unlock();
    }
    TFileLockScope(const TFileLockScope&) = delete;
    TFileLockScope& operator=(const TFileLockScope&) = delete;
    bool held() const { return held_; }

private:
    const TLockedFile& file_;
    bool held_;
};

// Renames from to to unless to exists (renameat2 RENAME_NOREPLACE, else link and unlink). False
// with the system's reason in why; nothing is ever replaced.
bool renameNoReplace(const std::string& from, const std::string& to, std::string& why);

} // namespace ferrant::platform
