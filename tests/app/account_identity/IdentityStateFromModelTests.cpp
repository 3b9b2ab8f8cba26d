/*
 * Builds a section state from a live view model and checks first the copied values, then the view
 * computed from them. The model is put into a known condition through the arrangement, State::of
 * reads it once, and S::present turns that state into what the section shows. Since present takes
 * only the state, the locale and time zone have to be filled in between the two steps.
 */
#include "app/account/AccountIdentitySection.hpp"

#include "tests/app/account_support/AccountModelFixture.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace identity_state_tests {

using S = AccountIdentitySection;
using Phase = AccountViewModel::Phase;

class IdentityStateFromModel : public testing::AccountViewModelOverService {};

// The section reads the model's computed values, not only its fields: with no synchronised
// keychain here, the backup says so in a note and offers no switch, and the Secret Key copy's
// row shows only what the model still reports for it.
TEST_F(IdentityStateFromModel, theSectionShowsWhatTheModelPublishes) {
    AccountViewModelArrangement arrange(*model);
    arrange.setPhase(Phase::unlocked());
    arrange.fillObservedFields();
    arrange.setBackupState(true, false, false, 25, std::nullopt);
    arrange.setSecretKeyCopyState(ICloudKeychainAvailability::unavailable(), std::nullopt);
    // This message is looked for twice below, first in the state and then as the view's error
    // line, so it shows that the value passes through both steps unchanged.
    arrange.setErrorMessage("Something failed.");

    S::State state = S::State::of(*model);
    EXPECT_EQ(state.phase, Phase::unlocked());
    EXPECT_EQ(state.email, model->email.get());
    EXPECT_EQ(state.pendingDeletionDate, model->deletion().pendingDeletionDate.get());
    // This text, "reveal failed" and "signed out elsewhere" are not set in this body. They come
    // from the arranged model and have to be kept in step with it.
    EXPECT_EQ(state.pendingDeletionError, std::optional<std::string>("The deletion could not be cancelled."));
    EXPECT_TRUE(state.pendingDeletionShowsWebFallback);
    EXPECT_FALSE(state.showsICloudKeyBackupSwitch);
    EXPECT_EQ(state.iCloudKeyBackupNotes, model->keyBackup().iCloudKeyBackupNotes());
    EXPECT_TRUE(state.iCloudKeyBackupOffersRetry);
    EXPECT_TRUE(state.canShowSecretKey);
    EXPECT_EQ(state.secretKeyRevealError, std::optional<std::string>("reveal failed"));
    EXPECT_FALSE(state.secretKeyICloudSyncInteractive);
    EXPECT_EQ(state.secretKeyICloudSyncNote, std::nullopt);
    EXPECT_TRUE(state.isConfirmedPasswordless);
    EXPECT_EQ(state.errorMessage, std::optional<std::string>("Something failed."));
    EXPECT_EQ(state.signedOutNotice, std::optional<std::string>("signed out elsewhere"));

    state.locale = "en_US";
    state.timeZone = "UTC";
    const S::View view = S::present(state);
    EXPECT_FALSE(view.stateBlock.backupRow);
    // The size is asserted before indexing, because a shorter list would make the next two lines
    // read past its end.
    ASSERT_EQ(view.stateBlock.backupNotes.size(), 2u);
    EXPECT_EQ(view.stateBlock.backupNotes[0].tone, S::Tone::secondary);
    EXPECT_EQ(view.stateBlock.backupNotes[1].tone, S::Tone::critical);
    ASSERT_TRUE(view.deletionBanner);
    // Both ways of cancelling are offered at once: the phase is unlocked, and the state asks for
    // the web fallback.
    EXPECT_TRUE(view.deletionBanner->cancelDeletion && view.deletionBanner->webCancel);
    ASSERT_TRUE(view.credentials);
    // The sheet, not the web page, is expected because the state says the account is confirmed
    // passwordless.
    EXPECT_EQ(view.credentials->deleteAccount.action, S::Action::openDeleteAccountSheet);
    EXPECT_EQ(view.errorLine, std::optional<std::string>("Something failed."));
}

} // namespace identity_state_tests
} // namespace velmora
