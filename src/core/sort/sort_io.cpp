/*
 * Moves fixed-length records and queued blocks between memory and files for the sort, handing
 * writes to other threads where that pays. A block writer fills one buffer while the other is
 * being written, either by its own helper thread or through a write queue that several writers can
 * share. Short writes are remembered as flags and surface at a later wait, so a caller must flush
 * before it trusts the output. Run files delete themselves with their owning object, and readers
 * step through a range of a run, preparing the key of each record.
 */
#include "core/sort/sort_io.h"

#include "core/platform/file_ops.h"
#include "core/platform/files.h"
#include "core/sort/sort_engine.h"

#include <algorithm>
#include <cstring>
#include <system_error>

namespace ferrant::sortio {

namespace {
constexpr std::size_t kThreadedBlock = 1u << 20;
constexpr std::size_t kMinMergeBuffer = 64u << 10;
constexpr std::size_t kMaxFanIn = 500;
} // namespace

TWriteQueue::TWriteQueue(const platform::TRawFile& file) : file_(file) {
    try {
        thread_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        // No thread to be had: every submit writes at once.
    }
}

TWriteQueue::~TWriteQueue() {
    {
        // Set under the mutex so that run() cannot test the flag, miss the change and then sleep
        // through the notification.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

std::uint64_t TWriteQueue::submit(const std::uint8_t* data, std::size_t bytes, std::int64_t at) {
    std::unique_lock lock(mutex_);
    const std::uint64_t ticket = ++submitted_;
    if (!thread_.joinable()) {
        lock.unlock();
        const bool ok = file_.writeAt(data, bytes, at) == static_cast<std::int64_t>(bytes);
        lock.lock();
        failed_ = failed_ || !ok;
        completed_ = ticket;
        return ticket;
    }
    jobs_.push_back({data, bytes, at});
    changed_.notify_all();
    return ticket;
}

bool TWriteQueue::waitFor(std::uint64_t ticket) {
    std::unique_lock lock(mutex_);
    // Tickets count up from 1 and the thread takes jobs in order, so the number completed reaches
    // a ticket exactly when that write is done.
    changed_.wait(lock, [&] { return completed_ >= ticket; });
    return !failed_;
}

void TWriteQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
        if (jobs_.empty()) return; // stop_, and everything written
        const TJob job = jobs_.front();
        jobs_.pop_front();
        // Unlocked during the write, so producers can go on submitting.
        lock.unlock();
        const bool ok = file_.writeAt(job.data, job.bytes, job.at) == static_cast<std::int64_t>(job.bytes);
        lock.lock();
        failed_ = failed_ || !ok;
        // A failed write counts as completed too; otherwise its waiter would sleep forever.
        ++completed_;
        changed_.notify_all();
    }
}

TBlockWriter::TBlockWriter(const platform::TRawFile& file, std::size_t bufferBytes,
                           std::uint32_t recordLength, std::int64_t start, TWriteQueue* queue)
    : file_(file), recordLength_(recordLength), position_(start), queue_(queue) {
    // Whole records, and at least one: 1000 bytes with records of 300 give 900, 100 bytes give
    // 300. Both buffers get this size.
    room_ = std::max<std::size_t>(recordLength, bufferBytes / recordLength * recordLength);
    buffers_[0] = std::make_unique_for_overwrite<std::uint8_t[]>(room_);
    buffers_[1] = std::make_unique_for_overwrite<std::uint8_t[]>(room_);
}

TBlockWriter::~TBlockWriter() {
    // The pending write still reads a buffer owned here. Records not yet handed over are lost
    // unless flush() came first.
    wait();
}

bool TBlockWriter::wait() {
    if (writer_.joinable()) writer_.join();
    // The queue's failure flag covers all its producers, so another writer's short write fails
    // this one too.
    if (queue_ != nullptr && ticket_ != 0) writeOk_ = queue_->waitFor(ticket_);
    ok_ = ok_ && writeOk_;
    return ok_;
}

bool TBlockWriter::handOver() {
    // The other buffer may still be in flight, and it is the one to fill next.
    if (!wait()) return false;
    if (used_ > 0) {
        const std::uint8_t* data = buffers_[current_].get();
        const std::size_t bytes = used_;
        const std::int64_t at = position_;
        position_ += static_cast<std::int64_t>(bytes);
        // Captured by value, because used_ and position_ move on while the helper thread may still
        // be writing.
        const auto write = [this, data, bytes, at] {
            writeOk_ = file_.writeAt(data, bytes, at) == static_cast<std::int64_t>(bytes);
        };
        // A helper thread pays only for large blocks.
        if (queue_ != nullptr)
            ticket_ = queue_->submit(data, bytes, at);
        else if (room_ >= kThreadedBlock)
            writer_ = std::thread(write);
        else
            write();
        current_ = 1 - current_;
        used_ = 0;
    }
    return true;
}

bool TBlockWriter::flush() {
    return handOver() && wait();
}

TRunFile::~TRunFile() {
    drop();
}

TRunFile::TRunFile(TRunFile&& other) noexcept : records(other.records), path_(std::move(other.path_)) {
    // A moved-from string has no guaranteed content; a path left behind would let the other object
    // delete the file.
    other.path_.clear();
}

TRunFile& TRunFile::operator=(TRunFile&& other) noexcept {
    if (this != &other) {
        drop();
        path_ = std::move(other.path_);
        records = other.records;
        other.path_.clear();
    }
    return *this;
}

bool TRunFile::make(const std::string& folder) {
    drop();
    path_ = platform::makeUniqueTempFile(folder, "FRN");
    records = 0;
    return !path_.empty();
}

void TRunFile::drop() {
    // Deleted as every temporary file is; a run file that cannot be deleted is no failure of the sort.
    if (!path_.empty()) (void)platform::plainDelete(path_);
    path_.clear();
}

TRunReader::TRunReader(const TRecordOrder& order, std::size_t bufferBytes) : order_(order), arena_(4096) {
    const std::uint32_t len = order.recordLength();
    bufferRecords_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(bufferBytes / len));
    buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bufferRecords_) * len);
}

bool TRunReader::open(const TRunFile& run, std::int64_t first, std::int64_t end,
                      const platform::TRawFile* shared) {
    // A run of 10 records opened with first 4 and end -1 leaves 6 to read, starting at byte 4
    // times the record length.
    if (end < 0 || end > run.records) end = run.records;
    first = std::clamp<std::int64_t>(first, 0, end);
    remaining_ = end - first;
    filePos_ = first * order_.recordLength();
    loaded_ = at_ = 0;
    if (shared != nullptr) {
        file_ = shared;
        return shared->isOpen();
    }
    file_ = &own_;
    if (!own_.open(run.path(), platform::TRawFile::Mode::ReadOnly)) return false;
    own_.adviseSequential();
    return true;
}

bool TRunReader::advance() {
    const std::uint32_t len = order_.recordLength();
    if (at_ == loaded_) {
        if (remaining_ == 0 || failed_) return false;
        const std::int64_t n = std::min(remaining_, bufferRecords_);
        const std::size_t bytes = static_cast<std::size_t>(n) * len;
        // The range was cut to the run's record count, so a short read is an error and not the
        // end.
        if (file_->readAt(buffer_.get(), bytes, filePos_) != static_cast<std::int64_t>(bytes)) {
            failed_ = true;
            return false;
        }
        filePos_ += static_cast<std::int64_t>(bytes);
        remaining_ -= n;
        loaded_ = n;
        at_ = 0;
    }
    record = buffer_.get() + at_ * len;
    ++at_;
    arena_.clear();
    key = order_.prepare(record, arena_);
    return true;
}

std::int32_t openOutput(const std::string& output, platform::TRawFile& out, std::string& error) {
    if (!out.open(output, platform::TRawFile::Mode::Create)) {
        error = "cannot create " + output;
        return kSortCreateOutput;
    }
    return kSortOk;
}

std::size_t fanIn(std::uint32_t len, std::int64_t budget) {
    // At least 2, since merging groups of one would never reduce the number of runs. With short
    // records, 16 MiB gives 256 and 64 MiB gives 1024, cut to 500.
    return std::clamp<std::size_t>(
        static_cast<std::size_t>(budget) / std::max<std::size_t>(len, kMinMergeBuffer), 2, kMaxFanIn);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    // "/a/b" gives "/a/", and "/b" gives "/".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace ferrant::sortio
