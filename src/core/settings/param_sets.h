#pragma once
// Saved parameter sets of the extended page: named INI files in the data folder, and the index
// file frnPar.ini that maps each name to its file.
//
// frnPar.ini holds one section "ParamNames" with one key per set: the name as the user typed it,
// its value the set's bare file name ("paramfile_000.ini"). A set file holds the extended record's
// patterns, folders, excluded patterns and folders, size, date and attribute filters and, in the
// duplicates mode, its three duplicate flags; never the text-search block. Sets are shared by
// all modes.
//
// Everything here runs on the user-interface thread (the conversions it uses may show boxes).

#include "core/host/modes.h"
#include "core/search/hashlist.h"

#include <string>
#include <string_view>
#include <vector>

namespace ferrant {

struct ExtPar;

inline constexpr int kMaxParamNames = 100;
inline constexpr const char* kParamIndexFile = "frnPar.ini";
inline constexpr const char* kParamNamesSection = "ParamNames";

// The name table: set name (compared without regard to case) -> the set's bare file name.
// Owns its file names.
class TParamNames {
public:
    TParamNames() = default;
    ~TParamNames() { table_.FreeAll(); }
    TParamNames(const TParamNames&) = delete;
    TParamNames& operator=(const TParamNames&) = delete;

    int count() const { return table_.Count(); }
    bool contains(std::string_view name) const { return table_.IndexOf(name) >= 0; }
    // The file name of a set; empty when the name is not in the table.
    std::string fileOf(std::string_view name) const;
    // Adds the pair unless the name is present already (then the old file name stays); true when
    // it was added.
    bool add(std::string_view name, std::string_view fileName);
    void remove(std::string_view name);
    void clear() { table_.FreeAll(); }
    // The file names of all entries, in the order they were added.
    std::vector<std::string> fileNames() const;

private:
    TmyHashlist<std::string> table_;
};

// The process-wide name table, empty at start.
TParamNames& paramNames();

// Reads section "ParamNames" of the index file at indexPath: the names in file order (the
// drop-down list's items), each added to table with its file name (a missing value reads as
// "*******"; a name the table knows keeps its old file name). A missing file gives no names.
std::vector<std::string> readParamNames(const std::string& indexPath, TParamNames& table);

// The number for a new set file: the smallest number above the last one of the run of used
// numbers that starts the sorted list ({0, 1, 3} gives 2, {} gives 0, {1, 2} gives 0). The
// numbers are the three characters after the first "_" of each file name; entries without them
// are skipped.
int nextParamNumber(const TParamNames& table);
// "paramfile_007.ini" for 7: "%3d" with every blank made "0".
std::string paramFileName(int number);

// Why name cannot be kept as a key of the index file, as the text to show; empty when it can.
// An INI line reads back another key (or none) for a name that is empty, begins or ends with a
// blank or tab, begins with "[", ";" or "#", holds "=" or a line break or another control character.
std::string paramNameProblem(std::string_view name);
inline constexpr const char* kParamNameRefusedText =
    "A parameter set name cannot begin or end with a blank, begin with \"[\", \";\" or \"#\", or "
    "contain \"=\", a line break or another control character.";

// Writes name=fileName into section "ParamNames" of the index file (made when missing). False
// when the file cannot be written, or nothing is written because paramNameProblem refuses name.
bool addParamName(const std::string& indexPath, std::string_view name, std::string_view fileName);
// Removes the name's key from the index file and writes it. False when it cannot be written.
bool removeParamName(const std::string& indexPath, std::string_view name);

// Writes the set file at path from ext, taking the place of what was there only once the new
// file is complete: a write that fails leaves the old set as it was. Section "ParSame" only in
// mode 2. False when the file cannot be written.
bool saveParams(TMode mode, const std::string& path, const ExtPar& ext);
// Reads the set file at path into record: the whole record is cleared first (the text-search
// block too), then filled from the file (a missing file gives the cleared record). "ParSame" is
// read only in mode 2. False when the file exists but cannot be read. Unknown measure or compare
// texts stop the program through the conversions; unknown filter kinds read as "ignore".
bool readParams(TMode mode, const std::string& path, ExtPar& record);

// Deletes a set file the way every temporary file is deleted (a drive root is refused, write
// permission given, up to three attempts). True when it is gone.
bool deleteParamFile(const std::string& path);

} // namespace ferrant
