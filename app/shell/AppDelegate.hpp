#pragma once

#include "app/history/CopyConfirmation.hpp"
#include "app/shell/ShellHost.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Executor;
class ShellServices;
struct Notification;

// The application's delegate: brings the application up in a fixed order,
// turns the named requests of the rest of the program into shell actions,
// takes in links of the "velmora" scheme and hands of a second launch, and
// quits only after the history writes have landed. Main thread only.
class AppDelegate {
public:
    struct Dependencies {
        ShellServices& services;
        ShellHost& host;
        Executor& main;
        // The launch arguments, the program's name first.
        std::vector<std::string> arguments;
    };

    // The four functions of copy feedback; the defaults act through the host.
    struct CopyFeedbackActions {
        std::function<void(AppDelegate&)> flashSaved;
        std::function<void(AppDelegate&)> repaintBadge;
        std::function<void(const std::string& text, int priority)> announce;
        std::function<void(const std::string& soundName)> playSound;
    };

    enum class TerminateReply { now, later };

    static constexpr std::chrono::seconds quitHoldTimeout{3};

    explicit AppDelegate(Dependencies dependencies);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // --- launch ------------------------------------------------------------------------
    void applicationDidFinishLaunching();
    void completeInitialization();
    bool awaitsFirstLaunchTermsAcceptance() const;
    void startMonitoringAfterTermsAcceptanceIfNeeded();
    void reconcileAccessibilityState();
    void showOnboardingWindow();
    void runComplianceModeRetirement();
    bool isInitializationComplete() const { return initializationComplete_; }
    // Whether the master key was found missing at launch (no keyring).
    bool encryptionKeyUnavailable() const { return encryptionKeyUnavailable_; }

    // --- quit --------------------------------------------------------------------------
    // A termination request (Quit, SIGTERM, SIGINT): holds for the history,
    // then tears down and ends the event loop with status 0.
    void terminate();
    TerminateReply applicationShouldTerminate(std::function<void()> replyLater);
    void applicationWillTerminate();
    bool isTerminating() const { return terminating_; }

    // --- requests --------------------------------------------------------------------------
    void setupNotificationObservers();
    void clearHistory();
    void openSettings();
    void showClipboardHistory();
    void refreshStatusItemPauseAppearance();
    void restartSyncCoordinator();

    // --- links and the second launch ------------------------------------------------------
    // Links handed to the application (launch arguments or a second launch).
    void openURLs(const std::vector<std::string>& urls);
    // What a second launch handed over: its arguments, program name first.
    void handleHandOff(const std::vector<std::string>& arguments);
    // Remote notifications never arrive on this platform; the entry stays for
    // the cloud-database payload it would carry.
    void didReceiveRemoteNotification(const nlohmann::json& userInfo);
    static std::string deviceTokenText(const std::vector<std::uint8_t>& token);

    CopyFeedbackActions copyFeedbackActions;
    const std::optional<CopyConfirmation::Feedback>& lastCopyFeedback() const { return lastCopyFeedback_; }

private:
    void observe(const char* name, std::function<void(AppDelegate&, const Notification&)> handler);
    void handleCopyOutcome();
    void setupSecondaryNotificationObservers();
    void setupTextPromptObservers();
    void observeCopyOutcomes();
    void applyAccessibilityToolTip(bool granted);
    void noteEncryptionKey(bool available);
    bool shouldAutoStartMonitoring() const;
    void runSyncRetirements();
    void finishTermination();

    ShellServices& services_;
    ShellHost& host_;
    Executor& main_;
    std::vector<std::string> arguments_;
    const Logger logger_{"App"};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    std::vector<ObservationToken> notificationObservers_;
    std::vector<ObservationToken> copyOutcomeObservers_;
    std::optional<CopyConfirmation::Feedback> lastCopyFeedback_;
    bool initializationComplete_ = false;
    bool encryptionKeyUnavailable_ = false;
    bool terminating_ = false;
    bool tornDown_ = false;
    bool hasTriggeredSyncUpgradeBackgroundCheck_ = false;
};

} // namespace velmora
