#pragma once
// Shared objects loaded by path.

#include <string>

namespace ferrant::platform {

// A shared object loaded from an exact path (never searched for along a library path), unloaded
// when the object goes.
class TSharedLibrary {
public:
    TSharedLibrary() = default;
    ~TSharedLibrary() { close(); }
    TSharedLibrary(const TSharedLibrary&) = delete;
    TSharedLibrary& operator=(const TSharedLibrary&) = delete;

    // Loads path, which must be absolute; false when it is not or cannot be loaded.
    bool open(const std::string& path);
    void close();
    bool isOpen() const { return handle_ != nullptr; }
    // The address of a C symbol, nullptr when the library has none of that name.
    void* symbol(const char* name) const;

private:
    void* handle_ = nullptr;
};

} // namespace ferrant::platform
