#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPaneTypes.hpp"
#include "app/shell/assembly/PopupVisibilityNotices.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// The popup's own parts read the shell's showings from the centre: what the road carries reaches
// them there, with the same meaning.
TEST(PopupVisibilityNoticesTest, EachShowingAndHidingReachesThePopupsPartsThroughTheCentre) {
    NotificationCenter center;
    PopupVisibilityRoad road;
    PopupVisibilityNotices notices(center);
    ObservationToken connection = road.connect(notices);
    std::vector<Notification> posted;
    auto willShow = center.addObserver(PopupNotificationNames::clipboardPopupWillShow,
                                       [&posted](const Notification& n) { posted.push_back(n); });
    auto didHide = center.addObserver(PopupNotificationNames::clipboardPopupDidHide,
                                      [&posted](const Notification& n) { posted.push_back(n); });

    struct Case {
        PopupShowing showing;
        bool focusReassertion;
    };
    const Case cases[] = {
        {PopupShowing{}, false},
        {PopupShowing{.alreadyVisible = true}, false},
        {PopupShowing{.alreadyVisible = true, .focusReassertion = true}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.showing.alreadyVisible << "/" << c.showing.focusReassertion);
        posted.clear();
        road.popupWillShow(c.showing);
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(PopupListPane::isAlreadyVisible(posted[0]), c.showing.alreadyVisible);
        EXPECT_EQ(posted[0].userInfo.value(PopupNotificationNames::focusReassertionKey, false), c.focusReassertion);
    }

    posted.clear();
    road.popupDidHide();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].name, PopupNotificationNames::clipboardPopupDidHide);
}

} // namespace
} // namespace velmora::testing
