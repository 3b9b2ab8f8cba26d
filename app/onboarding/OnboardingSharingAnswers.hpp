#pragma once

#include <optional>

namespace velmora {

class UserDefaults;

// Writes the sharing step's answers into the consent settings the moment they are given,
// through the consent records' own writers.
struct OnboardingSharingWriter {
    UserDefaults& defaults;

    // The current scope, then the answer (true = share).
    void recordUsage(bool share) const;
    // The crash-report answer; the usage keys are left as they are.
    void recordCrashReports(bool send) const;
};

// The sharing step's answers as the window shows them. An answer is optional: absent while
// unanswered. A question the build cannot act on (it has nowhere to send the data) is not asked:
// its answer reads absent and a press of it writes nothing.
struct OnboardingSharingAnswers {
    OnboardingSharingWriter writer;
    bool offersUsage = false;
    bool offersCrashReports = false;
    std::optional<bool> usage;
    std::optional<bool> crashReports;

    // Starts from the answers already recorded in the writer's store (an earlier run, or the
    // consent prompt), so they show as chosen.
    static OnboardingSharingAnswers make(OnboardingSharingWriter writer, bool offersUsage, bool offersCrashReports);

    // Whether this build has somewhere to send each: a usage-data collector, a crash-report
    // destination (this build has neither unless the settings name one).
    static bool buildOffersUsage(const UserDefaults& settings);
    static bool buildOffersCrashReports(const UserDefaults& settings);

    // A press of "Share" (true) or "Not now" (false): writes, then keeps the answer. False, with
    // nothing written, when the question is not offered.
    bool answerUsage(bool share);
    bool answerCrashReports(bool send);
};

} // namespace velmora
