/*
 * Checks the numbered message catalogue, the filling of its placeholders and the routing of
 * message boxes to the host. A number without a text gives an empty string and not an error, so
 * callers cannot notice a gap by failure. The recording host stands in for the user, noting each
 * box by kind and answering questions from a script.
 */
#include "core/search/messages.h"
#include "core/support/recording_host.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ferrant {
namespace {

TEST(Messages, CatalogueTextsAndGaps) {
    struct TCase {
        int n;
        const char* text;
    };
    const TCase cases[] = {
        {0, "Max. number of Drives/folders reached (%d)"},
        {5, "No files found."},
        {17, "No duplicate files founds."},
        {28, "Hex text has invalid length (needs to even number)."},
        {48, "Error in sorting file (TSameFilesThread.Execute)"},
        {49, "Error in sorting file (TSameFilesThread.Execute)"},
        {51, "Cannot open: "},
        {68, "Search file %s and excluded file %s are contradicting (from Options-Window)."},
        {69, "Source file filter %s and Exclude file %s are contradicting."},
        // numbers without a text
        {1, ""},
        {12, ""},
        {16, ""},
        {21, ""},
        {23, ""},
        {39, ""},
        {45, ""},
        {70, ""},
        {-1, ""},
        {10000, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageText(c.n), c.text) << "message " << c.n;

    // Of the 70 numbers from 0 to 69, 56 have a text, which leaves 14 gaps. The table above names
    // seven of them, and the count guards the others against being filled or texts being lost.
    int present = 0;
    for (int n = 0; n <= 69; ++n)
        present += MessageText(n).empty() ? 0 : 1;
    EXPECT_EQ(present, 56);
    // Resource numbers are a separate, higher range: 10000 is no message for MessageText, while
    // resourceText finds a text at 10022.
    EXPECT_EQ(resourceText(10000 + 22), "No text found.");
    EXPECT_EQ(resourceText(kOtherLanguageResource), "Other language");
    EXPECT_EQ(resourceText(19999), "");
}

TEST(Messages, FormatFillsPlaceholdersInOrder) {
    EXPECT_EQ(formatMessage(0, 100), "Max. number of Drives/folders reached (100)");
    EXPECT_EQ(formatMessage(6, MessageText(52), "/data/frnPar.ini"),
              "Save Parameters - Cannot open /data/frnPar.ini.");
    // The number needs more than 32 bits, so a placeholder filled through a plain int would show a
    // wrong value.
    EXPECT_EQ(formatMessage(59, std::int64_t{1234567890123}, std::string("1.5 MB")),
              "Deleted files: 1234567890123, size: 1.5 MB");
    EXPECT_EQ(formatText("100%% of %s", {"disk"}), "100% of disk");
    EXPECT_EQ(formatText("%s and %s", {"one"}), "one and %s"); // a missing argument stays visible
    EXPECT_EQ(formatText("%x %s %", {"a", "b"}), "%x a %");    // other specifiers are text
    EXPECT_EQ(formatText("%d", {-5}), "-5");
    EXPECT_EQ(formatText("%s", {std::string_view("a%sb")}), "a%sb"); // arguments are not re-scanned
}

TEST(Messages, BoxesGoToTheHost) {
    test::TRecordingHost host;
    // One answer is scripted for two questions. The first takes it, and the second finds none and
    // counts as a no.
    host.scriptAnswers({true});
    ShowErrorByNumber(33);
    ShowPlainByNumber(10);
    ShowError("plain error");
    ShowInformation("done");
    EXPECT_TRUE(AskYesNo(MessageText(46)));
    EXPECT_FALSE(AskYesNo("closed")); // no answer left: the box was closed
    EXPECT_EQ(host.calls(), (std::vector<std::string>{
                                "error: Disk is full!",
                                "plain: Parameters saved.",
                                "error: plain error",
                                "info: done",
                                "ask: Sorting could take a long time, sort list?",
                                "ask: closed",
                            }));
}

} // namespace
} // namespace ferrant
