#pragma once
// TRowStream: where a file search hands its found records as the scan makes them, instead of
// keeping them in its result list, for a caller that only prints the list once in list order (the
// command line without sorting or actions). A list of millions of rows then costs neither the
// writing of its list file nor the reading of it: the records pass through a small block.
//
// The rows reach the stream in list order. A single-threaded run streams every record. In a
// multi-threaded run a worker streams only when every worker before it has ended and streamed all
// of its records; the others keep theirs in their lists as before, and the result list (the
// workers' lists joined in worker order) then holds the rows that follow the streamed ones.

#include <cstddef>
#include <cstdint>

namespace ferrant {

class TRowStream {
public:
    virtual ~TRowStream() = default;
    // n records of length bytes each, back to back, that follow the records put before. Called by
    // one thread at a time (the worker that streams). False when they could not be taken (the
    // output failed): the run is then stopped.
    virtual bool put(const std::uint8_t* records, std::size_t n, std::uint16_t length) = 0;
};

} // namespace ferrant
