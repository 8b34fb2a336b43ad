#pragma once
// Which files the scanner offers to the archive reader: the archive types by extension and the
// archive choice grid of the options record.

#include "core/host/modes.h"
#include "core/settings/options.h"

#include <string_view>

namespace ferrant {

// The archive type (1 ZIP, 2 CAB, 3 ARJ, 4 LZH, 5 RAR, 6 TAR, 7 7Z) of an extension given with
// its dot, compared ignoring case; 0 when it is none of them. The ZIP type also takes the ZIP
// variants .SXW, .DOCX, .WAR, .JAR, .XPI, .MMAP, .U3I, .DGN and .WMD.
int archiveTypeOfExtension(std::string_view extension);

// The grid column (function 1 "Search Files", 2 "Duplicate Files", 3 "Search Text") that rules a
// job mode: 1, 2, 3 themselves; the sub-jobs of the duplicates-by-set search (0) and that search
// (4) follow the duplicates column, the largest-files search (6) the file-search column. 0 for a
// mode that never scans.
int archiveFunctionOfMode(TMode mode);

// True when the extension (with its dot) is of an archive type whose option in the grid of opts
// is on for the column of mode.
bool AcceptsExtension(TMode mode, std::string_view extension, const TOptions& opts);
// The same with the process-wide options record.
bool AcceptsExtension(TMode mode, std::string_view extension);

// The extension of a file name: from its last "." on (".ZIP" of "a.b.zip"), empty when the name
// has no dot.
std::string_view fileExtension(std::string_view name);

// True when the extension is ".EXE" in any case: such files are always tried as self-extracting
// archives.
bool isExecutableExtension(std::string_view extension);

} // namespace ferrant
