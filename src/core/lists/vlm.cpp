#include "core/lists/vlm.h"

#include "core/host/ui_host.h"
#include "core/lists/found_record.h"
#include "core/lists/list_identities.h"
#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/platform/folders.h"
#include "core/platform/mounts.h"
#include "core/search/messages.h"
#include "core/settings/frn_ini.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <new>

namespace ferrant {

namespace {

std::atomic<std::int64_t> gBlockRequestLimit{-1};

// The write-behind buffer starts small (many lists never leave their memory part by much) and
// doubles up to this size; the read-ahead window has this size.
constexpr std::int64_t kFirstPendingBytes = 64 << 10;
constexpr std::int64_t kBlockBytes = 1 << 20;

// One memory request that reports failure instead of ending the program.
std::unique_ptr<std::uint8_t[]> tryAllocate(std::int64_t bytes) {
    const std::int64_t limit = gBlockRequestLimit.load(std::memory_order_relaxed);
    if (bytes <= 0 || (limit >= 0 && bytes > limit)) return nullptr;
    try {
        return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::string listTempFolder(const std::string& given) {
    if (!given.empty()) return platform::withTrailingSlash(given);
    const std::string& configured = frnSettings().tempFolder;
    if (!configured.empty()) return platform::withTrailingSlash(configured);
    return platform::withTrailingSlash(platform::platformTempFolder());
}

} // namespace

void setBlockRequestLimit(std::int64_t bytes) {
    gBlockRequestLimit.store(bytes, std::memory_order_relaxed);
}

void deleteListFile(const std::string& path) {
    (void)platform::plainDelete(path);
}

TVLM::~TVLM() {
    Destroy();
}

std::unique_ptr<TVLM> TVLM::make(std::int64_t capacity, std::uint16_t recordLength,
                                 const std::string& tempFolder) {
    auto list = std::make_unique<TVLM>();
    if (!list->Create(capacity, recordLength, tempFolder)) return nullptr;
    return list;
}

std::unique_ptr<TVLM> TVLM::makeFoundList(std::uint16_t recordLength) {
    return make(frnSettings().ItemsInMem, recordLength);
}

bool TVLM::Create(std::int64_t capacity, std::uint16_t recordLength, const std::string& tempFolder) {
    Destroy();
    if (recordLength == 0) return false;
    tempFolder_ = listTempFolder(tempFolder);
    errno = 0;
    std::string name = platform::makeUniqueTempFile(tempFolder_, "FRN");
    if (name.empty()) {
        lastError_ = errno;
        return false;
    }
    if (!file_.open(name, platform::TRawFile::Mode::ReadWrite)) {
        lastError_ = errno;
        deleteListFile(name);
        return false;
    }
    fileName_ = std::move(name);
    recordLength_ = recordLength;
    readBuffer_.assign(std::max<std::size_t>(recordLength, kTextRecordLength), 0);
    count_ = 0;
    mirroredCount_ = 0;
    requestBlock(std::max<std::int64_t>(capacity, 0));
    savedCapacity_ = capacity_;
    created_ = true;
    return true;
}

void TVLM::Destroy() {
    // The file goes with the list even when it could not be reopened after a sort.
    dropPieces();
    file_.close();
    if (!fileName_.empty()) deleteListFile(fileName_);
    fileName_.clear();
    freeBlock();
    count_ = 0;
    mirroredCount_ = 0;
    created_ = false;
    pendingBlock_.reset();
    pendingRoom_ = pending_ = 0;
    window_.reset();
    windowCount_ = 0;
    lastGet_ = -2;
    identities_.reset();
}

void TVLM::requestBlock(std::int64_t capacity) {
    freeBlock();
    std::int64_t bytes = capacity * recordLength_;
    capacity_ = recordsPerBlock_ = capacity;
    std::unique_ptr<std::uint8_t[]> block = tryAllocate(bytes);
    if (!block && bytes > 0) block = tryAllocate(bytes);
    while (!block && bytes > 0) {
        bytes -= recordLength_;
        block = tryAllocate(bytes);
    }
    if (!block) {
        capacity_ = recordsPerBlock_ = 0;
        return;
    }
    block_ = std::move(block);
    blockCount_ = 1;
    blockSize_ = bytes;
    capacity_ = recordsPerBlock_ = bytes / recordLength_;
}

void TVLM::freeBlock() {
    block_.reset();
    blockCount_ = 0;
    blockSize_ = 0;
    capacity_ = 0;
    recordsPerBlock_ = 0;
}

std::int64_t TVLM::filePosition(std::int64_t index) const {
    return (index - capacity_ + mirroredCount_) * recordLength_;
}

std::int64_t TVLM::fileRecords() const {
    return mirroredCount_ + std::max<std::int64_t>(0, count_ - capacity_);
}

bool TVLM::Flush() {
    if (pending_ == 0) return joinPieces();
    const std::int64_t at = flushedRecords() * recordLength_;
    const std::int64_t bytes = pending_ * recordLength_;
    errno = 0;
    if (file_.writeAt(pendingBlock_.get(), static_cast<std::size_t>(bytes), at) != bytes) {
        lastError_ = errno;
        // A piece of a block at the end would make the file no multiple of the record length,
        // which the sort refuses; the records are still in the buffer.
        (void)file_.truncate(at);
        return false;
    }
    pending_ = 0;
    return true;
}

// Room for one more pending record: the buffer grows while it is small, else it is written out.
bool TVLM::makeRoomForPending() {
    if (pending_ < pendingRoom_) return true;
    const std::int64_t want = std::max<std::int64_t>(
        1, std::min(std::max(kFirstPendingBytes, 2 * pendingRoom_ * recordLength_), kBlockBytes) /
               recordLength_);
    if (want > pendingRoom_) {
        if (std::unique_ptr<std::uint8_t[]> grown = tryAllocate(want * recordLength_)) {
            if (pending_ > 0)
                std::memcpy(grown.get(), pendingBlock_.get(),
                            static_cast<std::size_t>(pending_ * recordLength_));
            pendingBlock_ = std::move(grown);
            pendingRoom_ = want;
            return true;
        }
        if (pendingRoom_ == 0) {
            // No memory even for a small buffer: the record goes to the file on its own.
            return true;
        }
    }
    return Flush();
}

bool TVLM::Add(const void* record) {
    if (!created_ || !joinPieces()) return false;
    if (count_ < capacity_) {
        std::memcpy(block_.get() + count_ * recordLength_, record, recordLength_);
    } else {
        if (!makeRoomForPending()) return false;
        if (pendingRoom_ > 0) {
            std::memcpy(pendingBlock_.get() + pending_ * recordLength_, record, recordLength_);
            ++pending_;
        } else if (const std::int64_t at = filePosition(count_);
                   (errno = 0, file_.writeAt(record, recordLength_, at)) != recordLength_) {
            lastError_ = errno;
            (void)file_.truncate(at);
            return false;
        }
    }
    ++count_;
    return true;
}

// Record slot of the file (slot < flushedRecords()) through the read-ahead window.
const std::uint8_t* TVLM::readFileRecord(std::int64_t slot, bool sequential) {
    const std::size_t len = recordLength_;
    if (slot < windowFirst_ || slot >= windowFirst_ + windowCount_) {
        // A jump elsewhere reads just its record and keeps the window for a return to it.
        const TSpot spot = locate(slot);
        if (!sequential || (!window_ && !(window_ = tryAllocate(kBlockBytes / len * len)))) {
            if (spot.file->readAt(readBuffer_.data(), len, spot.record * recordLength_) != recordLength_)
                return nullptr;
            return readBuffer_.data();
        }
        windowCount_ = 0;
        // A window never reaches over the end of a piece.
        const std::int64_t n = std::min<std::int64_t>(kBlockBytes / recordLength_, spot.left);
        const std::int64_t got =
            spot.file->readAt(window_.get(), static_cast<std::size_t>(n) * len, spot.record * recordLength_);
        if (got < recordLength_) return nullptr;
        windowFirst_ = slot;
        windowCount_ = got / recordLength_;
    }
    // A copy, as for every file-held record: a change through the pointer does not reach the list.
    std::memcpy(readBuffer_.data(), window_.get() + (slot - windowFirst_) * recordLength_, len);
    return readBuffer_.data();
}

std::uint8_t* TVLM::Get(std::int64_t index) {
    if (index < 0 || index >= count_) return nullptr;
    if (index < capacity_) return block_.get() + index * recordLength_;
    const bool sequential = index == lastGet_ + 1;
    lastGet_ = index;
    const std::int64_t slot = filePosition(index) / recordLength_;
    const std::int64_t flushed = flushedRecords();
    if (slot >= flushed) {
        std::memcpy(readBuffer_.data(), pendingBlock_.get() + (slot - flushed) * recordLength_,
                    recordLength_);
        return readBuffer_.data();
    }
    const std::uint8_t* rec = readFileRecord(slot, sequential);
    return rec != nullptr ? readBuffer_.data() : nullptr;
}

bool TVLM::readRecords(std::int64_t first, std::int64_t n, std::uint8_t* out) const {
    if (first < 0 || n < 0 || first > count_ || n > count_ - first) return false;
    const std::int64_t len = recordLength_;
    const std::int64_t end = first + n;
    // The memory part, then the file's whole blocks, then the write-behind buffer.
    if (first < capacity_) {
        const std::int64_t k = std::min(end, capacity_) - first;
        std::memcpy(out, block_.get() + first * len, static_cast<std::size_t>(k * len));
        out += k * len;
        first += k;
    }
    if (first == end) return true;
    const std::int64_t slot = filePosition(first) / len;
    const std::int64_t flushed = flushedRecords();
    const std::int64_t fromFile = std::clamp<std::int64_t>(flushed - slot, 0, end - first);
    for (std::int64_t done = 0; done < fromFile;) {
        const TSpot spot = locate(slot + done);
        const std::int64_t bytes = std::min(spot.left, fromFile - done) * len;
        if (spot.file->readAt(out, static_cast<std::size_t>(bytes), spot.record * len) != bytes) return false;
        out += bytes;
        done += bytes / len;
    }
    if (const std::int64_t rest = end - first - fromFile; rest > 0)
        std::memcpy(out, pendingBlock_.get() + (slot + fromFile - flushed) * len,
                    static_cast<std::size_t>(rest * len));
    return true;
}

bool TVLM::Put(const void* record, std::int64_t index) {
    if (index < 0 || index >= count_) return false;
    if (index < capacity_) {
        std::memcpy(block_.get() + index * recordLength_, record, recordLength_);
        return true;
    }
    const std::int64_t slot = filePosition(index) / recordLength_;
    const std::int64_t flushed = flushedRecords();
    if (slot >= flushed) {
        std::memcpy(pendingBlock_.get() + (slot - flushed) * recordLength_, record, recordLength_);
        return true;
    }
    if (slot >= windowFirst_ && slot < windowFirst_ + windowCount_)
        std::memcpy(window_.get() + (slot - windowFirst_) * recordLength_, record, recordLength_);
    const TSpot spot = locate(slot);
    errno = 0;
    if (spot.file->writeAt(record, recordLength_, spot.record * recordLength_) == recordLength_) return true;
    lastError_ = errno;
    dropReadWindow(); // the file may hold a piece of the new record
    return false;
}

bool TVLM::putRecords(std::int64_t first, std::int64_t n, const std::uint8_t* records) {
    if (first < 0 || n < 0 || first > count_ || n > count_ - first) return false;
    const std::int64_t len = recordLength_;
    const std::int64_t end = first + n;
    // The memory part, then the file's whole blocks, then the write-behind buffer.
    if (first < capacity_) {
        const std::int64_t k = std::min(end, capacity_) - first;
        std::memcpy(block_.get() + first * len, records, static_cast<std::size_t>(k * len));
        records += k * len;
        first += k;
    }
    if (first == end) return true;
    const std::int64_t slot = filePosition(first) / len;
    const std::int64_t flushed = flushedRecords();
    const std::int64_t toFile = std::clamp<std::int64_t>(flushed - slot, 0, end - first);
    // The read-ahead window may hold some of the records: they are changed there too.
    const std::int64_t from = std::max(slot, windowFirst_);
    const std::int64_t to = std::min(slot + toFile, windowFirst_ + windowCount_);
    if (from < to)
        std::memcpy(window_.get() + (from - windowFirst_) * len, records + (from - slot) * len,
                    static_cast<std::size_t>((to - from) * len));
    for (std::int64_t done = 0; done < toFile;) {
        const TSpot spot = locate(slot + done);
        const std::int64_t bytes = std::min(spot.left, toFile - done) * len;
        errno = 0;
        if (spot.file->writeAt(records, static_cast<std::size_t>(bytes), spot.record * len) != bytes) {
            lastError_ = errno;
            dropReadWindow(); // the file may hold a piece of the new records
            return false;
        }
        records += bytes;
        done += bytes / len;
    }
    if (const std::int64_t rest = end - first - toFile; rest > 0)
        std::memcpy(pendingBlock_.get() + (slot + toFile - flushed) * len, records,
                    static_cast<std::size_t>(rest * len));
    return true;
}

TListIdentities& TVLM::identities() {
    if (!identities_) {
        identities_ = std::make_shared<TListIdentities>();
        identities_->setTempFolder(tempFolder_);
    }
    return *identities_;
}

void TVLM::shareIdentities(TVLM& from) {
    if (&from == this) return;
    (void)from.identities();
    identities_ = from.identities_;
}

void TVLM::Clear() {
    count_ = 0;
    mirroredCount_ = 0;
    pending_ = 0;
    dropReadWindow();
    lastGet_ = -2;
    dropPieces();
    if (file_.isOpen()) (void)file_.truncate(0);
    identities_.reset(); // shared ones stay with the lists that share them
}

TVLM::TSpot TVLM::locate(std::int64_t slot) const {
    std::int64_t start = ownRecords();
    if (slot < start) return {&file_, slot, start - slot};
    for (const TPiece& piece : pieces_) {
        if (slot < start + piece.records)
            return {&piece.file, piece.first + slot - start, start + piece.records - slot};
        start += piece.records;
    }
    return {&file_, slot, 0}; // not reached: slot < flushedRecords()
}

bool TVLM::joinPieces() {
    const std::int64_t len = recordLength_;
    while (!pieces_.empty()) {
        TPiece& piece = pieces_.front();
        const std::int64_t at = ownRecords() * len;
        errno = 0;
        if (piece.file.copyTo(file_, piece.first * len, at, piece.records * len) != piece.records * len) {
            lastError_ = errno;
            (void)file_.truncate(at);
            return false;
        }
        piecedRecords_ -= piece.records;
        piece.file.close();
        deleteListFile(piece.name);
        pieces_.erase(pieces_.begin());
    }
    return true;
}

void TVLM::dropPieces() {
    for (TPiece& piece : pieces_) {
        piece.file.close();
        deleteListFile(piece.name);
    }
    pieces_.clear();
    piecedRecords_ = 0;
}

bool TVLM::AppendList(TVLM& target, TVLM& source) {
    try {
        if (target.recordLength() != source.recordLength() || !target.created_) return false;
        if (&target != &source && source.identities_) target.identities().merge(*source.identities_);
        // The copy below reads source's list file as one.
        if (!source.joinPieces()) {
            target.lastError_ = source.lastError_;
            return false;
        }
        const std::int64_t n = source.Count();
        std::int64_t i = 0;
        // Record by record (through target's buffers) what is not a run of source's file that can
        // be copied as a whole: source's memory part, the records that fill target's memory part,
        // source's buffered records, and everything when a list is appended to itself.
        const auto addOneByOne = [&](std::int64_t end) {
            for (; i < end; ++i) {
                const std::uint8_t* rec = source.Get(i);
                if (rec == nullptr || !target.Add(rec)) return false;
            }
            return true;
        };
        if (&target == &source) return addOneByOne(n);
        if (!addOneByOne(std::min(n, source.capacity_))) return false;
        while (i < n && target.count_ < target.capacity_)
            if (!addOneByOne(i + 1)) return false;
        if (i < n) {
            const std::int64_t len = target.recordLength_;
            const std::int64_t first = source.filePosition(i) / len;
            const std::int64_t k = std::min(n - i, source.flushedRecords() - first);
            if (k > 0) {
                if (!target.Flush()) return false;
                const std::int64_t at = target.flushedRecords() * len;
                errno = 0;
                const std::int64_t copied = source.file_.copyTo(target.file_, first * len, at, k * len);
                const std::int64_t whole = std::max<std::int64_t>(copied, 0) / len;
                target.count_ += whole;
                i += whole;
                if (whole < k) {
                    target.lastError_ = errno;
                    (void)target.file_.truncate(at + whole * len);
                    return false;
                }
            }
        }
        return addOneByOne(n);
    } catch (const std::exception&) {
        return false;
    }
}

bool TVLM::TakeOverList(TVLM& target, TVLM& source) {
    try {
        if (&target == &source || target.recordLength() != source.recordLength() || !target.created_ ||
            !source.created_)
            return AppendList(target, source);
        if (source.identities_) target.identities().merge(*source.identities_);
        // Every record of source beyond its memory part into its file, and pieces of its own
        // joined onto it: what is taken over is then one run of one file.
        if (!source.Flush()) {
            target.lastError_ = source.lastError_;
            return false;
        }
        const std::int64_t len = target.recordLength_;
        const std::int64_t n = source.count_;
        const std::int64_t inMemory = std::min(n, source.capacity_);
        std::int64_t i = 0;
        if (target.pieces_.empty() && inMemory > 0 && target.count_ >= target.capacity_) {
            // Target's memory part is full and it has no pieces: source's memory part goes onto
            // the end of target's file in one write.
            if (!target.Flush()) return false;
            const std::int64_t at = target.filePosition(target.count_);
            errno = 0;
            if (target.file_.writeAt(source.block_.get(), static_cast<std::size_t>(inMemory * len), at) !=
                inMemory * len) {
                target.lastError_ = errno;
                (void)target.file_.truncate(at);
                return false;
            }
            target.count_ += inMemory;
            i = inMemory;
        }
        if (target.pieces_.empty()) {
            // Source's memory part, and as many of its file's records as fill target's memory
            // part, go in record by record.
            for (; i < n && (i < inMemory || target.count_ < target.capacity_); ++i) {
                const std::uint8_t* rec = source.Get(i);
                if (rec == nullptr || !target.Add(rec)) return false;
            }
            if (i == n) {
                source.Destroy();
                return true;
            }
            if (!target.Flush()) return false;
        } else if (inMemory > 0) {
            // Target's memory part is full and its last records are in its last piece: source's
            // memory part goes onto the end of that piece in one write.
            TPiece& last = target.pieces_.back();
            const std::int64_t at = (last.first + last.records) * len;
            errno = 0;
            if (last.file.writeAt(source.block_.get(), static_cast<std::size_t>(inMemory * len), at) !=
                inMemory * len) {
                target.lastError_ = errno;
                (void)last.file.truncate(at);
                return false;
            }
            last.records += inMemory;
            target.piecedRecords_ += inMemory;
            target.count_ += inMemory;
            i = inMemory;
        }
        if (i < n) {
            target.pieces_.reserve(target.pieces_.size() + 1); // nothing can fail once the file moves
            TPiece piece;
            piece.first = source.filePosition(i) / len;
            piece.records = n - i;
            piece.file = std::move(source.file_);
            piece.name = std::move(source.fileName_);
            source.fileName_.clear();
            target.pieces_.push_back(std::move(piece));
            target.piecedRecords_ += n - i;
            target.count_ += n - i;
        }
        source.Destroy();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TVLM::MergeLists(TVLM& target, const TVLMArray& sources, bool showProgress) {
    const int n = static_cast<int>(sources.size());
    bool ok = true;
    try {
        for (int i = 0; i < n && ok; ++i) {
            if (sources[i] == nullptr || sources[i]->recordLength() != target.recordLength())
                return false; // at once: the lists appended so far stay
            ok = AppendList(target, *sources[i]);
            if (ok && showProgress) uiHost().progressSetProgress((100 / n) * (i + 1));
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (showProgress) uiHost().progressSetProgress(0);
    return ok;
}

std::string listFailureText(const TVLM& list, bool creating) {
    const int error = list.lastError();
    if (error == ENOSPC || error == EDQUOT) return MessageText(33);
    std::string text = creating ? "Cannot create a list file in " + list.tempFolder()
                                : "Cannot write the list file " + list.fileName();
    return text + ": " + (error != 0 ? std::strerror(error) : "the file did not grow");
}

} // namespace ferrant
