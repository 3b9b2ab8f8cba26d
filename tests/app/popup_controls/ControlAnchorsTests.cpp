/*
 * Checks a registry that maps focus targets to pressable controls, using a fake control that
 * counts its presses. A press has to reach the control marked last for that target, and has to be
 * refused when the control is absent, destroyed, off screen or disabled. The fake's public flags
 * let a test change one condition at a time.
 */
#include "app/popup/controls/PopupControlAnchors.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::testing {
namespace {

using Target = PopupFocusOrder::Target;

class FakeControl : public PopupPressableControl {
public:
    bool isOnScreen() const override { return onScreen; }
    bool isEnabled() const override { return enabled; }
    bool press() override {
        // Counted before the answer is given, so a refused press still shows up in the count.
        ++presses;
        return accepts;
    }
    bool onScreen = true;
    bool enabled = true;
    bool accepts = true;
    int presses = 0;
};

TEST(ControlAnchorsTests, AMarkedControlIsFoundAndPressed) {
    PopupControlAnchors anchors;
    auto sort = std::make_shared<FakeControl>();
    anchors.mark(Target::sortMenu, sort);
    EXPECT_EQ(anchors.control(Target::sortMenu), sort);
    EXPECT_TRUE(anchors.isEnabled(Target::sortMenu));
    EXPECT_TRUE(anchors.press(Target::sortMenu));
    EXPECT_EQ(sort->presses, 1);

    // The control stays marked, on screen and enabled, so the false result can come only from its
    // own press().
    sort->accepts = false;
    EXPECT_FALSE(anchors.press(Target::sortMenu)) << "the control's refusal is the answer";
}

TEST(ControlAnchorsTests, NothingIsPressedForAnUnmarkedGoneHiddenOrDisabledControl) {
    PopupControlAnchors anchors;
    EXPECT_EQ(anchors.control(Target::filterMenu), nullptr);
    EXPECT_FALSE(anchors.isEnabled(Target::filterMenu));
    EXPECT_FALSE(anchors.press(Target::filterMenu));

    auto hidden = std::make_shared<FakeControl>();
    hidden->onScreen = false;
    anchors.mark(Target::filterMenu, hidden);
    EXPECT_FALSE(anchors.isEnabled(Target::filterMenu));
    EXPECT_FALSE(anchors.press(Target::filterMenu));

    auto disabled = std::make_shared<FakeControl>();
    disabled->enabled = false;
    anchors.mark(Target::pasteStackChip, disabled);
    // Lookup does not filter by state: a disabled control is still returned, while isEnabled() and
    // press() turn it down.
    EXPECT_NE(anchors.control(Target::pasteStackChip), nullptr);
    EXPECT_FALSE(anchors.isEnabled(Target::pasteStackChip));
    EXPECT_FALSE(anchors.press(Target::pasteStackChip));
    // A zero sum shows that the registry refused by itself, without calling press() on either
    // control.
    EXPECT_EQ(hidden->presses + disabled->presses, 0);

    {
        auto gone = std::make_shared<FakeControl>();
        // The test's pointer is the sole other owner and ends with this block, so a registry
        // holding a strong reference would still return the control below.
        anchors.mark(Target::sortMenu, gone);
    }
    EXPECT_EQ(anchors.control(Target::sortMenu), nullptr) << "the registry keeps no control alive";
    EXPECT_FALSE(anchors.press(Target::sortMenu));
}

TEST(ControlAnchorsTests, ALaterMarkReplacesTheEarlierOne) {
    PopupControlAnchors anchors;
    auto first = std::make_shared<FakeControl>();
    auto second = std::make_shared<FakeControl>();
    anchors.mark(Target::filterMenu, first);
    anchors.mark(Target::filterMenu, second);
    EXPECT_TRUE(anchors.press(Target::filterMenu));
    EXPECT_EQ(first->presses, 0);
    EXPECT_EQ(second->presses, 1);
    // Another target is not touched.
    EXPECT_FALSE(anchors.press(Target::sortMenu));
}

} // namespace
} // namespace velmora::testing
