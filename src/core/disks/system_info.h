#pragma once
// The system-information panel's values: the operating system line and the size of a folder.

#include <atomic>
#include <cstdint>
#include <string>

namespace ferrant {

// "%s %s %d.%d" of the distribution's name, the kernel release and the kernel's major and minor
// version: "Debian GNU/Linux 12 (bookworm) 6.1.0-18-amd64 6.1".
std::string operatingSystemText();

// The sum of the sizes of all files below folder, in every subfolder (hidden ones too; folders
// count 0). Symbolic links are neither followed nor counted, other mounts below the folder are not
// entered, and a folder that cannot be read counts 0. Returns early (with what it has) once stop
// is set. Safe to call from any thread.
std::int64_t folderSize(const std::string& folder, const std::atomic<bool>* stop = nullptr);

} // namespace ferrant
