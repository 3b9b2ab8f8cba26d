#pragma once

#include "app/account/AccountKeyBackupModel.hpp"
#include "app/account/AccountScreenState.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AccountViewModel;

// What the "Velmora Account" part of the Account & Sync settings shows, worked out from plain
// values. The widget copies what the account view model publishes into an
// AccountIdentitySection::State, asks present() what to draw, and maps each control's Action to
// the call or the pane field it stands for. Nothing here holds state or calls the model.
//
// On this desktop there is no biometric unlock and no synchronised keychain: the section has no
// Touch ID row and no Touch ID offer, and the keychain rows follow what the model reports (the
// account-key backup row only while the model offers its switch, the Secret Key copy row only
// while the model reports something for it to show).
struct AccountIdentitySection {
    AccountIdentitySection() = delete;

    using Phase = AccountPhase;

    // The published values the section reads.
    struct State {
        Phase phase = Phase::signedOut();
        std::string email{}; // the model's address (the unlocked phases name the account by it)
        std::optional<Date> pendingDeletionDate{};
        std::optional<std::string> pendingDeletionError{};
        bool pendingDeletionBusy = false;
        bool pendingDeletionShowsWebFallback = false;
        std::optional<std::string> pendingDeletionNotice{};
        bool showsICloudKeyBackupSwitch = false;
        bool iCloudKeyBackupEnabled = false;
        bool iCloudKeyBackupBusy = false;
        std::vector<AccountKeyBackupModel::Note> iCloudKeyBackupNotes{};
        bool iCloudKeyBackupOffersRetry = false;
        bool hasMasterPassword = false;
        bool masterPasswordBusy = false;
        bool needsSecretKeyUpgrade = false;
        bool canShowSecretKey = false;
        bool secretKeyRevealBusy = false;
        std::optional<std::string> secretKeyRevealError{};
        bool secretKeyICloudSyncEnabled = false;
        bool secretKeyICloudSyncInteractive = false;
        std::optional<std::string> secretKeyICloudSyncNote{};
        std::optional<std::string> secretKeyICloudSyncError{};
        bool recoveryBusy = false;
        bool isConfirmedPasswordless = false;
        std::optional<std::string> errorMessage{};
        std::optional<std::string> setupNotice{};
        // A new account's creation ended before its Emergency Kit was kept (at an earlier launch too).
        bool emergencyKitOwed = false;
        std::optional<std::string> masterPasswordNotice{};
        std::optional<std::string> signedOutNotice{};
        bool emailConfirmed = false;
        // How the deletion date reads: an ICU locale ("en_US") and an IANA zone; the widget passes
        // the user's current ones each time it builds the section.
        std::string locale{};
        std::string timeZone{};

        // The model's current values (main thread); locale and time zone are left empty.
        static State of(const AccountViewModel& model);
    };

    // What pressing or switching a control asks for. The widget performs it:
    enum class Action {
        confirmSignOut,            // the pane's confirmingSignOut
        cancelScheduledDeletion,   // a task awaiting cancelScheduledDeletion()
        openDeletionCancelPage,    // the browser on deletionCancelURL
        openSignIn,                // the pane's showingSignInSheet ("Unlock", "Continue", "Sign In")
        dismissSignedOutNotice,    // signedOutNotice cleared, then enrollment.dismissSessionEndedNotice()
        createAccount,             // openURL(AccountMessages::createAccountURL)
        setICloudKeyBackup,        // a task awaiting setICloudKeyBackup(new position)
        retryICloudKeyBackupOff,   // a task awaiting setICloudKeyBackup(false), whatever the switch shows
        editMasterPassword,        // the pane's showingMasterPasswordSheet
        addSecretKey,              // the pane's showingAddSecretKeySheet
        revealSecretKey,           // a task awaiting revealCurrentSecretKey()
        setSecretKeyICloudSync,    // a task awaiting setSecretKeyICloudSync(new position)
        confirmKitRegeneration,    // the pane's confirmingKitRegeneration
        openDeleteAccountSheet,    // see PaneRequests::apply
        openDeleteAccountPage,     // the browser on deletionPageURL
        dismissSetupNotice,        // setupNotice cleared
    };

    enum class ButtonStyle { standard, prominent, borderlessSecondary, link };
    enum class Tone { secondary, critical };

    struct Button {
        Action action{};
        std::string title{};
        bool enabled = true;
        ButtonStyle style = ButtonStyle::standard;
        std::string help{};       // empty: none
        std::string identifier{}; // empty: none
        friend bool operator==(const Button&, const Button&) = default;
    };

    struct Note {
        std::string text{};
        Tone tone = Tone::secondary;
        std::string identifier{}; // empty: none
        friend bool operator==(const Note&, const Note&) = default;
    };

    // A settings row with a button as its control.
    struct ButtonRow {
        std::string title{};
        std::string subtitle{}; // empty: none
        Button button{};
        friend bool operator==(const ButtonRow&, const ButtonRow&) = default;
    };

    // A settings row with a switch as its control.
    struct SwitchRow {
        Action action{};
        std::string title{};
        std::string subtitle{};
        bool isOn = false;
        bool enabled = true;
        std::string help{};
        std::string identifier{}; // empty: none
        friend bool operator==(const SwitchRow&, const SwitchRow&) = default;
    };

    struct Hero {
        // The lockup (the seal glyph and the name) is one accessibility element.
        static constexpr const char* systemImage = "checkmark.seal.fill";
        static constexpr const char* identifier = "settings.account.identity-hero";
        std::string accountName{};
        std::optional<Button> signOut{};
        friend bool operator==(const Hero&, const Hero&) = default;
    };

    struct DeletionBanner {
        static constexpr const char* systemImage = "exclamationmark.triangle.fill";
        static constexpr const char* identifier = "settings.account.pending-deletion-banner";
        std::string title{};
        std::string message{};
        std::optional<std::string> error{};
        std::optional<Button> cancelDeletion{};
        std::optional<Button> webCancel{};
        friend bool operator==(const DeletionBanner&, const DeletionBanner&) = default;
    };

    // Exactly one of these, by the phase.
    static constexpr const char* emailConfirmedText =
        "Your email address is confirmed. Choose Sign In and enter it to finish setting up your account.";

    struct StateBlock {
        enum class Kind { locked, finishSetup, unlocked, signedOut };
        Kind kind = Kind::signedOut;
        // locked, finishSetup: the symbol, the line and the one button.
        std::string systemImage{};
        std::string text{};
        std::optional<Button> button{};
        // unlocked: the backup row, its notes in the model's order, the retry.
        std::optional<SwitchRow> backupRow{};
        std::vector<Note> backupNotes{};
        std::optional<Button> backupRetry{};
        // signedOut: the heading and its line (in `text`), the notice, the two buttons.
        std::string heading{};
        // The sign-up's address was just confirmed: what to do next.
        std::optional<std::string> emailConfirmedLine{};
        std::optional<Note> signedOutNotice{};
        std::optional<Button> dismissSignedOutNotice{};
        std::optional<Button> signIn{};
        std::optional<Button> createAccount{};
        friend bool operator==(const StateBlock&, const StateBlock&) = default;
    };

    struct Credentials {
        std::optional<ButtonRow> masterPassword{};
        std::optional<ButtonRow> secretKey{};
        std::optional<Note> secretKeyError{};
        std::optional<SwitchRow> secretKeyICloudSync{};
        std::optional<Note> secretKeyICloudSyncNote{};
        std::optional<ButtonRow> emergencyKit{};
        Button deleteAccount{};
        friend bool operator==(const Credentials&, const Credentials&) = default;
    };

    struct SetupNotice {
        std::string text{};
        Button generateKit{};
        // None while the notice stays until a kit is kept.
        std::optional<Button> dismiss{};
        friend bool operator==(const SetupNotice&, const SetupNotice&) = default;
    };

    // The whole section, top to bottom; an absent part takes no space.
    struct View {
        std::optional<Hero> hero{};
        std::optional<DeletionBanner> deletionBanner{};
        // Where the banner stood, once its "Cancel Deletion" went through (unlocked only).
        std::optional<std::string> deletionCancelled{};
        StateBlock stateBlock{};
        std::optional<Credentials> credentials{};
        std::optional<std::string> errorLine{};
        std::optional<SetupNotice> setupNotice{};
        std::optional<std::string> notice{}; // a flow that went through, while unlocked
        friend bool operator==(const View&, const View&) = default;
    };

    // The account web site's pages the section opens.
    static const std::string& deletionPageURL();   // the deletion page
    static const std::string& deletionCancelURL(); // the same page at its cancel anchor

    // The account name of the hero row, or none when the phase has no hero row. An empty address
    // reads as an em dash; white space is kept as it is.
    static std::optional<std::string> identityHeroEmail(const Phase& phase, const std::string& email);

    static std::optional<Hero> hero(const State& state);
    static std::optional<DeletionBanner> deletionBanner(const State& state);
    static StateBlock stateBlock(const State& state);
    static std::optional<Credentials> credentials(const State& state);
    static std::optional<std::string> errorLine(const State& state);
    static std::optional<SetupNotice> setupNotice(const State& state);
    static View present(const State& state);

    // Where the keychain's sync setting lives in the system settings, for the help texts of the
    // two keychain switches. The earlier settings layout is chosen by a major version below 15;
    // this desktop has no such version and passes the current layout's.
    static constexpr int currentSettingsLayoutVersion = 15;
    static std::string keychainSettingsPath(int majorVersion = currentSettingsLayoutVersion);

    // The pane's view state that the section's buttons set.
    struct PaneRequests {
        bool confirmingSignOut = false;
        bool showingSignInSheet = false;
        bool showingMasterPasswordSheet = false;
        bool showingAddSecretKeySheet = false;
        bool confirmingKitRegeneration = false;
        bool showingDeleteAccountSheet = false;
        std::string deleteConfirmationEmail{};
        friend bool operator==(const PaneRequests&, const PaneRequests&) = default;
    };

    // What an action changes in the model's own fields before the widget goes on.
    struct ModelChanges {
        bool clearErrorMessage = false;
        bool clearSignedOutNotice = false;
        bool clearSetupNotice = false;
        // The deletion's code step back to idle and its typed code emptied.
        bool resetDeleteCode = false;
        friend bool operator==(const ModelChanges&, const ModelChanges&) = default;
    };

    // Applies to `pane` the view-state part of `action` and answers what the model's fields must
    // lose at once; the asynchronous calls and the browser are the widget's.
    static ModelChanges apply(Action action, PaneRequests& pane);
};

} // namespace velmora
