#include "core/platform/text.h"
#include "core/search/messages.h"
#include "core/search/search_params.h"

namespace ferrant {
namespace {

constexpr std::size_t kFolderLinesLimit = 700;
constexpr std::size_t kPatternLinesLimit = 800;

// The problems of one check, each line followed by a carriage return while collecting, since the
// length limits count those too.
class TCheckMessage {
public:
    void add(const std::string& line) { text_ += line + '\r'; }
    // False once the text has grown beyond limit: no more lines of that kind.
    bool roomFor(std::size_t limit) const { return text_.size() <= limit; }
    // Shows the collected lines once, joined by carriage returns; true when there were none.
    bool showIfAny() const {
        if (text_.empty()) return true;
        ShowError(text_.substr(0, text_.size() - 1));
        return false;
    }

private:
    std::string text_;
};

// A search pattern that matches every name contradicts no exclusion.
bool isCatchAll(std::string_view pattern) {
    return matchesMask(pattern, "*");
}

// The exclusion leaves nothing of the search pattern: the same text, or it matches the pattern.
bool swallows(std::string_view excluded, std::string_view pattern) {
    return platform::equalNoCase(pattern, excluded) || matchesMask(excluded, pattern);
}

// One message line for each search pattern that an exclusion swallows.
void checkPatterns(TCheckMessage& message, const TPatternTable& patterns, const TPatternTable& excluded,
                   int messageNumber, bool skipStarDotStar) {
    const int patternCount = tableCount(patterns);
    const int excludedCount = tableCount(excluded);
    for (int i = 0; i < patternCount; ++i) {
        std::string_view f = fixedText(patterns[i]);
        if (isCatchAll(f) || (skipStarDotStar && matchesMask(f, "*.*"))) continue;
        for (int j = 0; j < excludedCount; ++j) {
            std::string_view e = fixedText(excluded[j]);
            if (!swallows(e, f)) continue;
            if (!message.roomFor(kPatternLinesLimit)) break;
            message.add(formatMessage(messageNumber, f, e));
        }
    }
}

// One message line for each search folder that an excluded folder equals or covers.
void checkFolders(TCheckMessage& message, const TDirList& search, const TDirList& excluded) {
    const int searchCount = dirListCount(search);
    const int excludedCount = dirListCount(excluded);
    for (int i = 0; i < searchCount; ++i) {
        std::string_view s = fixedText(search.paths[i]);
        for (int j = 0; j < excludedCount; ++j) {
            std::string_view x = fixedText(excluded.paths[j]);
            if (s != x && !(excluded.subdirs[j] == 1 && isSubFolder(x, s))) continue;
            if (!message.roomFor(kFolderLinesLimit)) break;
            message.add(formatMessage(66, s, x));
        }
    }
}

} // namespace

bool hasSearchText(const TextPar& text) {
    return text.hexMode ? !fixedText(text.hexText).empty() : !fixedText(text.searchText).empty();
}

bool checkEasyPar(TMode mode, const EasyPar& easy, bool anySearchChecked) {
    if (!anySearchChecked) {
        ShowErrorByNumber(7);
        return false;
    }
    if (mode == TMode::Text && !hasSearchText(easy.textPar)) {
        ShowErrorByNumber(26);
        return false;
    }
    return true;
}

bool checkExtPar(TMode mode, const ExtPar& ext, bool anySearchChecked, const TPatternTable& textExclusions) {
    TCheckMessage message;
    if (!anySearchChecked) message.add(MessageText(7));
    checkFolders(message, searchDirList(), exclDirList());
    checkPatterns(message, ext.filePatterns, ext.exclPatterns, 67, false);
    if (mode == TMode::Text) {
        checkPatterns(message, ext.filePatterns, textExclusions, 68, true);
        if (!hasSearchText(ext.textPar)) message.add(MessageText(26));
    }
    return message.showIfAny();
}

bool checkDupSetPar(const DupSetPar& dup, bool anySourceChecked, bool anySearchFolderChecked) {
    TCheckMessage message;
    if (!anySourceChecked) message.add(MessageText(64));
    if (!anySearchFolderChecked) message.add(MessageText(65));
    checkPatterns(message, dup.fileFilters, dup.exclPatterns, 69, false);
    return message.showIfAny();
}

} // namespace ferrant
