#pragma once
// Special folders. Every folder path returned here carries a trailing "/", except where empty.

#include <string>

namespace ferrant::platform {

// $XDG_CONFIG_HOME, else ~/.config; empty when neither can be found.
std::string applicationDataFolder();
// $TMPDIR, else "/tmp/".
std::string platformTempFolder();
// The folder of /proc/self/exe.
std::string programFolder();
// Stand-ins for the Windows folder and the system folder: "/usr/" and "/usr/lib/".
std::string windowsFolder();
std::string systemFolder();
// $XDG_CACHE_HOME, else ~/.cache.
std::string internetCacheFolder();

// The private working folder "FRNTmp/" inside base (the platform's temporary folder): created with
// mode 0700 when missing and used only when it is a real directory owned by this user and not
// writable by others; otherwise a new private folder "FRNTmp-XXXXXX/" beside it. Empty on failure,
// with the reason in error.
std::string privateTempFolder(const std::string& base, std::string& error);

} // namespace ferrant::platform
