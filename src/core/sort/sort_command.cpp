/*
 * Builds the fixed-size block that carries a sort job's file names, and turns a command text into
 * a record length and a list of sort keys. The parser takes the text line by line: a line is
 * trimmed, split into a word and its arguments, and then handled as FILETYPE or KEY. FILETYPE has
 * to come first, because a key is checked against the record length as it is parsed. The first
 * fault ends the parse with a code and a description. The helpers work on views into the caller's
 * text, and nothing is kept between calls.
 */
#include "core/sort/sort_command.h"

#include "core/sort/sort_engine.h"

#include <charconv>
#include <cstring>

namespace ferrant {

bool makeSortControlBlock(TSortControlBlock& block, const std::string& input, const std::string& output,
                          const std::string& logFile) {
    // The zero fill also supplies the terminators: the names are copied below without one.
    std::memset(&block, 0, sizeof block);
    block.blockSize = static_cast<std::int32_t>(sizeof block);
    block.allBits = -1;
    // Using >= keeps one byte free for the terminator, so the 260-byte fields take names of up to
    // 259 bytes and the 268-byte log field up to 267. On false the size and the -1 are already
    // set, but no name has been copied.
    if (input.size() >= sizeof block.inputFile || output.size() >= sizeof block.outputFile ||
        logFile.size() >= sizeof block.logFile)
        return false;
    std::memcpy(block.inputFile, input.data(), input.size());
    std::memcpy(block.outputFile, output.data(), output.size());
    std::memcpy(block.logFile, logFile.data(), logFile.size());
    return true;
}

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    // Lines are cut at '\n', so with "\r\n" endings the '\r' is still at the end and is dropped
    // here.
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

bool equalsWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        // Folds ASCII letters only, so the result does not depend on the locale.
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
        if (x != y) return false;
    }
    return true;
}

// "WORD ( a , b , c )" -> word and the trimmed arguments. False when the shape is wrong.
bool splitStatement(std::string_view line, std::string_view& word, std::vector<std::string_view>& args) {
    const std::size_t open = line.find('(');
    if (open == std::string_view::npos || line.back() != ')') return false;
    word = trim(line.substr(0, open));
    // The last character is ')' and so lies after the '(' at open, which keeps this length from
    // going below zero. "KEY()" gives an empty inner text and then one empty argument, not none.
    std::string_view inner = line.substr(open + 1, line.size() - open - 2);
    if (inner.find_first_of("()") != std::string_view::npos) return false;
    args.clear();
    for (;;) {
        const std::size_t comma = inner.find(',');
        args.push_back(trim(inner.substr(0, comma)));
        if (comma == std::string_view::npos) break;
        inner.remove_prefix(comma + 1);
    }
    return !word.empty();
}

bool parseNumber(std::string_view s, std::uint32_t& value) {
    if (s.empty()) return false;
    // For an unsigned target from_chars takes neither a sign nor leading blanks, and it reports
    // overflow through ec. The end check refuses trailing text such as "12x".
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    return ec == std::errc() && end == s.data() + s.size();
}

bool parseKeyType(std::string_view word, TSortKey& key) {
    if (equalsWord(word, "Longint64")) {
        key.type = TKeyType::Int64, key.length = 8;
    } else if (equalsWord(word, "LongInt")) {
        key.type = TKeyType::Int32, key.length = 4;
    } else if (equalsWord(word, "Double")) {
        key.type = TKeyType::Double, key.length = 8;
    } else if (equalsWord(word, "StringN")) {
        // The length stays 0 here; parseKey reads it from the fifth argument.
        key.type = TKeyType::String;
    } else {
        return false;
    }
    return true;
}

std::int32_t parseKey(const std::vector<std::string_view>& args, std::uint32_t recordLength, TSortKey& key,
                      std::string& error) {
    if (args.empty() || !parseKeyType(args[0], key)) {
        error = "unknown key type";
        return kSortBadKey;
    }
    const std::size_t want = key.type == TKeyType::String ? 5 : 4;
    if (args.size() != want) {
        error = "wrong number of key arguments";
        return kSortBadKey;
    }
    if (equalsWord(args[1], "ASC")) {
        key.descending = false;
    } else if (equalsWord(args[1], "DESC")) {
        key.descending = true;
    } else {
        error = "direction is neither ASC nor DESC";
        return kSortBadKey;
    }
    // Starts at 1 so that only a successfully parsed 0 can pass the test.
    std::uint32_t zero = 1;
    if (!parseNumber(args[2], zero) || zero != 0) {
        error = "third key argument is not 0";
        return kSortBadKey;
    }
    if (!parseNumber(args[3], key.offset) ||
        (key.type == TKeyType::String && (!parseNumber(args[4], key.length) || key.length == 0))) {
        error = "bad key offset or length";
        return kSortBadKey;
    }
    // Added in 64 bits, since offset 4294967290 with length 8 would wrap to 2 in 32 bits and pass.
    // In a 100-byte record an 8-byte key fits at offset 92 (92 + 8 = 100) but not at 93.
    if (static_cast<std::uint64_t>(key.offset) + key.length > recordLength) {
        error = "key lies outside the record";
        return kSortBadKey;
    }
    return kSortOk;
}

constexpr std::uint32_t kMaxRecordLength = 1u << 20;

} // namespace

std::int32_t parseSortCommand(std::string_view text, TSortSpec& spec, std::string& error) {
    // Results of an earlier parse are dropped. After an error spec may still hold the statements
    // read before the fault.
    spec = {};
    bool haveType = false;
    int lineNo = 0;
    std::vector<std::string_view> args;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = trim(text.substr(0, nl));
        // The line is consumed before it is examined, so the continue for blank lines still
        // advances; without a newline the rest of the text is the last line.
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        // Blank lines count too, so the number in a message matches the caller's text.
        ++lineNo;
        if (line.empty()) continue;
        std::string_view word;
        const auto where = " in line " + std::to_string(lineNo) + ": \"" + std::string(line) + "\"";
        if (!splitStatement(line, word, args)) {
            error = "malformed statement" + where;
            // Before a valid FILETYPE, a malformed line is reported as a file type error;
            // afterwards it is a bad statement.
            return haveType ? kSortBadStatement : kSortBadFileType;
        }
        if (equalsWord(word, "FILETYPE")) {
            std::uint32_t length = 0;
            if (haveType || args.size() != 2 || !equalsWord(args[0], "FIXED") ||
                !parseNumber(args[1], length) || length == 0 || length > kMaxRecordLength) {
                error = "bad FILETYPE" + where;
                return kSortBadFileType;
            }
            spec.recordLength = length;
            haveType = true;
        } else if (equalsWord(word, "KEY")) {
            if (!haveType) {
                error = "KEY before FILETYPE" + where;
                return kSortBadFileType;
            }
            TSortKey key;
            // parseKey describes only the fault; the line number and text are appended here.
            if (const std::int32_t rc = parseKey(args, spec.recordLength, key, error); rc != kSortOk) {
                error += where;
                return rc;
            }
            spec.keys.push_back(key);
        } else {
            error = "unknown statement" + where;
            return kSortBadStatement;
        }
    }
    if (!haveType) {
        error = "no FILETYPE line";
        return kSortBadFileType;
    }
    if (spec.keys.empty()) {
        error = "no KEY line";
        return kSortNoKey;
    }
    return kSortOk;
}

} // namespace ferrant
