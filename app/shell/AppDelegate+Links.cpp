/*
 * Handles what reaches the running app from outside, namely links, the arguments of a second
 * launch and remote notifications, and also runs the retirement of old settings. Links are parsed
 * into routes, planned as a list of actions and carried out in that list's order, with results
 * going out through inboxes, notifications and stored settings. handleHandOff() tries a self test
 * first, then shortcut requests, and passes links on to openURLs().
 */
#include "app/shell/AppDelegate.hpp"
#include "app/shell/ShellPopup.hpp"

#include "app/selftest/SelfTestHarness.hpp"

#include "app/account/AuthCallbackInbox.hpp"
#include "app/shell/JoinPinboardWindowPolicy.hpp"
#include "app/shell/JoinPinboardWindows.hpp"
#include "app/shell/links/AddAccountLinkInbox.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "app/shell/links/DeepLinkPlanner.hpp"
#include "app/shell/links/DeepLinkRoute.hpp"
#include "app/shell/links/InvitationLinkNotice.hpp"
#include "app/settings/LaunchMigrations.hpp"
#include "app/shell/ShellServices.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace velmora {

namespace {

bool hasVelmoraScheme(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos) return false;
    std::string scheme = url.substr(0, colon);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return scheme == "velmora";
}

// Only the exact value "1" counts as on; "true", an empty value and an absent variable are all
// off.
bool environmentSwitch(const std::map<std::string, std::string>& environment, const char* name) {
    const auto found = environment.find(name);
    return found != environment.end() && found->second == "1";
}

} // namespace

void AppDelegate::openURLs(const std::vector<std::string>& urls) {
    std::vector<DeepLinkRoute> routes;
    for (const auto& url : urls) {
        if (hasVelmoraScheme(url)) routes.push_back(DeepLinkRoute::parse(url));
    }
    // Without a single link of this scheme nothing happens, not even a log line.
    if (routes.empty()) return;
    logger_.info("Handling velmora:// deep link(s)");
    const auto environment = ProcessInfo::environment();
    // The switch is negative, so accounts are on unless the variable is "1".
    const bool accountEnabled = !environmentSwitch(environment, "DISABLE_ACCOUNT");
    const bool collaborationEnabled =
        environmentSwitch(environment, "ENABLE_CLOUDKIT") && environmentSwitch(environment, "ENABLE_COLLABORATION");

    // Reads the full list of URLs, not the filtered routes. The notice it may call for waits until
    // the actions below are done.
    const auto invitations = InvitationLinkNotice::read(urls, collaborationEnabled);
    if (invitations.malformed > 0) logger_.info(InvitationLinkNotice::malformedLogMessage);

    // All routes are planned together, so the plan can weigh one link against another before
    // anything is carried out.
    for (const auto& action : DeepLinkPlanner::plan(routes, accountEnabled, collaborationEnabled)) {
        switch (action.kind) {
        case DeepLinkAction::Kind::presentInvitation:
            presentInvitation(action.token);
            break;
        case DeepLinkAction::Kind::deliverAddAccount:
            // Delivered before the notification is posted, so an observer that looks into the
            // inbox finds the account there.
            AddAccountLinkInbox::shared().deliver(action.email, action.secretKey);
            services_.notificationCenter().post(AppNotifications::addAccountDeepLink);
            break;
        case DeepLinkAction::Kind::selectAccountPane:
            // Stores the tab instead of addressing a window: settings opened later start on it,
            // and an open settings window switches to it.
            services_.settings().set(DeepLinkAction::selectedSettingsTabKey,
                                     DefaultsValue(DeepLinkAction::accountSettingsTab));
            break;
        case DeepLinkAction::Kind::openSettings:
            openSettings();
            break;
        case DeepLinkAction::Kind::postEmailConfirmed:
            services_.notificationCenter().post(AppNotifications::emailConfirmationDeepLink);
            break;
        case DeepLinkAction::Kind::logIgnoredSSOCallback:
            logger_.info(DeepLinkAction::ignoredSSOCallbackMessage);
            break;
        case DeepLinkAction::Kind::logIgnoredInvitation:
            logger_.info(DeepLinkAction::ignoredInvitationMessage);
            break;
        case DeepLinkAction::Kind::deliverAuthCallback:
            // A refused callback leaves only a fixed message in the log, without the URL.
            if (!AuthCallbackInbox::shared().deliver(action.url)) logger_.info(DeepLinkAction::ignoredAuthCallbackMessage);
            break;
        }
    }
    // Settings open for such a link, but nothing there speaks of it.
    if (invitations.noticeDue) host_.showNotice(InvitationLinkNotice::title, InvitationLinkNotice::message);
}

void AppDelegate::presentInvitation(const std::string& token) {
    // Without a join window (no desktop to show one) there is nothing a live manager could
    // open either: the link is logged as the inert manager's would be.
    if (joinPinboardWindows_ == nullptr) {
        logger_.error(JoinPinboardWindowPolicy::noLiveManagerMessage);
        return;
    }
    // When no join window was shown, the popup stays as it is.
    if (!joinPinboardWindows_->showJoinPinboardWindow(token)) return;
    if (popupHost_.isPopupVisible()) popup_->hideClipboardPopup(ShellHost::HideRoute::keepFocus);
}

// Sorts the arguments of a second launch by what they ask for; the first kind that matches
// decides. The self-test check gets an empty environment, so only the handed-over arguments can
// ask for a run, not the variables of this process.
void AppDelegate::handleHandOff(const std::vector<std::string>& arguments) {
    logger_.info("A second launch handed over its arguments");
    // A second launch's self test runs here, in the Velmora that owns the history; that launch
    // follows the log. One run at a time: a request during a run follows the run under way.
    if (SelfTestHarness::isRequested({}, arguments)) {
        if (selfTest_ && !selfTest_->isFinished()) {
            logger_.notice("A self test is already running; the second launch follows it");
        } else {
            startSelfTest(arguments, true);
        }
        return;
    }
    // A shortcut's request leaves the focus where it is (a paste goes there).
    if (runCommandLineRequests(arguments)) {
        std::vector<std::string> links;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            if (arguments[i].find("://") != std::string::npos) links.push_back(arguments[i]);
        }
        openURLs(links);
        return;
    }
    // Reached only when no shortcut request was found, so taking the focus disturbs no paste.
    host_.activate();
    std::vector<std::string> links;
    // No filter is needed here, as openURLs() drops whatever lacks the scheme.
    for (std::size_t i = 1; i < arguments.size(); ++i) links.push_back(arguments[i]);
    openURLs(links);
}

void AppDelegate::didReceiveRemoteNotification(const nlohmann::json& userInfo) {
    logger_.info("Received remote notification");
    const auto found = userInfo.find("ck");
    // CloudKit puts its data in an object under "ck"; a notification without one is logged above
    // and otherwise ignored.
    if (found == userInfo.end() || !found->is_object()) return;
    logger_.debug("CloudKit notification received: {}", {priv(found->dump())});
    // Observers get the whole payload, not just the "ck" part, and are told before the sync is
    // requested.
    services_.notificationCenter().post(AppNotifications::cloudKitNotificationReceived, userInfo);
    services_.syncServices().syncNow();
}

// The question to the user is handed over as a callback, so it is asked only if the retirement
// calls for it. In a self test the short circuit answers yes without showing anything.
void AppDelegate::runComplianceModeRetirement() {
    const bool selfTest = std::find(arguments_.begin(), arguments_.end(), "--selftest") != arguments_.end();
    const auto notice = LaunchMigrations::ComplianceModeRetirement::run(
        services_.settings(), [this, selfTest] { return selfTest || host_.askWhetherBankingWasIntended(); });
    // Empty when the retirement has nothing to report.
    if (notice) logger_.notice("Compliance modes retired to plain settings: {}", {pub(notice->title())});
}

// The local-only retirement goes first and is logged only when it reports that something was
// retired; the outcome of the second one is not read.
void AppDelegate::runSyncRetirements() {
    if (LaunchMigrations::LocalOnlyRetirement::run(services_.settings(), services_.syncStatusRoad()) ==
        LaunchMigrations::Outcome::retired) {
        logger_.notice("Local-Only Mode retired: sync, agent access, automatic update checks, usage data and crash "
                       "reports are off");
    }
    LaunchMigrations::ICloudSyncRetirement::run(services_.settings(), services_.syncStatusRoad());
}

} // namespace velmora
