#include "app/security/privacy/SensitiveAppList.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::ElementsAre;

const std::set<std::string> defaults{"Keychain Access", "1Password", "Bitwarden", "LastPass", "Banking", "Wallet"};

class SensitiveAppListTest : public ::testing::Test {
protected:
    std::unique_ptr<UserDefaults> store_ = UserDefaults::makeInMemory();
    SensitiveAppList make() { return SensitiveAppList(*store_, defaults); }
};

TEST_F(SensitiveAppListTest, FreshStoreGivesTheDefaultsSwitchedOn) {
    auto list = make();
    EXPECT_EQ(list.apps.get(), defaults);
    EXPECT_TRUE(list.disabledApps.get().empty());
    EXPECT_TRUE(list.isSensitive("wallet"));
    EXPECT_TRUE(list.isSensitive("My BANKING App"));
    EXPECT_FALSE(list.isSensitive("Text Editor"));
}

TEST_F(SensitiveAppListTest, StoredListsAreReadAsTheyStand) {
    store_->set(SensitiveAppList::appsKey, DefaultsValue::Array{});
    EXPECT_TRUE(make().apps.get().empty());
    store_->set(SensitiveAppList::appsKey, DefaultsValue::Array{DefaultsValue("KeePassXC"), DefaultsValue(3)});
    store_->set(SensitiveAppList::disabledKey, "not an array");
    auto list = make();
    EXPECT_EQ(list.apps.get(), defaults);
    EXPECT_TRUE(list.disabledApps.get().empty());
}

TEST_F(SensitiveAppListTest, AddTrimsRemoveIsExactAndBothPersistSorted) {
    auto list = make();
    list.add("  KeePassXC \n");
    list.add("   ");
    EXPECT_TRUE(list.apps.get().contains("KeePassXC"));
    const auto stored = store_->stringArrayForKey(SensitiveAppList::appsKey);
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(std::is_sorted(stored->begin(), stored->end()));
    EXPECT_EQ(stored->size(), 7U);

    list.remove(" KeePassXC ");
    EXPECT_TRUE(list.apps.get().contains("KeePassXC"));
    list.remove("KeePassXC");
    EXPECT_FALSE(list.apps.get().contains("KeePassXC"));
}

TEST_F(SensitiveAppListTest, SwitchingOffKeepsTheEntryButIgnoresIt) {
    auto list = make();
    list.setEnabled(false, "Not An Entry");
    EXPECT_TRUE(list.disabledApps.get().empty());
    EXPECT_FALSE(store_->objectForKey(SensitiveAppList::disabledKey).has_value());
    list.setEnabled(false, "Wallet");
    EXPECT_FALSE(list.isSensitive("Wallet"));
    EXPECT_THAT(*store_->stringArrayForKey(SensitiveAppList::disabledKey), ElementsAre("Wallet"));
    list.add("Wallet"); // adding a switched-off entry switches it on
    EXPECT_TRUE(list.isSensitive("Wallet"));
    EXPECT_THAT(*store_->stringArrayForKey(SensitiveAppList::disabledKey), ::testing::IsEmpty());
}

TEST_F(SensitiveAppListTest, RetiredSwitchIsCarriedOverOnce) {
    store_->set(SensitiveAppList::retiredSwitchKey, false);
    {
        auto list = make();
        list.migrateRetiredSwitch();
        EXPECT_EQ(list.disabledApps.get(), defaults);
        EXPECT_EQ(store_->objectForKey(SensitiveAppList::retiredSwitchMigratedKey), DefaultsValue(true));
    }
    auto again = make();
    again.setEnabled(true, "Wallet");
    again.migrateRetiredSwitch();
    EXPECT_FALSE(again.disabledApps.get().contains("Wallet"));
}

TEST_F(SensitiveAppListTest, RetiredSwitchOnOrMalformedChangesNothing) {
    for (const DefaultsValue& value : {DefaultsValue(true), DefaultsValue("NO"), DefaultsValue(0)}) {
        store_->set(SensitiveAppList::retiredSwitchKey, value);
        auto list = make();
        list.migrateRetiredSwitch();
        EXPECT_TRUE(list.disabledApps.get().empty());
        EXPECT_FALSE(store_->objectForKey(SensitiveAppList::retiredSwitchMigratedKey).has_value());
    }
}

TEST_F(SensitiveAppListTest, ResetRemovesTheStoredValues) {
    auto list = make();
    list.add("KeePassXC");
    list.setEnabled(false, "Wallet");
    list.resetToDefaults();
    EXPECT_EQ(list.apps.get(), defaults);
    EXPECT_TRUE(list.disabledApps.get().empty());
    EXPECT_FALSE(store_->objectForKey(SensitiveAppList::appsKey).has_value());
    EXPECT_FALSE(store_->objectForKey(SensitiveAppList::disabledKey).has_value());
}

} // namespace
} // namespace velmora
