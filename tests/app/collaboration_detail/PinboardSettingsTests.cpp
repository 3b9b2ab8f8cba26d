/*
 * Checks the model behind the pinboard settings sheet without widgets. The first test calls the
 * static size measurement directly with plain lists. The others run on a fixture that owns one
 * pinboard, a manual clock and two counters, and hands the model callbacks that read and replace
 * that pinboard. A test edits through the model, then compares the fixture's pinboard and counters
 * with what it expects, so a write or a dismissal shows up as a number.
 */
#include "app/collaboration/PinboardSettingsModel.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/runtime/ManualClock.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace pinboard_settings_tests {

using Storage = PinboardSettingsModel::Storage;

VelmoraItem resident(const std::string& id, std::int64_t size) {
    VelmoraItem item;
    item.id = id;
    item.size = size;
    return item;
}

// Builds the header row from the same item that resident() makes, so a loaded clip and its row
// differ in size only where a case gives them different numbers.
ClipboardHistoryMetadata unloaded(const std::string& id, std::int64_t size) {
    return ClipboardHistoryMetadata::fromItem(resident(id, size));
}

TEST(PinboardSettingsStorage, MeasuresTheDistinctClipsEitherListKnows) {
    struct Case {
        const char* name;
        std::set<std::string> ids;
        std::deque<VelmoraItem> residentItems;
        std::vector<ClipboardHistoryMetadata> rows;
        Storage expected;
    };
    // Storage reads as bytes, clips found, ids named. With ids a, b and c, a loaded at 10 and b
    // known from its row at 20, the result is {30, 2, 3}: c adds to the last number alone. The
    // last case sums to 6'000'000'000, which is more than 32 bits can hold.
    const std::vector<Case> cases{
        {"no ids", {}, {resident("a", 10)}, {unloaded("b", 20)}, {0, 0, 0}},
        {"two of three found, loaded or not", {"a", "b", "c"}, {resident("a", 10)}, {unloaded("b", 20)}, {30, 2, 3}},
        {"a loaded clip replaces its header row", {"a"}, {resident("a", 10)}, {unloaded("a", 999)}, {10, 1, 1}},
        {"a later entry of one list replaces an earlier one", {"a"}, {}, {unloaded("a", 5), unloaded("a", 7)}, {7, 1, 1}},
        {"clips not on the pinboard do not count", {"a"}, {resident("x", 50)}, {unloaded("y", 60)}, {0, 0, 1}},
        {"large sizes add up in 64 bits", {"a", "b"}, {resident("a", 3'000'000'000), resident("b", 3'000'000'000)}, {},
         {6'000'000'000, 2, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PinboardSettingsModel::measureStorage(c.ids, c.residentItems, HistoryRowList(c.rows)), c.expected);
    }
}

class PinboardSettingsSheet : public ::testing::Test {
protected:
    PinboardSettingsSheet() {
        pinboard.id = Uuid::random();
        pinboard.name = "Recipes";
        pinboard.itemIds = {"a", "b"};
        pinboard.createdAt = Date(700'000'000);
        pinboard.modifiedAt = Date(700'000'000);
    }

    // The callbacks and the clock pointer refer to this fixture, so the model must not outlive the
    // test body. The binding reads the pinboard afresh on each call, and a write replaces it
    // whole. Storage is handed in ready-made, so nothing is measured here.
    std::unique_ptr<PinboardSettingsModel> open(Storage storage = {}) {
        PinboardSettingsModel::Sources sources;
        sources.pinboard = {[this] { return pinboard; },
                            [this](SharedPinboard written) {
                                ++writes;
                                pinboard = std::move(written);
                            }};
        sources.storage = storage;
        sources.clock = &clock;
        sources.dismiss = [this] { ++dismissals; };
        sources.locale = "en_US";
        sources.timeZone = "UTC";
        return std::make_unique<PinboardSettingsModel>(std::move(sources));
    }

    // No test advances the clock, so a modifiedAt stamped by the model equals this value exactly.
    Date now() const { return Date::fromTimePoint(clock.wallNow()); }

    ManualClock clock{std::chrono::system_clock::time_point(std::chrono::seconds(1'800'000'000))};
    SharedPinboard pinboard;
    int writes = 0;
    int dismissals = 0;
};

TEST_F(PinboardSettingsSheet, SavingTrimsTheFieldsKeepsANameOfSpacesAndClosesTheSheet) {
    struct Case {
        const char* name;
        std::optional<std::string> description;
        std::string typedName;
        std::string typedDescription;
        std::string expectedName;
        std::optional<std::string> expectedDescription;
    };
    // Both fields are trimmed of spaces, tabs and line breaks, but an empty result means different
    // things: the name "   " falls back to "Recipes", while the description "\n\n" becomes no
    // description at all.
    const std::vector<Case> cases{
        {"nothing typed, no description", std::nullopt, "Recipes", "", "Recipes", std::nullopt},
        {"a name of spaces", "Old", "   ", "  Family dinners \n", "Recipes", "Family dinners"},
        {"spaces and line breaks around", std::nullopt, "\n Dinners \t", "x", "Dinners", "x"},
        {"a description of line breaks", "Old", "Recipes", "\n\n", "Recipes", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pinboard.name = "Recipes";
        pinboard.description = c.description;
        // The cases share one fixture, so the old date and the counters are put back before each
        // save; otherwise an earlier case could satisfy the checks below.
        pinboard.modifiedAt = Date(700'000'000);
        writes = 0;
        dismissals = 0;
        auto sheet = open();
        EXPECT_EQ(sheet->editedName(), "Recipes");
        EXPECT_EQ(sheet->editedDescription(), c.description.value_or(""));
        sheet->setEditedName(c.typedName);
        sheet->setEditedDescription(c.typedDescription);
        sheet->save();
        // One write is expected even in the first case, where nothing was changed, and modifiedAt
        // moves with it.
        EXPECT_EQ(writes, 1);
        EXPECT_EQ(dismissals, 1);
        EXPECT_EQ(pinboard.name, c.expectedName);
        EXPECT_EQ(pinboard.description, c.expectedDescription);
        EXPECT_EQ(pinboard.modifiedAt, now());
        EXPECT_EQ(pinboard.itemIds, (std::set<std::string>{"a", "b"}));
    }
}

TEST_F(PinboardSettingsSheet, CancelLeavesThePinboardAsItWas) {
    const SharedPinboard before = pinboard;
    auto sheet = open();
    sheet->setEditedName("Something else");
    sheet->cancel();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(dismissals, 1);
    EXPECT_EQ(pinboard, before);
}

TEST_F(PinboardSettingsSheet, RemoveAllAsksFirstThenEmptiesThePinboardAndStaysOpen) {
    auto sheet = open();
    sheet->setEditedName("Typed");
    std::size_t announced = 0;
    auto observation = sheet->observeChanges([&] { ++announced; });
    sheet->requestRemoveAll();
    EXPECT_TRUE(sheet->showClearConfirmation());
    sheet->cancelRemoveAll();
    EXPECT_FALSE(sheet->showClearConfirmation());
    EXPECT_EQ(writes, 0);

    sheet->requestRemoveAll();
    sheet->confirmRemoveAll();
    EXPECT_FALSE(sheet->showClearConfirmation());
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(dismissals, 0);
    EXPECT_TRUE(pinboard.itemIds.empty());
    EXPECT_EQ(pinboard.modifiedAt, now());
    // The removal is written at once but does not carry the typed name along: the pinboard is
    // still "Recipes", while "Typed" stays in the field for a later save.
    EXPECT_EQ(pinboard.name, "Recipes");
    EXPECT_EQ(sheet->editedName(), "Typed");
    // Four calls changed the sheet's state: ask, cancel, ask again, confirm. The lower bound
    // leaves the model free to announce more than once per call.
    EXPECT_GE(announced, 3u);
}

TEST_F(PinboardSettingsSheet, TheStorageBlockWritesZeroWithANumberAndCaptionsWhatIsMissing) {
    struct Case {
        Storage storage;
        std::string items;
        std::string bytes;
        std::optional<std::string> caption;
    };
    // The item count is the number of ids, not of clips found, so {1'500'000, 2, 3} shows "3" and
    // the caption explains the gap. When the two counts agree there is no caption. Units are
    // decimal: 1'500'000 bytes read "1.5 MB".
    const std::vector<Case> cases{
        {{0, 0, 0}, "0", "0 bytes", std::nullopt},
        {{1'500'000, 2, 3}, "3", "1.5 MB", "2 of 3 items on this computer"},
        {{2'000, 4, 4}, "4", "2 KB", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto section = open(c.storage)->storageSection();
        EXPECT_EQ(section.itemsText, c.items);
        EXPECT_EQ(section.bytesText, c.bytes);
        EXPECT_EQ(section.caption, c.caption);
    }
}

TEST_F(PinboardSettingsSheet, TheInfoRowsShowTheDatesAndWhetherThePinboardIsShared) {
    // Uses the locale and time zone that open() gives the model, so the expected text does not
    // depend on the machine's settings.
    const DateFormatter format(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle, "en_US", "UTC");
    for (bool shared : {true, false}) {
        pinboard.isShared = shared;
        const auto rows = open()->infoRows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].label, "Created");
        EXPECT_EQ(rows[0].value, format.format(pinboard.createdAt));
        EXPECT_EQ(rows[1].label, "Last Modified");
        EXPECT_EQ(rows[2].symbol, shared ? "cloud.fill" : "cloud");
        EXPECT_EQ(rows[2].value, shared ? "Yes" : "No");
        EXPECT_EQ(rows[2].valueColor, shared ? SystemColor::blue : SystemColor::secondaryLabel);
    }
}

} // namespace pinboard_settings_tests
} // namespace velmora
