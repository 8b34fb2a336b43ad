#pragma once
// One pass through an archive for chosen members: the data of each wanted member streams to a
// sink as libarchive unpacks it, so that any number of members of one archive are hashed or
// copied out by reading the archive once.

#include <atomic>
#include <cstddef>
#include <string>

namespace ferrant {

// Receives the wanted members of one pass, in archive order.
class TMemberSink {
public:
    virtual ~TMemberSink() = default;
    // Whether the member of this path (as listed) is wanted.
    virtual bool wants(const std::string& path) = 0;
    // A wanted member starts; its data follows through data(), then end().
    virtual void begin(const std::string& path) = 0;
    // The next piece of its data; false gives the member up (end follows, incomplete).
    virtual bool data(const void* bytes, std::size_t n) = 0;
    // complete: all of its data came, no more than its stored size, without a read error.
    virtual void end(bool complete) = 0;
    // Called between pieces of data and between members, on the reading thread (to let events
    // through); false ends the pass at once (the member being read is then incomplete).
    virtual bool tick() { return true; }
};

// Reads the archive at archivePath once, from its start, and hands to sink every member whose
// path as listed (cut to 255 bytes) the sink wants and that extracting would write as a file: a
// regular file, not a link, not protected, with a path that is not absolute and has no ".."
// component. One path may come more than once. False when the archive could not be opened or
// read to its end, stop (may be nullptr) was set or a tick said to end; the members handed over
// until then stand.
bool readWantedMembers(const std::string& archivePath, TMemberSink& sink,
                       const std::atomic<bool>* stop = nullptr);

} // namespace ferrant
