#pragma once
// The document filters of the text search: up to five shared objects that turn documents of one
// type into plain text (the call interface is doc_filter_abi.h). They are loaded from the
// program's folder only, never from the working folder or a library path.

#include "core/platform/shared_lib.h"
#include "core/textsearch/doc_filter_abi.h"

#include <array>
#include <string>
#include <string_view>

namespace ferrant {

// The document types, in the order of their file names.
inline constexpr int kDocFilterCount = 5;
inline constexpr std::array<std::string_view, kDocFilterCount> kDocFilterFiles = {
    "PDF2TXT.so", "RTF2TXT.so", "DOCDLL.so", "PPTDLL.so", "XLSDLL.so"};
inline constexpr std::array<std::string_view, kDocFilterCount> kDocFilterExtensions = {".PDF", ".RTF", ".DOC",
                                                                                       ".PPT", ".XLS"};

// The document type of a file name by its extension (from its last "."), any case: 0 to 4, or -1
// when the name has none of the five.
int docFilterType(std::string_view name);

class TDocFilters {
public:
    TDocFilters() = default;
    TDocFilters(const TDocFilters&) = delete;
    TDocFilters& operator=(const TDocFilters&) = delete;

    // Loads every filter found in folder (with a trailing "/"), freeing those loaded before. A
    // filter that is missing or lacks one of the four functions is left out.
    void load(const std::string& folder);
    bool loaded(int type) const;

    // Converts source with the filter of its type into dest (created or replaced). True when the
    // whole text was written; false when there is no such filter, it does not take source's
    // extension, a file cannot be opened or the filter reports an error; dest is then deleted.
    bool convert(const std::string& source, const std::string& dest) const;

private:
    struct TFilter {
        platform::TSharedLibrary library;
        TGetFilterExtensionsFn getExtensions = nullptr;
        TCreateFilteredStreamFn create = nullptr;
        TReadFilteredStreamFn read = nullptr;
        TCloseFilteredStreamFn close = nullptr;
        void clear() {
            getExtensions = nullptr;
            create = nullptr;
            read = nullptr;
            close = nullptr;
            library.close();
        }
    };
    bool takesExtension(const TFilter& filter, std::string_view name) const;
    std::array<TFilter, kDocFilterCount> filters_;
};

// The process-wide filters, loaded from the program's folder at the first call.
TDocFilters& docFilters();

} // namespace ferrant
