#pragma once
// The archive reader (TArchiveHdl) as the scanner's archive hook. Programs call
// installArchiveReader once at start; where this file's object is linked in, a static object
// installs it as well, so tests and tools that link the engine's objects get it without a call.

namespace ferrant {

// Installs the archive reader as the process-wide archive hook. Safe to call more than once and
// from any thread before scans start.
void installArchiveReader();

} // namespace ferrant
