/*
 * Builds a diagnostics report once, holds its encoded text, and lets the user copy, save or mail
 * it. load() starts the build, and its callback fills in either the text or a failure message,
 * from which phase() is derived. Copying and saving do nothing until the text exists, while
 * mailing goes through the mailer and does not wait for it. State changes end in changed(), which
 * notifies the view. Asynchronous callbacks hold a weak reference to alive_ and drop their result
 * once the model is gone.
 */
#include "app/settings/DiagnosticsExportSheetModel.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

namespace {

// Must be called inside a catch handler, since it names the exception being handled. The search
// for "::" starts at the first '<', so qualifiers inside template arguments are ignored:
// "ns::Box<a::B>" gives "Box<a::B>", where a plain search from the end would give "B>".
std::string unqualifiedExceptionType() {
    std::string name = currentExceptionTypeName();
    const auto template_ = name.find('<');
    const auto cut = name.rfind("::", template_ == std::string::npos ? std::string::npos : template_);
    return cut == std::string::npos ? name : name.substr(cut + 2);
}

std::string buildFailureMessage(const std::string& typeName) {
    return "The report could not be built (" + typeName + "). Nothing was shared.";
}

const Logger& sheetLogger() {
    static const Logger logger{"DiagnosticsExportSheet"};
    return logger;
}

} // namespace

DiagnosticsExportSheetModel::DiagnosticsExportSheetModel(Environment environment)
    : environment_(environment), mailer_(std::move(environment)) {
    if (!environment_.copyText) sheetLogger().error("Diagnostics sheet has no clipboard — Copy says so.");
}

DiagnosticsExportSheetModel::~DiagnosticsExportSheetModel() { *alive_ = false; }

void DiagnosticsExportSheetModel::changed() {
    if (onChange_) onChange_();
}

// Failure is tested first, so it wins even if text was stored before something threw.
DiagnosticsExportSheetModel::Phase DiagnosticsExportSheetModel::phase() const {
    if (failureMessage_) return Phase::failed;
    if (encoded_) return Phase::shown;
    return Phase::building;
}

void DiagnosticsExportSheetModel::load() {
    if (started_) return;
    // Set before the build starts, so calling load() again neither begins a second build nor
    // retries a failed one.
    started_ = true;
    if (!environment_.buildDocument) {
        sheetLogger().error("Diagnostics sheet has no report builder.");
        // No exception exists here, so a fixed word takes the place of the type name in the same
        // message.
        failureMessage_ = buildFailureMessage("NoReportBuilder");
        changed();
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    environment_.buildDocument([this, alive](DiagnosticsRecipe::Outcome outcome) {
        if (!alive.lock()) return; // closed while building: the result is dropped
        try {
            encoded_ = outcome.document.encodedForDisplay();
            // The connection is checked before the list, so the text about having no crash reports
            // appears only when the archive was connected and held none.
            if (!outcome.crashArchiveConnected) {
                crashNote_ = crashArchiveMissingText;
            } else if (outcome.document.crashReports.empty()) {
                crashNote_ = noCrashReportsText;
            }
        } catch (...) {
            // The log gets the full type name, the user only the short one.
            sheetLogger().error("The diagnostics report could not be encoded ({}); the sheet says so",
                                {pub(currentExceptionTypeName())});
            failureMessage_ = buildFailureMessage(unqualifiedExceptionType());
        }
        changed();
    });
}

void DiagnosticsExportSheetModel::copyReport() {
    if (!encoded_) return;
    // A missing clipboard and a refused copy end alike. didCopy_ is set only after the clipboard
    // callback reports success.
    if (!environment_.copyText || !environment_.copyText(*encoded_)) {
        statusMessage_ = "Could not copy: no clipboard is available.";
        changed();
        return;
    }
    didCopy_ = true;
    statusMessage_.reset();
    changed();
}

void DiagnosticsExportSheetModel::saveReport(const std::optional<std::filesystem::path>& destination) {
    // No destination means there is nowhere to write, so the messages of earlier actions stay as
    // they are.
    if (!encoded_ || !destination) return;
    try {
        // The mode lets the owner write and everyone else read. Success and failure each clear the
        // other's message, so a save never leaves both showing.
        Files::atomicWrite(*destination, std::string_view(*encoded_), 0644);
        saveErrorMessage_.reset();
        statusMessage_ = "Saved " + destination->filename().string() + ".";
    } catch (const std::exception& error) {
        saveErrorMessage_ = std::string("Could not save: ") + error.what();
        statusMessage_.reset();
    }
    changed();
}

void DiagnosticsExportSheetModel::emailSupport() {
    std::weak_ptr<bool> alive = alive_;
    mailer_.emailWithFallback([this, alive](ProblemReportMailer::Delivery delivery) {
        // Has to come before anything else in the callback, because the messages and mailer_
        // belong to the model.
        if (!alive.lock()) return;
        switch (delivery) {
        case ProblemReportMailer::Delivery::draftOpened:
            statusMessage_ = "A draft to " + mailer_.supportAddress() + " is open in your mail app.";
            break;
        case ProblemReportMailer::Delivery::copiedToClipboard:
            statusMessage_ = "The report was copied to your clipboard.";
            break;
        case ProblemReportMailer::Delivery::nowhere:
            statusMessage_ = std::string("No mail app is set up and no clipboard is available. Write to ") +
                             mailer_.supportAddress() + ".";
            break;
        }
        changed();
    });
}

} // namespace velmora
