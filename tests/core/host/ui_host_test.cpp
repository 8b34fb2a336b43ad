#include "core/support/recording_host.h"

#include <gtest/gtest.h>

namespace ferrant {
namespace {

TEST(UiHost, SilentHostAnswersNoAndRecordingHostReplacesIt) {
    EXPECT_FALSE(uiHost().askYesNo("Delete?"));
    {
        test::TRecordingHost host;
        host.scriptAnswers({true, false});
        EXPECT_TRUE(uiHost().askYesNo("first"));
        EXPECT_FALSE(uiHost().askYesNo("second"));
        EXPECT_FALSE(uiHost().askYesNo("third: the script is used up"));
        uiHost().showError("boom");
        EXPECT_EQ(host.callsOf("ask").size(), 3u);
        EXPECT_EQ(host.calls().back(), "error: boom");
    }
    // The recording host restored the silent one when it went away.
    EXPECT_FALSE(uiHost().askYesNo("after"));
}

} // namespace
} // namespace ferrant
