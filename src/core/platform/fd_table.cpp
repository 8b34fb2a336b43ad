#include "core/platform/fd_table.h"

#include <linux/close_range.h>
#include <unistd.h>

#if defined(__SANITIZE_THREAD__)
#define FERRANT_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define FERRANT_THREAD_SANITIZER 1
#endif
#endif

namespace ferrant::platform {

bool usePrivateDescriptorTable() {
#if defined(FERRANT_THREAD_SANITIZER)
    // ThreadSanitizer keeps one picture of the descriptors per process: the same number in two
    // tables would look to it like one descriptor that two threads race on.
    return false;
#else
    // Unshares the table and closes the copies of every descriptor above 2 in one step, so that
    // the thread keeps no file of the others' open behind their backs.
    return ::close_range(3, ~0U, CLOSE_RANGE_UNSHARE) == 0;
#endif
}

} // namespace ferrant::platform
