#pragma once
// Process-wide services of a command-line program.

namespace ferrant::platform {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed, so that the first files the
// program opens never take the place of stdin, stdout or stderr (output would be written into
// them). Call before anything else opens a file.
void ensureStandardDescriptors();

// Ignores SIGPIPE, so that writing to a closed pipe fails with EPIPE instead of killing the
// process; the program then ends quietly where it sees the error.
void ignoreBrokenPipe();

// Ignores SIGXFSZ, so that a write beyond the file-size limit fails (and a copy reports a full
// disk) instead of killing the process.
void ignoreFileSizeSignal();

// Raises the soft limit of open files to the hard limit. A folder walk keeps one descriptor open
// per level, so a deep tree would otherwise lose its deepest folders at the default 1024.
void raiseOpenFileLimit();

// Grows the process's descriptor table to room for the first 4096 descriptors (or the open-file
// limit) while the process has a single thread. Growing it later, with threads running, makes the
// thread that opens a file just then wait for the system to retire the old table (tens of
// milliseconds): a folder walk with many folders open would stall on each growth. Call after
// raiseOpenFileLimit and before any thread starts.
void reserveDescriptorTable();

// True when the file descriptor (0 stdin, 1 stdout, 2 stderr) is a terminal.
bool isTerminal(int fd);

// The width in columns of the terminal on the file descriptor; 0 when it is no terminal or does
// not say.
int terminalColumns(int fd);

} // namespace ferrant::platform
