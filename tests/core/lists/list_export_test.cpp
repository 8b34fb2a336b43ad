// The list exports against hand-written files, byte for byte, and against real readers: Python's
// csv module and html.parser read back what was written.
#include "core/lists/export_text.h"
#include "core/lists/grid_rows.h"
#include "core/lists/list_export.h"
#include "core/platform/date_text.h"
#include "core/platform/oledate.h"
#include "core/platform/text.h"
#include "core/support/file_size_limit.h"
#include "core/support/temp_dir.h"
#include "lists_fixture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace ferrant {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::TListTempDir;

// Goes through makeFoundRecord rather than setting fields, so the rows carry the same cuts,
// closing slashes and kinds as real ones.
TFoundRecord file(const std::string& name, const std::string& folder, std::int64_t size, double date,
                  std::uint32_t attributes) {
    TFoundItem item;
    item.name = name;
    item.folder = folder;
    item.size = size;
    item.date = date;
    item.attributes = attributes;
    TFoundRecord rec;
    makeFoundRecord(rec, item);
    return rec;
}

TFoundRecord folderRow(const std::string& parent, const std::string& name) {
    // The directory attribute makes makeFoundRecord join the name to the parent path and leave the
    // name field empty.
    return file(name, parent, 0, platform::oleDateFromParts(2024, 1, 2), kAttrDirectory);
}

TFoundRecord member(const std::string& archive, const std::string& folder, const std::string& path,
                    std::int64_t size) {
    // A local block is enough: makeFoundRecord copies it into the record before this function
    // returns.
    TMemberBlock block{};
    setShortString(block.memberPath, path);
    block.memberSize = size;
    block.memberDate = platform::oleDateFromParts(2024, 1, 2);
    block.memberAttributes = kAttrArchive;
    // Size, date and attributes of the item stay unset, because for a member they are taken from
    // the block.
    TFoundItem item;
    item.name = archive;
    item.folder = folder;
    item.inArchive = true;
    item.member = &block;
    TFoundRecord rec;
    makeFoundRecord(rec, item);
    return rec;
}

TTextRecord textLine(const std::string& line) {
    // Zeroed first, so name, folder, size and date are empty and only the line text tells the row
    // apart.
    TTextRecord rec{};
    rec.file.kind = kKindTextLine;
    rec.file.group = -1;
    rec.file.color = 0x0000FF;
    setShortString(rec.lineText, line);
    return rec;
}

TTextRecord asText(const TFoundRecord& file) {
    // A text search list has one record length for both kinds of row, so a file row is widened and
    // its line text left empty.
    TTextRecord rec{};
    rec.file = file;
    return rec;
}

// A date without a time of day, which the exports show as the date alone.
const double kDay = platform::oleDateFromParts(2024, 1, 2);

// A file list with the names that break naive writers.
std::unique_ptr<TVLM> oddList() {
    auto list = TVLM::make(4, kFoundRecordLength);
    const TFoundRecord rows[] = {
        file("say \"hi\", ok.txt", "/d/", 102400, platform::oleDateFromParts(2024, 3, 9, 14, 5, 7),
             kAttrArchive),
        file("=cmd|' /C calc'!A0", "/d/", 1, kDay, kAttrArchive | kAttrReadOnly),
        file("<script>alert(\"x\")</script>", "/d/<b>/", 0, platform::noDate(), kAttrHidden),
        file("two\r\nlines", "/d/", 5, kDay, kAttrArchive),
        file("bad\xff\xfename", "/d/\xc3(/", 6, kDay, kAttrArchive),
        folderRow("/d/", "sub"),
        member("x.zip", "/d/", "docs/a.txt", 10),
        file(std::string(150, 'n') + std::string(150, 'm'), "/d/", 7, kDay, kAttrArchive),
        file("@home +1", "/d/", 8, kDay, kAttrArchive),
    };
    for (const auto& r : rows)
        EXPECT_TRUE(list->Add(&r));
    return list;
}

// A text search list: files with their found lines.
std::unique_ptr<TVLM> textList() {
    auto list = TVLM::make(2, kTextRecordLength);
    const TTextRecord rows[] = {
        asText(file("notes & <b>.txt", "/d/", 12, kDay, kAttrArchive)),
        textLine("12: total = \"5\" & <more>"),
        textLine("bad\xffline"),
        asText(file("\xc3\xa4.txt", "/d/e/", 7, kDay, kAttrArchive)),
    };
    for (const auto& r : rows)
        EXPECT_TRUE(list->Add(&r));
    return list;
}

void writeAll(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// UTF-16 little-endian with the byte-order mark.
std::string utf16File(std::u16string_view text) {
    // The length is given explicitly: these are two raw bytes, not text.
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text) {
        // Low byte first: U+00E4 becomes E4 00 and U+FFFD becomes FD FF. Surrogate pairs need no
        // special care, as each unit is written by itself.
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

std::string saved(const TVLM& list, TListFormat format, const std::string& path, bool shortSizes = false,
                  bool fullYearDates = true) {
    TExportSettings settings;
    settings.shortSizes = shortSizes;
    settings.fullYearDates = fullYearDates;
    std::string error;
    // Reports a failed save together with its error text, so callers may ignore the returned bytes
    // and still have the save checked.
    EXPECT_TRUE(saveListFile(list, path, format, settings, error)) << error;
    return readFile(path);
}

class ListExport : public ::testing::Test {
protected:
    // Dates and thousands separators follow the locale, which belongs to the whole process; each
    // test therefore starts from the C locale whatever an earlier one left behind.
    void SetUp() override { std::setlocale(LC_ALL, "C"); }
    TListTempDir dir;
};

TEST_F(ListExport, CsvOfOddNamesIsQuotedGuardedAndUtf16) {
    auto list = oddList();
    // A cell is quoted when it is empty or holds a comma, a quote or a line break, with inner
    // quotes doubled. One that begins with =, - or @ gets an apostrophe, so the attributes "---h"
    // become '---h while "a---" stays as it is. Each invalid byte turns into one U+FFFD. The
    // 300-byte name was cut to 199 in the record: 150 n and 49 m.
    const std::u16string expected =
        u"\"\",\"\", File, Folder,Size,Modified,Attrib.\r\n"
        u"\"\",\"\",\"say \"\"hi\"\", ok.txt\",/d/,102400,03/09/2024 14:05:07,a---\r\n"
        u"\"\",\"\",'=cmd|' /C calc'!A0,/d/,1,01/02/2024,a-r-\r\n"
        u"\"\",\"\",\"<script>alert(\"\"x\"\")</script>\",/d/<b>/,0,\"\",'---h\r\n"
        u"\"\",\"\",\"two\r\nlines\",/d/,5,01/02/2024,a---\r\n"
        u"\"\",\"\",bad\uFFFD\uFFFDname,/d/\uFFFD(/,6,01/02/2024,a---\r\n"
        u"\"\",\"\",*Folder*,/d/sub/,0,01/02/2024,'----\r\n"
        u"\"\",\"\",a.txt*(x.zip),/d/,10,01/02/2024,a---\r\n"
        u"\"\",\"\"," +
        std::u16string(150, u'n') + std::u16string(49, u'm') +
        u",/d/,7,01/02/2024,a---\r\n"
        u"\"\",\"\",'@home +1,/d/,8,01/02/2024,a---\r\n";
    EXPECT_EQ(saved(*list, TListFormat::csv, dir.path() + "odd.csv"), utf16File(expected));
}

TEST_F(ListExport, CsvQuotesASizeWithAThousandsSeparator) {
    // setlocale returns null and changes nothing when the locale is missing.
    if (!std::setlocale(LC_ALL, "en_US.UTF-8")) GTEST_SKIP() << "locale en_US.UTF-8 not installed";
    auto list = TVLM::make(4, kFoundRecordLength);
    const TFoundRecord rec = file("a", "/d/", 102400, kDay, kAttrArchive);
    list->Add(&rec);
    const std::string csv = saved(*list, TListFormat::csv, dir.path() + "list.csv", false);
    // Set back before the check. The check in saved does not end the test on failure, so this line
    // is reached either way.
    std::setlocale(LC_ALL, "C");
    // utf16File puts a byte-order mark in front, which stands only at the start of a file;
    // substr(2) drops it so the row can be found in the middle.
    EXPECT_NE(csv.find(utf16File(u"\"\",\"\",a,/d/,\"102,400\",").substr(2)), std::string::npos);
}

TEST_F(ListExport, TxtWidthsCountCharactersAndTextLinesSpanTheRow) {
    // The widest cells set the widths: the 15-character name, the heading " Folder" with its
    // leading space, "Size", "01/02/24" and "Attrib.". The first found line has 24 characters,
    // more than the File column, yet does not widen it.
    auto list = textList();
    // W = 15, 7, 4, 8, 7; a text line fills 16 + 8 + 5 + 9 + 8 = 46 characters.
    const std::u16string expected = u"   File            Folder Size Modified Attrib. \r\n"
                                    u"  notes & <b>.txt /d/       12 01/02/24   a---  \r\n"
                                    u"  12: total = \"5\" & <more>                      \r\n"
                                    u"  bad\uFFFDline                                      \r\n"
                                    u"  \u00e4.txt           /d/e/      7 01/02/24   a---  \r\n";
    // The command line's date form, the locale's own short date (two-digit years in the C locale).
    EXPECT_EQ(saved(*list, TListFormat::txt, dir.path() + "text.txt", false, false), utf16File(expected));
}

TEST_F(ListExport, TxtColumnOfALongNonAsciiNameIsItsLengthInCharacters) {
    auto list = TVLM::make(4, kFoundRecordLength);
    std::string name;
    for (int i = 0; i < 300; ++i)
        name += "\xc3\xa4"; // cut to 199 bytes, at the character boundary: 99 characters
    const TFoundRecord rows[] = {
        file(name, "/d/", 1234, kDay, kAttrArchive),
        file("b", "/folder/", 5, platform::oleDateFromParts(2024, 3, 9, 14, 5, 7), 0)};
    for (const auto& r : rows)
        list->Add(&r);
    // The File column is 99 wide: the heading " File" takes 5, so 94 blanks of padding and one
    // separator make 95. The date column is 17 wide because of the row with a time; an 8-character
    // date leaves 9 blanks to share, 5 on the left and 4 on the right.
    const std::u16string expected = u"   File" + std::u16string(95, u' ') +
                                    u" Folder  Size      Modified     Attrib. \r\n"
                                    u"  " +
                                    std::u16string(99, u'\u00e4') +
                                    u" /d/      1234      01/02/24       a---  \r\n"
                                    u"  b" +
                                    std::u16string(98, u' ') +
                                    u" /folder/    5 03/09/24 14:05:07   ----  \r\n";
    EXPECT_EQ(saved(*list, TListFormat::txt, dir.path() + "long.TXT", false, false), utf16File(expected));
}

// The exports write dates digit by digit and the measuring pass reckons widths without the
// texts: both must be what the grid shows, in every locale, for every kind of row and for dates
// with and without a time, early or late.
TEST_F(ListExport, DatesAndMeasuredWidthsAreThoseOfTheGridsTexts) {
    std::vector<std::vector<std::uint8_t>> records;
    // Pads each record with zeros to the text record length, so that file rows and text lines can
    // go through the same calls with a single length.
    const auto add = [&records](const void* rec, std::size_t size) {
        std::vector<std::uint8_t> bytes(kTextRecordLength, 0);
        std::memcpy(bytes.data(), rec, size);
        records.push_back(bytes);
    };
    // Chosen for their digits: two-digit and one-digit days and hours, years with three digits and
    // with four, a time one second after midnight, and no date at all.
    const double dates[] = {kDay,
                            platform::oleDateFromParts(2024, 3, 9, 14, 5, 7),
                            platform::oleDateFromParts(2024, 3, 5, 9, 4, 3),
                            platform::oleDateFromParts(999, 12, 31, 23, 59, 59),
                            platform::oleDateFromParts(100, 1, 1),
                            platform::oleDateFromParts(9999, 12, 31, 0, 0, 1),
                            platform::noDate()};
    for (double date : dates) {
        // The nine-digit size makes thousands separators and the short size form matter for the
        // width.
        const TFoundRecord rec = file("nÃ¤me ÿ.txt", "/d/Ã¤/", 123456789, date, kAttrArchive);
        add(&rec, sizeof rec);
    }
    std::string longName;
    for (int i = 0; i < 300; ++i)
        longName += "Ã¤";
    for (const TFoundRecord& rec : {file(longName, "/d/", 1, kDay, 0), folderRow("/d/", "sub"),
                                    member("x.zip", "/d/", "docs/Ã¤.txt", 10)})
        add(&rec, sizeof rec);
    const TTextRecord line = textLine("a found line that is longer than every cell");
    add(&line, sizeof line);
    for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
        // A locale that is not installed is passed over; C is there on every system, so the loop
        // runs at least once.
        if (!std::setlocale(LC_ALL, locale)) continue;
        // The grid's form (four-digit years) and the command line's (the locale's own).
        for (bool fullYear : {true, false}) {
            // Built inside the loop, after setlocale, because the expected texts change with the
            // locale.
            const TGridDateText written(fullYear);
            for (double date : dates) {
                std::string text;
                written.append(text, date);
                EXPECT_EQ(text,
                          fullYear ? platform::shownDateTimeText(date) : platform::localDateTimeText(date))
                    << locale;
            }
            for (bool shortSizes : {true, false}) {
                const TCellWidths cells(shortSizes, fullYear);
                for (const auto& bytes : records) {
                    // Zeroed for every record, so the result is the width of this one row and not
                    // the largest seen so far.
                    TCellWidths::TWidths measured{};
                    cells.add(bytes.data(), kTextRecordLength, measured);
                    TGridRowTexts row;
                    // The date writer checked above is handed in, so the row texts use the same
                    // year form as the measured widths.
                    recordRowTexts(bytes.data(), kTextRecordLength, shortSizes, row, &written);
                    for (int c = kFirstShownColumn; c < kGridColumns; ++c) {
                        // A text line spans the row and must not widen a column, so it measures 0
                        // everywhere. Other cells count in characters, not bytes: a two-byte
                        // letter adds 1.
                        const std::size_t expected = row.textLine ? 0 : characterCount(row.cells[c]);
                        EXPECT_EQ(measured[c], expected) << locale << " column " << c << ": " << row.cells[c];
                    }
                }
            }
        }
    }
    std::setlocale(LC_ALL, "C");
}

TEST_F(ListExport, HtmlEscapesDeclaresUtf8AndSpansTextLines) {
    auto list = textList();
    const std::string html = saved(*list, TListFormat::html, dir.path() + "text.html");
    EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
    // The two leading columns are present but empty, and a found line covers the remaining five
    // with colspan. Unlike the CSV, no apostrophe is put before any cell.
    const std::string table =
        "<table>\n"
        "<tr><th class=\"h\"></th><th class=\"h\"></th><th> File</th><th> Folder</th><th "
        "class=\"r\">Size</th>"
        "<th class=\"c\">Modified</th><th class=\"c\">Attrib.</th></tr>\n"
        "<tr><td class=\"h\"></td><td class=\"h\"></td><td>notes &amp; &lt;b&gt;.txt</td><td>/d/</td>"
        "<td class=\"r\">12</td><td class=\"c\">01/02/2024</td><td class=\"c\">a---</td></tr>\n"
        "<tr><td class=\"h\"></td><td class=\"h\"></td><td colspan=\"5\">12: total = &quot;5&quot; &amp; "
        "&lt;more&gt;</td></tr>\n"
        "<tr><td class=\"h\"></td><td class=\"h\"></td><td colspan=\"5\">bad\xef\xbf\xbdline</td></tr>\n"
        "<tr><td class=\"h\"></td><td class=\"h\"></td><td>\xc3\xa4.txt</td><td>/d/e/</td>"
        "<td class=\"r\">7</td><td class=\"c\">01/02/2024</td><td class=\"c\">a---</td></tr>\n"
        "</table>\n</body>\n</html>\n";
    // Stops the test here if the output is too short; the unsigned subtraction below would
    // otherwise wrap around and substr would throw.
    ASSERT_GE(html.size(), table.size());
    // Compares only the end of the file, which leaves the style block in the head free to change.
    EXPECT_EQ(html.substr(html.size() - table.size()), table);
}

TEST_F(ListExport, FormatIsTheExtensionWithoutRegardToCase) {
    // Only what follows the last dot of the file name counts: "list.csv.bak" is not a CSV, and a
    // dot in a folder name gives no type.
    const struct {
        const char* name;
        TListFormat format;
    } cases[] = {
        {"list.csv", TListFormat::csv},         {"LIST.TXT", TListFormat::txt},
        {"list.txt", TListFormat::txt},         {"/a/b/page.HtMl", TListFormat::html},
        {"list.htm", TListFormat::unknown},     {"list", TListFormat::unknown},
        {"list.csv.bak", TListFormat::unknown}, {"/dir.csv/list", TListFormat::unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(listFormatOfFile(c.name), c.format) << c.name;
}

// --- What a failed save leaves ---------------------------------------------------------------

TEST_F(ListExport, AFullDiskLeavesTheOldFileAndNoTemporaryFile) {
    // Enough rows for every format to outgrow the 64 KiB allowed below, so that the write breaks
    // off partway.
    auto list = TVLM::make(100, kFoundRecordLength);
    for (int i = 0; i < 5000; ++i) {
        const TFoundRecord rec = test::numbered(i);
        ASSERT_TRUE(list->Add(&rec));
    }
    for (TListFormat format : {TListFormat::csv, TListFormat::txt, TListFormat::html}) {
        // The target has a folder to itself, which lets the entry count below reveal a leftover
        // temporary file.
        const std::string target = dir.path() + "out/list";
        fs::create_directories(dir.path() + "out");
        writeAll(target, "the old list\n");
        std::string error;
        bool ok = true;
        {
            // Held only in this inner block, so that the limit covers the save and nothing the
            // checks do afterwards.
            test::TFileSizeLimit limit(64 * 1024);
            ok = saveListFile(*list, target, format, TExportSettings{}, error);
        }
        EXPECT_FALSE(ok);
        EXPECT_FALSE(error.empty());
        EXPECT_EQ(readFile(target), "the old list\n");
        // The one entry is the target itself.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() + "out"), fs::directory_iterator{}), 1);
    }
}

TEST_F(ListExport, NoFileWhereTheFolderIsMissingOrTheTypeUnknown) {
    auto list = oddList();
    std::string error;
    EXPECT_FALSE(saveListFile(*list, dir.path() + "missing/list.csv", TListFormat::csv, {}, error));
    // Saving does not create a missing folder on the way.
    EXPECT_FALSE(fs::exists(dir.path() + "missing"));
    writeAll(dir.path() + "list.htm", "kept");
    // The type decides before the target is touched: the file that is already there keeps its
    // content.
    EXPECT_FALSE(saveListFile(*list, dir.path() + "list.htm", TListFormat::unknown, {}, error));
    EXPECT_EQ(readFile(dir.path() + "list.htm"), "kept");
}

TEST_F(ListExport, AStopEndsTheExportWithoutAFile) {
    auto list = TVLM::make(100, kFoundRecordLength);
    for (int i = 0; i < 20000; ++i) {
        const TFoundRecord rec = test::numbered(i);
        ASSERT_TRUE(list->Add(&rec));
    }
    TExportSettings settings;
    // The first two questions are answered with no and the third with yes, so the export is
    // already under way when it is told to stop. The list must be long enough for the question to
    // come up three times.
    int asked = 0;
    settings.stopRequested = [&asked] { return ++asked > 2; };
    std::string error;
    EXPECT_FALSE(saveListFile(*list, dir.path() + "list.csv", TListFormat::csv, settings, error));
    EXPECT_FALSE(fs::exists(dir.path() + "list.csv"));
}

// --- Real readers ----------------------------------------------------------------------------

// Runs a Python script on a file; its standard output.
std::string python(const std::string& script, const std::string& file, const std::string& folder) {
    // The script is written next to the file it reads, in the test's temporary folder.
    const std::string scriptFile = folder + "reader.py";
    writeAll(scriptFile, script);
    // Single quotes keep blanks in the paths together for the shell; the paths themselves must
    // contain no single quote.
    const std::string command = "python3 '" + scriptFile + "' '" + file + "'";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        // Reads to the end of the output before pclose, so the script is not cut off while it is
        // still printing.
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        // A script that raises an exception, or a python3 that cannot be started, ends with a
        // status other than 0 and fails the test.
        EXPECT_EQ(::pclose(p), 0) << out;
    }
    return out;
}

std::string hex(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Unsigned, because a negative char shifted right would index before the table. 0xc3 gives
    // "c3".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Valid UTF-8: each invalid byte as U+FFFD, as a reader of the exports sees it.
std::string asRead(std::string_view text) {
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        std::size_t length = 0;
        platform::decodeUtf8(text, pos, length);
        // A valid character outside ASCII takes at least two bytes, so length 1 with a byte of
        // 0x80 or more marks an invalid one. "\xc3(" becomes U+FFFD followed by the bracket, which
        // is read on its own.
        if (length == 1 && static_cast<unsigned char>(text[pos]) >= 0x80)
            out += "\xef\xbf\xbd";
        else
            out.append(text.substr(pos, length));
        pos += length;
    }
    return out;
}

// The grid's rows of a list as lines of hex cells, as the reader scripts print them; guard adds
// the apostrophe the CSV puts before a formula-like text; span writes a text line as its one cell.
std::string gridRows(const TVLM& list, bool guard, bool span) {
    std::vector<std::uint8_t> buffer(list.recordLength());
    TGridRowTexts row;
    std::string out;
    // Row -1 stands for the header, which both exports write first.
    for (std::int64_t r = -1; r < list.Count(); ++r) {
        if (r < 0) {
            headerRowTexts(row);
        } else {
            EXPECT_TRUE(list.readRecords(r, 1, buffer.data()));
            // Full sizes and four-digit years, matching the defaults of saved; with other settings
            // the two sides would differ.
            recordRowTexts(buffer.data(), list.recordLength(), false, row);
        }
        // With span, a text line has the empty leading cells and one cell for its text, as in the
        // HTML. Without it all columns are written, as in the CSV.
        const int cells = row.textLine && span ? kFirstShownColumn + 1 : kGridColumns;
        for (int c = 0; c < cells; ++c) {
            std::string cell = asRead(row.cells[c]);
            // The test for an empty cell must come first: strchr also finds the closing zero of
            // its string, so every empty cell would otherwise get an apostrophe.
            if (guard && !cell.empty() && std::strchr("=+-@", cell[0])) cell = "'" + cell;
            // The x keeps an empty cell visible as a word of its own: "a" prints as x61, an empty
            // cell as x.
            out += (c ? " " : "") + std::string("x") + hex(cell);
        }
        out += "\n";
    }
    return out;
}

// newline='' stops Python from changing line ends, so a name with a line break in it comes back
// unaltered. The utf-16 codec takes the byte order from the mark and removes it.
const char* kCsvReader = R"(import csv, sys
with open(sys.argv[1], encoding='utf-16', newline='') as f:
    for row in csv.reader(f):
        print(' '.join('x' + cell.encode('utf-8').hex() for cell in row))
)";

// Character references are turned back into text, so the cells compare with the plain grid texts.
// Text outside a cell is ignored, since cell is None there. The script also prints the set of tags
// it met, which would give away a name that had been read as markup.
const char* kHtmlReader = R"(import sys
from html.parser import HTMLParser
class Table(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.rows, self.cell, self.tags, self.charset = [], None, set(), None
    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        if tag == 'meta': self.charset = dict(attrs).get('charset')
        if tag == 'tr': self.rows.append([])
        if tag in ('td', 'th'): self.cell = ''
    def handle_endtag(self, tag):
        if tag in ('td', 'th'):
            self.rows[-1].append(self.cell)
            self.cell = None
    def handle_data(self, data):
        if self.cell is not None: self.cell += data
p = Table()
p.feed(open(sys.argv[1], encoding='utf-8', newline='').read())
print('tags', ' '.join(sorted(p.tags)), 'charset', p.charset)
for row in p.rows:
    print(' '.join('x' + cell.encode('utf-8').hex() for cell in row))
)";

TEST_F(ListExport, PythonsCsvModuleReadsTheGridsCells) {
    for (auto make : {oddList, textList}) {
        auto list = make();
        const std::string path = dir.path() + "read.csv";
        // Saved for its file alone; the bytes are read back by Python instead.
        saved(*list, TListFormat::csv, path);
        // With guard, since the apostrophe is part of the cell as far as a CSV reader is
        // concerned.
        EXPECT_EQ(python(kCsvReader, path, dir.path()), gridRows(*list, true, false));
    }
}

TEST_F(ListExport, PythonsHtmlParserReadsTheSameTable) {
    for (auto make : {oddList, textList}) {
        auto list = make();
        const std::string path = dir.path() + "read.html";
        saved(*list, TListFormat::html, path);
        // One of the names in oddList holds a script element. The tag list has no "script" in it,
        // so the name arrived as text.
        EXPECT_EQ(python(kHtmlReader, path, dir.path()),
                  "tags body head html meta style table td th title tr charset utf-8\n" +
                      gridRows(*list, false, true));
    }
}

TEST_F(ListExport, ALongListComesOutWholeAndInOrder) {
    // Most records in the list file, in many batches formatted side by side.
    auto list = TVLM::make(1000, kFoundRecordLength);
    for (int i = 0; i < 30000; ++i) {
        const TFoundRecord rec = test::numbered(i);
        ASSERT_TRUE(list->Add(&rec));
    }
    const std::string csv = dir.path() + "long.csv";
    saved(*list, TListFormat::csv, csv);
    // Comparing the whole output checks the order as well as the content, so batches put together
    // in the wrong order would show.
    EXPECT_EQ(python(kCsvReader, csv, dir.path()), gridRows(*list, true, false));
    // Every line of the text table is as long as the header's.
    const std::string txt = dir.path() + "long.txt";
    saved(*list, TListFormat::txt, txt);
    // Splitting at the line ends leaves one empty piece after the last of them, which is why the
    // script leaves out the final element and checks that it is empty.
    const char* lengths = R"(import sys
lines = open(sys.argv[1], encoding='utf-16', newline='').read().split('\r\n')
print(len(lines) - 1, len(set(len(l) for l in lines[:-1])), lines[-1] == '', lines[30000].split()[0])
)";
    EXPECT_EQ(python(lengths, txt, dir.path()), "30001 1 True f29999\n");
}

} // namespace
} // namespace ferrant
