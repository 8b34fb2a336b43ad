#include "core/duplicates/content_buckets.h"

#include "core/duplicates/content_classes.h"
#include "core/lists/vlm_opt.h"
#include "core/platform/cpus.h"
#include "core/platform/file_identity.h"
#include "core/platform/rawfile.h"
#include "core/platform/thread_crew.h"

#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <system_error>

namespace ferrant {
namespace {

constexpr std::int64_t kEndPiece = 4096;            // bytes hashed at each end in the first pass
constexpr std::size_t kHashPiece = 1 << 20;         // bytes read at a time for the whole-content hash
constexpr std::int64_t kShortFileBytes = kEndPiece; // the longest file kept for its comparison
constexpr std::int64_t kShortRunBytes = 8 << 20;    // and the most a run's kept files take
constexpr std::int64_t kPollBytes = 64 << 20;       // hashed between two looks at the stop request
constexpr std::size_t kPollFiles = 256;             // files hashed between two such looks
std::atomic<std::uint64_t> gHashMask{~std::uint64_t{0}};
std::atomic<bool> gBuckets{true};

// What a file of the run is known by: its content hash, or, where it is no longer of the run's
// length, its identity, or nothing at all (unreadable: alone).
struct TKey {
    enum class TKind : std::uint8_t { Hash, Changed, Unreadable };
    TKind kind = TKind::Unreadable;
    std::uint64_t a = 0, b = 0;
    auto operator<=>(const TKey&) const = default;
};

class THasher {
public:
    explicit THasher(std::int64_t size)
        : size_(size), buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(kHashPiece)) {}

    // A long file's hash ends early once stop is set; poll (on the thread that may ask it) is
    // asked every kPollBytes, and may set it.
    void watch(const std::atomic<bool>* stop, const std::function<bool()>* poll) {
        stop_ = stop;
        poll_ = poll;
    }

    // The key of the file at path from its two end pieces (the whole file when they cover it),
    // or from its whole content.
    TKey key(const std::string& path, bool whole, std::int64_t k, TShortFile* kept = nullptr) {
        TKey out;
        out.a = static_cast<std::uint64_t>(k);
        platform::TRawFile file;
        if (!file.open(path, platform::TRawFile::Mode::ReadOnly)) return out;
        platform::TFileId id;
        std::int64_t length = -1;
        std::uint64_t links = 1;
        if (!platform::fileIdentity(file, id, length, links)) return out;
        if (length != size_) {
            out.kind = TKey::TKind::Changed;
            out.a = id.device;
            out.b = id.inode;
            return out;
        }
        XXH3_state_t* state = state_.get();
        XXH3_128bits_reset(state);
        // The end pieces of a short file cover it whole: one read (the hash is the same however
        // the bytes are fed).
        const bool ok =
            whole || size_ <= 2 * kEndPiece
                ? hashRange(file, 0, size_, state)
                : hashRange(file, 0, kEndPiece, state) && hashRange(file, size_ - kEndPiece, size_, state);
        if (!ok) return out;
        if (kept) {
            // The first piece covers the file whole (the caller keeps only files that short).
            kept->bytes.assign(reinterpret_cast<const char*>(buffer_.get()), static_cast<std::size_t>(size_));
            kept->device = id.device;
            kept->inode = id.inode;
            kept->links = links;
        }
        const XXH128_hash_t h = XXH3_128bits_digest(state);
        const std::uint64_t mask = gHashMask.load(std::memory_order_relaxed);
        out.kind = TKey::TKind::Hash;
        out.a = h.low64 & mask;
        out.b = h.high64 & mask;
        return out;
    }

private:
    bool hashRange(const platform::TRawFile& file, std::int64_t from, std::int64_t to, XXH3_state_t* state) {
        for (std::int64_t at = from; at < to;) {
            if (stop_ && stop_->load(std::memory_order_relaxed)) return false;
            const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(to - at, kHashPiece));
            if (file.readAt(buffer_.get(), want, at) != static_cast<std::int64_t>(want)) return false;
            XXH3_128bits_update(state, buffer_.get(), want);
            at += static_cast<std::int64_t>(want);
            unpolled_ += static_cast<std::int64_t>(want);
            if (poll_ && unpolled_ >= kPollBytes) {
                unpolled_ = 0;
                if ((*poll_)()) return false;
            }
        }
        return true;
    }

    struct TFreeState {
        void operator()(XXH3_state_t* s) const { XXH3_freeState(s); }
    };
    std::int64_t size_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::unique_ptr<XXH3_state_t, TFreeState> state_{XXH3_createState()};
    const std::atomic<bool>* stop_ = nullptr;
    const std::function<bool()>* poll_ = nullptr;
    std::int64_t unpolled_ = 0;
};

// The files of keys (by index) sorted by key, the index breaking ties.
std::vector<std::int64_t> byKey(const std::vector<TKey>& keys, std::vector<std::int64_t> files) {
    std::sort(files.begin(), files.end(), [&](std::int64_t x, std::int64_t y) {
        const TKey& kx = keys[static_cast<std::size_t>(x)];
        const TKey& ky = keys[static_cast<std::size_t>(y)];
        return kx != ky ? kx < ky : x < y;
    });
    return files;
}

// Calls fn(begin, end) for each stretch of equal keys in sorted.
template <class TFn>
void eachStretch(const std::vector<TKey>& keys, const std::vector<std::int64_t>& sorted, TFn fn) {
    for (std::size_t from = 0; from < sorted.size();) {
        std::size_t to = from + 1;
        const TKey& k = keys[static_cast<std::size_t>(sorted[from])];
        while (to < sorted.size() && keys[static_cast<std::size_t>(sorted[to])] == k)
            ++to;
        fn(from, to);
        from = to;
    }
}

// Keys the files of files (indices into keys), a batch at a time: the paths of a batch are taken
// on the calling thread, which alone may ask pathOf and stopped, and its files are hashed side by
// side, by the calling thread and by helpers (up to threads in all) where the process may use the CPUs.
// False when stopped.
class TRunKeys {
public:
    TRunKeys(std::int64_t size, std::vector<TKey>& keys, std::vector<TShortFile>* kept, unsigned threads)
        : size_(size), keys_(keys), kept_(kept),
          threads_(threads > 0 ? threads : std::max(1u, std::min(6u, platform::usableCpus()))) {}

    bool key(const std::vector<std::int64_t>& files, bool whole,
             const std::function<std::string(std::int64_t)>& pathOf, const std::function<bool()>& stopped) {
        std::vector<std::string> paths;
        for (std::size_t from = 0; from < files.size(); from += kBatch) {
            if (stopped()) return false;
            const std::size_t to = std::min(files.size(), from + kBatch);
            paths.clear();
            for (std::size_t i = from; i < to; ++i)
                paths.push_back(pathOf(files[i]));
            hashBatch(files, from, paths, whole, stopped);
            if (stopNow_.load(std::memory_order_relaxed)) return false;
        }
        return true;
    }

    unsigned threads() const { return threads_; }

private:
    static constexpr std::size_t kBatch = 8192;

    // The files of a batch side by side. A stop request, which only the calling thread may ask
    // for, ends the batch early (every thread looks at stopNow_).
    void hashBatch(const std::vector<std::int64_t>& files, std::size_t from,
                   const std::vector<std::string>& paths, bool whole, const std::function<bool()>& stopped) {
        std::atomic<std::size_t> nextFile{0};
        const std::function<bool()> poll = [&] {
            if (stopped()) stopNow_ = true;
            return stopNow_.load(std::memory_order_relaxed);
        };
        own_.watch(&stopNow_, &poll);
        const auto work = [&](THasher& hasher, bool caller) {
            std::size_t done = 0;
            for (std::size_t i; (i = nextFile.fetch_add(1, std::memory_order_relaxed)) < paths.size();) {
                if (caller && ++done % kPollFiles == 0) poll();
                if (stopNow_.load(std::memory_order_relaxed)) return;
                const std::int64_t k = files[from + i];
                TShortFile* slot = kept_ && !whole ? &(*kept_)[static_cast<std::size_t>(k)] : nullptr;
                keys_[static_cast<std::size_t>(k)] = hasher.key(paths[i], whole, k, slot);
            }
        };
        // Helpers pay only for many files, or for long ones.
        const std::int64_t bytes =
            static_cast<std::int64_t>(paths.size()) * (whole ? size_ : std::min(size_, 2 * kEndPiece));
        const unsigned helpers = bytes >= (8 << 20) || paths.size() >= 256 ? threads_ - 1 : 0;
        platform::TThreadCrew::TGroup group(platform::TThreadCrew::shared());
        for (unsigned t = 0; t < helpers; ++t) {
            try {
                group.run([&] {
                    THasher hasher(size_);
                    hasher.watch(&stopNow_, nullptr);
                    work(hasher, false);
                });
            } catch (const std::system_error&) {
                break; // fewer hands only take longer
            }
        }
        work(own_, true);
        group.wait();
        own_.watch(nullptr, nullptr);
    }

    std::int64_t size_;
    std::vector<TKey>& keys_;
    std::vector<TShortFile>* kept_;
    unsigned threads_;
    std::atomic<bool> stopNow_{false};
    THasher own_{size_};
};

} // namespace

std::uint64_t contentHashMask() {
    return gHashMask.load(std::memory_order_relaxed);
}

void setContentHashMaskForTests(std::uint64_t mask) {
    gHashMask = mask;
    TVLMOpt::setHashMaskForTests(mask);
}

void setRunBucketsForTests(bool on) {
    gBuckets = on;
}

bool runBucketsOn() {
    return gBuckets.load(std::memory_order_relaxed);
}

std::vector<std::int32_t> contentBuckets(std::int64_t size, std::int64_t n,
                                         const std::function<std::string(std::int64_t)>& pathOf,
                                         const std::function<bool()>& stopped, std::vector<THeldFile>* held,
                                         unsigned threads, std::int64_t firstBlock) {
    std::vector<std::int32_t> bucket(static_cast<std::size_t>(n), -1);
    if (held) held->clear();
    if (firstBlock <= 0) held = nullptr;
    // Short files are kept as the first pass reads them, for their byte-for-byte comparison.
    std::vector<TShortFile> kept;
    if (held && size > 0 && size <= kShortFileBytes && n <= kShortRunBytes / size)
        kept.resize(static_cast<std::size_t>(n));
    std::vector<TKey> keys(static_cast<std::size_t>(n));
    std::vector<std::int64_t> all(static_cast<std::size_t>(n));
    for (std::int64_t k = 0; k < n; ++k)
        all[static_cast<std::size_t>(k)] = k;
    TRunKeys hashing(size, keys, kept.empty() ? nullptr : &kept, threads);
    if (!hashing.key(all, false, pathOf, stopped))
        return std::vector<std::int32_t>(static_cast<std::size_t>(n), -1);
    // The end pieces cover a short file whole: their hash is the whole content's.
    const bool endsAreWhole = size <= 2 * kEndPiece;
    std::int32_t next = 0;
    const std::vector<std::int64_t> sorted = byKey(keys, std::move(all));
    std::vector<std::int64_t> again;
    eachStretch(keys, sorted, [&](std::size_t from, std::size_t to) {
        if (to - from < 2) return;
        const bool hashed = keys[static_cast<std::size_t>(sorted[from])].kind == TKey::TKind::Hash;
        if (to - from == 2 || endsAreWhole || !hashed) {
            for (std::size_t i = from; i < to; ++i)
                bucket[static_cast<std::size_t>(sorted[i])] = next;
            ++next;
            return;
        }
        again.insert(again.end(), sorted.begin() + static_cast<std::ptrdiff_t>(from),
                     sorted.begin() + static_cast<std::ptrdiff_t>(to));
    });
    if (!again.empty() && !hashing.key(again, true, pathOf, stopped))
        return std::vector<std::int32_t>(static_cast<std::size_t>(n), -1);
    const std::vector<std::int64_t> resorted = byKey(keys, std::move(again));
    eachStretch(keys, resorted, [&](std::size_t from, std::size_t to) {
        if (to - from < 2) return;
        for (std::size_t i = from; i < to; ++i)
            bucket[static_cast<std::size_t>(resorted[i])] = next;
        ++next;
    });
    if (held && !classifyBuckets(size, firstBlock, bucket, kept, pathOf, stopped, hashing.threads(), *held))
        return std::vector<std::int32_t>(static_cast<std::size_t>(n), -1);
    return bucket;
}

} // namespace ferrant
