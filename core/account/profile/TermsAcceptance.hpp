#pragma once

#include "platform/foundation/Dates.hpp"

#include <functional>
#include <string>

namespace velmora {

class UserDefaults;

// The terms notice: the version of the terms in force, where the terms and the
// privacy policy are published, the words of the consent sentence, and the
// record in the settings of when the user accepted.
struct TermsAcceptance {
    static constexpr const char* currentTermsDate = "2026-11-21";
    static constexpr const char* termsURL = "https://velmora.app/terms/";
    static constexpr const char* privacyURL = "https://velmora.app/privacy/";
    static constexpr const char* acceptedTermsDateKey = "acceptedTermsDate";
    static constexpr const char* acceptedTermsTimestampKey = "acceptedTermsTimestamp";
    static constexpr const char* termsLinkLabel = "Terms of Service";
    static constexpr const char* conjunction = " and ";
    static constexpr const char* privacyLinkLabel = "Privacy Policy";
    static constexpr const char* trailingPeriod = ".";

    // "By clicking “<title>”, you agree to the "
    static std::string leadIn(const std::string& actionTitle);
    // Whether some version of the terms was accepted (any non-empty stored version counts).
    static bool hasAccepted(const UserDefaults& defaults);
    // Records the acceptance of `termsDate`; the first acceptance time of a version is kept.
    static void record(const std::string& termsDate, Date at, UserDefaults& defaults);
};

// Where the account facade records that the user accepted the terms.
class TermsAcceptanceStoring {
public:
    virtual ~TermsAcceptanceStoring() = default;
    virtual void recordAccepted(const std::string& termsDate) = 0;
};

// Records acceptance in a settings store through TermsAcceptance::record. The
// settings here have no named suites: the store is handed the defaults object
// to write to (the composition passes the application's own).
class UserDefaultsTermsAcceptanceStore final : public TermsAcceptanceStoring {
public:
    // `defaults` must outlive the store; `now` is the wall clock when none is given.
    explicit UserDefaultsTermsAcceptanceStore(UserDefaults& defaults, std::function<Date()> now = {});

    void recordAccepted(const std::string& termsDate) override;

private:
    UserDefaults& defaults_;
    std::function<Date()> now_;
};

} // namespace velmora
