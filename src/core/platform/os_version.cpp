/*
 * Builds a TOsVersion from two independent sources: an os-release file for the distribution's name
 * and uname for the kernel. osVersion drives the two parsers, prettyNameOf and kernelNumbers,
 * which work only on the text they are given. A source that gives nothing does not stop it; the
 * fields concerned keep a default.
 */
#include "core/platform/os_version.h"

#include "core/platform/files.h"

#include <sys/utsname.h>

#include <charconv>

namespace ferrant::platform {

std::string prettyNameOf(std::string_view text) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        // At the last line end is text.size(), so pos lands one past it and the loop ends.
        pos = end + 1;
        if (!line.starts_with("PRETTY_NAME=")) continue;
        std::string_view value = line.substr(12);
        while (!value.empty() && (value.back() == '\r' || value.back() == ' '))
            value.remove_suffix(1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        std::string out;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value[i] == '\\' && i + 1 < value.size()) ++i; // shell escapes: \" \\ \$ \`
            out += value[i];
        }
        return out;
    }
    return {};
}

void kernelNumbers(std::string_view release, int& major, int& minor) {
    major = minor = 0;
    const char* end = release.data() + release.size();
    // from_chars stops at the first character that is no digit: for "6.1.0-18-amd64" p is at the
    // first dot, and the second call reads 1. Without a dot there minor stays 0.
    auto [p, ec] = std::from_chars(release.data(), end, major);
    if (ec != std::errc() || p == end || *p != '.') return;
    std::from_chars(p + 1, end, minor);
}

TOsVersion osVersion() {
    TOsVersion v;
    for (const char* file : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::string text, why;
        if (readSmallFile(file, 64 * 1024, text, why) != TSmallFileResult::Read) continue;
        v.productName = prettyNameOf(text);
        if (!v.productName.empty()) break;
    }
    if (v.productName.empty()) v.productName = "Linux";
    utsname u{};
    if (::uname(&u) == 0) v.kernelRelease = u.release;
    kernelNumbers(v.kernelRelease, v.major, v.minor);
    return v;
}

} // namespace ferrant::platform
