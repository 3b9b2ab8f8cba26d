/*
 * Builds an AppDelegate around recording fakes, so that a test can launch it, move its clock and
 * executor by hand and read back what it did. Services and host write to one journal, log lines go
 * to `logs`, and launch() ends by adding the marker "--", so since("--") gives what happened after
 * the launch. Arguments and alert closures have to be set before the first call of delegate(),
 * which builds the object from them.
 */
#pragma once

#include "app/diagnostics/CrashReportPrompt.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/shell/AppDelegate.hpp"
#include "app/shell/JoinPinboardWindows.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/shell_launch/ShellFakes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

class AppDelegateTest : public ::testing::Test {
public:
    // The sink belongs to the whole process, so the previous one is kept and put back in the
    // destructor. Fixtures alive at the same time must therefore end in reverse order.
    AppDelegateTest() {
        previousSink_ = Logger::setSink([this](LogLevel level, const std::string&, const std::string&,
                                               const std::string& message) {
            logs.push_back(std::string(logLevelName(level)) + ": " + message);
        });
    }
    ~AppDelegateTest() override { Logger::setSink(previousSink_); }

    AppDelegate& delegate() {
        // Built once and then reused: a closure changed later has no effect until
        // destroyDelegate() lets the next call build anew.
        if (!delegate_) {
            AppDelegate::Dependencies dependencies{services, host, main, arguments, &clock, &grabber};
            dependencies.runCrashReportAlert = runCrashReportAlert;
            dependencies.runUsageConsentAlert = runUsageConsentAlert;
            dependencies.hasUsageDataCollector = hasUsageDataCollector;
            dependencies.joinPinboardWindows = joinPinboardWindows;
            delegate_ = std::make_unique<AppDelegate>(std::move(dependencies));
        }
        return *delegate_;
    }
    void onboarded() {
        services.settings().set("hasCompletedOnboarding", DefaultsValue(true));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date(800000000), services.settings());
    }
    void destroyDelegate() { delegate_.reset(); }
    void launch() {
        delegate().applicationDidFinishLaunching();
        main.runUntilIdle();
        journal.push_back("--");
    }
    std::vector<std::string> since(const std::string& marker) const {
        // After the last marker.
        auto start = std::find(journal.rbegin(), journal.rend(), marker);
        // base() of the reverse iterator is the element after the marker: {"a", "--", "b"} gives
        // {"b"}. A missing marker gives an empty list, just like a marker with nothing after it.
        return start == journal.rend() ? std::vector<std::string>{} : std::vector<std::string>(start.base(), journal.end());
    }
    bool logged(const std::string& text) const {
        return std::any_of(logs.begin(), logs.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // The launch arguments the delegate is made with.
    std::vector<std::string> arguments{"velmora"};
    Journal journal;
    RecordingServices services{journal};
    RecordingHost host{journal};
    ManualExecutor main;
    ManualClock clock;
    FakeHotkeyGrabber grabber;
    std::vector<std::string> logs;
    // What the delegate is made with for the crash-report offer and the usage-consent prompt;
    // none unless a test sets them.
    std::function<CrashReportAlertAnswer(const CrashReportAlert&)> runCrashReportAlert;
    std::function<UsageConsentAlertAnswer(const UsageConsentAlert&)> runUsageConsentAlert;
    std::function<bool()> hasUsageDataCollector;
    // The join-pinboard window an invitation link opens; none unless a test sets it.
    JoinPinboardWindows* joinPinboardWindows = nullptr;

private:
    Logger::Sink previousSink_;
    // Declared last so that it is destroyed first, while the services, host and clock it was given
    // still exist.
    std::unique_ptr<AppDelegate> delegate_;
};

} // namespace velmora::testing
