#pragma once
// The folder arguments of the search commands: made absolute, checked and sorted as the folder
// grid hands folders to the engine.

#include <string>
#include <vector>

namespace ferrant::cli {

// The folder argument as an absolute path with a trailing "/"; ends the program with kExitFailure
// when it names no folder.
std::string folderArgument(const std::string& command, const std::string& arg);

// The folder arguments as the folder grid hands them to the engine: each made absolute by
// folderArgument, sorted by path (byte order, so a folder comes before the folders below it) and
// exact duplicates dropped, so that the folder list can leave out the covered subfolders. Ends
// the program when one names no folder or its path is too long for the folder table.
std::vector<std::string> startFolders(const std::string& command, const std::vector<std::string>& args);

// Says on stderr which of the start folders (made by startFolders) cannot be listed, and why, and
// ends the program (kExitFailure) when none can; then names each start folder that lies in an
// excluded folder of the options in force (with the flag that lifts it). The search then runs as
// the options say.
void checkStartFolders(const std::string& command, const std::vector<std::string>& folders);

} // namespace ferrant::cli
