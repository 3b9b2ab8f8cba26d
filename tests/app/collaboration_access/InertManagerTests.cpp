/*
 * Pins a collaboration manager that offers nothing: it reports itself off, lists no pinboards and
 * refuses every invitation. The tests share one instance, so they rely on no call leaving a trace
 * in it.
 */
#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/NoOpCollaborationManager.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace inert_manager_tests {

TEST(NoOpCollaborationManager, ReportsCollaborationOffWithNothingInIt) {
    CollaborationManagerProtocol& manager = NoOpCollaborationManager::shared();
    EXPECT_FALSE(manager.isCollaborationEnabled());
    EXPECT_EQ(manager.currentUser(), std::nullopt);
    EXPECT_TRUE(manager.sharedPinboards().empty());
    // Loading completes quietly, unlike accepting an invitation, which throws.
    EXPECT_NO_THROW(syncWait(manager.loadSharedPinboards()));
    EXPECT_TRUE(manager.sharedPinboards().empty());
    for (const Uuid& id : {Uuid::random(), Uuid()}) {
        EXPECT_EQ(manager.getPinboard(id), std::nullopt);
    }
}

TEST(NoOpCollaborationManager, RefusesEveryInvitationAsUnavailable) {
    CollaborationManagerProtocol& manager = NoOpCollaborationManager::shared();
    PinboardInvitation invitation;
    invitation.id = Uuid::random();
    invitation.email = "ada@example.org";
    // Going through every status shows that the refusal does not depend on it; an invitation in a
    // final state gets the same error as an open one.
    for (InvitationStatus status : allInvitationStatuses) {
        invitation.status = status;
        try {
            syncWait(manager.acceptInvitation(invitation));
            // The other checks sit in the handler, so without this line a call that returned
            // normally would pass unnoticed.
            ADD_FAILURE() << "accepted a " << rawValue(status) << " invitation";
        } catch (const CollaborationError& error) {
            EXPECT_EQ(error.errorCase(), CollaborationError::Case::collaborationUnavailable);
            EXPECT_EQ(error.errorDescription(), "Collaboration features are not available");
        }
    }
    EXPECT_FALSE(manager.isCollaborationEnabled());
    EXPECT_EQ(manager.currentUser(), std::nullopt);
}

TEST(NoOpCollaborationManager, IsOneSharedInstance) {
    NoOpCollaborationManager& first = NoOpCollaborationManager::shared();
    NoOpCollaborationManager& second = NoOpCollaborationManager::shared();
    // Addresses are compared because two separate instances would behave alike in the tests above.
    EXPECT_EQ(&first, &second);
}

} // namespace inert_manager_tests
} // namespace velmora
