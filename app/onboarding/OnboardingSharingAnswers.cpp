/*
 * Connects the sharing step's two questions to the stored consent records. make() loads earlier
 * answers, and each press then goes through the writer to the store before the copy shown on
 * screen changes. The writer holds a reference, so the settings object must outlive the writer and
 * every answers value made from it.
 */
#include "app/onboarding/OnboardingSharingAnswers.hpp"

#include "app/diagnostics/CrashReportOptions.hpp"
#include "app/diagnostics/TelemetryConsent.hpp"
#include "app/diagnostics/TelemetryServiceExporter.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

void OnboardingSharingWriter::recordUsage(bool share) const { UsageTelemetryConsent::record(defaults, share); }

void OnboardingSharingWriter::recordCrashReports(bool send) const { CrashReportConsent::record(defaults, send); }

OnboardingSharingAnswers OnboardingSharingAnswers::make(OnboardingSharingWriter writer, bool offersUsage,
                                                        bool offersCrashReports) {
    OnboardingSharingAnswers answers{writer, offersUsage, offersCrashReports, std::nullopt, std::nullopt};
    // Read only when offered: an answer stored earlier stays in the settings but shows as
    // unanswered while its question is not asked.
    if (offersUsage) answers.usage = UsageTelemetryConsent(writer.defaults).recordedAnswer();
    if (offersCrashReports) answers.crashReports = CrashReportConsent(writer.defaults).recordedAnswer();
    return answers;
}

bool OnboardingSharingAnswers::buildOffersUsage(const UserDefaults& settings) {
    return telemetryCollectorEndpoint(settings).has_value();
}

bool OnboardingSharingAnswers::buildOffersCrashReports(const UserDefaults& settings) {
    return CrashReportingOptions::dsn(settings).has_value();
}

bool OnboardingSharingAnswers::answerUsage(bool share) {
    if (!offersUsage) {
        Logger("Onboarding").error("A usage-data answer came in although the question is not asked; nothing recorded");
        return false;
    }
    // The store is written before the shown answer is updated; a press in the other direction
    // later simply overwrites both.
    writer.recordUsage(share);
    usage = share;
    return true;
}

bool OnboardingSharingAnswers::answerCrashReports(bool send) {
    if (!offersCrashReports) {
        Logger("Onboarding").error("A crash-report answer came in although the question is not asked; nothing recorded");
        return false;
    }
    writer.recordCrashReports(send);
    crashReports = send;
    return true;
}

} // namespace velmora
