#pragma once
// What the harnesses share: a private scratch folder for the files an input is written to (made
// once per process, removed at exit), and writing an input to a file there.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace ferrant::fuzz {

// The scratch folder, with a trailing "/".
inline const std::string& scratch() {
    struct TScratch {
        std::string path;
        TScratch() {
            std::string pattern = (std::filesystem::temp_directory_path() / "ferrant-fuzz-XXXXXX").string();
            if (::mkdtemp(pattern.data()) == nullptr) std::abort();
            path = pattern + "/";
        }
        ~TScratch() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const TScratch s;
    return s.path;
}

// Writes size bytes at data to the file at path, replacing it.
inline void writeFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!f) std::abort();
}

// Empties a folder below the scratch folder and makes it again.
inline std::string freshFolder(const std::string& name) {
    const std::string dir = scratch() + name + "/";
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    std::filesystem::create_directories(dir);
    return dir;
}

} // namespace ferrant::fuzz
