/*
 * Runs the sync pass that refreshes the published pinboards and invitations and saves the user's
 * own record. In a full pass, syncCollaborationData hands three steps to the SyncActor; each goes
 * through runIfAlive to its sync method, then through runStep back to the actor, which runs the
 * matching work function. The work functions fetch and decode into local lists, then replace the
 * published lists on the main executor. Errors thrown by a step come back to syncCollaborationData
 * as a list and end up in syncErrors_.
 */
#include "app/collaboration/AppendBounded.hpp"
#include "app/collaboration/CollaborationAccessControl.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/PinboardCloudRecords.hpp"
#include "app/cloudkit/CloudKitRecordOperations.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace {

using StepFunction = Task<void> (CollaborationManager::*)();

// A step of the pass holds the manager weakly: once it is gone the step does
// nothing and succeeds.
Task<void> runIfAlive(std::weak_ptr<CollaborationManager> weak, StepFunction run) {
    // The strong reference lasts until the step has finished, which runStep relies on when it uses
    // environment_ after its await.
    auto self = weak.lock();
    if (!self) co_return;
    auto step = ((*self).*run)();
    co_await std::move(step);
}

} // namespace

// Returns without touching the published state when collaboration is off or no container is at
// hand. Otherwise isSyncing_ is true from before the batch is built until the statistics have been
// logged.
Task<void> CollaborationManager::syncCollaborationData() {
    co_await resumeOn(*environment_.main);
    auto keepAlive = shared_from_this();
    if (!isCollaborationEnabled_) co_return;
    if (!instantiateContainerIfNeeded()) {
        logger_.error("Failed to instantiate CloudKit container for sync");
        co_return;
    }
    announce();
    isSyncing_ = true;

    const std::weak_ptr<CollaborationManager> weak = weak_from_this();
    // Turns a member function pointer into a step that captures only the weak pointer and the
    // pointer to the method, so a batch waiting in the actor does not keep the manager alive.
    auto step = [weak](StepFunction run) -> SyncStep { return [weak, run] { return runIfAlive(weak, run); }; };
    std::vector<std::pair<SyncType, SyncStep>> batch;
    batch.emplace_back(SyncType::pinboards, step(&CollaborationManager::syncPinboards));
    batch.emplace_back(SyncType::invitations, step(&CollaborationManager::syncInvitations));
    batch.emplace_back(SyncType::userData, step(&CollaborationManager::syncUserData));

    const std::shared_ptr<SyncActor> actor = syncActor_;
    auto run = actor->batchSync(std::move(batch));
    // Failures of the steps arrive as values here, so one failing step does not hide the errors of
    // the others.
    std::vector<std::exception_ptr> errors = co_await std::move(run);
    co_await resumeOn(*environment_.main);

    // The date moves only when all steps succeeded. If pinboards and invitations succeed but the
    // user record fails, the new lists are already published, lastSyncDate_ keeps its earlier
    // value and one error is recorded.
    if (errors.empty()) {
        announce();
        lastSyncDate_ = now();
        logger_.info("Collaboration sync completed successfully");
    } else {
        for (const auto& error : errors) {
            const std::string text = exceptionDescription(error);
            logger_.error("Sync error: {}", {pub(text)});
            announce();
            // maxSyncErrors, 50, is the bound handed over, because errors of successive passes
            // gather in the same list.
            appendBounded(CollaborationError::syncFailed(text), syncErrors_, maxSyncErrors);
        }
    }
    auto statsRequest = actor->getSyncStats();
    const SyncStats stats = co_await std::move(statsRequest);
    co_await resumeOn(*environment_.main);
    logger_.debug("Sync stats - Active: {}, Pending: {}", {pub(stats.activeSyncCount), pub(stats.pendingOperations)});
    // Cleared last, after the outcome has been published, so an observer that sees syncing end can
    // read the final date and errors.
    announce();
    isSyncing_ = false;
}

Task<void> CollaborationManager::syncPinboards() {
    auto step = runStep(SyncType::pinboards, &CollaborationManager::pinboardsWork);
    co_await std::move(step);
}

Task<void> CollaborationManager::syncInvitations() {
    auto step = runStep(SyncType::invitations, &CollaborationManager::invitationsWork);
    co_await std::move(step);
}

Task<void> CollaborationManager::syncUserData() {
    auto step = runStep(SyncType::userData, &CollaborationManager::userDataWork);
    co_await std::move(step);
}

// Shared path of the three steps: takes the user on the main executor, then lets the actor decide
// when work runs. The caller must keep the manager alive until the task ends, as runIfAlive and
// loadSharedPinboards do, because environment_ is read again after the await.
Task<void> CollaborationManager::runStep(SyncType type, StepWork work) {
    co_await resumeOn(*environment_.main);
    // The step's own view of the user, taken as it starts.
    const std::optional<User> snapshot = currentUser_;
    // The manager owns the actor through syncActor_, so a strong capture in the closure would form
    // an ownership cycle for as long as the actor held it.
    const std::weak_ptr<CollaborationManager> weak = weak_from_this();
    const std::shared_ptr<SyncActor> actor = syncActor_;
    auto run = actor->executeSync(type, [weak, snapshot, work] { return work(weak, snapshot); });
    co_await std::move(run);
    co_await resumeOn(*environment_.main);
}

Task<void> CollaborationManager::pinboardsWork(std::weak_ptr<CollaborationManager> weak,
                                               std::optional<User> snapshot) {
    // Being static, the work has no this and must take its own strong reference. If the manager is
    // already gone, the step ends as a success.
    auto self = weak.lock();
    if (!self) co_return;
    co_await resumeOn(*self->environment_.main);
    auto database = self->requirePrivateDatabase();
    // Every record, first page only: the cursor is not followed.
    auto request = database->queryRecords(CKQuery{PinboardCloudRecords::pinboardRecordType, {}},
                                          PinboardCloudRecords::pinboardZoneID(), std::nullopt,
                                          CKQueryOperationMaximumResults);
    CKQueryPage page = co_await std::move(request);
    co_await resumeOn(*self->environment_.main);

    std::vector<SharedPinboard> decoded;
    for (const auto& [id, result] : page.matchResults) {
        // An unreadable record costs only itself: it is logged and skipped, and the step still
        // succeeds. With ten matches and one error, up to nine pinboards are decoded.
        if (result.error) {
            self->logger_.error("Failed to fetch pinboard record: {}", {pub(exceptionDescription(result.error))});
            continue;
        }
        const Date now = self->now();
        const User reader = snapshot ? *snapshot : User::fallback(now);
        if (auto pinboard = PinboardCloudRecords::sharedPinboard(*result.record, reader, now)) {
            decoded.push_back(std::move(*pinboard));
        }
    }
    // The sorting goes by currentUser_ at this moment, not by the snapshot used for decoding.
    // Without a current user both results are empty, and the published lists are emptied below.
    auto [owned, shared] = self->categorizeUserPinboards(decoded);
    self->announce();
    self->ownedPinboards_ = std::move(owned);
    self->announce();
    self->sharedPinboards_ = std::move(shared);
}

// Ownership is tested before membership, so a creator who is also listed as a member gets the
// pinboard in the owned list only. Given one pinboard the user created, one with an active entry
// for the user and one with an inactive entry, the result is one owned, one shared and the third
// left out. The input is not changed.
std::pair<std::vector<SharedPinboard>, std::vector<SharedPinboard>>
CollaborationManager::categorizeUserPinboards(const std::vector<SharedPinboard>& pinboards) const {
    std::pair<std::vector<SharedPinboard>, std::vector<SharedPinboard>> lists;
    if (!currentUser_) return lists;
    const User& user = *currentUser_;
    for (const SharedPinboard& pinboard : pinboards) {
        SharedPinboard copy = pinboard;
        copy.accessLevel = CollaborationAccessControl::accessLevel(copy, user);
        if (copy.createdBy.id == user.id) {
            lists.first.push_back(std::move(copy));
        } else if (std::ranges::any_of(copy.members, [&](const PinboardMember& member) {
                       return member.userId == user.id && member.isActive;
                   })) {
            lists.second.push_back(std::move(copy));
        }
    }
    return lists;
}

// Same course as pinboardsWork, but the sorting uses the snapshot alone, so a change of user
// during the query does not affect which list an invitation joins.
Task<void> CollaborationManager::invitationsWork(std::weak_ptr<CollaborationManager> weak,
                                                 std::optional<User> snapshot) {
    auto self = weak.lock();
    if (!self) co_return;
    co_await resumeOn(*self->environment_.main);
    auto database = self->requirePrivateDatabase();
    auto request = database->queryRecords(CKQuery{PinboardCloudRecords::invitationRecordType, {}},
                                          PinboardCloudRecords::invitationZoneID(), std::nullopt,
                                          CKQueryOperationMaximumResults);
    CKQueryPage page = co_await std::move(request);
    co_await resumeOn(*self->environment_.main);

    std::vector<PinboardInvitation> received;
    std::vector<PinboardInvitation> sent;
    for (const auto& [id, result] : page.matchResults) {
        if (result.error) {
            self->logger_.error("Failed to fetch invitation record: {}", {pub(exceptionDescription(result.error))});
            continue;
        }
        auto invitation = PinboardCloudRecords::pinboardInvitation(*result.record);
        // Without a snapshot no invitation can be assigned, so both lists are published empty.
        if (!invitation || !snapshot) continue;
        // Exactly as written: an address in another case is someone else's.
        if (invitation->email == snapshot->email) {
            // The address is tested first: an invitation users sent to their own address counts as
            // received and does not appear among the sent ones. One that matches neither test is
            // dropped.
            received.push_back(std::move(*invitation));
        } else if (invitation->invitedBy == snapshot->id) {
            sent.push_back(std::move(*invitation));
        }
    }
    // Both lists are complete before the first is replaced, and no await lies between the two
    // changes, so a failed query leaves the earlier lists in place.
    self->announce();
    self->receivedInvitations_ = std::move(received);
    self->announce();
    self->sentInvitations_ = std::move(sent);
}

Task<void> CollaborationManager::userDataWork(std::weak_ptr<CollaborationManager> weak,
                                              std::optional<User> snapshot) {
    auto self = weak.lock();
    // No user means nothing to save, which counts as success and not as a sync error.
    if (!self || !snapshot) co_return;
    co_await resumeOn(*self->environment_.main);
    // Built from the snapshot, so a user set after the step started is not written until a later
    // sync.
    CKRecord record = PinboardCloudRecords::toCloudKitRecord(*snapshot, self->now());
    auto database = self->requirePrivateDatabase();
    auto save = saveRecord(database, std::move(record));
    co_await std::move(save);
    co_await resumeOn(*self->environment_.main);
    self->logger_.info("User data synced successfully");
}

} // namespace velmora
