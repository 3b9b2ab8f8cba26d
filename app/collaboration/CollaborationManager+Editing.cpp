/*
 * Saves edits to a shared pinboard and deletes pinboards. Both operations check the container, the
 * signed-in user and the user's rights, then await the cloud step, and only afterwards touch the
 * manager's own state, so a cloud step that throws leaves the local lists as they were. Each
 * returns to the main executor after awaiting, before it uses that state again.
 */
#include "app/collaboration/CollaborationAccessControl.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/CollaborationNotifications.hpp"
#include "app/collaboration/PinboardCloudRecords.hpp"
#include "app/cloudkit/CloudKitRecordOperations.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

Task<void> CollaborationManager::updatePinboard(SharedPinboard pinboard) {
    co_await resumeOn(*environment_.main);
    if (!instantiateContainerIfNeeded()) throw CollaborationError::cloudKitUnavailable();
    if (!currentUser_) throw CollaborationError::userNotInitialized();
    if (!CollaborationAccessControl::hasPermission(Permission::manageSettings, pinboard, *currentUser_)) {
        throw CollaborationError::insufficientPermissions();
    }
    // The edit is stamped on a copy: a new modification date, a sync version one higher (4 becomes
    // 5) and one more feed entry. The same copy is saved, applied locally and posted, so all three
    // agree.
    SharedPinboard saved = pinboard;
    saved.modifiedAt = now();
    saved.syncVersion += 1;
    saved.activityFeed.push_back(activity(saved, ActivityAction::updated, {{"name", saved.name}}));

    auto save = savePinboardToCloudKit(saved);
    co_await std::move(save);
    co_await resumeOn(*environment_.main);

    applyLocalPinboardEdit(saved);
    environment_.notifications->post(CollaborationNotifications::collaborationPinboardUpdated,
                                     {{"pinboard", saved.toJson()}});
}

Task<void> CollaborationManager::deletePinboard(SharedPinboard pinboard) {
    co_await resumeOn(*environment_.main);
    if (!instantiateContainerIfNeeded()) throw CollaborationError::cloudKitUnavailable();
    if (!currentUser_) throw CollaborationError::userNotInitialized();
    // The level stored with the pinboard when the lists were built.
    if (pinboard.accessLevel != AccessLevel::owner) throw CollaborationError::insufficientPermissions();

    auto database = requirePrivateDatabase();
    auto deletion = deleteRecord(database, CKRecordID{pinboard.id.uuidString(), PinboardCloudRecords::pinboardZoneID()});
    co_await std::move(deletion);
    co_await resumeOn(*environment_.main);

    // Keys go only after the cloud record is deleted; dropping them earlier would leave a
    // surviving pinboard without its key if the deletion failed.
    encryptionKeys_.erase(pinboard.encryptionKeyId);
    // Without an account name for this key there is no keychain entry to look for, and the step is
    // skipped.
    if (auto account = pinboardKeyAccount(pinboard.encryptionKeyId)) {
        try {
            environment_.keychain->deleteData(*account, KeychainImplementation::fileBased, true);
        } catch (const std::exception&) {
            // The pinboard is gone either way; a key left behind opens nothing it could reach.
        }
    }
    auto sameId = [&](const SharedPinboard& p) { return p.id == pinboard.id; };
    if (std::ranges::any_of(ownedPinboards_, sameId) || std::ranges::any_of(sharedPinboards_, sameId)) {
        // Announced before the lists change, and only when one of them holds the pinboard, so
        // deleting an unlisted one announces nothing here.
        announce();
        std::erase_if(ownedPinboards_, sameId);
        std::erase_if(sharedPinboards_, sameId);
    }
    audit(SecurityAuditEvent::EventType::dataAccess,
          {{"action", "delete_shared_pinboard"}, {"pinboard_id", pinboard.id.uuidString()}});
    logger_.info("Deleted shared pinboard: {}", {priv(pinboard.name)});
}

} // namespace velmora
