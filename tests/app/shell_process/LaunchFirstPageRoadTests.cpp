// The launch after a quit: the popup's first page is shown before the whole
// history is open, and the history that comes after holds every clip.

#include "tests/app/shell_process/VelmoraProcessFixture.hpp"

#include <fstream>

namespace velmora::testing {
namespace {

TEST_F(VelmoraProcessTest, AfterAQuitTheNextLaunchShowsTheFirstPageBeforeTheWholeHistory) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    const std::vector<std::string> texts = {"The first copy", "The second copy", "The third copy"};
    {
        VelmoraProcess app(executable, environment());
        ASSERT_TRUE(app.waitForLine("Started event-driven clipboard monitoring")) << app.output();
        // A launch with nothing recorded shows the history only once it is whole.
        EXPECT_EQ(app.count("History first page"), 0u) << app.output();
        for (std::size_t i = 0; i < texts.size(); ++i) {
            const auto file = data.path() / ("copy" + std::to_string(i) + ".txt");
            std::ofstream(file) << texts[i];
            copyWithXclip("text/plain", file);
            ASSERT_TRUE(app.waitForLine("Copy outcome:", 20s, i + 1)) << app.output();
        }
        EXPECT_EQ(app.count("not saved"), 0u) << app.output();
        ASSERT_TRUE(quit(app)) << app.output();
    }
    VelmoraProcess app(executable, environment());
    ASSERT_TRUE(app.waitForLine("History first page: 3 clips shown")) << app.output();
    ASSERT_TRUE(app.waitForLine("History ready: 3 clips loaded")) << app.output();
    const std::string output = app.output();
    EXPECT_LT(output.find("History first page"), output.find("History ready")) << output;
    ASSERT_TRUE(quit(app)) << app.output();
}

} // namespace
} // namespace velmora::testing
