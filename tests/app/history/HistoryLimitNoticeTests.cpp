/*
 * Checks the notices and figures that ClipboardHistoryPolicy gives about the item and storage
 * limits. The notice tests follow one cycle through in-memory defaults: a limit reached is
 * recorded as pending, read back as the active notice, and settled by acknowledging it. Reading
 * the active notice can itself change what is stored, so the order of calls within a test matters.
 * The other tests cover the wording, the storage gauge and the list of oversized clips.
 */
#include "app/history/ClipboardHistoryPolicy.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

#include <unicode/locid.h>

namespace velmora {
namespace {

using Policy = ClipboardHistoryPolicy;
using Notice = Policy::HistoryLimitNotice;
// Storage limits are given in megabytes of 1024 * 1024 bytes: 10 * 1024 = 10240.
constexpr std::int64_t tenGB = 10240;
// Usage is given in bytes, unlike the limit: 10240 * 1,048,576 = 10,737,418,240, and nine tenths
// of that is this number exactly.
constexpr std::int64_t threshold = 9663676416; // ceil(10240 MiB * 0.9)

// The expected texts have English digit grouping, as in "10,000 clips", so the tests run under
// en_US. ICU's default locale belongs to the whole process, which is why TearDown puts the earlier
// one back.
class HistoryLimitNoticeTest : public ::testing::Test {
protected:
    void SetUp() override {
        UErrorCode status = U_ZERO_ERROR;
        // Has to be read before setDefault, or TearDown would restore en_US.
        previous_ = icu::Locale::getDefault();
        icu::Locale::setDefault(icu::Locale("en_US"), status);
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(previous_, status);
    }
    // GoogleTest builds a new fixture for each test, so no test sees another's pending or
    // acknowledged notices.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();

private:
    icu::Locale previous_;
};

TEST_F(HistoryLimitNoticeTest, ItemNoticeIsShownOnceUntilAcknowledged) {
    EXPECT_EQ(Policy::recordItemLimitReachedIfNeeded(1000, true, *defaults), Notice::itemLimitReached(1000, true));
    EXPECT_EQ(Policy::recordItemLimitReachedIfNeeded(1000, true, *defaults), Notice::itemLimitReached(1000, true));
    // The pending notice is stored as its kind, the cap and the flag as 1 or 0.
    EXPECT_EQ(defaults->stringForKey("historyLimitPendingNotice"), "item:1000:1");
    auto active = Policy::activeHistoryLimitNotice(*defaults, 1000, tenGB, 0);
    EXPECT_EQ(active, Notice::itemLimitReached(1000, true));
    // Still shown on the next recomputation: nothing has been acknowledged.
    EXPECT_EQ(Policy::activeHistoryLimitNotice(*defaults, 1000, tenGB, 0), active);

    Policy::acknowledgeHistoryLimitNotice(active, *defaults);
    EXPECT_FALSE(Policy::activeHistoryLimitNotice(*defaults, 1000, tenGB, 0));
    // The acknowledged cap is remembered, so reaching 1000 again stays quiet.
    EXPECT_FALSE(Policy::recordItemLimitReachedIfNeeded(1000, true, *defaults));
    // A new cap announces again.
    EXPECT_EQ(Policy::recordItemLimitReachedIfNeeded(2000, false, *defaults), Notice::itemLimitReached(2000, false));
    EXPECT_EQ(Policy::activeHistoryLimitNotice(*defaults, 2000, tenGB, 0), Notice::itemLimitReached(2000, false));
}

TEST_F(HistoryLimitNoticeTest, StaleOrMalformedPendingValuesAreDropped) {
    // The limits passed below are 7 items and 5120 MB. The first two values are well formed but
    // name other caps, 10240 and 5; the rest can't be read as a notice at all.
    for (const char* pending : {"storage:10240", "item:5:1", "garbage", "item:x:1", "storage"}) {
        defaults->set("historyLimitPendingNotice", pending);
        EXPECT_FALSE(Policy::activeHistoryLimitNotice(*defaults, 7, 5120, 0)) << pending;
        // Reading also removes the bad value from the defaults.
        EXPECT_FALSE(defaults->objectForKey("historyLimitPendingNotice")) << pending;
    }
}

TEST_F(HistoryLimitNoticeTest, NearingWarningAtNinetyPercent) {
    // One byte under the threshold gives no warning; the threshold itself does.
    EXPECT_FALSE(Policy::activeHistoryLimitNotice(*defaults, 0, tenGB, threshold - 1));
    auto warning = Policy::activeHistoryLimitNotice(*defaults, 0, tenGB, threshold);
    EXPECT_EQ(warning, Notice::nearingStorageLimit(threshold, tenGB));
    Policy::acknowledgeHistoryLimitNotice(warning, *defaults);
    EXPECT_FALSE(Policy::activeHistoryLimitNotice(*defaults, 0, tenGB, threshold + 5));
    // Re-armed once usage falls below 90 %.
    EXPECT_FALSE(Policy::activeHistoryLimitNotice(*defaults, 0, tenGB, 10));
    // The warning was acknowledged above, so it returns only because the call with 10 bytes used
    // has reset that.
    EXPECT_TRUE(Policy::activeHistoryLimitNotice(*defaults, 0, tenGB, threshold));

    // A reached notice wins over the warning, and acknowledging it dismisses both.
    EXPECT_TRUE(Policy::recordStorageLimitReachedIfNeeded(tenGB, *defaults));
    auto reached = Policy::activeHistoryLimitNotice(*defaults, 0, tenGB, threshold);
    EXPECT_EQ(reached, Notice::storageLimitReached(tenGB));
    Policy::acknowledgeHistoryLimitNotice(reached, *defaults);
    // Usage is still at the threshold, so the warning would show here if acknowledging the reached
    // notice had not covered it.
    EXPECT_FALSE(Policy::activeHistoryLimitNotice(*defaults, 0, tenGB, threshold));

    // Acknowledging with no published notice still settles the pending one.
    defaults->set("historyLimitPendingNotice", "item:300:0");
    Policy::acknowledgeHistoryLimitNotice(std::nullopt, *defaults);
    // The cap is taken from the pending value, 300, since no notice was passed in.
    EXPECT_EQ(defaults->integerForKey("historyLimitSeenItemCap"), 300);
    EXPECT_FALSE(defaults->objectForKey("historyLimitPendingNotice"));
}

TEST_F(HistoryLimitNoticeTest, Texts) {
    // Only whole gigabytes are written as GB: 1024 is, while 1536, one and a half, stays in MB.
    EXPECT_EQ(Notice::formattedMegabytes(1024), "1 GB");
    EXPECT_EQ(Notice::formattedMegabytes(1000), "1,000 MB");
    EXPECT_EQ(Notice::formattedMegabytes(1536), "1,536 MB");
    EXPECT_EQ(Notice::formattedMegabytes(0), "0 MB");
    EXPECT_EQ(Notice::itemLimitReached(10000, true).title(), "History limit reached (10,000 clips)");
    EXPECT_EQ(Notice::itemLimitReached(5, false).accessibilitySummary(),
              "History limit reached (5 clips). Older unpinned clips are permanently deleted and can't be "
              "restored. Pinned clips and snippets are kept.");
    EXPECT_EQ(Notice::storageLimitReached(tenGB).title(), "Storage limit reached (10 GB)");
    // A negative usage is shown as zero.
    EXPECT_EQ(Notice::nearingStorageLimit(-3, 2048).title(),
              "Clipboard storage is at 90% of your 2 GB limit (Zero KB used)");
    // With the only clip loaded and none pinned, both extra parts are left out, and the noun is
    // singular.
    EXPECT_EQ(Policy::historyFooterSummary(1, 1, 0), "Currently 1 item");
    EXPECT_EQ(Policy::historyFooterSummary(12, 10, 2),
              "Currently 12 items \u00B7 10 loaded for viewing and search \u00B7 2 pinned");
    EXPECT_FALSE(Policy::popupReachabilityNote(50, 50, true, 0));
    EXPECT_EQ(Policy::popupReachabilityNote(50, 50, true, 7), "7 older clips not loaded for search");
    EXPECT_EQ(Policy::popupReachabilityNote(20, 0, false, 2),
              "Showing the first 20 \u00B7 2 older clips not loaded for search");
}

TEST_F(HistoryLimitNoticeTest, GaugeAndOversizedItems) {
    // Twelve times the limit is 1200%, but the text stops at 999% and the fraction at 1.0, so a
    // full bar is never overrun.
    auto gauge = Policy::StorageCapacityGauge::resolve(12 * 1024 * Policy::bytesPerMegabyte, 1024);
    ASSERT_TRUE(gauge);
    EXPECT_EQ(gauge->percentText, "999%");
    EXPECT_EQ(gauge->fraction, 1.0);
    EXPECT_EQ(gauge->severity, Policy::StorageCapacityGauge::Severity::critical);
    auto empty = Policy::StorageCapacityGauge::resolve(-5, 1024);
    EXPECT_EQ(empty->usedBytes, 0);
    EXPECT_EQ(empty->percentText, "0%");
    EXPECT_EQ(empty->summaryText, "Zero KB of 1 GB limit (0%)");
    // A limit of zero gives no gauge, so there is no division by it.
    EXPECT_FALSE(Policy::StorageCapacityGauge::resolve(5, 0));

    using testing::clip;
    std::vector<VelmoraItem> items;
    // The sizes run from 100 for c0 to 129 for c29, 3,435 in all.
    for (int i = 0; i < 30; ++i) items.push_back(clip("c" + std::to_string(i), i, 100 + i));
    // Only c29 is above 128; c28 is exactly 128 and doesn't count.
    auto over = Policy::oversizedItems(items, {}, 128, 1000, 0);
    ASSERT_EQ(over.size(), 1u);
    EXPECT_EQ(over[0].id, "c29");
    // No clip is above 1000 here, but together they exceed the 3000 passed. The list then has 25
    // of the 30, largest first; with 100000 below it is empty.
    auto full = Policy::oversizedItems(items, {}, 1000, 3000, 0);
    ASSERT_EQ(full.size(), 25u);
    EXPECT_EQ(full.front().id, "c29");
    EXPECT_TRUE(Policy::oversizedItems(items, {}, 1000, 100000, 0).empty());

    // The unloaded rows count too, each id once: a row of a loaded clip's id is passed over.
    const HistoryRowList unloaded{testing::rowOf(clip("u", 1, 500)), testing::rowOf(clip("c29", 1, 900))};
    auto withRows = Policy::oversizedItems(items, unloaded, 128, 1000, 0);
    ASSERT_EQ(withRows.size(), 2u);
    EXPECT_EQ(withRows[0].id, "u");
    EXPECT_EQ(withRows[0].size, 500);
    EXPECT_EQ(withRows[1].id, "c29");
    // The loaded clip's own size, not the 900 of the row with the same id.
    EXPECT_EQ(withRows[1].size, 129);
}

} // namespace
} // namespace velmora
