#pragma once
// Saving a found-file list as the grid shows it: a web page, a comma-separated file or a text
// table. Every row from the header row to the last record, every column, each cell with the text
// the grid shows (core/lists/grid_rows.h). The rows are read from the list a block at a time and
// written as they are formatted, so a list of millions of rows is never held in memory.
//
// CSV: one line per grid row, ended by CR LF, the seven cells separated by commas (so every line
// begins with two empty fields), each as appendCsvField writes it; UTF-16 little-endian with a
// byte-order mark.
//
// TXT: one line per grid row, ended by CR LF. W(c) is the number of characters of the longest
// text of column c over all rows (header included). Each cell is a field of exactly W(c) + 1
// characters: the text aligned within W(c) as the grid aligns the column (left; right, with
// blanks in front; centred, one blank on each side at a time until at least W(c) long), then
// filled up with blanks. Columns 0 and 1 give one blank each. UTF-16 little-endian with a
// byte-order mark. The widths need a pass over the list before the one that writes it.
//
// HTML: a UTF-8 document (declared so) with one table: a row of header cells, then one row per
// record with one cell per column; the text is escaped, invalid UTF-8 replaced by U+FFFD.
//
// A found text line (text search) is written as the grid draws it: its line in column 2, spanning
// the columns after it: in TXT it fills the fields of columns 2 to 6 (a longer line runs on), in
// HTML it is one cell spanning them, in CSV it is column 2's field and the fields after it are
// empty. It does not count towards the widths of TXT.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ferrant {

class TVLM;

enum class TListFormat { unknown, html, csv, txt };

// The format a file name's extension names: ".HTML", ".CSV" or ".TXT", compared without regard to
// case; unknown for any other (".htm" too) and for a name without an extension.
TListFormat listFormatOfFile(std::string_view fileName);

struct TExportSettings {
    // Sizes in the short form (the list options' flag), else in bytes with thousands separators.
    bool shortSizes = true;
    // Dates as the grid shows them, the year in four digits; else in the locale's own short date
    // form, as the command line writes them.
    bool fullYearDates = true;
    // Asked between blocks of rows; true stops the export (the result is then stopped).
    std::function<bool()> stopRequested;
};

// Where an export's bytes go. put is handed the bytes in blocks of about 1 MiB; false stops the
// export (the result is then writeFailed).
class TExportSink {
public:
    virtual ~TExportSink() = default;
    virtual bool put(std::string_view bytes) = 0;
};

enum class TExportResult { ok, readFailed, writeFailed, stopped };

// Writes the whole list in format (not unknown) to out. readFailed when a record of the list
// cannot be read (failedRow, when given, tells which record), writeFailed when out refused
// bytes; the bytes given to out so far stay given.
TExportResult exportList(const TVLM& list, TListFormat format, TExportSink& out,
                         const TExportSettings& settings, std::int64_t* failedRow = nullptr);

// Saves the list as the file fileName in format: written under a temporary name beside it and
// renamed over it only once complete, so that an existing file of that name stays as it was when
// anything fails. True when the file is in place, complete. On failure (unknown format, a folder
// that does not exist or takes no file, a failed read or write, a full disk, a stop) error tells
// why and no file was made or changed.
bool saveListFile(const TVLM& list, const std::string& fileName, TListFormat format,
                  const TExportSettings& settings, std::string& error);

} // namespace ferrant
