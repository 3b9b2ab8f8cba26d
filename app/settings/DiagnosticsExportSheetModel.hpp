#pragma once

#include "app/diagnostics/ProblemReportMailer.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

// The rules of "Export diagnostics": the report is built on the device and
// shown before anything leaves it; Copy, Save… and Email to Support… act on
// it, and each says what happened. The sheet itself never sends anything.
class DiagnosticsExportSheetModel {
public:
    // The mailer's services: the document builder (missing: the sheet shows
    // the failure message naming it), the program's own clipboard write, the
    // mail launcher (missing: e-mail falls back to the clipboard) and the alert.
    using Environment = ProblemReportMailer::Environment;

    enum class Phase { building, shown, failed };

    static constexpr const char* title = "Export diagnostics";
    static constexpr const char* introduction =
        "This report is built on your computer and stays here unless you choose to share it — read it first, it is "
        "short. Crash reports and usage data are sent only if you turn them on in Privacy settings.";
    static constexpr const char* neverIncludedHeading = "Never included";
    static constexpr const char* neverIncludedText =
        "Clipboard contents · previews · item names · app names · file paths · your account email · this computer's "
        "name · log files · system crash reports";
    static constexpr const char* crashesHeading = "Included when Velmora has crashed";
    static constexpr const char* crashesText =
        "Up to three crash stacks from Velmora's own crash records: function addresses and our own binary's names, "
        "plus the exception and signal numbers. No clipboard data, no crash message text, no device metadata.";
    static constexpr const char* noCrashReportsText = "No crash reports";
    static constexpr const char* crashArchiveMissingText =
        "Crash reports cannot be shown: this build has no crash archive connected.";
    static constexpr const char* saveTitle = "Save Diagnostics";
    static constexpr const char* suggestedFileName = "Velmora Diagnostics.json";

    explicit DiagnosticsExportSheetModel(Environment environment);
    // A build or draft still running when the sheet closes is abandoned.
    ~DiagnosticsExportSheetModel();
    DiagnosticsExportSheetModel(const DiagnosticsExportSheetModel&) = delete;
    DiagnosticsExportSheetModel& operator=(const DiagnosticsExportSheetModel&) = delete;

    // Starts building the report (once; later calls do nothing). `changed`
    // runs on the main thread after every change of state.
    void load();
    void setOnChange(std::function<void()> changed) { onChange_ = std::move(changed); }

    Phase phase() const;
    const std::optional<std::string>& encoded() const { return encoded_; }
    const std::optional<std::string>& failureMessage() const { return failureMessage_; }
    // Below the report: "No crash reports", or that no archive is connected; empty otherwise.
    const std::string& crashReportsNote() const { return crashNote_; }
    bool canCopyOrSave() const { return encoded_.has_value(); }

    // "Copy", then "Copied" until the sheet closes.
    std::string copyButtonTitle() const { return didCopy_ ? "Copied" : "Copy"; }
    void copyReport();
    // The footer's line: the last save failure, or what Copy / Email did.
    const std::optional<std::string>& saveErrorMessage() const { return saveErrorMessage_; }
    const std::optional<std::string>& statusMessage() const { return statusMessage_; }

    // Writes the text to `destination` (chosen in the save dialog); nullopt
    // (cancelled) changes nothing.
    void saveReport(const std::optional<std::filesystem::path>& destination);

    // A fresh problem report with the standard prompt, opened as a draft to
    // support; the clipboard and an alert when no mail program takes it.
    void emailSupport();

private:
    void changed();
    Environment environment_;
    ProblemReportMailer mailer_;
    std::function<void()> onChange_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool started_ = false;
    std::optional<std::string> encoded_;
    std::optional<std::string> failureMessage_;
    std::string crashNote_;
    bool didCopy_ = false;
    std::optional<std::string> saveErrorMessage_;
    std::optional<std::string> statusMessage_;
};

} // namespace velmora
