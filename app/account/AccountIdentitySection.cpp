/*
 * Turns the account models' current values into the account part of the settings and translates
 * its buttons into requests. State::of gathers the values, and present() composes the view from
 * that copy through one function per block, each deciding by phase whether it has anything to
 * show. Buttons carry an Action rather than a callback. apply() answers an Action by setting flags
 * on the pane or by returning the model changes to make, and it touches no model itself.
 */
#include "app/account/AccountIdentitySection.hpp"

#include "app/account/AccountViewModel.hpp"
#include "app/account/UnsavedEmergencyKit.hpp"
#include "core/account/profile/PendingAccountDeletionCopy.hpp"

#include <utility>

namespace velmora {

namespace {

using Section = AccountIdentitySection;
using Kind = AccountPhase::Kind;
using Action = Section::Action;
using Style = Section::ButtonStyle;
using Tone = Section::Tone;

// The phases with a session on this computer: the vault locked or open.
bool hasSession(const AccountViewModel::Phase& phase) {
    // needsMasterPassword is left out. During that step the hero shows the address but no
    // sign-out, and the credentials, deletion banner and error line stay away.
    return phase.is(Kind::locked) || phase.is(Kind::unlocked) || phase.is(Kind::needsVaultKey);
}

// Help text and identifier are not parameters; callers that need them set them on the result.
Section::Button button(Action action, std::string title, Style style = Style::standard, bool enabled = true) {
    Section::Button b;
    b.action = action;
    b.title = std::move(title);
    b.style = style;
    b.enabled = enabled;
    return b;
}

// The retry's label; the string table has no entry of its own for it.
constexpr const char* backupRetryTitle = "Try Again";

} // namespace

// locale and timeZone are not filled in here. The deletion banner's title uses both, so a caller
// that needs particular ones sets them on the result.
AccountIdentitySection::State AccountIdentitySection::State::of(const AccountViewModel& model) {
    State s;
    s.phase = model.phase.get();
    s.email = model.email.get();
    s.pendingDeletionDate = model.deletion().pendingDeletionDate.get();
    s.pendingDeletionError = model.deletion().pendingDeletionError.get();
    s.pendingDeletionBusy = model.deletion().pendingDeletionBusy.get();
    s.pendingDeletionShowsWebFallback = model.deletion().pendingDeletionShowsWebFallback.get();
    s.pendingDeletionNotice = model.deletion().pendingDeletionNotice.get();
    s.showsICloudKeyBackupSwitch = model.keyBackup().showsICloudKeyBackupSwitch();
    s.iCloudKeyBackupEnabled = model.keyBackup().iCloudKeyBackupEnabled.get();
    s.iCloudKeyBackupBusy = model.keyBackup().iCloudKeyBackupBusy.get();
    s.iCloudKeyBackupNotes = model.keyBackup().iCloudKeyBackupNotes();
    s.iCloudKeyBackupOffersRetry = model.keyBackup().iCloudKeyBackupOffersRetry.get();
    s.hasMasterPassword = model.screen().hasMasterPassword.get();
    s.masterPasswordBusy = model.masterPassword().masterPasswordBusy.get();
    s.needsSecretKeyUpgrade = model.screen().needsSecretKeyUpgrade.get();
    s.canShowSecretKey = model.secretKey().canShowSecretKey.get();
    s.secretKeyRevealBusy = model.secretKey().secretKeyRevealBusy.get();
    s.secretKeyRevealError = model.secretKey().secretKeyRevealError.get();
    s.secretKeyICloudSyncEnabled = model.secretKey().secretKeyICloudSyncEnabled.get();
    s.secretKeyICloudSyncInteractive = model.secretKey().secretKeyICloudSyncInteractive();
    s.secretKeyICloudSyncNote = model.secretKey().secretKeyICloudSyncNote();
    s.secretKeyICloudSyncError = model.secretKey().secretKeyICloudSyncError.get();
    s.recoveryBusy = model.recovery().recoveryBusy.get();
    s.isConfirmedPasswordless = model.screen().isConfirmedPasswordless.get();
    s.errorMessage = model.errorMessage.get();
    s.setupNotice = model.signup().setupNotice.get();
    // The model may have no unsaved kit at all, which counts as none owed.
    s.emergencyKitOwed = model.unsavedKit() != nullptr && model.unsavedKit()->isOwed();
    s.masterPasswordNotice = model.masterPassword().masterPasswordNotice.get();
    s.signedOutNotice = model.signedOutNotice.get();
    s.emailConfirmed = model.emailConfirmed.get();
    return s;
}

const std::string& AccountIdentitySection::deletionPageURL() {
    // Built once, on the first call, and kept for the life of the program, so the returned
    // reference stays valid.
    static const std::string url = std::string("https://") + PendingAccountDeletionCopy::siteDomain + "/delete-account/";
    return url;
}

const std::string& AccountIdentitySection::deletionCancelURL() {
    static const std::string url = deletionPageURL() + "#cancel";
    return url;
}

std::optional<std::string> AccountIdentitySection::identityHeroEmail(const Phase& phase, const std::string& email) {
    const auto orDash = [](const std::string& text) { return text.empty() ? std::string("\u2014") : text; };
    // The address comes from the phase itself while locked or waiting for a master password, and
    // from the model's email while unlocked or needing the vault key. An empty address becomes a
    // dash instead of none, because none makes hero() leave out the whole block, sign-out button
    // included.
    switch (phase.kind) {
    case Kind::locked:
    case Kind::needsMasterPassword: return orDash(phase.email);
    case Kind::unlocked:
    case Kind::needsVaultKey: return orDash(email);
    case Kind::signedOut:
    case Kind::working:
    case Kind::recoveryRequest:
    case Kind::recoveryRedeem: return std::nullopt;
    }
    // Reached only by a value outside the enumeration. Without a default label in the switch,
    // compilers can warn when a new phase is not handled.
    return std::nullopt;
}

std::optional<AccountIdentitySection::Hero> AccountIdentitySection::hero(const State& state) {
    std::optional<std::string> name = identityHeroEmail(state.phase, state.email);
    if (!name) return std::nullopt;
    Hero h;
    h.accountName = std::move(*name);
    if (hasSession(state.phase)) {
        Button signOut = button(Action::confirmSignOut, "Sign Out\u2026");
        signOut.help = "Signs out this computer only. Other devices stay signed in.";
        signOut.identifier = "settings.account.sign-out";
        h.signOut = std::move(signOut);
    }
    return h;
}

std::optional<AccountIdentitySection::DeletionBanner> AccountIdentitySection::deletionBanner(const State& state) {
    // Having a date is not enough: the banner also needs a session on this computer.
    if (!hasSession(state.phase) || !state.pendingDeletionDate) return std::nullopt;
    const bool unlocked = state.phase.is(Kind::unlocked);
    DeletionBanner b;
    b.title = PendingAccountDeletionCopy::settingsTitle(*state.pendingDeletionDate, state.locale, state.timeZone);
    b.message = PendingAccountDeletionCopy::settingsMessage(unlocked);
    b.error = state.pendingDeletionError;
    // Cancelling from here needs an open vault. Unlocked, the banner has the cancel button and
    // gains the web link only once the model asks for the fallback; locked or needing the vault
    // key, it has the link alone.
    if (unlocked) {
        // The button stays visible but disabled while a cancel is running.
        b.cancelDeletion =
            button(Action::cancelScheduledDeletion, "Cancel Deletion", Style::prominent, !state.pendingDeletionBusy);
    }
    if (!unlocked || state.pendingDeletionShowsWebFallback) {
        b.webCancel = button(Action::openDeletionCancelPage, PendingAccountDeletionCopy::webCancelLinkTitle(), Style::link);
    }
    return b;
}

AccountIdentitySection::StateBlock AccountIdentitySection::stateBlock(const State& state) {
    StateBlock block;
    switch (state.phase.kind) {
    case Kind::locked:
    // needsVaultKey looks the same as locked here: both offer "Unlock", which opens the sign-in
    // sheet.
    case Kind::needsVaultKey:
        block.kind = StateBlock::Kind::locked;
        block.systemImage = "lock.fill";
        block.text = "Locked \u2014 unlock to resume Velmora Account sync.";
        block.button = button(Action::openSignIn, "Unlock", Style::prominent);
        return block;
    case Kind::needsMasterPassword:
        block.kind = StateBlock::Kind::finishSetup;
        block.systemImage = "key.fill";
        block.text = "Finish setting up \u2014 create your master password.";
        block.button = button(Action::openSignIn, "Continue", Style::prominent);
        return block;
    case Kind::unlocked: {
        block.kind = StateBlock::Kind::unlocked;
        // The switch, the notes and the retry are decided separately, so a failure note or a retry
        // can appear even where the switch is not offered.
        if (state.showsICloudKeyBackupSwitch) {
            SwitchRow row;
            row.action = Action::setICloudKeyBackup;
            row.title = "Back up your account key to iCloud Keychain";
            row.subtitle = "Open your account on another computer signed in to your Apple Account, or after "
                           "reinstalling, without your Emergency Kit. End-to-end encrypted; needs iCloud Keychain "
                           "on in system settings.";
            row.isOn = state.iCloudKeyBackupEnabled;
            row.enabled = !state.iCloudKeyBackupBusy;
            row.help = keychainSettingsPath();
            block.backupRow = std::move(row);
        }
        for (const AccountKeyBackupModel::Note& note : state.iCloudKeyBackupNotes) {
            // Failures take the critical tone, other notes the secondary one.
            block.backupNotes.push_back({note.text, note.isFailure ? Tone::critical : Tone::secondary, {}});
        }
        if (state.iCloudKeyBackupOffersRetry) {
            block.backupRetry =
                button(Action::retryICloudKeyBackupOff, backupRetryTitle, Style::standard, !state.iCloudKeyBackupBusy);
        }
        return block;
    }
    // Working and the two recovery phases share the signed-out block, so this part of the pane
    // reads "Not signed in" while they last.
    case Kind::signedOut:
    case Kind::working:
    case Kind::recoveryRequest:
    case Kind::recoveryRedeem:
        break;
    }
    block.kind = StateBlock::Kind::signedOut;
    block.heading = "Not signed in";
    block.text = "Sign in to sync your encrypted clipboard between your computers.";
    // Narrower than the rest of the block: the confirmation line is for signedOut itself, so it
    // does not show during working or recovery.
    if (state.emailConfirmed && state.phase.is(Kind::signedOut)) block.emailConfirmedLine = emailConfirmedText;
    // The dismiss button exists only together with the notice it clears.
    if (state.signedOutNotice) {
        block.signedOutNotice = Note{*state.signedOutNotice, Tone::secondary, "account.signed-out-notice"};
        block.dismissSignedOutNotice = button(Action::dismissSignedOutNotice, "Dismiss");
    }
    block.signIn = button(Action::openSignIn, "Sign In");
    block.createAccount = button(Action::createAccount,
                                 std::string("Create an Account on ") + PendingAccountDeletionCopy::siteDomain,
                                 Style::prominent);
    return block;
}

std::optional<AccountIdentitySection::Credentials> AccountIdentitySection::credentials(const State& state) {
    if (!hasSession(state.phase)) return std::nullopt;
    const bool unlocked = state.phase.is(Kind::unlocked);
    Credentials c;

    // Unlocked, the row is there either way, as "Change…" with a master password and "Add…"
    // without one. Locked, it appears only when a password is known to exist, so "Add…" is never
    // offered on a locked vault.
    if (unlocked || state.hasMasterPassword) {
        c.masterPassword = ButtonRow{"Master Password", {},
                                     button(Action::editMasterPassword, state.hasMasterPassword ? "Change\u2026" : "Add\u2026",
                                            Style::standard, !state.masterPasswordBusy)};
    }

    if (unlocked && (state.needsSecretKeyUpgrade || state.canShowSecretKey)) {
        ButtonRow row;
        row.title = "Secret Key";
        row.subtitle = "Signs in to your account alongside your master password on a new computer. Add one if your "
                       "account doesn't have one yet, or show the key this computer keeps without replacing your "
                       "Recovery Key.";
        // If both conditions hold, adding a key wins over showing one. The two buttons wait on
        // different work: adding is disabled by the master password's busy flag, showing by the
        // reveal's own.
        if (state.needsSecretKeyUpgrade) {
            row.button = button(Action::addSecretKey, "Add\u2026", Style::standard, !state.masterPasswordBusy);
        } else {
            row.button = button(Action::revealSecretKey, "Show\u2026", Style::standard, !state.secretKeyRevealBusy);
            row.button.identifier = "account.settings.show-secret-key";
        }
        c.secretKey = std::move(row);
        // Inside the row's condition on purpose: when the row goes, a leftover reveal error goes
        // with it.
        if (state.secretKeyRevealError) {
            c.secretKeyError = Note{*state.secretKeyRevealError, Tone::secondary, "account.settings.secret-key-error"};
        }
    }

    // The copy's row appears only while the model has something for it: a switch that takes
    // input, its on position, or a note (an error, or the reason it is turned off). Where there is
    // no synchronised keychain the model reports none of these, and the row stays away.
    const bool copyHasSomethingToShow =
        state.secretKeyICloudSyncInteractive || state.secretKeyICloudSyncEnabled || state.secretKeyICloudSyncNote;
    // The switch also needs a key this computer can show. An account that still has to add its
    // first key gets the row above but not this one.
    if (unlocked && state.canShowSecretKey && copyHasSomethingToShow) {
        SwitchRow row;
        row.action = Action::setSecretKeyICloudSync;
        row.title = "Save Secret Key in iCloud Keychain";
        row.subtitle = "Saves your Secret Key in iCloud Keychain so another computer signed in to the same Apple "
                       "Account can fill it in automatically. Your master password is still required, and your "
                       "Velmora Account key is never stored in iCloud Keychain. Needs iCloud Keychain on in system "
                       "settings.";
        row.isOn = state.secretKeyICloudSyncEnabled;
        // A switch that takes no input is still drawn, greyed out, when it is on or has a note, so
        // the reason can be read beside it.
        row.enabled = state.secretKeyICloudSyncInteractive;
        row.help = "Requires iCloud Keychain on in " + keychainSettingsPath() + ".";
        row.identifier = "account.settings.icloud-secret-key-sync";
        c.secretKeyICloudSync = std::move(row);
        if (state.secretKeyICloudSyncNote) {
            // The text comes from the note and the tone from the error field: a note without an
            // error, such as the reason the switch is off, stays secondary.
            c.secretKeyICloudSyncNote = Note{*state.secretKeyICloudSyncNote,
                                             state.secretKeyICloudSyncError ? Tone::critical : Tone::secondary,
                                             "account.settings.icloud-secret-key-note"};
        }
    }

    // Generating a kit needs the open vault; the locked phases leave this row empty.
    if (unlocked) {
        c.emergencyKit = ButtonRow{
            "Emergency Kit",
            "Holds your Secret Key for signing in on new computers and your Recovery Key if you forget your master "
            "password. Print a copy or store the PDF in a password manager. Generating a new kit replaces your "
            "Recovery Key; your Secret Key stays the same.",
            button(Action::confirmKitRegeneration, "Generate New\u2026", Style::standard, !state.recoveryBusy)};
    }

    // The sheet inside the app is for accounts confirmed to have no master password. Until that is
    // confirmed, and for accounts that have one, the button opens the web page instead. One of the
    // two is filled in for each phase with a session, locked ones included.
    if (state.isConfirmedPasswordless) {
        c.deleteAccount = button(Action::openDeleteAccountSheet, "Delete Account\u2026", Style::borderlessSecondary);
        c.deleteAccount.help = "Permanently deletes your Velmora Account.";
        c.deleteAccount.identifier = "settings.account.delete-account";
    } else {
        c.deleteAccount = button(Action::openDeleteAccountPage, "Delete Account \u2197", Style::borderlessSecondary);
        c.deleteAccount.help =
            std::string("Opens ") + PendingAccountDeletionCopy::siteDomain + "/delete-account in your browser.";
        c.deleteAccount.identifier = "settings.account.delete-account-link";
    }
    return c;
}

std::optional<std::string> AccountIdentitySection::errorLine(const State& state) {
    // The message is shared with other account screens, so without a session this pane leaves it
    // out instead of clearing it.
    if (!hasSession(state.phase)) return std::nullopt;
    return state.errorMessage;
}

std::optional<AccountIdentitySection::SetupNotice> AccountIdentitySection::setupNotice(const State& state) {
    if (!state.phase.is(Kind::unlocked)) return std::nullopt;
    // Both notices offer the same button. It is moved into whichever one is returned, and only one
    // return can run.
    Button generate =
        button(Action::confirmKitRegeneration, "Generate Emergency Kit\u2026", Style::prominent, !state.recoveryBusy);
    // The model's own notice comes first. Dismissing it does not settle an owed kit: once it is
    // cleared, the next present() falls through to the owed-kit notice below.
    if (state.setupNotice)
        return SetupNotice{*state.setupNotice, std::move(generate), button(Action::dismissSetupNotice, "Dismiss")};
    // A kit owed since a creation was cut short is said until one is kept: it cannot be dismissed.
    if (state.emergencyKitOwed) return SetupNotice{UnsavedEmergencyKit::paneNotice, std::move(generate), std::nullopt};
    return std::nullopt;
}

AccountIdentitySection::View AccountIdentitySection::present(const State& state) {
    View v;
    v.hero = hero(state);
    v.deletionBanner = deletionBanner(state);
    // The banner wins. As long as a deletion date is still shown, the pane does not also say the
    // deletion was cancelled.
    if (!v.deletionBanner && state.phase.is(Kind::unlocked)) v.deletionCancelled = state.pendingDeletionNotice;
    v.stateBlock = stateBlock(state);
    v.credentials = credentials(state);
    v.errorLine = errorLine(state);
    v.setupNotice = setupNotice(state);
    // Like the cancelled-deletion line, this notice is held back outside the unlocked phase; the
    // value stays in the model and shows again if it is still set after unlocking.
    if (state.phase.is(Kind::unlocked)) v.notice = state.masterPasswordNotice;
    return v;
}

std::string AccountIdentitySection::keychainSettingsPath(int majorVersion) {
    // The pane's name depends on the system's major version: 14 gives "Passwords & Keychain", 15
    // and later give "Passwords".
    return std::string("system settings \u203a [your name] \u203a iCloud \u203a ") +
           (majorVersion < 15 ? "Passwords & Keychain" : "Passwords") + " \u203a Sync this computer";
}

// Pane flags are set directly, while changes to a model are only returned, so the caller has to
// carry them out for the action to take full effect.
AccountIdentitySection::ModelChanges AccountIdentitySection::apply(Action action, PaneRequests& pane) {
    ModelChanges changes;
    switch (action) {
    case Action::confirmSignOut: pane.confirmingSignOut = true; break;
    case Action::openSignIn: pane.showingSignInSheet = true; break;
    case Action::editMasterPassword: pane.showingMasterPasswordSheet = true; break;
    case Action::addSecretKey: pane.showingAddSecretKeySheet = true; break;
    case Action::confirmKitRegeneration: pane.confirmingKitRegeneration = true; break;
    case Action::openDeleteAccountSheet:
        // The sheet opens on an empty confirmation, a fresh code step and no old error.
        pane.deleteConfirmationEmail.clear();
        changes.resetDeleteCode = true;
        changes.clearErrorMessage = true;
        pane.showingDeleteAccountSheet = true;
        break;
    case Action::dismissSignedOutNotice: changes.clearSignedOutNotice = true; break;
    case Action::dismissSetupNotice: changes.clearSetupNotice = true; break;
    // Nothing is set for these: the pane is left as it was and the returned changes stay as
    // constructed. They are listed by name rather than under a default label, so compilers can
    // point out a new Action that has not been considered here.
    case Action::cancelScheduledDeletion:
    case Action::openDeletionCancelPage:
    case Action::createAccount:
    case Action::setICloudKeyBackup:
    case Action::retryICloudKeyBackupOff:
    case Action::revealSecretKey:
    case Action::setSecretKeyICloudSync:
    case Action::openDeleteAccountPage: break;
    }
    return changes;
}

} // namespace velmora
