/*
 * Gives the files of each bucket a number for their content by comparing bytes. classifyBuckets
 * turns the bucket numbers into lists of files and takes the paths, batch by batch; classifyBatch
 * shares a batch's buckets out among threads, and on each thread a TClassifier works through whole
 * buckets. The threads write to held without a lock, because a file belongs to one bucket and a
 * bucket goes to one thread. A stop travels through one atomic flag, set by the poll that the
 * calling thread alone runs.
 */
#include "core/duplicates/content_classes.h"

#include "core/platform/file_identity.h"
#include "core/platform/rawfile.h"
#include "core/platform/thread_crew.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>

namespace ferrant {
namespace {

constexpr std::size_t kPiece = 1 << 20;       // bytes compared at a time
// Reaching the limit does not end the comparing: the first file of a later content keeps only its
// path and is opened anew for each file set against it.
constexpr std::size_t kOpenFirsts = 32;       // first files of a bucket's contents kept open
// A batch takes whole buckets and ends with the one that brings it to this count, so it can hold
// more: two buckets of 5000 files make one batch of 10000.
constexpr std::size_t kBatchFiles = 8192;     // files whose paths are taken at a time
constexpr std::int64_t kPollBytes = 64 << 20; // compared between two looks at the stop request

// One bucket's files in the run's order, with the paths of those not read whole.
struct TBucketFiles {
    std::vector<std::int64_t> files;
    std::vector<std::string> paths;
};

// A file as the comparison reads it: from its bytes in memory, or from the open file.
struct TSide {
    const TShortFile* shortFile = nullptr;
    platform::TRawFile* file = nullptr;
};

class TClassifier {
public:
    // poll (given only on the thread that may ask for stop requests) is asked every kPollBytes
    // compared, and may set stop.
    TClassifier(std::int64_t size, std::int64_t firstBlock, const std::vector<TShortFile>& shorts,
                std::vector<THeldFile>& held, const std::atomic<bool>& stop,
                const std::function<bool()>* poll)
        : size_(size), firstBlock_(firstBlock), shorts_(shorts), held_(held), stop_(stop), poll_(poll),
          a_(std::make_unique_for_overwrite<std::uint8_t[]>(kPiece)),
          b_(std::make_unique_for_overwrite<std::uint8_t[]>(kPiece)) {}

    // A file is set against one file of each content until one matches; a file that matches none
    // starts a new content. Contents A, B, A, C get the numbers 0, 1, 0, 2. One file can speak for
    // its content because equality of bytes carries over to the others.
    void bucket(const TBucketFiles& files) {
        // The first file of each content found so far.
        struct TFirst {
            std::int64_t k = 0;
            std::string path;
            platform::TRawFile file;
        };
        std::vector<TFirst> firsts;
        for (std::size_t i = 0; i < files.files.size() && !stop_.load(std::memory_order_relaxed); ++i) {
            const std::int64_t k = files.files[i];
            THeldFile& h = held_[static_cast<std::size_t>(k)];
            const TShortFile* s = shortOf(k);
            platform::TRawFile file;
            // A file that fails here keeps held false and does not become a first, so no other
            // file is compared with it.
            if (!(s ? fromBytes(*s, h) : open(files.paths[i], file, h))) continue;
            std::int32_t content = -1;
            bool failed = false;
            for (TFirst& f : firsts) {
                const THeldFile& fh = held_[static_cast<std::size_t>(f.k)];
                if (fh.device == h.device && fh.inode == h.inode) {
                    content = fh.content; // one file reached twice
                    break;
                }
                platform::TRawFile reopened;
                platform::TRawFile* first = &f.file;
                // This first file has no open handle. When it cannot be opened again, the file at
                // hand stays unknown: calling it a new content could give equal files two numbers.
                if (!shortOf(f.k) && !f.file.isOpen()) {
                    if (!reopened.open(f.path, platform::TRawFile::Mode::ReadOnly)) {
                        failed = true;
                        break;
                    }
                    first = &reopened;
                }
                const int same = compare({shortOf(f.k), first}, {s, &file});
                if (same == 1) content = fh.content;
                failed = same < 0;
                if (same != 0) break;
            }
            if (failed) continue;
            if (content < 0) {
                content = static_cast<std::int32_t>(firsts.size());
                TFirst f;
                f.k = k;
                if (!s) f.path = files.paths[i];
                if (!s && firsts.size() < kOpenFirsts) f.file = std::move(file);
                firsts.push_back(std::move(f));
            }
            h.content = content;
            h.held = true;
        }
    }

private:
    const TShortFile* shortOf(std::int64_t k) const {
        const auto at = static_cast<std::size_t>(k);
        return at < shorts_.size() && !shorts_[at].bytes.empty() ? &shorts_[at] : nullptr;
    }

    // The signature: the last bytes (up to 20) of the comparison's first block.
    std::int64_t signatureEnd() const { return std::min(size_, firstBlock_); }
    // With a size of 1000 and a first block of 512 the signature is bytes 492 to 511; a 12-byte
    // file gives bytes 0 to 11, and the rest of the 20 stays zero from the reset of held.
    std::size_t signatureLength() const {
        return static_cast<std::size_t>(std::min<std::int64_t>(signatureEnd(), sizeof(THeldFile::signature)));
    }

    bool fromBytes(const TShortFile& s, THeldFile& h) const {
        h.device = s.device;
        h.inode = s.inode;
        h.links = s.links;
        const std::size_t len = signatureLength();
        std::memcpy(h.signature, s.bytes.data() + signatureEnd() - static_cast<std::int64_t>(len), len);
        return true;
    }

    // The length comes from the opened file, so one that is no longer size_ bytes long is turned
    // away before compare relies on that size.
    bool open(const std::string& path, platform::TRawFile& file, THeldFile& h) const {
        platform::TFileId id;
        std::int64_t length = -1;
        if (!file.open(path, platform::TRawFile::Mode::ReadOnly) ||
            !platform::fileIdentity(file, id, length, h.links) || length != size_)
            return false;
        h.device = id.device;
        h.inode = id.inode;
        const std::size_t len = signatureLength();
        return file.readAt(h.signature, len, signatureEnd() - static_cast<std::int64_t>(len)) ==
               static_cast<std::int64_t>(len);
    }

    // The bytes from at on (want of them) of a side, or nullptr when they cannot be read.
    static const std::uint8_t* piece(const TSide& side, std::uint8_t* buffer, std::int64_t at,
                                     std::size_t want) {
        if (side.shortFile) return reinterpret_cast<const std::uint8_t*>(side.shortFile->bytes.data()) + at;
        // A short read counts as a failure, since the rest of the buffer would not hold bytes of
        // this piece.
        return side.file->readAt(buffer, want, at) == static_cast<std::int64_t>(want) ? buffer : nullptr;
    }

    // 1 equal, 0 different, -1 a read failed or the run was stopped.
    int compare(const TSide& x, const TSide& y) {
        // A file of 2.5 MiB takes pieces of 1, 1 and 0.5 MiB; a size of 0 skips the loop and
        // counts as equal.
        for (std::int64_t at = 0; at < size_;) {
            // Each piece counts as a full kPiece, however short, so the poll comes once in 64
            // pieces. The count carries over between calls, so many tiny comparisons reach it too.
            if (poll_ && (unpolled_ += static_cast<std::int64_t>(kPiece)) >= kPollBytes) {
                unpolled_ = 0;
                (*poll_)();
            }
            if (stop_.load(std::memory_order_relaxed)) return -1;
            const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size_ - at, kPiece));
            const std::uint8_t* p = piece(x, a_.get(), at, want);
            const std::uint8_t* q = p ? piece(y, b_.get(), at, want) : nullptr;
            if (!q) return -1;
            if (std::memcmp(p, q, want) != 0) return 0;
            at += static_cast<std::int64_t>(want);
        }
        return 1;
    }

    std::int64_t size_, firstBlock_;
    const std::vector<TShortFile>& shorts_;
    std::vector<THeldFile>& held_;
    const std::atomic<bool>& stop_;
    const std::function<bool()>* poll_;
    std::int64_t unpolled_ = 0;
    std::unique_ptr<std::uint8_t[]> a_, b_;
};

// The buckets of batch side by side: by the calling thread, which alone asks stopped, and by
// helpers where there is enough to compare.
void classifyBatch(const std::vector<TBucketFiles>& batch, std::size_t files, std::int64_t size,
                   std::int64_t firstBlock, const std::vector<TShortFile>& shorts,
                   std::vector<THeldFile>& held, const std::function<bool()>& stopped, unsigned threads) {
    std::atomic<bool> stop{false};
    std::atomic<std::size_t> next{0};
    const std::function<bool()> poll = [&] {
        if (stopped()) stop = true;
        return stop.load(std::memory_order_relaxed);
    };
    const auto work = [&](bool caller) {
        TClassifier classifier(size, firstBlock, shorts, held, stop, caller ? &poll : nullptr);
        for (std::size_t b; (b = next.fetch_add(1, std::memory_order_relaxed)) < batch.size();) {
            if (caller) poll();
            if (stop.load(std::memory_order_relaxed)) return;
            classifier.bucket(batch[b]);
        }
    };
    // Two files of 4 MiB reach the 8 MiB, but if they form a single bucket there is nothing to
    // share out and no helper starts.
    const bool worthIt = files >= 256 || static_cast<std::int64_t>(files) * size >= (8 << 20);
    // classifyBuckets passes at least 1 for threads, so the subtraction cannot wrap around.
    const unsigned helpers = worthIt && batch.size() > 1 ? threads - 1 : 0;
    platform::TThreadCrew::TGroup group(platform::TThreadCrew::shared());
    for (unsigned t = 0; t < helpers; ++t) {
        try {
            group.run([&] { work(false); });
        } catch (const std::system_error&) {
            break; // fewer hands only take longer
        }
    }
    work(true);
    // The helpers use this function's locals by reference, so it must not return before they are
    // done.
    group.wait();
}

} // namespace

bool classifyBuckets(std::int64_t size, std::int64_t firstBlock, const std::vector<std::int32_t>& bucket,
                     const std::vector<TShortFile>& shorts,
                     const std::function<std::string(std::int64_t)>& pathOf,
                     const std::function<bool()>& stopped, unsigned threads, std::vector<THeldFile>& held) {
    held.assign(bucket.size(), THeldFile{});
    // When each file is alone the highest number is -1, which gives 0 buckets and no work.
    const std::int32_t buckets = bucket.empty() ? 0 : *std::max_element(bucket.begin(), bucket.end()) + 1;
    std::vector<std::vector<std::int64_t>> members(static_cast<std::size_t>(std::max(buckets, 0)));
    // Going through k upwards keeps the run's order inside a bucket, and that order decides which
    // file is the first of a content.
    for (std::size_t k = 0; k < bucket.size(); ++k)
        if (bucket[k] >= 0)
            members[static_cast<std::size_t>(bucket[k])].push_back(static_cast<std::int64_t>(k));
    for (std::size_t b = 0; b < members.size();) {
        if (stopped()) return false;
        std::vector<TBucketFiles> batch;
        std::size_t files = 0;
        for (; b < members.size() && files < kBatchFiles; ++b) {
            TBucketFiles one;
            one.files = std::move(members[b]);
            for (const std::int64_t k : one.files) {
                const bool whole = static_cast<std::size_t>(k) < shorts.size() &&
                                   !shorts[static_cast<std::size_t>(k)].bytes.empty();
                one.paths.push_back(whole ? std::string() : pathOf(k));
            }
            files += one.files.size();
            batch.push_back(std::move(one));
        }
        classifyBatch(batch, files, size, firstBlock, shorts, held, stopped, std::max(threads, 1u));
    }
    // classifyBatch does not tell whether it was cut short, so the stop request is asked for once
    // more.
    return !stopped();
}

} // namespace ferrant
