/*
 * Checks the path from command text to a sort run without sorting a record. The parser turns the
 * text into a record length and an ordered list of keys, and each malformed text must give its own
 * code along with a message. The control block, which carries the file paths to the engine, is
 * checked byte by byte at fixed offsets. The engine calls are then taken through create, sort and
 * free on one handle, with an input that does not exist, so the errors and their stored text can
 * be checked in order.
 */
#include "core/sort/sort_command.h"
#include "core/sort/sort_engine.h"

#include <gtest/gtest.h>

#include <cstring>

namespace ferrant {
namespace {

// One key: a signed 64-bit number at offset 8, descending.
const char* const kBySizeDescending = "FILETYPE(FIXED,804)\r\nKEY(Longint64, DESC, 0, 8)\r\n";

TEST(SortCommand, ParsesKeysOfEveryTypeWithTheirPlaces) {
    TSortSpec spec;
    std::string error;
    ASSERT_EQ(parseSortCommand("FILETYPE(FIXED,955)\r\nKEY(StringN, ASC,  0, 21, 200)\r\n"
                               "KEY(StringN, ASC, 0, 222, 255)\r\nKEY(Longint64, DESC, 0, 8)\r\n",
                               spec, error),
              kSortOk)
        << error;
    ASSERT_EQ(spec.keys.size(), 3u);
    EXPECT_EQ(spec.recordLength, 955u);
    EXPECT_EQ(spec.keys[0].type, TKeyType::String);
    EXPECT_FALSE(spec.keys[0].descending);
    // A key's fourth argument is its offset from zero and, for StringN, the fifth is its length;
    // the third must be 0.
    EXPECT_EQ(spec.keys[0].offset, 21u);
    EXPECT_EQ(spec.keys[0].length, 200u);
    EXPECT_EQ(spec.keys[1].offset, 222u);
    EXPECT_EQ(spec.keys[1].length, 255u);
    EXPECT_EQ(spec.keys[2].type, TKeyType::Int64);
    EXPECT_TRUE(spec.keys[2].descending);
    EXPECT_EQ(spec.keys[2].offset, 8u);
    // Longint64 takes no length argument, so the parser supplies the 8 bytes from the type.
    EXPECT_EQ(spec.keys[2].length, 8u);

    // Keywords match in any case, blanks around tokens are skipped, a bare line feed ends a
    // statement and the last one needs no line end. The LONGINT key ends exactly at the record's
    // end, 16 + 4 = 20, which is still allowed.
    ASSERT_EQ(parseSortCommand("filetype ( fixed , 20 )\nkey(LONGINT,desc,0,16)\nKEY( double , Asc , 0 , 4 )",
                               spec, error),
              kSortOk);
    // The spec still held three keys from the first parse, so a count of two shows that parsing
    // replaces old keys instead of appending.
    ASSERT_EQ(spec.keys.size(), 2u);
    EXPECT_EQ(spec.keys[0].type, TKeyType::Int32);
    EXPECT_TRUE(spec.keys[0].descending);
    EXPECT_EQ(spec.keys[1].type, TKeyType::Double);
}

struct BadCase {
    // Becomes the test's name suffix, so it must be unique and hold no blanks or punctuation.
    const char* what;
    const char* text;
    std::int32_t code;
};

class SortCommandErrors : public ::testing::TestWithParam<BadCase> {};

// The error text starts empty for each case, so a message found afterwards comes from this parse.
TEST_P(SortCommandErrors, GiveTheirCodeAndAMessage) {
    TSortSpec spec;
    std::string error;
    EXPECT_EQ(parseSortCommand(GetParam().text, spec, error), GetParam().code);
    EXPECT_FALSE(error.empty());
}

// Faults in the first statement, even a missing parenthesis, count as a bad file type; the same
// kind of fault later is a bad statement. The bounds cases overrun the 804-byte record: 800 + 8 =
// 808, and 700 + 105 = 805, one byte too many.
INSTANTIATE_TEST_SUITE_P(
    Cases, SortCommandErrors,
    ::testing::Values(
        BadCase{"empty", "", kSortBadFileType}, BadCase{"noKey", "FILETYPE(FIXED,804)\r\n", kSortNoKey},
        BadCase{"keyFirst", "KEY(LongInt, ASC, 0, 16)\r\nFILETYPE(FIXED,804)\r\n", kSortBadFileType},
        BadCase{"twoFileTypes", "FILETYPE(FIXED,804)\r\nFILETYPE(FIXED,804)\r\n", kSortBadFileType},
        BadCase{"variable", "FILETYPE(VARIABLE,804)\r\nKEY(LongInt, ASC, 0, 16)", kSortBadFileType},
        BadCase{"zeroLength", "FILETYPE(FIXED,0)\r\nKEY(LongInt, ASC, 0, 0)", kSortBadFileType},
        BadCase{"negativeLength", "FILETYPE(FIXED,-4)\r\nKEY(LongInt, ASC, 0, 0)", kSortBadFileType},
        BadCase{"hugeLength", "FILETYPE(FIXED,99999999999999)\r\nKEY(LongInt, ASC, 0, 0)", kSortBadFileType},
        BadCase{"noParen", "FILETYPE FIXED 804", kSortBadFileType},
        BadCase{"unclosed", "FILETYPE(FIXED,804)\r\nKEY(LongInt, ASC, 0, 16", kSortBadStatement},
        BadCase{"unknownStatement", "FILETYPE(FIXED,804)\r\nSUM(LongInt, 16)", kSortBadStatement},
        BadCase{"unknownType", "FILETYPE(FIXED,804)\r\nKEY(Int8, ASC, 0, 16)", kSortBadKey},
        BadCase{"badDirection", "FILETYPE(FIXED,804)\r\nKEY(LongInt, UP, 0, 16)", kSortBadKey},
        BadCase{"thirdNotZero", "FILETYPE(FIXED,804)\r\nKEY(LongInt, ASC, 1, 16)", kSortBadKey},
        BadCase{"missingOffset", "FILETYPE(FIXED,804)\r\nKEY(LongInt, ASC, 0)", kSortBadKey},
        BadCase{"stringNoLength", "FILETYPE(FIXED,804)\r\nKEY(StringN, ASC, 0, 21)", kSortBadKey},
        BadCase{"stringZeroLength", "FILETYPE(FIXED,804)\r\nKEY(StringN, ASC, 0, 21, 0)", kSortBadKey},
        BadCase{"extraArgument", "FILETYPE(FIXED,804)\r\nKEY(Double, ASC, 0, 0, 8)", kSortBadKey},
        BadCase{"outsideRecord", "FILETYPE(FIXED,804)\r\nKEY(Longint64, ASC, 0, 800)", kSortBadKey},
        BadCase{"stringOutside", "FILETYPE(FIXED,804)\r\nKEY(StringN, ASC, 0, 700, 105)", kSortBadKey},
        BadCase{"notANumber", "FILETYPE(FIXED,804)\r\nKEY(LongInt, ASC, 0, 1x)", kSortBadKey},
        BadCase{"nested", "FILETYPE(FIXED,804)\r\nKEY(LongInt, ASC, 0, (16))", kSortBadStatement}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(SortControlBlock, LayoutAndLimits) {
    TSortControlBlock block;
    ASSERT_TRUE(makeSortControlBlock(block, "/t/FRNa.TMP", "/t/FRNb.TMP", "/d/sortsol.log"));
    // Reading through raw bytes pins the offsets themselves, which member names would hide.
    const auto* b = reinterpret_cast<const std::uint8_t*>(&block);
    std::int32_t size, bits;
    std::memcpy(&size, b, 4);
    std::memcpy(&bits, b + 264, 4);
    EXPECT_EQ(size, 1069);
    EXPECT_EQ(bits, -1);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 268), "/t/FRNa.TMP");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 532), "/t/FRNb.TMP");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 796), "/d/sortsol.log");
    for (int i = 4; i < 264; ++i)
        ASSERT_EQ(b[i], 0);
    EXPECT_EQ(b[1068], 0);
    // A path needs room for its closing zero: 259 characters make 260 bytes and fit, one more is
    // refused.
    EXPECT_TRUE(makeSortControlBlock(block, std::string(259, 'a'), "o", "l"));
    EXPECT_FALSE(makeSortControlBlock(block, std::string(260, 'a'), "o", "l"));
    EXPECT_FALSE(makeSortControlBlock(block, "i", "o", std::string(268, 'l')));
}

TEST(SortEngineCalls, RefuseBadArgumentsWithAText) {
    TSortControlBlock block;
    ASSERT_TRUE(makeSortControlBlock(block, "/nonexistent/in", "/nonexistent/out", ""));
    SSIHandle h = 0;
    EXPECT_EQ(SSICreateFromCommandString(nullptr, "x", &block), kSortBadArgument);
    EXPECT_EQ(SSICreateFromCommandString(&h, "FILETYPE(FIXED,804)", &block), kSortNoKey);
    // One byte short of the required 1069, so the size field alone causes the refusal.
    block.blockSize = 1068;
    EXPECT_EQ(SSICreateFromCommandString(&h, kBySizeDescending, &block), kSortBadControlBlock);
    // Leaves the input path without a closing zero. The size is put right next, so that this is
    // the one fault left.
    std::memset(block.inputFile, 'a', sizeof block.inputFile);
    block.blockSize = 1069;
    EXPECT_EQ(SSICreateFromCommandString(&h, kBySizeDescending, &block), kSortBadControlBlock);
    EXPECT_EQ(SSISort(987654), kSortBadArgument);
    EXPECT_EQ(SSIFree(987654), kSortBadArgument);

    // The path was overwritten above, so the block is built afresh.
    ASSERT_TRUE(makeSortControlBlock(block, "/nonexistent/in", "/nonexistent/out", ""));
    // Creating succeeds although the input is missing; the file is first needed by the sort.
    ASSERT_EQ(SSICreateFromCommandString(&h, kBySizeDescending, &block), kSortOk);
    EXPECT_EQ(SSISort(h), kSortOpenInput);
    // A failed sort also uses up the handle, which must still be freed.
    EXPECT_EQ(SSISort(h), kSortAlreadyRun);
    EXPECT_EQ(SSIFree(h), kSortOk);
    EXPECT_EQ(SSIFree(h), kSortBadArgument);

    char text[513];
    std::int32_t length = 512;
    // The text names the path of the failed sort even though its handle is already freed.
    EXPECT_EQ(SSIGetErrorMessage(kSortOpenInput, text, &length), kSortOk);
    EXPECT_EQ(std::string(text), "Cannot read the input file: cannot open /nonexistent/in");
    EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(text)));
    // The length goes in as the room for characters without the closing zero and comes back as the
    // text's length. Room for 6 therefore gives "Cannot" plus a zero in the seventh byte, and 512
    // needs the 513-byte buffer.
    length = 6;
    SSIGetErrorMessage(kSortOpenInput, text, &length);
    EXPECT_EQ(std::string(text), "Cannot");
    length = 512;
    // An unknown code is reported as a failure, yet the buffer still receives a usable text.
    EXPECT_NE(SSIGetErrorMessage(4711, text, &length), kSortOk);
    EXPECT_EQ(std::string(text), "Unknown sort error 4711");
}

} // namespace
} // namespace ferrant
