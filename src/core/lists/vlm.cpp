#include "core/lists/vlm.h"

#include "core/host/ui_host.h"
#include "core/lists/found_record.h"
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

// One memory request that reports failure instead of ending the program.
std::unique_ptr<std::uint8_t[]> tryAllocate(std::int64_t bytes) {
    const std::int64_t limit = gBlockRequestLimit.load(std::memory_order_relaxed);
    if (bytes <= 0 || (limit >= 0 && bytes > limit))
        return nullptr;
    try {
        return std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(bytes));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::string listTempFolder(const std::string& given) {
    if (!given.empty())
        return platform::withTrailingSlash(given);
    const std::string& configured = frnSettings().tempFolder;
    if (!configured.empty())
        return platform::withTrailingSlash(configured);
    return platform::withTrailingSlash(platform::platformTempFolder());
}

} // namespace

void setBlockRequestLimit(std::int64_t bytes) { gBlockRequestLimit.store(bytes, std::memory_order_relaxed); }

void deleteListFile(const std::string& path) { (void)platform::plainDelete(path); }

TVLM::~TVLM() { Destroy(); }

std::unique_ptr<TVLM> TVLM::make(std::int64_t capacity, std::uint16_t recordLength, const std::string& tempFolder) {
    auto list = std::make_unique<TVLM>();
    if (!list->Create(capacity, recordLength, tempFolder))
        return nullptr;
    return list;
}

std::unique_ptr<TVLM> TVLM::makeFoundList(std::uint16_t recordLength) {
    return make(frnSettings().ItemsInMem, recordLength);
}

bool TVLM::Create(std::int64_t capacity, std::uint16_t recordLength, const std::string& tempFolder) {
    Destroy();
    if (recordLength == 0)
        return false;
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
    file_.close();
    if (!fileName_.empty())
        deleteListFile(fileName_);
    fileName_.clear();
    freeBlock();
    count_ = 0;
    mirroredCount_ = 0;
    created_ = false;
}

void TVLM::requestBlock(std::int64_t capacity) {
    freeBlock();
    std::int64_t bytes = capacity * recordLength_;
    capacity_ = recordsPerBlock_ = capacity;
    std::unique_ptr<std::uint8_t[]> block = tryAllocate(bytes);
    if (!block && bytes > 0)
        block = tryAllocate(bytes);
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

bool TVLM::Add(const void* record) {
    if (!created_)
        return false;
    if (count_ < capacity_) {
        std::memcpy(block_.get() + count_ * recordLength_, record, recordLength_);
    } else if (const std::int64_t at = filePosition(count_);
               (errno = 0, file_.writeAt(record, recordLength_, at)) != recordLength_) {
        lastError_ = errno;
        // A piece of a record at the end would make the file no multiple of the record length,
        // which the sort refuses.
        (void)file_.truncate(at);
        return false;
    }
    ++count_;
    return true;
}

std::uint8_t* TVLM::Get(std::int64_t index) {
    if (index < 0 || index >= count_)
        return nullptr;
    if (index < capacity_)
        return block_.get() + index * recordLength_;
    if (file_.readAt(readBuffer_.data(), recordLength_, filePosition(index)) != recordLength_)
        return nullptr;
    return readBuffer_.data();
}

bool TVLM::Put(const void* record, std::int64_t index) {
    if (index < 0 || index >= count_)
        return false;
    if (index < capacity_) {
        std::memcpy(block_.get() + index * recordLength_, record, recordLength_);
        return true;
    }
    errno = 0;
    if (file_.writeAt(record, recordLength_, filePosition(index)) == recordLength_)
        return true;
    lastError_ = errno;
    return false;
}

void TVLM::Clear() {
    count_ = 0;
    mirroredCount_ = 0;
    if (file_.isOpen())
        (void)file_.truncate(0);
}

bool TVLM::AppendList(TVLM& target, TVLM& source) {
    try {
        const std::int64_t n = source.Count();
        for (std::int64_t i = 0; i < n; ++i) {
            const std::uint8_t* rec = source.Get(i);
            // A record that cannot be read or stored makes the joined list short: a failure.
            if (rec == nullptr || !target.Add(rec))
                return false;
        }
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
            if (ok && showProgress)
                uiHost().progressSetProgress((100 / n) * (i + 1));
        }
    } catch (const std::exception&) {
        ok = false;
    }
    if (showProgress)
        uiHost().progressSetProgress(0);
    return ok;
}

std::string listFailureText(const TVLM& list, bool creating) {
    const int error = list.lastError();
    if (error == ENOSPC || error == EDQUOT)
        return MessageText(33);
    std::string text = creating ? "Cannot create a list file in " + list.tempFolder()
                                : "Cannot write the list file " + list.fileName();
    return text + ": " + (error != 0 ? std::strerror(error) : "the file did not grow");
}

} // namespace ferrant
