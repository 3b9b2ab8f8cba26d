/*
 * Moves single pinboards and invitations between the manager and the private cloud database, and
 * handles the log lines and in-process notification that go with keys and invitations. Each
 * operation hops to the main executor first and hops back after awaiting the cloud, so the
 * manager's members are touched only there. Errors from the saves reach the caller, while
 * loadPinboard and loadSharedPinboards turn a failed fetch or sync into a log line.
 */
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/CollaborationNotifications.hpp"
#include "app/collaboration/PinboardCloudRecords.hpp"
#include "app/cloudkit/CloudKitRecordOperations.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

Task<void> CollaborationManager::savePinboardToCloudKit(SharedPinboard pinboard) {
    co_await resumeOn(*environment_.main);
    // Throws collaborationUnavailable when there is no database, before a record is built or sent.
    auto database = requirePrivateDatabase();
    auto save = saveRecord(database, PinboardCloudRecords::toCloudKitRecord(pinboard));
    co_await std::move(save);
    co_await resumeOn(*environment_.main);
}

Task<void> CollaborationManager::saveInvitationToCloudKit(PinboardInvitation invitation) {
    co_await resumeOn(*environment_.main);
    auto database = requirePrivateDatabase();
    auto save = saveRecord(database, PinboardCloudRecords::toCloudKitRecord(invitation));
    co_await std::move(save);
    co_await resumeOn(*environment_.main);
}

Task<std::optional<SharedPinboard>> CollaborationManager::loadPinboard(Uuid id) {
    co_await resumeOn(*environment_.main);
    // The coroutine holds its own strong reference, because logger_, environment_ and currentUser_
    // are used after the fetch, when the caller may have let go of the manager.
    auto keepAlive = shared_from_this();
    // Outside the try on purpose of the result: a missing database throws to the caller, whereas a
    // failed fetch ends as an empty optional.
    auto database = requirePrivateDatabase();
    std::optional<CKRecord> record;
    try {
        auto fetch = database->record(CKRecordID{id.uuidString(), PinboardCloudRecords::pinboardZoneID()});
        record = co_await std::move(fetch);
    } catch (const std::exception& error) {
        logger_.error("Failed to load pinboard {}: {}", {pub(id.uuidString()), pub(std::string(error.what()))});
    }
    // Reached after success and failure alike. C++ does not allow co_await inside a catch handler,
    // so the hop has to wait until the handler is left.
    co_await resumeOn(*environment_.main);
    if (!record) co_return std::nullopt;
    const Date current = now();
    // Decoding needs a reader even when nobody is set as current user, so a fallback user built
    // from the same time stands in.
    const User reader = currentUser_ ? *currentUser_ : User::fallback(current);
    co_return PinboardCloudRecords::sharedPinboard(*record, reader, current);
}

Task<void> CollaborationManager::requestEncryptionKey(std::string keyId, User) {
    co_await resumeOn(*environment_.main);
    logger_.info("Requesting encryption key {} from owner", {pub(keyId)});
}

Task<void> CollaborationManager::revokeEncryptionKeyAccess(std::string, Uuid userId) {
    co_await resumeOn(*environment_.main);
    logger_.info("Revoking encryption key access for user {}", {pub(userId.uuidString())});
}

Task<void> CollaborationManager::sendInvitationNotification(PinboardInvitation invitation, SharedPinboard pinboard) {
    co_await resumeOn(*environment_.main);
    logger_.info("Sending invitation notification to {}", {priv(invitation.email)});
    environment_.notifications->post(CollaborationNotifications::collaborationInvitationReceived,
                                     {{"invitation", invitation.toJson()}, {"pinboard", pinboard.toJson()}});
}

Task<void> CollaborationManager::loadSharedPinboards() {
    co_await resumeOn(*environment_.main);
    auto keepAlive = shared_from_this();
    if (!instantiateContainerIfNeeded()) {
        logger_.error("Failed to instantiate CloudKit container for loading pinboards");
        co_return;
    }
    // Carries the error text out of the handler, so that it can be logged after the hop back to
    // the main executor.
    std::optional<std::string> failure;
    try {
        auto step = syncPinboards();
        co_await std::move(step);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    co_await resumeOn(*environment_.main);
    if (failure) logger_.error("Failed to load shared pinboards: {}", {pub(*failure)});
}

} // namespace velmora
