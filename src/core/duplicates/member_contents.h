#pragma once
// The archive members of a duplicate search, read archive by archive instead of pair by pair.
// From the first run of equal sizes that holds a member to the end of the list, every entry of a
// run of two or more is known by the CRC-32 of its content: a zip member by the checksum its
// central directory stores, a plain file by reading it, a member of another format by reading it
// out of its archive. A member whose checksum no other entry of its run shares differs from all
// of them and is never unpacked; the runs are split into buckets of equal checksums; and the
// members that share a bucket are copied out, into one fresh file of the temporary folder, for
// the byte-for-byte comparison. A zip member whose checksum another entry shares is copied in
// the same pass through its archive; only members read without a shared checksum (other formats,
// names the directory does not give as listed) need a second pass, when they share a bucket. So
// an archive is read once, at most twice, however many pairs the comparison makes of its members.
//
// A member counts as readable as the extraction of one member would find it: exactly one member
// of its path comes out whole. Any other member equals nothing (it is alone in its bucket). A zip
// member whose data does not match its checksum does not unpack, as it would not for the
// extraction of that member.

#include "core/duplicates/name_rule.h"
#include "core/platform/rawfile.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

class TVLM;

class TMemberContents {
public:
    TMemberContents() = default;
    ~TMemberContents(); // deletes the copies
    TMemberContents(const TMemberContents&) = delete;
    TMemberContents& operator=(const TMemberContents&) = delete;

    // Prepares the runs of list (sorted by size, largest first; count rows) from row first on.
    // tempFolder (with a trailing "/") takes the copies. The archives are read side by side, by
    // the calling thread and up to seven helpers. stop is polled while an archive is read;
    // stopped() (any thread) is asked between members and pieces, and tick() lets events through
    // (on the calling thread only). False when the preparation was stopped (then nothing is
    // prepared).
    bool prepare(TVLM& list, std::int64_t first, std::int64_t count, const std::string& tempFolder,
                 const std::atomic<bool>* stop, const std::function<bool()>& stopped,
                 const std::function<void()>& tick);
    // Rows before this one were not looked at; -1 before prepare.
    std::int64_t preparedFrom() const { return from_; }

    // The buckets of the run that begins at row first (as contentBuckets numbers them), or nullptr when
    // the run holds no member or lies before preparedFrom.
    const std::vector<std::int32_t>* buckets(std::int64_t first) const;
    // True when the row is a member that prepare looked at: its copy, if any, is copyOf's.
    bool covers(std::int64_t row) const { return member(row) != nullptr; }
    // Where the copy of the member at row lies in spill(): false when none was made (it is alone
    // in its bucket, or could not be read).
    bool copyOf(std::int64_t row, std::int64_t& offset, std::int64_t& length) const;
    // What the member at row stands for on disk (as entryId gives it, with the identity of its
    // archive file taken once); known false for a row that is no member prepare looked at.
    TEntryId memberId(std::int64_t row) const;
    // True when the member at row came out of its archive whole but its copy could not be
    // written (a full disk): its pairs extract it as the comparison without copies does.
    bool fallsBack(std::int64_t row) const;
    // For tests: writes into the file of the copies beyond this many bytes fail (negative: none).
    static void setSpillLimitForTests(std::int64_t bytes);
    // The file of the copies, open for reading.
    const platform::TRawFile& spill() const { return spill_; }
    // The comparison is past the run that begins at first.
    void releaseRun(std::int64_t first);
    // Deletes the copies and forgets everything: the comparison is over.
    void release() { clear(); }

    // For tests and the benchmark: archives read for the hashes, and for the copies.
    std::int64_t hashPasses() const { return hashPasses_; }
    std::int64_t copyPasses() const { return copyPasses_; }

private:
    friend class TMemberPass;
    // A member row. Its path is kept in paths_ (the rows of a long list take little memory).
    struct TMember {
        std::int64_t row = 0;
        std::int64_t size = 0;
        std::int64_t copyAt = -1; // its copy's offset in the spill file
        std::uint64_t pathAt = 0; // its member path as listed: pathLength bytes of paths_ from here
        std::uint16_t pathLength = 0;
        std::uint32_t archive = 0; // index into archives_
        // What the last pass saw of its path: members of it that came out whole, and whether the
        // last of them did.
        std::uint8_t whole = 0;
        bool present = false;
        bool wanted = false; // shares a bucket with another entry: a copy is needed
        // Its zip checksum (the central directory's), when known for its path and size.
        bool crcKnown = false;
        bool crcShared = false; // another entry of its run has that checksum
        // It may equal another entry of its run, so its content is read (else it is alone).
        bool candidate = true;
        bool inPass = false;     // read in the pass under way
        bool copyFailed = false; // its copy could not be written
        std::uint32_t crc = 0;   // the zip's, or taken as it was read
        bool readable() const { return whole == 1 && present; }
    };
    struct TRun {
        std::int64_t end = 0;
        std::vector<std::int32_t> buckets;
        std::vector<std::pair<std::int64_t, std::uint32_t>> plainCrcs; // row, checksum
    };
    const TMember* member(std::int64_t row) const;
    TMember* member(std::int64_t row) {
        return const_cast<TMember*>(static_cast<const TMemberContents*>(this)->member(row));
    }
    std::string_view pathOf(const TMember& m) const { return {paths_.data() + m.pathAt, m.pathLength}; }
    void findRuns(TVLM& list, std::int64_t first, std::int64_t count);
    void bucketRuns();
    // The archives' identities, and the zip checksums of the members from their central
    // directories.
    void readChecksums();
    // Which members may equal another entry of their run, from the checksums of the members and
    // of the run's plain files (read whole).
    bool findCandidates(TVLM& list, const std::function<bool()>& stopped);
    // Calls work() on the calling thread and on up to threads - 1 helpers.
    static void sideBySide(unsigned threads, std::size_t tasks, const std::function<void()>& work);
    // Reads each archive that holds a member (with copies: a wanted member), side by side: the
    // calling thread (which alone ticks) and up to seven helpers.
    void passes(bool copies, const std::atomic<bool>* stop, const std::function<bool()>& stopped,
                const std::function<void()>& tick);
    void clear();
    bool writeSpill(const void* bytes, std::size_t n, std::int64_t at) const;

    std::int64_t from_ = -1;
    std::vector<TMember> members_; // in row order
    std::vector<char> paths_;
    std::vector<std::string> archives_;
    std::vector<TEntryId> archiveIds_;                       // each archive file's identity (no member path)
    std::vector<std::vector<std::uint32_t>> archiveMembers_; // by path
    std::map<std::int64_t, TRun> runs_;                      // by first row
    platform::TRawFile spill_;
    std::string spillName_;
    std::atomic<std::int64_t> spillEnd_{0};
    std::int64_t hashPasses_ = 0, copyPasses_ = 0;
};

} // namespace ferrant
