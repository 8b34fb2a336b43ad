#pragma once
// What the operating system says of itself: the distribution's name (PRETTY_NAME of
// /etc/os-release) and the kernel's release and version numbers.

#include <string>
#include <string_view>

namespace ferrant::platform {

struct TOsVersion {
    std::string productName;   // "Debian GNU/Linux 12 (bookworm)"; "Linux" when os-release has none
    std::string kernelRelease; // "6.1.0-18-amd64"
    int major = 0;             // 6
    int minor = 0;             // 1
};

// Reads /etc/os-release (else /usr/lib/os-release) and uname.
TOsVersion osVersion();
// PRETTY_NAME of an os-release text (its quotes and escapes removed); empty when it has none.
std::string prettyNameOf(std::string_view osRelease);
// The leading "major.minor" of a kernel release.
void kernelNumbers(std::string_view release, int& major, int& minor);

} // namespace ferrant::platform
