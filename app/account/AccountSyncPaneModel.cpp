/*
 * Stands between the account view model, settings and sync status on one side and the pane that
 * draws them on the other. The view model is made on first need and then kept; appearing
 * subscribes to its values and starts the loading tasks, and disappearing drops the subscriptions.
 * Changes update the small state held here, such as request flags, the last phase and notices, and
 * end in changed(), which calls onChange so the pane can read everything again. Presses that need
 * the account go the other way, as tasks on the main executor whose results return through the
 * subscriptions.
 */
#include "app/account/AccountSyncPaneModel.hpp"

#include "app/account/AccountMessages.hpp"
#include "app/account/UnsavedEmergencyKit.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/sync/FirstRunAccountSync.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "core/account/AccountCapability.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// Holds the view model until the call ends, whatever became of the pane. The model's operations
// report their own failures; one that throws anyway is logged here.
Task<void> runHolding(std::shared_ptr<AccountViewModel> model, std::function<Task<void>(AccountViewModel&)> body,
                      std::string what) {
    try {
        // The task is made inside the try too, so an error thrown while making it is logged like
        // one thrown while awaiting it. `body` must outlast the await: when it is a coroutine
        // lambda with captures, as for the kit regeneration, those captures live in this parameter
        // and not in the lambda's own coroutine frame.
        auto call = body(*model);
        co_await std::move(call);
    } catch (const std::exception& error) {
        Logger("AccountSettings").error("{} failed: {}", {pub(what), pub(std::string(error.what()))});
    }
}

const char* rowName(AccountSyncChoice::Row row) {
    switch (row) {
    case AccountSyncChoice::Row::account: return "account";
    case AccountSyncChoice::Row::nearby: return "nearby";
    case AccountSyncChoice::Row::off: return "off";
    }
    // Reached only by a value that is none of the named rows.
    return "unknown";
}

} // namespace

AccountSyncPaneModel::AccountSyncPaneModel(Sources sources) : sources_(std::move(sources)) {
    // These three are used without a test further down, so a missing one is refused here and not
    // at the first press or redraw.
    if (!sources_.main || !sources_.defaults || !sources_.backendChanges) {
        throw std::invalid_argument("The Account & Sync pane needs its main executor, settings and sync status road");
    }
    // From here on retirementDefaults is never null, which dismissRetirementNotice relies on.
    if (!sources_.retirementDefaults) sources_.retirementDefaults = sources_.defaults;
    // Read once, when the pane is made; dismissing the notice consumes the flag.
    retirementNotice_ = AccountSyncChoice::showsRetirementNotice(*sources_.retirementDefaults);
    if (!sources_.runSyncPass) logger_.notice("The Account & Sync pane has no sync pass to run: Sync Now says so");
    if (!sources_.syncStatus) logger_.notice("The Account & Sync pane has no sync status: the status row stays idle");
}

// onChange goes first, so a handler that fires while the subscriptions are torn down has no pane
// left to call. Spawned work that comes back to this object tests alive_ before it uses `this`.
AccountSyncPaneModel::~AccountSyncPaneModel() {
    onChange = nullptr;
    subscriptions_.clear();
    observations_.clear();
}

const std::shared_ptr<AccountViewModel>& AccountSyncPaneModel::viewModel() {
    // The factory is tried once. The flag goes up before the call, so a failure or a null result
    // is remembered too: later calls return the same empty pointer without trying or logging
    // again, and a call that comes back here while the factory runs does not start a second one.
    if (!viewModelResolved_) {
        viewModelResolved_ = true;
        if (sources_.makeViewModel) {
            try {
                viewModel_ = sources_.makeViewModel();
            } catch (const std::exception& error) {
                logger_.error("The account view model cannot be made: {}", {pub(std::string(error.what()))});
            }
        }
        // With accounts turned off a missing model is no surprise, so it is logged only when they
        // are on.
        if (!viewModel_ && accountsOn()) logger_.notice("The Account & Sync pane has no account model: accounts can't be reached");
    }
    return viewModel_;
}

bool AccountSyncPaneModel::accountsOn() const {
    return sources_.accountsEnabled ? sources_.accountsEnabled() : AccountCapability::isEnabled();
}

void AccountSyncPaneModel::changed() {
    if (onChange) onChange();
}

AccountSyncPaneModel::Sections AccountSyncPaneModel::sections() {
    Sections sections;
    // With accounts off the model is not even asked for here, and the three account fields keep
    // their initial values. With accounts on but no model, account and accountUnreachable are both
    // true and devices is false.
    if (accountsOn()) {
        sections.account = true;
        const auto& model = viewModel();
        sections.accountUnreachable = !model;
        sections.devices = model && AccountDevicesSection::isShown(model->phase.get());
    }
    sections.retirementNotice = retirementNotice_;
    sections.sync = true;
    return sections;
}

AccountIdentitySection::State AccountSyncPaneModel::identityState() {
    const auto& model = viewModel();
    return model ? AccountIdentitySection::State::of(*model) : AccountIdentitySection::State{};
}

AccountDevicesSection::State AccountSyncPaneModel::devicesState(Date now) {
    const auto& model = viewModel();
    if (!model) {
        AccountDevicesSection::State state;
        state.now = now;
        return state;
    }
    return AccountDevicesSection::State::of(model->deviceList(), now);
}

AccountSyncChoice::Offer AccountSyncPaneModel::offer() const {
    if (sources_.offer) return sources_.offer();
    return AccountSyncChoice::offerOfThisRun(*sources_.defaults);
}

OnboardingSyncAvailability AccountSyncPaneModel::syncAvailability() const {
    // Without a policy source a default-made AdminPolicy is judged instead.
    const AdminPolicy policy = sources_.adminPolicy ? sources_.adminPolicy->effectivePolicy() : AdminPolicy{};
    return AccountSyncChoice::availability(policy, offer().accounts);
}

SyncChoiceAccountPhase AccountSyncPaneModel::syncPhase() {
    const auto& model = viewModel();
    // A missing model counts as signed out, so the sync choice can be worked out even when
    // accounts are off or can't be reached.
    return AccountSyncChoice::phaseOf(model ? model->phase.get() : AccountViewModel::Phase::signedOut());
}

bool AccountSyncPaneModel::chosenAtFirstRun() const {
    return sources_.defaults->boolForKey(FirstRunAccountSync::accountChosenAtFirstRunKey);
}

// Gathers one snapshot for the sync section: the stored choice, the account phase, the sync status
// and this object's own isSyncingNow_. Without a sync status the four status fields keep their
// initial values and the rest is still filled in.
AccountSyncSectionContent::Inputs AccountSyncPaneModel::syncInputs(Date now) {
    AccountSyncSectionContent::Inputs inputs;
    inputs.offer = offer();
    AccountSyncSectionContent::readChoice(inputs, *sources_.defaults);
    inputs.phase = syncPhase();
    inputs.availability = syncAvailability();
    if (sources_.syncStatus) {
        inputs.shown = sources_.syncStatus->displayState.get();
        inputs.detail = sources_.syncStatus->displayDetailText();
        inputs.owner = sources_.syncStatus->owner.get();
        inputs.issues = sources_.syncStatus->itemIssues.get();
    }
    inputs.now = now;
    inputs.channel = sources_.distributionChannel;
    inputs.isSyncingNow = isSyncingNow_;
    return inputs;
}

// --- lifecycle ---

void AccountSyncPaneModel::appeared() {
    // A second call without disappeared() in between would subscribe everything again, and each
    // change would then be handled twice.
    if (onScreen_) return;
    onScreen_ = true;
    // The handlers go in before any task is started, so what the tasks change is seen from the
    // first value on.
    installHandlers();
    const auto& model = viewModel();
    if (model) {
        // Records the phase whose tasks are started just below. If the phase subscription then
        // delivers the same phase, phaseChanged sees no difference and does not start them a
        // second time.
        lastPhase_ = model->phase.get();
        logger_.info("Account & Sync shows the account {}", {pub(std::string(AccountViewModel::Phase::name(lastPhase_->kind)))});
        runOnModel("The restored-session check", [](AccountViewModel& m) { return m.checkForRestoredSession(); });
        startPhaseTasks();
        // No synchronised keychain here: its availability never changes, so one refresh (among the
        // phase's tasks) is all there is to do.
        observations_.push_back(model->watchSessionEnd());
        runOnModel("The add-account link",
                   [](AccountViewModel& m) { return m.addAccountLink().adoptAddAccountLink(); });
    }
    changed();
}

// Only the subscriptions and observations go. The view model, the sheet requests and an open
// question stay, so a later appeared() carries on with them and installs the handlers anew.
void AccountSyncPaneModel::disappeared() {
    if (!onScreen_) return;
    onScreen_ = false;
    subscriptions_.clear();
    observations_.clear();
}

// Does not wait for the work to finish: the outcome shows through the subscribed values, and an
// exception goes to the log under the name `what`. The task keeps the view model alive but not
// this object, so a body that captures `this` must also capture alive_ weakly and test it after
// each await.
void AccountSyncPaneModel::runOnModel(const char* what, std::function<Task<void>(AccountViewModel&)> body) {
    const auto& model = viewModel();
    if (!model) {
        logger_.error("{} has no account model to run on", {pub(std::string(what))});
        return;
    }
    auto task = runHolding(model, std::move(body), what);
    spawn(*sources_.main, std::move(task));
}

// Loads the states that are read again for every new phase. Each is a task of its own, so one that
// throws is logged by itself and the other three still run.
void AccountSyncPaneModel::startPhaseTasks() {
    runOnModel("The device list", [](AccountViewModel& m) { return m.deviceList().loadDevices(); });
    runOnModel("The master password state",
               [](AccountViewModel& m) { return m.masterPassword().refreshMasterPasswordState(); });
    runOnModel("The key backup state", [](AccountViewModel& m) { return m.keyBackup().refreshICloudKeyBackupState(); });
    runOnModel("The scheduled deletion",
               [](AccountViewModel& m) { return m.deletion().refreshPendingDeletionState(); });
}

void AccountSyncPaneModel::installHandlers() {
    Executor& main = *sources_.main;
    // Expires together with this object. Each handler below tests it before touching `this`, in
    // case a value is delivered after the object is gone.
    std::weak_ptr<bool> alive = alive_;
    // Takes any type of value, so one lambda serves all the plain subscriptions. The value itself
    // is ignored because the pane reads the current state again.
    auto redraw = [this, alive](const auto&) {
        if (!alive.expired()) changed();
    };
    // Read before observing, so that a choice already stored when the pane appears is not mistaken
    // for one made now.
    lastChosenAtFirstRun_ = chosenAtFirstRun();
    for (const char* key : {"sync.accountSyncEnabled", "iCloudSyncEnabled", "sync.backend",
                            FirstRunAccountSync::accountChosenAtFirstRunKey}) {
        observations_.push_back(sources_.defaults->observe(key, [this, alive](const std::optional<DefaultsValue>&) {
            if (alive.expired()) return;
            const bool chosen = chosenAtFirstRun();
            // Only the step from false to true counts: false then true fulfils the first-run wish,
            // true then true does nothing more, and true then false is merely remembered. The new
            // value is stored before fulfil runs, so a repeated true written meanwhile does not
            // set it off again.
            const bool became = chosen && lastChosenAtFirstRun_ != chosen;
            lastChosenAtFirstRun_ = chosen;
            if (became && viewModel_ && viewModel_->firstRunAccountSync()) {
                viewModel_->firstRunAccountSync()->fulfil(syncPhase());
            }
            changed();
        }));
    }
    if (sources_.syncStatus) {
        subscriptions_.push_back(sources_.syncStatus->displayState.subscribe(main, redraw));
        // Each completed pass lists the account's devices again while they are shown.
        subscriptions_.push_back(
            sources_.syncStatus->displayState.subscribe(main, [this, alive](const SyncStatusStore::State& state) {
                if (alive.expired()) return;
                // Only the two states that stand for a finished pass carry a time. In every other
                // state passAt stays empty and the handler returns without touching the device
                // list.
                std::optional<Date> passAt;
                if (const auto* synced = std::get_if<SyncStatusStore::State::Synced>(&state.value)) passAt = synced->at;
                if (const auto* skipped = std::get_if<SyncStatusStore::State::SyncedWithSkipped>(&state.value)) {
                    passAt = skipped->at;
                }
                // Without an account (nearby computers only) there is no device list to refresh.
                if (!passAt || !viewModel()) return;
                // The time is copied into the lambda because `state` is only a reference to the
                // delivered value, while the task may run on after this handler returns.
                runOnModel("The device list after a sync pass", [at = *passAt](AccountViewModel& m) {
                    return m.deviceList().refreshDevicesAfterSyncPass(at);
                });
            }));
        subscriptions_.push_back(sources_.syncStatus->owner.subscribe(main, redraw));
        subscriptions_.push_back(sources_.syncStatus->itemIssues.subscribe(main, redraw));
    }
    if (sources_.adminPolicy) {
        // The starting point for the comparison below. A policy change that leaves this answer as
        // it was, say true and still true, only redraws; true turning to false also reads the
        // Secret Key copy state again.
        lastICloudKeychainAllowed_ = sources_.adminPolicy->isICloudKeychainSyncAllowed();
        subscriptions_.push_back(sources_.adminPolicy->policy.subscribe(main, [this, alive](const AdminPolicy&) {
            if (alive.expired()) return;
            const bool allowed = sources_.adminPolicy->isICloudKeychainSyncAllowed();
            if (lastICloudKeychainAllowed_ != allowed) {
                lastICloudKeychainAllowed_ = allowed;
                runOnModel("The Secret Key copy state",
                           [](AccountViewModel& m) { return m.secretKey().refreshSecretKeyICloudSyncState(); });
            }
            changed();
        }));
    }
    const auto& model = viewModel();
    // The settings, status and policy handlers above work without an account, so the sync section
    // stays live. Everything below needs the model's values.
    if (!model) return;
    AccountViewModel& vm = *model;
    subscriptions_.push_back(vm.phase.subscribe(main, [this, alive](const AccountViewModel::Phase& phase) {
        if (!alive.expired()) phaseChanged(phase);
    }));
    subscriptions_.push_back(
        vm.recoveryKit().recoveryKeyHex.subscribe(main, [this, alive](const std::optional<std::string>& hex) {
            if (!alive.expired()) recoveryKeyChanged(hex);
        }));
    subscriptions_.push_back(
        vm.addAccountLink().addAccountLinkArrived.subscribe(main, [this, alive](const bool& arrived) {
            if (!alive.expired()) addAccountLinkArrivedChanged(arrived);
        }));
    // Everything else the sections and sheets read only redraws.
    subscriptions_.push_back(vm.email.subscribe(main, redraw));
    subscriptions_.push_back(vm.errorMessage.subscribe(main, redraw));
    subscriptions_.push_back(vm.signup().setupNotice.subscribe(main, redraw));
    // unsavedKit() may return null, and then there is nothing to watch.
    if (UnsavedEmergencyKit* kit = vm.unsavedKit()) subscriptions_.push_back(kit->subscribe(main, redraw));
    subscriptions_.push_back(vm.deviceList().deviceNotice.subscribe(main, redraw));
    subscriptions_.push_back(vm.signedOutNotice.subscribe(main, redraw));
    subscriptions_.push_back(vm.emailConfirmed.subscribe(main, redraw));
    subscriptions_.push_back(vm.reauth().pendingReauthAction.subscribe(main, redraw));
    subscriptions_.push_back(vm.deviceList().devices.subscribe(main, redraw));
    subscriptions_.push_back(vm.deviceList().currentDeviceID.subscribe(main, redraw));
    subscriptions_.push_back(vm.deviceList().signOutOtherDevicesBusy.subscribe(main, redraw));
    subscriptions_.push_back(vm.screen().hasMasterPassword.subscribe(main, redraw));
    subscriptions_.push_back(vm.masterPassword().masterPasswordBusy.subscribe(main, redraw));
    subscriptions_.push_back(vm.masterPassword().keysCodeStep.subscribe(main, redraw));
    subscriptions_.push_back(vm.screen().needsSecretKeyUpgrade.subscribe(main, redraw));
    subscriptions_.push_back(vm.secretKey().canShowSecretKey.subscribe(main, redraw));
    subscriptions_.push_back(vm.secretKey().secretKeyRevealBusy.subscribe(main, redraw));
    subscriptions_.push_back(vm.secretKey().secretKeyRevealError.subscribe(main, redraw));
    subscriptions_.push_back(vm.secretKey().revealedSecretKey.subscribe(main, redraw));
    subscriptions_.push_back(vm.recovery().recoveryBusy.subscribe(main, redraw));
    subscriptions_.push_back(vm.screen().isConfirmedPasswordless.subscribe(main, redraw));
    subscriptions_.push_back(vm.deletion().pendingDeletionDate.subscribe(main, redraw));
    subscriptions_.push_back(vm.deletion().pendingDeletionError.subscribe(main, redraw));
    subscriptions_.push_back(vm.deletion().pendingDeletionBusy.subscribe(main, redraw));
    subscriptions_.push_back(vm.deletion().pendingDeletionShowsWebFallback.subscribe(main, redraw));
    subscriptions_.push_back(vm.deletion().pendingDeletionNotice.subscribe(main, redraw));
    subscriptions_.push_back(vm.keyBackup().iCloudKeyBackupAvailable.subscribe(main, redraw));
    subscriptions_.push_back(vm.keyBackup().iCloudKeyBackupOffersRetry.subscribe(main, redraw));
    subscriptions_.push_back(vm.secretKey().secretKeyICloudSyncEnabled.subscribe(main, redraw));
    subscriptions_.push_back(vm.keyBackup().iCloudKeyBackupEnabled.subscribe(main, redraw));
    subscriptions_.push_back(vm.keyBackup().iCloudKeyBackupBusy.subscribe(main, redraw));
    subscriptions_.push_back(vm.keyBackup().iCloudKeyBackupError.subscribe(main, redraw));
    subscriptions_.push_back(vm.secretKey().secretKeyICloudSyncAvailability.subscribe(main, redraw));
    subscriptions_.push_back(vm.secretKey().secretKeyICloudSyncError.subscribe(main, redraw));
    subscriptions_.push_back(vm.reauth().passwordlessReauth.subscribe(main, redraw));
}

void AccountSyncPaneModel::phaseChanged(const AccountViewModel::Phase& phase) {
    // An empty lastPhase_ counts as different. The whole phase is compared, not just its kind, and
    // only a real difference is logged and starts the loading tasks again.
    const bool differs = !lastPhase_ || !(*lastPhase_ == phase);
    lastPhase_ = phase;
    if (differs) {
        logger_.info("Account & Sync shows the account {}", {pub(std::string(AccountViewModel::Phase::name(phase.kind)))});
        startPhaseTasks();
    }
    // Unlocking ends the sign-in, but the sheet stays up while a recovery key is still waiting to
    // be shown. recoveryKeyChanged closes it once that key is gone. Between them the two handlers
    // cover both orders: unlocked first and key dropped later, or the key dropped before the
    // unlock.
    if (phase.is(AccountViewModel::Phase::Kind::unlocked) && viewModel_ &&
        !viewModel_->recoveryKit().recoveryKeyHex.get()) {
        requests_.showingSignInSheet = false;
    }
    changed();
}

void AccountSyncPaneModel::recoveryKeyChanged(const std::optional<std::string>& hex) {
    // The phase is read from the model because this handler is only given the key. A missing key
    // in any phase but unlocked must leave the sheet open, since the sign-in is still going on.
    if (!hex && viewModel_ && viewModel_->phase.get().is(AccountViewModel::Phase::Kind::unlocked)) {
        requests_.showingSignInSheet = false;
    }
    changed();
}

void AccountSyncPaneModel::addAccountLinkArrivedChanged(bool arrived) {
    if (arrived && viewModel_) {
        // The arrival is used up first, so the same link does not open the sheet again later. A
        // false value arriving here only redraws.
        viewModel_->addAccountLink().consumeAddAccountLinkArrival();
        // Closed before the sign-in sheet is asked for, so the link does not leave both up
        // together.
        if (sources_.closeWebDAVSheet) sources_.closeWebDAVSheet();
        requests_.showingSignInSheet = true;
    }
    changed();
}

// Reopens the sign-in sheet, which is where a waiting recovery key is shown, and does nothing when
// there is none. It does not redraw by itself; each caller follows it with changed().
void AccountSyncPaneModel::presentPendingKit() {
    if (viewModel_ && viewModel_->recoveryKit().recoveryKeyHex.get()) requests_.showingSignInSheet = true;
}

// --- presses ---

void AccountSyncPaneModel::perform(AccountIdentitySection::Action action, bool switchOn) {
    using Action = AccountIdentitySection::Action;
    const auto& model = viewModel();
    if (!model) {
        logger_.error("An account control was pressed with no account model");
        return;
    }
    // apply is handed requests_ and also tells which notices, errors or codes the model should
    // drop. The actions grouped at the end of the switch need nothing beyond this step.
    const AccountIdentitySection::ModelChanges changes = AccountIdentitySection::apply(action, requests_);
    if (changes.resetDeleteCode) model->deletion().resetDeleteAccountEmailCode();
    if (changes.clearErrorMessage) model->screen().clearErrorMessage();
    if (changes.clearSetupNotice) model->signup().dismissSetupNotice();
    if (changes.clearSignedOutNotice) {
        // This dismissal is an asynchronous operation of the model, unlike the three plain calls
        // above, so it has to be spawned.
        runOnModel("The signed-out notice", [](AccountViewModel& m) { return m.dismissSignedOutNotice(); });
    }
    switch (action) {
    case Action::cancelScheduledDeletion:
        runOnModel("The deletion cancel", [](AccountViewModel& m) { return m.deletion().cancelScheduledDeletion(); });
        break;
    case Action::openDeletionCancelPage: model->openURL(AccountIdentitySection::deletionCancelURL()); break;
    case Action::openDeleteAccountPage: model->openURL(AccountIdentitySection::deletionPageURL()); break;
    case Action::createAccount: model->openURL(AccountMessages::createAccountURL); break;
    case Action::setICloudKeyBackup:
        runOnModel("The key backup switch",
                   [switchOn](AccountViewModel& m) { return m.keyBackup().setICloudKeyBackup(switchOn); });
        break;
    // The retry repeats a switch-off that did not go through, so it passes false whatever
    // `switchOn` says.
    case Action::retryICloudKeyBackupOff:
        runOnModel("The key backup retry", [](AccountViewModel& m) { return m.keyBackup().setICloudKeyBackup(false); });
        break;
    case Action::revealSecretKey:
        runOnModel("The Secret Key reveal", [](AccountViewModel& m) { return m.secretKey().revealCurrentSecretKey(); });
        break;
    case Action::setSecretKeyICloudSync:
        runOnModel("The Secret Key copy switch",
                   [switchOn](AccountViewModel& m) { return m.secretKey().setSecretKeyICloudSync(switchOn); });
        break;
    // confirmSignOut does not sign out: confirmation() puts the question and answer() starts the
    // sign-out after a yes. The cases are written out without a default, so a compiler that checks
    // enum switches can point out a newly added action.
    case Action::confirmSignOut:
    case Action::openSignIn:
    case Action::dismissSignedOutNotice:
    case Action::editMasterPassword:
    case Action::addSecretKey:
    case Action::confirmKitRegeneration:
    case Action::openDeleteAccountSheet:
    case Action::dismissSetupNotice: break;
    }
    changed();
}

void AccountSyncPaneModel::requestDeviceRemoval(const std::string& rowID) {
    const auto& model = viewModel();
    if (!model) return;
    // The row is looked up in the current state, so an id from an older drawing that no longer
    // fits is logged and dropped. The device itself is kept, since the question needs its title
    // and answer() needs its id.
    const auto target = AccountDevicesSection::removalTarget(devicesState(Date{}), rowID);
    if (!target) {
        logger_.notice("A device removal was asked for a device that can't be removed from here");
        return;
    }
    deviceToRevoke_ = target;
    changed();
}

// Only raises the question; the other devices are signed out from answer() after a yes.
void AccountSyncPaneModel::requestSignOutOtherDevices() {
    confirmingSignOutOtherDevices_ = true;
    changed();
}

void AccountSyncPaneModel::choose(AccountSyncChoice::Row row) {
    const bool wrote =
        AccountSyncChoice::choose(row, syncPhase(), syncAvailability(), *sources_.defaults, *sources_.backendChanges);
    logger_.info(wrote ? "Sync choice: {}" : "Sync choice unchanged: {}", {pub(std::string(rowName(row)))});
    // Redraws even when nothing was written, so a row that moved under the press can go back to
    // the stored choice.
    changed();
}

void AccountSyncPaneModel::syncNow(bool updateRequired) {
    using Action = AccountSyncChoice::SyncNowAction;
    // A notice from an earlier press must not outlast this one, whose own outcome may be
    // different.
    syncNotice_.reset();
    switch (AccountSyncChoice::syncNowAction(updateRequired, static_cast<bool>(sources_.onUpdateForSync),
                                             sources_.distributionChannel)) {
    // Called without a test, so syncNowAction must return this action only when it was told that
    // the callback is set.
    case Action::updateCallback: sources_.onUpdateForSync(); break;
    case Action::openAppStore:
        if (sources_.openAppStore) {
            sources_.openAppStore();
        } else {
            syncNotice_ = updateUnavailableText;
        }
        break;
    case Action::directUpdate:
        if (sources_.directUpdate) {
            sources_.directUpdate();
        } else {
            syncNotice_ = updateUnavailableText;
        }
        break;
    case Action::syncPass: {
        // One pass at a time: a press while another pass is under way ends here.
        if (isSyncingNow_) return;
        if (!sources_.runSyncPass) {
            syncNotice_ = syncUnavailableText;
            break;
        }
        // Set before the task is spawned, so a second press is refused even if the first pass has
        // not started running yet.
        isSyncingNow_ = true;
        // The lambda captures nothing on purpose of lifetime: `pass` is gone when this case ends,
        // and captures would go with it while the coroutine still runs. Parameters are copied into
        // the coroutine's frame and last until it finishes.
        auto pass = [](std::function<Task<void>()> run, std::weak_ptr<bool> alive,
                       AccountSyncPaneModel* self) -> Task<void> {
            // Every exception is caught, so the flag is reset below however the pass ends. If one
            // got past, isSyncingNow_ would stay true and later presses would be turned away.
            try {
                auto running = run();
                co_await std::move(running);
            } catch (...) {
                // A pass reports its own failures through the status store.
                Logger("AccountSettings")
                    .debug("A sync pass asked for here ended with an error ({})", {pub(currentExceptionTypeName())});
            }
            // The object may have been destroyed during the await, so `self` must not be touched
            // before this test.
            if (alive.expired()) co_return;
            self->isSyncingNow_ = false;
            self->changed();
        };
        auto task = pass(sources_.runSyncPass, alive_, this);
        spawn(*sources_.main, std::move(task));
        break;
    }
    }
    changed();
}

void AccountSyncPaneModel::withdrawFirstRunWish() {
    AccountSyncChoice::withdrawFirstRunWish(*sources_.defaults);
    changed();
}

void AccountSyncPaneModel::dismissRetirementNotice() {
    // Removing the key keeps the notice away in later runs. The member has to be cleared as well,
    // because the key is read only in the constructor.
    sources_.retirementDefaults->removeObject(AccountSyncChoice::retirementNoticePendingKey);
    retirementNotice_ = false;
    changed();
}

// --- dialogs ---

std::string AccountSyncPaneModel::revokeTitle(const AccountDevice& device) {
    return AccountDevicesSection::revokeTitle(device);
}

std::optional<AccountSyncPaneModel::Confirmation> AccountSyncPaneModel::confirmation() const {
    using Kind = Confirmation::Kind;
    // The first pending question wins, so one is put at a time. If a sign-out and a device removal
    // are both pending, the sign-out is asked first; answering it clears its flag, and the next
    // read returns the removal.
    if (requests_.confirmingSignOut) {
        return Confirmation{Kind::signOut, "Sign out on this computer?",
                            "Velmora stops syncing this computer and removes its local copy of your account key. "
                            "Clipboard history already on this computer stays encrypted here, and signing back in "
                            "requires your account credentials.",
                            "Sign Out", false};
    }
    if (confirmingSignOutOtherDevices_) {
        return Confirmation{Kind::signOutOtherDevices, "Sign out all other devices?",
                            "Every other device signed in to this account, including any not listed here, stops "
                            "syncing right away and must sign in again. Clipboard history already on them isn't "
                            "erased.",
                            "Sign Out Other Devices", true};
    }
    if (deviceToRevoke_) {
        return Confirmation{Kind::revokeDevice, revokeTitle(*deviceToRevoke_),
                            "That device stops syncing right away and must sign in again to use this account. "
                            "Clipboard history already on it isn't erased.",
                            "Remove Device", true};
    }
    if (requests_.confirmingKitRegeneration) {
        return Confirmation{Kind::regenerateKit, "Generate a new Emergency Kit?",
                            "The Recovery Key on any earlier Emergency Kit will stop working, while your Secret Key "
                            "(if your account has one) and synced clips stay as they are. Save or print the new kit "
                            "before closing it.",
                            "Generate New Kit", false};
    }
    return std::nullopt;
}

void AccountSyncPaneModel::answer(Confirmation::Kind kind, bool confirmed) {
    using Kind = Confirmation::Kind;
    switch (kind) {
    case Kind::signOut:
        // The request is cleared for a no as well as a yes, or the same question would come
        // straight back at the next redraw. The other cases do the same.
        requests_.confirmingSignOut = false;
        if (confirmed) runOnModel("The sign-out", [](AccountViewModel& m) { return m.signOut(); });
        break;
    case Kind::signOutOtherDevices:
        confirmingSignOutOtherDevices_ = false;
        if (confirmed)
            runOnModel("Signing out other devices",
                       [](AccountViewModel& m) { return m.deviceList().signOutOtherDevices(); });
        break;
    case Kind::revokeDevice: {
        // Takes the device out and leaves the member empty in one step. An answer that arrives
        // when no device is pending finds `device` empty and removes nothing.
        const auto device = std::exchange(deviceToRevoke_, std::nullopt);
        if (confirmed && device) {
            // The id is copied because `device` ends with this block, while the removal may still
            // be running.
            runOnModel("The device removal",
                       [id = device->id](AccountViewModel& m) { return m.deviceList().revokeDevice(id); });
        }
        break;
    }
    case Kind::regenerateKit:
        requests_.confirmingKitRegeneration = false;
        if (confirmed) {
            std::weak_ptr<bool> alive = alive_;
            // This body comes back to `this` after the await, so it carries the weak token. The
            // model reference needs no such care, because runHolding holds the model until the
            // end.
            runOnModel("The kit regeneration", [this, alive](AccountViewModel& m) -> Task<void> {
                auto regeneration = m.recovery().regenerateEmergencyKit();
                co_await std::move(regeneration);
                if (alive.expired()) co_return;
                // Opens the sheet if the regeneration left a recovery key. If it did not, nothing
                // opens and the pane is only redrawn.
                presentPendingKit();
                changed();
            });
        }
        break;
    }
    changed();
}

// --- sheets ---

std::vector<AccountSyncPaneModel::Sheet> AccountSyncPaneModel::sheets() {
    std::vector<Sheet> up;
    // The list fixes the order of the result, and several sheets may be up together: with the
    // master password sheet open and a re-authentication pending, the result is masterPassword,
    // then reauth.
    for (Sheet sheet : {Sheet::signIn, Sheet::webDAV, Sheet::masterPassword, Sheet::addSecretKey,
                        Sheet::secretKeyReveal, Sheet::deleteAccount, Sheet::reauth}) {
        if (isShowing(sheet)) up.push_back(sheet);
    }
    return up;
}

bool AccountSyncPaneModel::isShowing(Sheet sheet) {
    const auto& model = viewModel();
    // Every sheet except webDAV needs the model and counts as closed without one, even if its flag
    // is still set. The key reveal and the re-authentication have no flag here; they are up for as
    // long as the model holds a value for them.
    switch (sheet) {
    case Sheet::signIn: return model && requests_.showingSignInSheet;
    case Sheet::webDAV: return sources_.isWebDAVSheetShowing && sources_.isWebDAVSheetShowing();
    case Sheet::masterPassword: return model && requests_.showingMasterPasswordSheet;
    case Sheet::addSecretKey: return model && requests_.showingAddSecretKeySheet;
    case Sheet::secretKeyReveal:
        return model && model->secretKey().revealedSecretKey.get().has_value();
    case Sheet::deleteAccount: return model && requests_.showingDeleteAccountSheet;
    case Sheet::reauth:
        return model && model->reauth().pendingReauthAction.get().has_value();
    }
    return false;
}

void AccountSyncPaneModel::sheetDismissed(Sheet sheet) {
    const auto& model = viewModel();
    // Each case deals with the same state that isShowing reads, or the sheet would be reported as
    // up again: flags are cleared here, and the other sheets' owners are asked to close or drop
    // theirs.
    switch (sheet) {
    case Sheet::signIn: requests_.showingSignInSheet = false; break;
    case Sheet::webDAV:
        if (sources_.closeWebDAVSheet) sources_.closeWebDAVSheet();
        break;
    case Sheet::masterPassword:
        requests_.showingMasterPasswordSheet = false;
        // The work done in this sheet may have left a recovery key. The sheet's own flag is
        // already cleared, so the kit takes its place instead of being asked for beside it.
        presentPendingKit();
        break;
    case Sheet::addSecretKey:
        requests_.showingAddSecretKeySheet = false;
        presentPendingKit();
        break;
    case Sheet::secretKeyReveal:
        // The epoch goes up before the key is dropped, so a reveal still under way shows nothing.
        if (model) model->secretKey().dismissSecretKey();
        break;
    case Sheet::deleteAccount: requests_.showingDeleteAccountSheet = false; break;
    case Sheet::reauth:
        // Kept while the re-authentication is being checked.
        if (model) model->reauth().cancelMasterPasswordPrompt();
        presentPendingKit();
        break;
    }
    changed();
}

bool AccountSyncPaneModel::signInSheetAllowsInteractiveDismissal() {
    const auto& model = viewModel();
    // False while a recovery key is waiting, so the sheet can't be casually dismissed before the
    // key has been dealt with. Without a model there is nothing to lose and the answer is true.
    return !model || !model->recoveryKit().recoveryKeyHex.get().has_value();
}

AccountSyncPaneModel::ReauthSheetKind AccountSyncPaneModel::reauthSheetKind() {
    const auto& model = viewModel();
    // Both conditions must hold: an account confirmed as passwordless that also has a master
    // password gets the master password sheet, and so does a missing model.
    if (model && model->screen().isConfirmedPasswordless.get() && !model->screen().hasMasterPassword.get()) {
        return ReauthSheetKind::passwordless;
    }
    return ReauthSheetKind::masterPassword;
}


} // namespace velmora
