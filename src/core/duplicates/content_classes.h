#pragma once
// The byte-for-byte step of the content buckets: the files of each bucket of a run are told apart
// by their contents, so that the comparison's walk needs to open none of them again.

#include "core/duplicates/content_buckets.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ferrant {

// A short file as the hashing read it: its whole content and its identity.
struct TShortFile {
    std::string bytes; // empty: not read whole
    std::uint64_t device = 0, inode = 0, links = 1;
};

// Fills held (n files of length size, bucket as contentBuckets gives it) for every file of a
// bucket: each is compared, in the run's order, with the first file of each content of its bucket
// found before it, and takes that content's number or a new one. A short file is compared from
// shorts where it was read whole (shorts empty or shorter than n: none was). A file that cannot be
// opened or read, is no longer of length size, or meets a read failure in a comparison, stays
// unknown (held false). firstBlock: the length of the comparison's first block, whose last bytes
// are the signature. Paths are taken on the calling thread, which alone asks pathOf and stopped;
// files are compared on up to threads threads. False when stopped (held then incomplete).
bool classifyBuckets(std::int64_t size, std::int64_t firstBlock, const std::vector<std::int32_t>& bucket,
                     const std::vector<TShortFile>& shorts,
                     const std::function<std::string(std::int64_t)>& pathOf,
                     const std::function<bool()>& stopped, unsigned threads, std::vector<THeldFile>& held);

} // namespace ferrant
