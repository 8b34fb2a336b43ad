#pragma once
// The buckets of a run of equal-size files: files in different buckets differ in content, so the
// byte-for-byte comparison looks only inside a bucket. A run is split first by a hash of a small
// piece at the start and one at the end of each file, then, where a bucket still holds more than
// two files, by a hash of the whole content; a bucket of two is compared at once, which reads
// those files no more than the hash would. Equal hashes prove nothing: the files of a bucket are
// compared byte for byte, here (on the hashing threads) or by the comparison itself.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ferrant {

// What the byte-for-byte step learnt of a file of a bucket, for the comparison to use instead of
// opening the file again: its identity, the signature its first block gives (the last bytes of
// it, zero-padded to 20), and the number of its content within its bucket (equal numbers, equal
// bytes).
struct THeldFile {
    bool held = false; // false: unknown, the comparison reads the file itself
    std::int32_t content = -1;
    std::uint8_t signature[20] = {};
    std::uint64_t device = 0, inode = 0, links = 1;
};

// The bucket of each of n files of length size (pathOf(k) names file k), numbered from 0; -1 for
// a file whose bucket holds it alone, which then equals no other file of the run. A file that
// cannot be read is alone; one whose length is no longer size shares a bucket only with other
// names of the same file. stopped() is asked between files; when it answers true the buckets are
// incomplete (every file alone). Given held and firstBlock (the length of the comparison's first
// block) above 0, the files of each bucket are also compared byte for byte and held tells, per
// file, what came of it (see classifyBuckets). The files are hashed and compared on up to threads
// threads (the calling one among them); 0 lets the usable CPUs decide.
std::vector<std::int32_t> contentBuckets(std::int64_t size, std::int64_t n,
                                         const std::function<std::string(std::int64_t)>& pathOf,
                                         const std::function<bool()>& stopped,
                                         std::vector<THeldFile>* held = nullptr, unsigned threads = 0,
                                         std::int64_t firstBlock = 0);

// For tests: the hashes are cut to the bits of mask (0: every content collides with every other),
// so that contents that differ share buckets; the group content store's item hashes as well. ~0 is
// the normal state.
void setContentHashMaskForTests(std::uint64_t mask);
// The mask setContentHashMaskForTests set (~0 normally), for other keys of contents to be cut
// alike.
std::uint64_t contentHashMask();

// For tests: false makes every run compare leader by leader over the whole run, as a run with
// archive members does (the signatures and the group content store at work). True is normal.
void setRunBucketsForTests(bool on);
bool runBucketsOn();

} // namespace ferrant
