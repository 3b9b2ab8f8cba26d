/*
 * Creates, filters and revokes share links that live only in activeShares_; nothing here writes
 * them to the cloud. createShare appends an entry, loadActiveShares narrows the list to one
 * pinboard and revokeShare takes an entry out. Each change of the list is preceded by announce(),
 * on the main executor.
 */
#include "app/collaboration/CollaborationManager.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

Task<CollaborationShare> CollaborationManager::createShare(SharedPinboard pinboard, std::set<Permission> permissions,
                                                           Date expirationDate) {
    co_await resumeOn(*environment_.main);
    const AdminPolicy policy = environment_.effectivePolicy();
    // The policy is checked before the container and the user, so a refusal is audited even when
    // those are absent too. allowSharing counts only while the policy is enabled.
    if (policy.isEnabled && !policy.allowSharing) {
        audit(SecurityAuditEvent::EventType::authorization, {{"action", "create_pinboard_share"},
                                                             {"reason", "sharing_disabled_by_policy"},
                                                             {"pinboard_id", pinboard.id.uuidString()}});
        throw CollaborationError::policyRestricted("Sharing is disabled by admin policy");
    }
    if (!instantiateContainerIfNeeded()) throw CollaborationError::cloudKitUnavailable();
    if (!currentUser_) throw CollaborationError::userNotInitialized();

    CollaborationShare share;
    share.id = Uuid::random();
    share.shareID = Uuid::random().uuidString();
    share.pinboardId = pinboard.id;
    share.permissions = std::move(permissions);
    share.expirationDate = expirationDate;
    share.createdBy = currentUser_->id;
    share.createdAt = now();
    share.usageCount = 0;
    share.isActive = true;
    const std::string link = environment_.shareLinkBase + "/share/" + share.shareID;
    if (UrlComponents::parse(link)) share.url = link;

    announce();
    activeShares_.push_back(share);
    co_return share;
}

Task<void> CollaborationManager::loadActiveShares(SharedPinboard pinboard) {
    co_await resumeOn(*environment_.main);
    if (!instantiateContainerIfNeeded()) {
        logger_.error("Failed to instantiate CloudKit container for loading shares");
        co_return;
    }
    // One time for the whole loop, so all shares are judged at the same moment.
    const Date current = now();
    std::vector<CollaborationShare> kept;
    for (const CollaborationShare& share : activeShares_) {
        // Shares of other pinboards go as well: with two shares on the given pinboard, one of them
        // no longer active, and one share on another, a single entry is left.
        if (share.pinboardId == pinboard.id && share.isActiveAt(current)) kept.push_back(share);
    }
    announce();
    activeShares_ = std::move(kept);
}

Task<void> CollaborationManager::revokeShare(CollaborationShare share) {
    co_await resumeOn(*environment_.main);
    // Only the id of the argument matters; its other fields may be out of date.
    auto found = std::ranges::find_if(activeShares_, [&](const CollaborationShare& s) { return s.id == share.id; });
    if (found == activeShares_.end()) throw CollaborationError::pinboardNotFound();
    announce();
    found->isActive = false;
    announce();
    // Invalidates found, which must not be used from here on.
    std::erase_if(activeShares_, [&](const CollaborationShare& s) { return s.id == share.id; });
}

} // namespace velmora
