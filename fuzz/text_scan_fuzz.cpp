// The text search of one file: the file's bytes are outside input, read in blocks whose ends fall
// anywhere. The harness reads with blocks of a few bytes, so that lines, hits and partial matches
// cross block ends all the time, and checks the plain search and its first-occurrence form
// against a naive search: the same hits, and each hit line reported once, whole, with its number.
//
// Input: byte 0 the options (bit 0 case-sensitive, 1 hexadecimal, 2 whole words, 3 first
// occurrence, 4-5 lines before, 6-7 lines after), byte 1 the block size, byte 2 the pattern's
// length (1 to 8), the pattern, then the file.

#include "core/textsearch/text_scan.h"
#include "fuzz_support.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <vector>

using namespace ferrant;

namespace {

struct TSink : TTextSink {
    std::vector<std::pair<std::string, bool>> lines;
    void outputLine(std::string_view text, bool hit) override { lines.emplace_back(std::string(text), hit); }
    void blockRead(std::int64_t) override {}
    bool stopped() const override { return false; }
};

std::uint8_t upper(std::uint8_t c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// The hits of a naive search (leftmost, not overlapping, 0 bytes passed over in text mode) and
// the lines (from 1) on which they end.
std::int64_t naive(const std::string& content, const TTextOptions& o, std::vector<std::int64_t>& hitLines) {
    std::vector<std::pair<std::uint8_t, std::int64_t>> bytes;
    std::int64_t line = 1;
    for (unsigned char c : content) {
        if (o.hex || c != 0) bytes.emplace_back(o.fold ? upper(c) : c, line);
        if (c == '\n') ++line;
    }
    std::int64_t hits = 0;
    const std::string& p = o.pattern;
    for (std::size_t i = 0; i + p.size() <= bytes.size();) {
        std::size_t j = 0;
        while (j < p.size() && bytes[i + j].first == static_cast<std::uint8_t>(p[j]))
            ++j;
        if (j < p.size()) {
            ++i;
            continue;
        }
        ++hits;
        const std::int64_t l = bytes[i + p.size() - 1].second;
        if (hitLines.empty() || hitLines.back() != l) hitLines.push_back(l);
        i += p.size();
    }
    return hits;
}

// Line l (from 1) as the search reports it with its number: control bytes made blanks, trimmed.
std::string lineText(const std::string& content, std::int64_t l) {
    std::size_t begin = 0;
    for (std::int64_t i = 1; i < l; ++i)
        begin = content.find('\n', begin) + 1;
    const std::size_t end = std::min(content.find('\n', begin), content.size());
    std::string text = std::to_string(l) + ":";
    for (std::size_t i = begin; i < std::min(end, begin + 600); ++i)
        text += static_cast<unsigned char>(content[i]) < 32 ? ' ' : content[i];
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32)
        text.pop_back();
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::uint8_t flags = data[0];
    const std::size_t bufferSize = 2 + data[1] % 40;
    const std::size_t plen = 1 + data[2] % 8;
    if (size < 3 + plen) return 0;
    TTextOptions o;
    o.hex = (flags & 2) != 0;
    o.fold = (flags & 1) == 0 && !o.hex;
    o.pattern.assign(reinterpret_cast<const char*>(data + 3), plen);
    if (!o.hex && o.pattern.find('\0') != std::string::npos) return 0; // the text block ends there
    if (o.fold)
        for (char& c : o.pattern)
            c = static_cast<char>(upper(static_cast<std::uint8_t>(c)));
    o.wholeWords = (flags & 4) != 0;
    o.firstOnly = (flags & 8) != 0;
    o.before = (flags >> 4) & 3;
    o.after = (flags >> 6) & 3;
    o.showLineNumber = true;
    o.linesWanted = true;
    const std::string content(reinterpret_cast<const char*>(data + 3 + plen), size - 3 - plen);
    const std::string path = fuzz::scratch() + "file.txt";
    fuzz::writeFile(path, reinterpret_cast<const std::uint8_t*>(content.data()), content.size());

    std::vector<std::uint8_t> buffer(bufferSize);
    TSink sink;
    TTextFileScan scan(o, sink, buffer.data(), buffer.size());
    const std::int64_t hits = scan.search(path);
    if (o.wholeWords) return 0;

    std::vector<std::int64_t> hitLines;
    std::int64_t want = naive(content, o, hitLines);
    if (o.firstOnly) {
        // The first hit only, on the first line that has one.
        want = std::min<std::int64_t>(want, 1);
        hitLines.resize(std::min<std::size_t>(hitLines.size(), 1));
    }
    if (hits != want) std::abort();
    std::vector<std::string> reported;
    for (const auto& [text, hit] : sink.lines)
        if (hit) reported.push_back(text);
    if (reported.size() != hitLines.size()) std::abort();
    for (std::size_t i = 0; i < reported.size(); ++i)
        if (reported[i] != lineText(content, hitLines[i])) std::abort();
    return 0;
}
