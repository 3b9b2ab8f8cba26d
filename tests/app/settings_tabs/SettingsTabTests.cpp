/*
 * Checks how settings tabs are stored, titled and grouped. A stored string goes through resolve,
 * which takes exact raw values and falls back to general, while a title is worked out separately
 * and can change with the DISABLE_ACCOUNT environment variable. Raw values are the saved form, so
 * they stay put when a title changes.
 */
#include "app/settings/SettingsTab.hpp"

#include <gtest/gtest.h>

#include <cstdlib>

namespace velmora {
namespace {

TEST(SettingsTabTest, StoredTextResolvesExactlyAndFallsBackToGeneral) {
    struct Case {
        std::optional<std::string> stored;
        SettingsTab expected;
    };
    const Case cases[] = {
        {std::nullopt, SettingsTab::general},  {std::string("General"), SettingsTab::general},
        {std::string("AccountSync"), SettingsTab::accountSync}, {std::string("Storage"), SettingsTab::storage},
        {std::string("accountSync"), SettingsTab::general},     {std::string("general"), SettingsTab::general},
        {std::string(""), SettingsTab::general},
    };
    for (const auto& c : cases) EXPECT_EQ(SettingsTabs::resolve(c.stored), c.expected) << c.stored.value_or("<absent>");
    // The enumerator is spelled accountSync but its raw value is "AccountSync", so the lookup
    // gives nothing here; the fallback to general belongs to resolve.
    EXPECT_FALSE(fromRawValue<SettingsTab>("accountSync"));
    for (auto tab : allSettingsTabs) EXPECT_EQ(fromRawValue<SettingsTab>(rawValue(tab)), tab);
}

TEST(SettingsTabTest, AccountSyncTitleFollowsTheAccountSwitch) {
    unsetenv("DISABLE_ACCOUNT");
    EXPECT_EQ(SettingsTabs::title(SettingsTab::accountSync), "Account & Sync");
    setenv("DISABLE_ACCOUNT", "1", 1);
    EXPECT_EQ(SettingsTabs::title(SettingsTab::accountSync), "Sync");
    EXPECT_EQ(rawValue(SettingsTab::accountSync), "AccountSync");
    // Being set is not enough: "1" drops the account part and "yes" does not. The title follows
    // the variable within one process, so it must not be cached.
    setenv("DISABLE_ACCOUNT", "yes", 1);
    EXPECT_EQ(SettingsTabs::title(SettingsTab::accountSync), "Account & Sync");
    unsetenv("DISABLE_ACCOUNT");
    EXPECT_EQ(SettingsTabs::title(SettingsTab::storage), "History & Storage");
}

TEST(SettingsTabTest, SidebarSectionsCoverEveryTabOnceInOrder) {
    const auto sections = SettingsSidebarSection::standard();
    // An ASSERT, because the indexing below would run past the end of a shorter vector.
    ASSERT_EQ(sections.size(), 3u);
    EXPECT_EQ(sections[0].id(), "General");
    EXPECT_EQ(sections[1].id(), "Security");
    EXPECT_EQ(sections[2].id(), "AccountSync");
    EXPECT_EQ(SettingsSidebarSection{}.id(), "");
    const auto visible = SettingsSidebarSection::visibleTabs(sections);
    EXPECT_EQ(visible, std::vector<SettingsTab>(allSettingsTabs.begin(), allSettingsTabs.end()));
}

} // namespace
} // namespace velmora
