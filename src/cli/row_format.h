#pragma once
// The output line of one list record, as every search command prints it.

#include <cstdint>
#include <string>

namespace ferrant::cli {

// Appends the output line of one list record (without its line end): kind, group, size, date
// ("YYYY-MM-DD HH:MM:SS", local, the fraction of a second dropped; empty when there is no date),
// attribute letters ("a-r-"), folder, name, member path, line text (text search records) and cut
// ("1" when the row was cut short, rowWasCut, else "0"), separated by tabs and escaped with
// appendEscaped. recordLength is the list's.
void appendRow(std::string& out, const std::uint8_t* row, std::uint16_t recordLength);

} // namespace ferrant::cli
