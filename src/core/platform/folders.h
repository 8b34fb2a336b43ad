#pragma once
// Special folders. Every folder path returned here carries a trailing "/", except where empty.

#include <string>

namespace ferrant::platform {

// $XDG_CONFIG_HOME, else ~/.config; empty when neither can be found. Relative values of
// XDG_CONFIG_HOME and HOME are ignored (the XDG rule); without a usable HOME the home folder of
// the password database is taken.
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
// writable by others. Otherwise this user's own "FRNTmp-<uid>/" beside it, made and checked the
// same way; when that fails too, a new private folder "FRNTmp-XXXXXX/" (mkdtemp), and
// *madeForThisRun is set: the caller removes that one when the program ends. Empty on failure,
// with the reason in error.
std::string privateTempFolder(const std::string& base, std::string& error, bool* madeForThisRun = nullptr);

} // namespace ferrant::platform
