#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "app/security/threats/SecurityNotifications.hpp"
#include "app/shell/assembly/SecurityLockdownNotices.hpp"
#include "platform/foundation/NotificationCenter.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// The popup's model and quick look hear a lockdown from the centre: each one on the road reaches
// them there once, with its reason.
TEST(SecurityLockdownNoticesTest, EachLockdownOnTheRoadReachesTheCentreWithItsReason) {
    NotificationCenter center;
    SecurityLockdownRoad road;
    SecurityLockdownNotices notices(center);
    ObservationToken connection = road.connect(notices);
    std::vector<std::string> reasons;
    auto observer = center.addObserver(SecurityNotifications::securityLockdownActivated,
                                       [&reasons](const Notification& n) { reasons.push_back(n.userInfo.value("reason", "")); });

    road.securityLockdownActivated("Manual lock");
    road.securityLockdownActivated("Max authentication attempts");
    EXPECT_EQ(reasons, (std::vector<std::string>{"Manual lock", "Max authentication attempts"}));
}

} // namespace
} // namespace velmora::testing
