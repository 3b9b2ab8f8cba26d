/*
 * Holds the fixed texts of the introduction pages as three lists, one for each page. Each list is
 * a function-local static: it is built on the first call, under the language's guarantee of one
 * thread-safe initialisation, and later calls return a reference to the same vector. Callers may
 * therefore keep the reference while the program runs, and the order of the entries here is the
 * order they receive.
 */
#include "app/collaboration/CollaborationOnboardingPages.hpp"

namespace velmora {

// The keys of this desktop live in the system keyring, so the texts name it where they would
// otherwise name hardware this desktop does not have, and no line promises a cloud service this
// build does not reach.

const std::vector<FeatureRow>& CollaborationOnboardingPages::welcomeRows() {
    static const std::vector<FeatureRow> rows{
        {"Enterprise-Grade Security", "AES-256 encryption with your system keyring"},
        {"Real-time Collaboration", "Instant sync across all team members"},
        {"Retention & Access Controls",
         "Configurable age cleanup and password-protected exports \u2014 not a certification"},
    };
    return rows;
}

const std::vector<CollaborationFeatureCard>& CollaborationOnboardingPages::featureCards() {
    // Each entry is a title, a description and a nested list of points. The number of points
    // varies: "Real-time Sync" has two where the others have three, so a layout must not count on
    // a fixed number.
    static const std::vector<CollaborationFeatureCard> cards{
        {"Shared Pinboards",
         "Create secure spaces for team collaboration",
         {"Organize clipboard items by project", "Control access with granular permissions",
          "Track changes with activity history"}},
        {"Role-Based Access",
         "Fine-tuned control over team permissions",
         {"Owner, Admin, Editor, and Viewer roles", "Custom permission sets", "Invitation-only access"}},
        {"Real-time Sync", "Stay in sync with your team instantly", {"Conflict resolution", "Offline support"}},
        {"Audit Trail",
         "Complete visibility into all activities",
         {"Track who accessed what and when", "Export audit logs for compliance", "Security event monitoring"}},
    };
    return cards;
}

const std::vector<SecurityFeature>& CollaborationOnboardingPages::securityFeatures() {
    // Adjacent string literals are joined with nothing between them, so the space before a closing
    // quote is what separates the sentences; without it the first text would read "device.Only".
    static const std::vector<SecurityFeature> features{
        {"End-to-End Encryption", "All shared content is encrypted with AES-256-GCM before leaving your device. "
                                  "Only intended recipients can decrypt."},
        {"We Never Hold Your Keys",
         "We never have access to your encryption keys or unencrypted data. Your content remains yours alone."},
        {"Secure Key Exchange", "Encryption keys are exchanged using public key cryptography."},
        {"Retention & Access Controls",
         "Configurable age cleanup and password-protected exports shorten how long items are kept and tighten "
         "access. This is not a certification."},
        {"Audit Logging", "Every access and modification is logged for security monitoring and compliance reporting."},
    };
    return features;
}

} // namespace velmora
