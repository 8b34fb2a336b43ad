#pragma once
// The table of file descriptors. All threads of a process share one, and every open and close
// takes its one lock: threads that do little else than open, read and close small files wait
// for each other there most of their time.

namespace ferrant::platform {

// Gives the calling thread a table of its own that holds only the standard descriptors (0 to 2),
// so that its opens and closes no longer wait for the other threads'. From then on the thread
// sees no descriptor that another thread opens, and none of its own is seen by the others: it
// must open what it reads itself. The table goes with the thread. False when the system cannot
// do it (or in a build with ThreadSanitizer); the thread then goes on with the shared table.
bool usePrivateDescriptorTable();

} // namespace ferrant::platform
