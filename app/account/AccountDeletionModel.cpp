// The scheduled deletion's fields, kept in step with the service's record.
#include "app/account/AccountViewModel.hpp"

#include "core/account/AccountEnrollment.hpp"

namespace velmora {

Task<void> AccountViewModel::refreshPendingDeletionState() {
    using Kind = Phase::Kind;
    const Phase current = phase.get();
    if (!(current.is(Kind::locked) || current.is(Kind::unlocked) || current.is(Kind::needsVaultKey) ||
          current.is(Kind::working))) {
        pendingDeletionDate.set(std::nullopt);
        pendingDeletionError.set(std::nullopt);
        pendingDeletionShowsWebFallback.set(false);
        co_return;
    }
    std::optional<Date> scheduled;
    try {
        Task<std::optional<Date>> ask = deps_.enrollment->pendingDeletionState();
        scheduled = co_await std::move(ask);
    } catch (const std::exception&) {
        // What is shown stays; the next change notice or showing of the settings reads it again.
        logger_.error("The scheduled deletion's state could not be read; the settings keep what they showed");
        co_return;
    }
    const bool newlyScheduled = scheduled && !pendingDeletionDate.get();
    pendingDeletionDate.set(scheduled);
    if (newlyScheduled) logger_.info("The account's deletion is scheduled; the account settings say when");
    if (!scheduled) {
        pendingDeletionError.set(std::nullopt);
        pendingDeletionShowsWebFallback.set(false);
    }
}

} // namespace velmora
