// ferrant_fuzz_seeds OUT: writes the seed corpus of the harnesses into OUT/<harness>/, from the
// same builders the tests use for their fixtures: a settings store and saved sets written by the
// engine itself, frn.ini texts, sort commands, RTF documents and a one-page PDF. The archives of
// archive_list and zip_names are made by scripts/fuzz with the system's archivers.

#include "core/search/search_params.h"
#include "core/settings/options.h"
#include "core/settings/param_sets.h"
#include "core/settings/settings_store.h"
#include "core/support/one_page_pdf.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace ferrant;

namespace {

// Set once in main before the first seed() call, and ends in "/" because seed() and the work paths
// append to it directly.
std::string gOut;

// A file of the same name is replaced, so a second run refreshes its seeds; a seed that was
// renamed or dropped here stays in OUT until it is deleted by hand. Taking std::string lets bytes
// hold zeros, but a plain literal argument ends at its first zero.
void seed(const std::string& harness, const std::string& name, const std::string& bytes) {
    std::filesystem::create_directories(gOut + harness);
    std::ofstream(gOut + harness + "/" + name, std::ios::binary) << bytes;
}

// A missing or empty file gives "" rather than an error.
std::string readAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void storeSeeds(const std::string& work) {
    const std::string path = work + "FRN_V450.CFG";
    {
        // The inner block destroys the store before readAll opens the same path, so the seed
        // includes whatever the store writes up to and including its destructor.
        TIni store(path);
        auto options = std::make_unique<TOptions>();
        defaultOptions(*options);
        auto list = std::make_unique<TListOptions>();
        saveOptions(&store, *options, *list);
        auto easy = std::make_unique<EasyPar>();
        // Raw object bytes: after a change to the layout of EasyPar the seed must be made again.
        store.WriteBlock("EasyPar", easy.get(), sizeof *easy);
    }
    seed("settings_store", "store", readAll(path));
    seed("settings_store", "empty", "");
}

void paramSeeds(const std::string& work) {
    const std::string index = work + kParamIndexFile, set = work + "paramfile_000.ini";
    addParamName(index, "my set", "paramfile_000.ini");
    addParamName(index, "other", "paramfile_001.ini");
    auto ext = std::make_unique<ExtPar>();
    setFixedText(ext->filePatterns[0], "*.txt");
    setFixedText(ext->dirs[0], "/data/");
    ext->dirSearch[0] = 1;
    ext->sizeKind = 1;
    ext->sizeValue = 10;
    ext->dateKind = 2;
    saveParams(TMode::Same, set, *ext);
    // The harness splits at the first zero byte, so the index must hold none. The separator is
    // built by count because the literal "\0" would convert to an empty string.
    seed("param_sets", "set", readAll(index) + std::string(1, '\0') + readAll(set));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ferrant_fuzz_seeds OUT\n");
        return 2;
    }
    gOut = std::string(argv[1]) + "/";
    const std::string work = gOut + "work/";
    // Leftovers of an interrupted run would otherwise be added to, as the index is built up by
    // addParamName.
    std::filesystem::remove_all(work);
    std::filesystem::create_directories(work);
    storeSeeds(work);
    paramSeeds(work);
    std::filesystem::remove_all(work);

    seed("frn_ini", "main",
         "[MAIN]\nMTByPhysical=1\nmaxThreads=5\nmaxFolderThreads=4\nItemsInMem=5000\n"
         "dataPath=\ntempPath=\"/tmp/\"\nsortWarningSize=300000\n\n[OPT]\nuseOptCompare=1\n"
         "useMemoryPercent=50\nminItemsGrp=40\nmaxFileSizeOpt=10240\n");
    // Mixes line ends, a repeated section in another case, a negative and a non-numeric value, an
    // empty key and an unclosed bracket.
    seed("frn_ini", "odd", "; note\r\n[main]\r\nmaxThreads = -7 \r\n[MAIN]\r\nmaxThreads=x\r\n=\r\n[\r\n");

    seed("sort_command", "by_size", "FILETYPE(FIXED,804)\r\nKEY(Longint64, DESC, 0, 8)\r\n");
    seed("sort_command", "by_names",
         "FILETYPE(FIXED,955)\r\nKEY(StringN, ASC,  0, 21, 200)\r\n"
         "KEY(StringN, ASC, 0, 222, 255)\r\nKEY(Longint64, DESC, 0, 8)\r\n");
    seed("sort_command", "spaced",
         "filetype ( fixed , 20 )\nkey(LONGINT,desc,0,16)\nKEY( double , Asc , 0 , 4 )");

    const char* rtfs[] = {
        R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red0\green0\blue0;}\f0 Hello\par World})",
        R"({\rtf1 caf\'e9 \'80 10\'b0})",
        R"({\rtf1 a\u8364?b\uc2\u8364xyc\u-4064?})",
        R"({\rtf1 x{\*\generator Writer;}{\info{\title T}}y{\pict\pngblip 0a0b}z\tab q})",
        R"({\rtf1 \{braces\} and \\ back{\b bold}\line end})",
        R"({\rtf1 {\field{\*\fldinst HYPERLINK "x"}{\fldrslt link}}})",
        R"({\rtf1 a\bin3 {}\b})",
    };
    for (std::size_t i = 0; i < std::size(rtfs); ++i)
        seed("rtf_text", "doc" + std::to_string(i), rtfs[i]);

    // Options byte, block size, pattern length - 1, pattern, then the file (see text_scan_fuzz.cpp).
    const std::pair<std::string, std::string> texts[] = {
        {std::string("\x50\x05\x05", 3) + "needle", "one\nthe needle line\nafter\nlast"},
        {std::string("\x00\x0b\x02", 3) + "aab", "aaab\nxaab\r\n\x01"
                                                 "aab aab"},
        {std::string("\x04\x03\x02", 3) + "cat", "the cat.\n(cat) cats concat\ncat"},
        {std::string("\x08\x10\x05", 3) + "needle", "\n\nneedle\n\n\nx\n"},
        {std::string("\x02\x07\x01", 3) + std::string("\0A", 2), std::string("a\0A\nA\0\0A", 8)},
        {std::string("\xf0\x01\x03", 3) + "ABCD", "abcd\u00e9ABCD\n  aBcD  \n"},
    };
    // Lengths are given explicitly where zeros occur: the fifth pattern is a zero and an A, two
    // bytes, hence its third byte \x01. The second text is split after \x01 because a hex escape
    // would swallow the following "aab".
    for (std::size_t i = 0; i < std::size(texts); ++i)
        seed("text_scan", "file" + std::to_string(i), texts[i].first + texts[i].second);

    // The first byte shapes the harness's callbacks; 0: a plain source.
    seed("pdf_filter", "page", std::string(1, '\0') + ferrant::test::makeOnePagePdf("the needle in a PDF"));
    // A space is a nonzero first byte, so this source is not the plain one.
    seed("pdf_filter", "short_reads", std::string(1, ' ') + ferrant::test::makeOnePagePdf("short reads"));
    return 0;
}
