#pragma once

#include "app/diagnostics/TelemetryConsent.hpp"

#include <memory>

class QMessageBox;
class QWidget;

namespace velmora {

// The usage-consent alert: an informational message box with "Share" (which the Return key does
// not press) and "Not now" (Escape), which has the keyboard focus when the alert opens.
class UsageConsentAlertDialog {
public:
    static std::unique_ptr<QMessageBox> make(const UsageConsentAlert& alert, QWidget* parent = nullptr);
    // Which way `box` ended (after it closed): "Share" is the first button, anything else other.
    static UsageConsentAlertAnswer answer(const QMessageBox& box);
    // Brings the application to the front, runs the alert modally and answers.
    static UsageConsentAlertAnswer run(const UsageConsentAlert& alert, QWidget* parent = nullptr);
    // A runner for UsageConsentPrompt::askAtLaunch.
    static UsageConsentAlertRunner runner();
};

} // namespace velmora
