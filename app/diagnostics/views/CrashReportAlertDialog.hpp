#pragma once

#include "app/diagnostics/CrashReportPrompt.hpp"

#include <memory>

class QMessageBox;
class QWidget;

namespace velmora {

// The crash-report prompt's alert: an informational message box with "Send" (which no
// key presses: the keyboard starts on "Don't send"), "Don't send" (Escape) and, while the details are hidden,
// "Show details"; with the details, a read-only, selectable 460 × 240 text area in the
// fixed-pitch font below the text, named "Crash report details" for accessibility.
class CrashReportAlertDialog {
public:
    static std::unique_ptr<QMessageBox> make(const CrashReportAlert& alert, QWidget* parent = nullptr);
    // Which button ended `box` (after it closed).
    static CrashReportAlertAnswer answer(const QMessageBox& box);
    // Brings the application to the front, runs the alert modally and answers.
    static CrashReportAlertAnswer run(const CrashReportAlert& alert, QWidget* parent = nullptr);
    // A runner for CrashReportPrompt::offerIfNeeded.
    static CrashReportAlertRunner runner();
};

} // namespace velmora
