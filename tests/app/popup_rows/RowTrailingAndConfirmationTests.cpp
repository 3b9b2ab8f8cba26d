#include "tests/app/popup_rows/RowFixture.hpp"

#include "app/design/VLColors.hpp"
#include "app/popup/list/PopupRowConfirmations.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <chrono>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using Indicator = PopupRowTrailing::Indicator;

TEST(RowTrailing, ShowsTheQuickPasteKeyUntilTheRowIsHoveredOrSelected) {
    struct TrailingCase {
        const char* name;
        bool pinned;
        std::optional<int> slot, position;
        bool hovered, selected;
        Indicator indicator;
        std::string text, label, identifier;
        bool indicatorVisible, pinActive;
    };
    const TrailingCase cases[] = {
        {"third unpinned clip", false, std::nullopt, 3, false, false, Indicator::numberBadge, "Ctrl+3",
         "Quick-paste Ctrl 3", "popup-item-row.number-6", true, false},
        {"hovered", false, std::nullopt, 3, true, false, Indicator::numberBadge, "Ctrl+3", "Quick-paste Ctrl 3",
         "popup-item-row.number-6", false, true},
        {"selected", false, std::nullopt, 3, false, true, Indicator::numberBadge, "Ctrl+3", "Quick-paste Ctrl 3",
         "popup-item-row.number-6", false, true},
        {"pinned with a slot", true, 2, std::nullopt, false, false, Indicator::slotChip, "Ctrl+Alt+2",
         "Pinned, quick-paste slot Ctrl Alt 2", "popup-item-row.pin-slot-6", true, false},
        {"pinned slot wins over a position", true, 2, 4, false, false, Indicator::slotChip, "Ctrl+Alt+2",
         "Pinned, quick-paste slot Ctrl Alt 2", "popup-item-row.pin-slot-6", true, false},
        {"pinned without a slot", true, std::nullopt, std::nullopt, false, false, Indicator::none, "", "", "", false,
         false},
        {"unpinned slot is not shown", false, 2, std::nullopt, false, false, Indicator::none, "", "", "", false, false},
        {"tenth clip has no badge", false, std::nullopt, std::nullopt, false, false, Indicator::none, "", "", "", false,
         false},
    };
    for (const auto& c : cases) {
        RowCase row = RowCase::text("body");
        row.inputs.index = 6;
        row.item.isPinned = c.pinned;
        row.inputs.slot = c.slot;
        row.inputs.quickSelectPosition = c.position;
        row.inputs.isSelected = c.selected;
        row.state.isHovering = c.hovered;
        const PopupRowTrailing trailing = row.row().trailing(row.state);
        EXPECT_EQ(trailing.indicator, c.indicator) << c.name;
        EXPECT_EQ(trailing.indicatorText, c.text) << c.name;
        EXPECT_EQ(trailing.indicatorAccessibilityLabel, c.label) << c.name;
        EXPECT_EQ(trailing.indicatorIdentifier, c.identifier) << c.name;
        EXPECT_EQ(trailing.indicatorVisible, c.indicatorVisible) << c.name;
        EXPECT_EQ(trailing.pinButtonActive, c.pinActive) << c.name;
    }
}

TEST(RowTrailing, PinButtonNamesWhatAClickWillDo) {
    RowCase unpinned = RowCase::text("body");
    PopupRowTrailing trailing = unpinned.row().trailing(unpinned.state);
    EXPECT_EQ(trailing.pinSymbol, "pin");
    EXPECT_EQ(trailing.pinTooltip, "Pin item");
    EXPECT_EQ(trailing.pinInk, PopupRowInk::secondary());

    RowCase pinned = RowCase::text("body");
    pinned.pinned();
    trailing = pinned.row().trailing(pinned.state);
    EXPECT_EQ(trailing.pinSymbol, "pin.slash");
    EXPECT_EQ(trailing.pinTooltip, "Unpin item");
    EXPECT_EQ(trailing.pinInk, PopupRowInk::of(VLAccent::pinned));
}

class ConfirmationsTest : public ::testing::TestWithParam<bool> {
protected:
    ManualExecutor main;
    PopupRowConfirmations confirmations{main, GetParam()};
    std::vector<std::string> changes;
    void SetUp() override {
        confirmations.onChange = [this](const std::string& id) { changes.push_back(id); };
    }
};

TEST_P(ConfirmationsTest, PinConfirmationEndsWithTheFirstTriggersReset) {
    confirmations.animatePinConfirmation("a");
    EXPECT_TRUE(confirmations.isPinAnimating("a"));
    EXPECT_FALSE(confirmations.isPinAnimating("b"));
    main.advance(300ms);
    confirmations.animatePinConfirmation("a");
    main.advance(99ms);
    EXPECT_TRUE(confirmations.isPinAnimating("a"));
    main.advance(1ms);
    EXPECT_FALSE(confirmations.isPinAnimating("a")) << "0.4 s after the first toggle, the second notwithstanding";
    main.advance(1s);
    EXPECT_FALSE(confirmations.isPinAnimating("a"));
    // On, on again, off: the second reset found nothing to change.
    EXPECT_EQ(changes, (std::vector<std::string>{"a", "a", "a"}));
}

TEST_P(ConfirmationsTest, CopyCheckmarkLastsEightTenthsPerClip) {
    confirmations.triggerCopyFeedback("a");
    main.advance(500ms);
    confirmations.triggerCopyFeedback("b");
    confirmations.triggerCopyFeedback("a");
    main.advance(299ms);
    EXPECT_TRUE(confirmations.showsCopyFeedback("a"));
    main.advance(1ms);
    EXPECT_FALSE(confirmations.showsCopyFeedback("a"));
    EXPECT_TRUE(confirmations.showsCopyFeedback("b"));
    main.advance(500ms);
    EXPECT_FALSE(confirmations.showsCopyFeedback("b"));
    EXPECT_FALSE(confirmations.isPinAnimating("a"));
}

TEST_P(ConfirmationsTest, PendingResetsOutliveTheConfirmationsHarmlessly) {
    auto shortLived = std::make_unique<PopupRowConfirmations>(main, GetParam());
    int calls = 0;
    shortLived->onChange = [&](const std::string&) { ++calls; };
    shortLived->triggerCopyFeedback("a");
    shortLived.reset();
    main.advance(2s);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(main.pendingCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(MotionAndReducedMotion, ConfirmationsTest, ::testing::Bool());

} // namespace
} // namespace velmora::testing
