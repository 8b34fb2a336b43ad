/*
 * Maps a file extension and a job mode to one cell of the archive choice grid and reports whether
 * that cell is switched on. The extension gives the type through table lookups that ignore case,
 * and the mode gives the function through a switch. A 0 from either means there is no cell, so
 * AcceptsExtension answers false before it computes a grid index.
 */
#include "core/archives/archive_types.h"

#include <array>

namespace ferrant {
namespace {

// Extensions are ASCII; non-ASCII bytes never match, so ASCII folding suffices.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
        if (up(a[i]) != up(b[i])) return false;
    }
    return true;
}

constexpr std::array<std::string_view, 9> kZipVariants = {".SXW",  ".DOCX", ".WAR", ".JAR", ".XPI",
                                                          ".MMAP", ".U3I",  ".DGN", ".WMD"};
// The order carries the type numbers: the code returned is the position plus 1, so ".RAR" at index
// 4 gives 5. Inserting or moving an entry changes the codes of those after it.
constexpr std::array<std::string_view, 7> kTypeExtensions = {".ZIP", ".CAB", ".ARJ", ".LZH",
                                                             ".RAR", ".TAR", ".7Z"};

} // namespace

int archiveTypeOfExtension(std::string_view extension) {
    for (std::string_view v : kZipVariants)
        if (equalsIgnoringCase(extension, v)) return static_cast<int>(TArchiveType::ZIP);
    for (std::size_t t = 0; t < kTypeExtensions.size(); ++t)
        if (equalsIgnoringCase(extension, kTypeExtensions[t])) return static_cast<int>(t) + 1;
    return 0;
}

int archiveFunctionOfMode(TMode mode) {
    switch (mode) {
    case TMode::Find:
    case TMode::Large: return static_cast<int>(TArchiveFunction::SearchFiles);
    case TMode::DupSetSub:
    case TMode::Same:
    case TMode::DupSet: return static_cast<int>(TArchiveFunction::DuplicateFiles);
    case TMode::Text: return static_cast<int>(TArchiveFunction::SearchText);
    default: return 0;
    }
}

bool AcceptsExtension(TMode mode, std::string_view extension, const TOptions& opts) {
    int type = archiveTypeOfExtension(extension);
    int function = archiveFunctionOfMode(mode);
    if (type == 0 || function == 0) return false;
    return opts.archiveChoice[archiveChoiceIndex(function, type)] != 0;
}

bool AcceptsExtension(TMode mode, std::string_view extension) {
    return AcceptsExtension(mode, extension, options());
}

std::string_view fileExtension(std::string_view name) {
    std::size_t dot = name.rfind('.');
    // The dot stays in the result because the tables above hold it too. A name such as ".profile"
    // is all extension, and "a." gives just ".".
    return dot == std::string_view::npos ? std::string_view{} : name.substr(dot);
}

bool isExecutableExtension(std::string_view extension) {
    return equalsIgnoringCase(extension, ".EXE");
}

} // namespace ferrant
