#pragma once

#include "app/account/AccountDevicesSection.hpp"
#include "app/account/AccountIdentitySection.hpp"
#include "app/account/AccountSyncChoice.hpp"
#include "app/account/AccountSyncSectionContent.hpp"
#include "app/account/AccountViewModel.hpp"
#include "app/desktop/DistributionChannel.hpp"
#include "core/account/profile/AccountDevice.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Subscription.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class AdminPolicyManager;
class Executor;
class SyncStatusListener;
class SyncStatusStore;
class UserDefaults;

// The Account & Sync settings tab without its widgets: it owns the account view model for as long
// as the tab is shown, holds the tab's view state (which confirmation and which sheets are up, the
// device put up for removal, the "Sync Now" busy flag), keeps the account state current while the
// tab is on screen, and turns the sections' presses into view-model calls and pane state. The
// widget draws what this answers and reports back what the user did to a dialog or sheet.
//
// Main executor only. Every view-model call it starts runs detached on `main` and holds the view
// model until it ends; the widget is told of every change through `onChange`, coalesced by the
// caller if it likes.
class AccountSyncPaneModel {
public:
    struct Sources {
        Executor* main = nullptr;             // required
        UserDefaults* defaults = nullptr;     // required: the sync choice's keys
        SyncStatusListener* backendChanges = nullptr; // required: told when the choice changes the backend
        // The store whose flag says that the iCloud removal notice is pending; none: `defaults`.
        UserDefaults* retirementDefaults = nullptr;
        // What the notice says when it shows.
        AccountSyncRetirementNotice retirementNotice{};
        // Builds the tab's account view model, once; none, or none built: the account sections
        // say that the account can't be reached from here (accounts on) or stay away (accounts off).
        std::function<std::shared_ptr<AccountViewModel>()> makeViewModel{};
        // The administrator policy in force, watched while the tab is on screen; none: no policy
        // (everything allowed).
        AdminPolicyManager* adminPolicy = nullptr;
        // Whether accounts are on in this run (DISABLE_ACCOUNT is not "1"); none: on.
        std::function<bool()> accountsEnabled{};
        // What this run offers in the sync choice; none: read from `defaults` and the environment.
        std::function<AccountSyncChoice::Offer()> offer{};
        // The sync status the status row reads; none: the row shows that nothing has synced yet.
        SyncStatusStore* syncStatus = nullptr;
        // Runs one sync pass to its end (the running coordinator's forced pass, or a pass through a
        // new orchestrator); none: "Sync Now" says it can't sync from here.
        std::function<Task<void>()> runSyncPass{};
        DistributionChannel distributionChannel = DistributionChannel::direct;
        // Replaces the update offered when the service asks for a newer app; none: the channel's own.
        std::function<void()> onUpdateForSync{};
        // The channel's own updates (the download page, or the store's page); none: refused visibly.
        std::function<void()> directUpdate{};
        std::function<void()> openAppStore{};
        // The WebDAV sheet the settings window's Advanced section opens: whether it is up, and its
        // close (an arriving add-account link closes it); none: there is no such sheet.
        std::function<bool()> isWebDAVSheetShowing{};
        std::function<void()> closeWebDAVSheet{};
    };

    // Which sections the tab shows, top to bottom ("Advanced" is the settings window's).
    struct Sections {
        bool account = false;          // "Velmora Account"
        bool devices = false;          // "Devices"
        bool retirementNotice = false; // untitled
        bool sync = true;              // "Sync", always
        bool accountUnreachable = false; // accounts on, but no view model: the account part says so
        friend bool operator==(const Sections&, const Sections&) = default;
    };

    // A confirmation dialog; at most one is up at a time, the first pending in this order.
    struct Confirmation {
        enum class Kind { signOut, signOutOtherDevices, revokeDevice, regenerateKit };
        Kind kind = Kind::signOut;
        std::string title{};
        std::string message{};
        std::string confirmTitle{};
        bool destructive = false;
        static constexpr const char* cancelTitle = "Cancel";
        friend bool operator==(const Confirmation&, const Confirmation&) = default;
    };

    // The sheets, in the order they are attached.
    enum class Sheet {
        signIn,          // the account window
        webDAV,          // the settings window's WebDAV sheet (opened by Advanced, closed from here)
        masterPassword,  // add or change the master password
        addSecretKey,
        secretKeyReveal, // keyed by the revealed key's id
        deleteAccount,
        reauth,          // passwordless or master-password re-authentication
    };
    enum class ReauthSheetKind { passwordless, masterPassword };

    static constexpr const char* unreachableText =
        "Your Velmora Account can't be reached from this build: no account service is set up.";
    static constexpr const char* syncUnavailableText = "Sync can't run from here: no sync service is running.";
    static constexpr const char* updateUnavailableText = "Updates can't be checked from here.";

    // Throws std::invalid_argument without a main executor, defaults or notification centre.
    explicit AccountSyncPaneModel(Sources sources);
    ~AccountSyncPaneModel();
    AccountSyncPaneModel(const AccountSyncPaneModel&) = delete;
    AccountSyncPaneModel& operator=(const AccountSyncPaneModel&) = delete;

    // Told after every change of what the tab shows: the view model's watched fields, the status
    // store, the policy, and this model's own state.
    std::function<void()> onChange;

    // The tab came on screen: the view model is made (first time), its tasks run and the change
    // handlers are installed. disappeared() removes the handlers; calls under way finish.
    void appeared();
    void disappeared();
    bool isOnScreen() const { return onScreen_; }

    // The view model, made on first use; null when none could be made.
    const std::shared_ptr<AccountViewModel>& viewModel();

    Sections sections();

    // --- what the sections show ---
    AccountIdentitySection::State identityState();
    AccountDevicesSection::State devicesState(Date now);
    AccountSyncChoice::Offer offer() const;
    OnboardingSyncAvailability syncAvailability() const;
    SyncChoiceAccountPhase syncPhase();
    bool isSyncingNow() const { return isSyncingNow_; }
    bool chosenAtFirstRun() const;
    // What the sync section is drawn from, but for the history its issue rows are found in and
    // whether their list is open, which are the widget's.
    AccountSyncSectionContent::Inputs syncInputs(Date now);
    const AccountSyncRetirementNotice& retirementNotice() const { return sources_.retirementNotice; }
    // A refusal the sync section shows under its status ("Sync Now" or an update that can't run).
    const std::optional<std::string>& syncNotice() const { return syncNotice_; }

    // --- presses ---
    // A control of the identity section; `switchOn` is the new position of a switch.
    void perform(AccountIdentitySection::Action action, bool switchOn = false);
    // A device row's "Remove…": puts the device up for confirmation unless it is this computer.
    void requestDeviceRemoval(const std::string& rowID);
    void requestSignOutOtherDevices();
    // The sync choice, "Sync Now" (or the update it offers), the first-run wish's withdrawal.
    void choose(AccountSyncChoice::Row row);
    void syncNow(bool updateRequired);
    void withdrawFirstRunWish();
    // Dismissing the iCloud removal notice consumes its flag.
    void dismissRetirementNotice();

    // --- dialogs ---
    std::optional<Confirmation> confirmation() const;
    // The dialog of `kind` closed, with its first button (`confirmed`) or any other way.
    void answer(Confirmation::Kind kind, bool confirmed);
    static std::string revokeTitle(const AccountDevice& device);

    // --- sheets ---
    // The sheets that should be up now, in their order.
    std::vector<Sheet> sheets();
    bool isShowing(Sheet sheet);
    // The user closed a sheet (its own button, Escape, the window's close). Runs what its closing
    // asks: the pane state cleared, the revealed key dropped, the pending prompt cancelled, and
    // for the key sheets the pending Emergency Kit presented.
    void sheetDismissed(Sheet sheet);
    // The account window may be closed with Escape only while no Emergency Kit is on it.
    bool signInSheetAllowsInteractiveDismissal();
    ReauthSheetKind reauthSheetKind();

    const AccountIdentitySection::PaneRequests& requests() const { return requests_; }
    const std::optional<AccountDevice>& deviceToRevoke() const { return deviceToRevoke_; }
    bool confirmingSignOutOtherDevices() const { return confirmingSignOutOtherDevices_; }

private:
    bool accountsOn() const;
    void changed();
    void runOnModel(const char* what, std::function<Task<void>(AccountViewModel&)> body);
    void startPhaseTasks();
    void installHandlers();
    void presentPendingKit();
    void phaseChanged(const AccountViewModel::Phase& phase);
    void recoveryKeyChanged(const std::optional<std::string>& hex);
    void addAccountLinkArrivedChanged(bool arrived);

    Sources sources_;
    const Logger logger_{"AccountSettings"};
    std::shared_ptr<AccountViewModel> viewModel_;
    bool viewModelResolved_ = false;
    bool onScreen_ = false;
    bool retirementNotice_ = false;
    std::optional<AccountViewModel::Phase> lastPhase_{};
    std::optional<bool> lastChosenAtFirstRun_{};
    std::optional<bool> lastICloudKeychainAllowed_{};

    AccountIdentitySection::PaneRequests requests_{};
    std::optional<AccountDevice> deviceToRevoke_{};
    bool confirmingSignOutOtherDevices_ = false;
    bool isSyncingNow_ = false;
    std::optional<std::string> syncNotice_{};

    std::vector<Subscription> subscriptions_;
    std::vector<ObservationToken> observations_;
    // Expires with the model: work that comes back later checks it first.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
