#include "app/settings/AboutPaneModel.hpp"

#include "platform/foundation/BuildIdentity.hpp"
#include "platform/foundation/Logger.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Info = AboutPaneModel::BuildInfo;

TEST(AboutPaneVersion, UsableValuesAreShownAsStoredAndAnythingElseIsUnavailableWithOneFaultLine) {
    struct Case {
        const char* name;
        std::optional<Info> info;
        std::string expected;
    };
    const std::string unavailable = AboutPaneModel::versionUnavailable;
    // Blank means whitespace only: "  \n" is refused, yet "2.0 " is kept untrimmed, which gives
    // two spaces before "(57)".
    const std::vector<Case> cases{
        {"2.0 (57)", Info{std::nullopt, "2.0", "57", std::nullopt}, "Version 2.0 (57)"},
        {"trailing space kept", Info{std::nullopt, "2.0 ", "57", std::nullopt}, "Version 2.0  (57)"},
        {"blank version", Info{std::nullopt, "  \n", "57", std::nullopt}, unavailable},
        {"empty build", Info{std::nullopt, "2.0", "", std::nullopt}, unavailable},
        {"missing build", Info{std::nullopt, "2.0", std::nullopt, std::nullopt}, unavailable},
        {"no info at all", std::nullopt, unavailable},
    };
    int faults = 0;
    // The sink refers to a local counter, so the previous one must be restored before the test
    // ends. The checks in between use EXPECT, which doesn't return early.
    const auto previous = Logger::setSink([&faults](LogLevel level, const std::string&, const std::string& category,
                                                    const std::string&) {
        if (level == LogLevel::fault && category == "Settings") ++faults;
    });
    for (const auto& c : cases) {
        const int before = faults;
        EXPECT_EQ(AboutPaneModel::versionDisplay(c.info), c.expected) << c.name;
        EXPECT_EQ(faults - before, c.expected == unavailable ? 1 : 0) << c.name;
    }
    Logger::setSink(previous);
    EXPECT_EQ(AboutPaneModel::appName(std::nullopt), "Velmora");
    EXPECT_EQ(AboutPaneModel::copyright(Info{}), AboutPaneModel::fallbackCopyright);
    EXPECT_EQ(AboutPaneModel::appName(Info{"Velmora Beta", {}, {}, {}}), "Velmora Beta");
}

TEST(AboutPaneVersion, ThisBuildNamesItsVersionAndItsSourceRevision) {
    const auto live = AboutPaneModel::live();
    // The value is dereferenced below, so the test has to stop if it's absent.
    ASSERT_TRUE(live.buildVersion);
    EXPECT_EQ(live.buildVersion, BuildIdentity::sourceRevision());
    EXPECT_EQ(live.shortVersion, BuildIdentity::version());
    EXPECT_EQ(AboutPaneModel::versionDisplay(live),
              "Version " + BuildIdentity::version() + " (" + *live.buildVersion + ")");
}

} // namespace
} // namespace velmora
