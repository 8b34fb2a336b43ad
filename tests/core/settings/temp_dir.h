#pragma once
// A fresh temporary folder for one test, removed with everything in it at the end.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace ferrant::test {

class TTempDir {
public:
    TTempDir() {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base / ("ferrant-settings-" + std::to_string(rd()));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    ~TTempDir() {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    // The folder with a trailing "/".
    std::string folder() const { return path_.string() + "/"; }
    std::string file(const std::string& name) const { return folder() + name; }
    // Creates sub (with parents) and answers its path with a trailing "/".
    std::string makeFolder(const std::string& sub) const {
        std::filesystem::create_directories(path_ / sub);
        return folder() + sub + "/";
    }
    void writeFile(const std::string& name, const std::string& content) const {
        std::ofstream(file(name), std::ios::binary) << content;
    }
    std::string readFile(const std::string& name) const {
        std::ifstream in(file(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    std::filesystem::path path_;
};

} // namespace ferrant::test
