#pragma once
// What the text search tests share: a job environment with a text block to fill, a run of the
// text search job over the fixture tree, and the result list as short lines: "F:<path>" for a
// file row (relative to the tree), "R:<text>" and "B:<text>" for red and blue line rows.

#include "core/engine/jobs_support.h"
#include "core/textsearch/text_search.h"

#include <string>
#include <string_view>
#include <vector>

namespace ferrant::test {

struct TTextEnv : TJobEnv {
    TextPar& tp() { return easy->textPar; }
    void text(std::string_view s) {
        setFixedText(tp().searchText, s);
        tp().textLength = static_cast<std::uint8_t>(s.size());
    }
    // Hexadecimal mode with the decoded bytes and the digits as the dialog stores them.
    void hex(std::string_view bytes, std::string_view digits) {
        std::memset(tp().searchText, 0, sizeof tp().searchText);
        std::memcpy(tp().searchText, bytes.data(), bytes.size());
        setFixedText(tp().hexText, digits);
        tp().textLength = static_cast<std::uint8_t>(bytes.size());
        tp().hexMode = 1;
    }
    void lines(int before, int after) {
        tp().showLinesBefore = before > 0;
        tp().linesBefore = static_cast<std::uint8_t>(before);
        tp().showLinesAfter = after > 0;
        tp().linesAfter = static_cast<std::uint8_t>(after);
    }

    // Runs the job over the whole tree; rows as described above.
    std::vector<std::string> run() {
        searchIn({{"", true}});
        TText job(true, *ext, *easy);
        hits = job.Go();
        foundTextLines = job.foundTextLines;
        foundFiles = job.foundCount;
        foundSize = job.foundSize;
        std::vector<std::string> out;
        TVLM* list = job.resultList();
        for (std::int64_t i = 0; list && i < list->Count(); ++i) {
            TTextRecord rec;
            std::memcpy(&rec, list->Get(i), sizeof rec);
            if (rec.file.kind == kKindTextLine)
                out.push_back(std::string(rec.file.color == kHitLineColor ? "R:" : "B:") +
                              std::string(shortString(rec.lineText)));
            else
                out.push_back("F:" + rowText(list->Get(i)));
        }
        return out;
    }

    std::int64_t hits = 0;
    std::int64_t foundTextLines = 0;
    std::int64_t foundFiles = 0;
    std::int64_t foundSize = 0;
};

} // namespace ferrant::test
