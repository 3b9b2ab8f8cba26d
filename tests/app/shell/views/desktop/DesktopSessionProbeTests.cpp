// The session probe against the real X server (Xvfb under scripts/with-session): it answers
// whether the display answers, and the connection it opened to ask is closed again.

#include "app/shell/views/DesktopSessionProbe.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmora {
namespace {

std::size_t openDescriptors() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

TEST(DesktopSessionProbeTest, AsksTheDisplayAndLeavesNoConnectionOpen) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr) GTEST_SKIP() << "needs an X display (run under scripts/with-session)";
    struct Case {
        const char* what;
        std::string display;
        bool answers;
    };
    const Case cases[] = {
        {"the session's display", display, true},
        {"a display nobody serves", ":4097", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto before = openDescriptors();
        const auto facts = DesktopSessionProbe::probe({{"DISPLAY", c.display}});
        EXPECT_EQ(facts.kind, DesktopSession::Kind::x11);
        EXPECT_EQ(facts.xDisplayReachable, c.answers);
        EXPECT_EQ(openDescriptors(), before) << "a connection of the probe is still open";
    }
}

} // namespace
} // namespace velmora
