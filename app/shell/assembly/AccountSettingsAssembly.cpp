/*
 * Gathers the container's services into the three bundles the Account & Sync tab works from: the
 * view model's dependencies, the pane's sources and the hooks of the sync issues list. Each
 * builder checks the same required inputs, then fills a struct with pointers and callbacks that go
 * back to the container when the tab calls them. The pane's sources make their view model through
 * viewModelDependencies(), so those dependencies are gathered afresh for each view model. The
 * callbacks hold raw pointers to the container, the main executor and the settings, which must
 * outlive whoever keeps a bundle.
 */
#include "app/shell/assembly/AccountSettingsAssembly.hpp"

#include "app/account/EmergencyKitHelperReader.hpp"
#include "app/account/EmergencyKitRenderer.hpp"
#include "app/account/OAuthProviderConfig.hpp"
#include "app/account/SetupCodeLink.hpp"
#include "app/account/SystemProviderAuthenticator.hpp"
#include "app/cloudkit/CloudKitManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/HistoryChangeRoad.hpp"
#include "app/history/HistoryClipDeletion.hpp"
#include "app/security/auth/SecurityManager.hpp"
#include "app/security/policy/AdminPolicyManager.hpp"
#include "app/settings/LaunchMigrations.hpp"
#include "app/shell/assembly/AccountParts.hpp"
#include "app/shell/PopupRoad.hpp"
#include "app/sync/SyncStatusRoad.hpp"
#include "app/shell/assembly/DependencyContainer.hpp"
#include "app/shell/assembly/HistoryParts.hpp"
#include "app/shell/assembly/PolicyParts.hpp"
#include "app/shell/assembly/SecurityParts.hpp"
#include "app/shell/assembly/SyncParts.hpp"
#include "app/shell/links/AddAccountLinkInbox.hpp"
#include "app/sync/SyncCoordinator.hpp"
#include "app/sync/SyncOrchestrator.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "core/account/AccountCapability.hpp"
#include "core/account/enrollment/AccountEnrollment.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// A pass of the sync that runs now, to its end: a forced pass of the running coordinator, or one
// through a new orchestrator when none runs.
Task<void> runOneSyncPass(AppDependencies* dependencies) {
    // A running coordinator does the pass itself and the task ends with it, so no second
    // orchestrator is made beside it.
    if (SyncCoordinator* coordinator = dependencies->sync().coordinator()) {
        auto pass = coordinator->syncNowAndWait();
        co_await std::move(pass);
        co_return;
    }
    // The coroutine's frame owns the new orchestrator, which keeps it alive while the pass is
    // suspended. When none can be made, the task ends with no pass and no error.
    const std::shared_ptr<SyncOrchestrator> orchestrator = dependencies->sync().makeOrchestrator();
    if (!orchestrator) co_return;
    auto pass = orchestrator->syncNow(false);
    co_await std::move(pass);
}

// Runs first in each builder, before the three pointers are dereferenced. The other inputs may be
// empty and aren't checked here.
void requireInputs(const AccountSettingsAssembly::Inputs& inputs) {
    if (!inputs.dependencies || !inputs.main || !inputs.settings) {
        throw std::invalid_argument("The account settings need the services, the main executor and the settings");
    }
}

} // namespace

AccountViewModel::Dependencies AccountSettingsAssembly::viewModelDependencies(const Inputs& inputs) {
    requireInputs(inputs);
    AppDependencies& dependencies = *inputs.dependencies;
    Executor& main = *inputs.main;
    UserDefaults& settings = *inputs.settings;
    AccountViewModel::Dependencies v;
    v.enrollment = dependencies.account().enrollment();
    v.main = &main;
    v.notificationCenter = &dependencies.notificationCenter();
    v.openURL = inputs.openURL;
    v.availableProviders = OAuthProviderConfig::available();
    // Provider sign-in needs both a facade to ask for the address and at least one provider;
    // otherwise `providerAuth` keeps its default.
    if (v.enrollment && !v.availableProviders.empty()) {
        // Held weakly, so the authenticator doesn't keep the enrollment alive. Each sign-in locks
        // it, and the locked pointer stays in the coroutine's frame until the address has arrived;
        // if the enrollment is gone, the sign-in fails with an exception.
        std::weak_ptr<AccountEnrollment> enrollment = v.enrollment;
        v.providerAuth = std::make_shared<SystemProviderAuthenticator>(
            [enrollment](AccountOAuthProvider provider, std::string redirectTo, PKCEChallenge pkce) -> Task<std::string> {
                const auto facade = enrollment.lock();
                if (!facade) throw std::runtime_error("The account service is gone");
                auto address = facade->signIn().authorizeURL(provider, std::move(redirectTo), std::move(pkce));
                co_return co_await std::move(address);
            },
            main);
    }
    AdminPolicyManager* policy = &dependencies.policy().adminPolicyManager();
    // The availability is worked out at each call from the policy then in force, not from a copy
    // taken here. Capturing `settings` by reference binds to the object behind it, not to the
    // local name, so the lambda stays good after this function returns.
    v.firstRunAccountSync.emplace(FirstRunAccountSync{settings, dependencies.syncStatusRoad(), [policy, &settings] {
        return AccountSyncChoice::availability(policy->effectivePolicy(), AccountCapability::isEnabled(settings));
    }});
    v.secretKeyAuthorizer = dependencies.security().sharedSecurityManager();
    v.screenObservationMonitor = &dependencies.security().screenObservationMonitor();
    v.originDeviceNameCache = &dependencies.sync().originDeviceNameCache();
    v.lockBoundaries = inputs.lockBoundaries;
    v.securityLockdown = &dependencies.securityLockdownRoad();
    v.takeAddAccountLink = []() -> std::optional<AddAccountLinkModel::AddAccountLink> {
        // The inbox is shared by the whole process and has its own link type, so the fields are
        // moved into the model's type; an empty inbox answers nullopt.
        auto link = AddAccountLinkInbox::shared().take();
        if (!link) return std::nullopt;
        return AddAccountLinkModel::AddAccountLink{std::move(link->email), std::move(link->secretKey)};
    };
    v.setupLink = [](std::string_view email, std::string_view secretKey) { return SetupCodeLink::make(email, secretKey); };
    v.kitPDFReader = EmergencyKitHelperReader::makeForThisProgram();
    v.kitReading = &dependencies.backgroundExecutor();
    v.settings = &settings;
    return v;
}

AccountSyncPaneModel::Sources AccountSettingsAssembly::paneSources(const Inputs& inputs) {
    requireInputs(inputs);
    AppDependencies* dependencies = inputs.dependencies;
    AccountSyncPaneModel::Sources sources;
    sources.main = inputs.main;
    sources.defaults = inputs.settings;
    sources.backendChanges = &dependencies->syncStatusRoad();
    // Takes the inputs by value, since the pane may ask for a view model long after the caller's
    // struct has gone. Without a facade it answers null instead of a view model that could do
    // nothing.
    sources.makeViewModel = [inputs]() -> std::shared_ptr<AccountViewModel> {
        AccountViewModel::Dependencies v = viewModelDependencies(inputs);
        if (!v.enrollment) return nullptr;
        return AccountViewModel::make(std::move(v));
    };
    sources.adminPolicy = &dependencies->policy().adminPolicyManager();
    sources.syncStatus = &dependencies->sync().statusStore();
    sources.runSyncPass = [dependencies] { return runOneSyncPass(dependencies); };
    sources.distributionChannel = DistributionChannel::direct;
    // No updater in this build: the download page.
    sources.directUpdate = [open = inputs.openURL] {
        if (open) open("https://" + std::string(EmergencyKitRenderer::downloadAddress));
    };
    const auto notice = LaunchMigrations::ICloudSyncRetirement::Notice::removed();
    sources.retirementNotice = AccountSyncRetirementNotice{notice.title, notice.message, notice.dismissTitle};
    sources.isWebDAVSheetShowing = inputs.isWebDAVSheetShowing;
    sources.closeWebDAVSheet = inputs.closeWebDAVSheet;
    return sources;
}

// The history and perform hooks share one keeper of the exclusion list, so a toggle made through
// one shows at the next reading through the other. The keeper lives as long as either hook, and so
// does the `excluded` set that IssueHistory points into.
AccountSettingsAssembly::IssueHooks AccountSettingsAssembly::issueHooks(const Inputs& inputs, const Clock& clock) {
    requireInputs(inputs);
    AppDependencies* dependencies = inputs.dependencies;
    Executor* main = inputs.main;
    // The exclusion list's keeper; it has no cloud database here, so it never syncs on its own.
    CloudKitManager::Environment environment;
    environment.defaults = inputs.settings;
    environment.main = main;
    environment.clock = &clock;
    environment.notifications = &dependencies->notificationCenter();
    environment.isCloudSyncAllowed = CloudKitManager::defaultPolicyGate(dependencies->policy().adminPolicyManager());
    const auto cloud = std::make_shared<CloudKitManager>(std::move(environment));

    IssueHooks hooks;
    hooks.history = [dependencies, cloud, settings = inputs.settings] {
        const ClipHistory& clips = dependencies->history().clips();
        return IssueHistory{&clips.items(), &clips.unloadedRows(), &cloud->excludeFromSync(),
                            currentSecretRedactionPolicy(*settings)};
    };
    hooks.perform = [dependencies, main, cloud](const std::string& id, SyncIssuesDisclosure::RowAction action) {
        using RowAction = SyncIssuesDisclosure::RowAction;
        switch (action) {
        case RowAction::showHistory: dependencies->popupRoad().showClipboardHistory(); break;
        case RowAction::toggleExclusion:
            SyncIssuesDisclosure::toggleExclusion(id, *cloud, dependencies->sync().statusStore(),
                                                  dependencies->history().historyChanges(), *main);
            break;
        case RowAction::deleteItem: {
            HistoryParts& history = dependencies->history();
            const ClipHistory& clips = history.clips();
            // The id is looked up again at the click, as the history may have changed since the
            // row was drawn. When it no longer leads to an item, nothing is deleted.
            const auto row = SyncIssuesDisclosure::resolveRow(id, clips.items(), clips.unloadedRows());
            const auto item = row.item();
            if (!item) break;
            // This coroutine captures nothing on purpose of lifetime: the lambda is gone when the
            // case ends, while the spawned task runs on. The clip comes by value and so lives in
            // the task's own frame.
            auto deletion = [](HistoryClipDeletion& deletions, VelmoraItem clip) -> Task<void> {
                auto removing = deletions.deleteClip(std::move(clip));
                co_await std::move(removing);
            };
            auto task = deletion(history.clipDeletion(), *item);
            spawn(*main, std::move(task));
            break;
        }
        }
    };
    hooks.watchHistory = [dependencies, main](std::function<void()> changed) -> std::function<void()> {
        const HistoryRevisions revisions = dependencies->history().revisions();
        // The subscriptions sit behind shared pointers so that each copy of the stop function ends
        // the same two. They live only in that function's captures: dropping it uncalled destroys
        // them too. Loaded clips and header rows have separate revisions, so one change may call
        // `changed` twice.
        auto loaded = std::make_shared<Subscription>(
            revisions.clips.subscribe(*main, [changed](const std::uint64_t&) { changed(); }));
        auto unloaded = std::make_shared<Subscription>(
            revisions.unloadedRows.subscribe(*main, [changed](const std::uint64_t&) { changed(); }));
        return [loaded, unloaded] {
            *loaded = Subscription();
            *unloaded = Subscription();
        };
    };
    return hooks;
}

} // namespace velmora
