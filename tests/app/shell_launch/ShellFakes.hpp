#pragma once

#include "app/diagnostics/BootReport.hpp"
#include "app/shell/ShellHost.hpp"
#include "app/shell/ShellServices.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// One journal for the services and the host, so the test sees their calls in
// the order the delegate made them.
using Journal = std::vector<std::string>;

class RecordingServices final : public ShellServices {
public:
    explicit RecordingServices(Journal& journal) : journal_(journal) {}

    UserDefaults& settings() override { return *settingsStore; }
    NotificationCenter& notificationCenter() override { return center; }
    const std::filesystem::path& dataFolder() const override { return folder; }
    bool isTestingMode() const override { return testingMode; }
    void removeAbandonedExportStaging() override { note("removeAbandonedExportStaging"); }
    void sweepStaleScratchFiles(double seconds) override { note("sweepStaleScratchFiles:" + std::to_string(int(seconds))); }
    void migrateSensitiveAppListSwitch() override { note("migrateSensitiveAppListSwitch"); }
    bool migrateCategoryStore() override { return note("migrateCategoryStore"), false; }
    void setGlobalHotkeysEnabled(bool enabled) override { note(std::string("setGlobalHotkeysEnabled:") + (enabled ? "on" : "off")); }
    bool initializeSecurity() override { return note("initializeSecurity"), securityAvailable; }
    bool clearStaleHistoryForInMemoryKeys() override { return note("clearStaleHistoryForInMemoryKeys"), staleHistory; }
    bool isMonitoring() override { return monitoring; }
    void startMonitoring() override { note("startMonitoring"), monitoring = true; }
    void stopMonitoring() override { note("stopMonitoring"), monitoring = false; }
    bool startScreenObservation() override { return note("startScreenObservation"), false; }
    void stopScreenObservation() override { note("stopScreenObservation"); }
    void startDiagnostics() override { note("startDiagnostics"); }
    void flushTelemetry() override { note("flushTelemetry"); }
    void restartSyncCoordinator() override { note("restartSyncCoordinator"); }
    bool encryptedDataFolderExists() override { return note("encryptedDataFolderExists"), containerPresent; }
    void recordBootReport(const BootReport& report) override {
        note("recordBootReport:" + report.summaryLine());
        bootReports.push_back(report);
    }
    void checkEncryptionKey(std::function<void(bool)> done) override {
        note("checkEncryptionKey");
        done(keyAvailable);
    }
    void startKeyRecovery(std::function<void()> refresh) override {
        note("startKeyRecovery");
        refreshStatus = std::move(refresh);
    }
    void stopKeyRecovery() override { note("stopKeyRecovery"); }
    void retryEncryptionKey() override { note("retryEncryptionKey"); }
    bool holdQuitUntilHistoryWritesLand(std::chrono::nanoseconds timeout, std::function<void()> reply) override {
        note("holdQuit:" + std::to_string(std::chrono::duration_cast<std::chrono::seconds>(timeout).count()) + "s");
        if (!holdsQuit) return false;
        heldReply = std::move(reply);
        return true;
    }
    void clearHistory() override { note("clearHistory"); }
    std::optional<CopyOutcome> lastCopyOutcome() override { return copyOutcome; }
    NotificationCenter& historyNotificationCenter() override { return historyCenter; }
    void performSecureCleanup() override { note("performSecureCleanup"); }
    void drainAuditQueue() override { note("drainAuditQueue"); }

    std::unique_ptr<UserDefaults> settingsStore = UserDefaults::makeInMemory();
    NotificationCenter center;
    NotificationCenter historyCenter;
    std::filesystem::path folder = "/nonexistent/velmora-test";
    bool testingMode = false;
    bool securityAvailable = false;
    bool staleHistory = false;
    bool monitoring = false;
    bool containerPresent = true;
    bool keyAvailable = true;
    bool holdsQuit = false;
    std::function<void()> heldReply;
    std::function<void()> refreshStatus;
    std::optional<CopyOutcome> copyOutcome;
    std::vector<BootReport> bootReports;

private:
    void note(const std::string& call) { journal_.push_back(call); }
    Journal& journal_;
};

class RecordingHost final : public ShellHost {
public:
    explicit RecordingHost(Journal& journal) : journal_(journal) {}

    void applyAppearance(const std::string& appearance) override { note("host.applyAppearance:" + appearance); }
    void setupStatusItem(std::function<void()> quitAction) override {
        note("host.setupStatusItem");
        quit = std::move(quitAction);
    }
    void setStatusToolTip(const std::string& text) override { toolTip = text; }
    void flashStatusItem(bool success) override { note(std::string("host.flash:") + (success ? "saved" : "failed")); }
    void showNotice(const std::string& title, const std::string&) override { note("host.notice:" + title); }
    void showFirstLaunchWindow(bool termsAccepted, std::function<void()> accepted, std::function<void()> complete) override {
        note(std::string("host.showFirstLaunchWindow:") + (termsAccepted ? "accepted" : "awaiting"));
        windowOpen = true;
        onTermsAccepted = std::move(accepted);
        onComplete = std::move(complete);
    }
    bool hasFirstLaunchWindow() const override { return windowOpen; }
    void closeWindows() override {
        note("host.closeWindows");
        windowOpen = false;
    }
    void activate() override { note("host.activate"); }
    bool isPopupVisible() const override { return popupVisible; }
    void showPopup() override { note("host.showPopup"); }
    void hidePopup(HideRoute) override {
        note("host.hidePopup");
        popupVisible = false;
    }
    void openSettings() override { note("host.openSettings"); }
    bool confirmClearHistory() override { return note("host.confirmClearHistory"), confirmsClear; }
    bool askWhetherBankingWasIntended() override { return note("host.askBanking"), true; }
    bool isAccessibilityTrusted() override { return trusted; }
    void exitEventLoop(int status) override { note("host.exitEventLoop:" + std::to_string(status)); }

    std::function<void()> quit;
    std::function<void()> onTermsAccepted;
    std::function<void()> onComplete;
    std::string toolTip;
    bool windowOpen = false;
    bool popupVisible = false;
    bool confirmsClear = true;
    bool trusted = true;

private:
    void note(const std::string& call) { journal_.push_back(call); }
    Journal& journal_;
};

} // namespace velmora::testing
