/*
 * Keeps the accepted terms version and its time as two settings entries and builds the opening
 * words of the consent sentence. The store class adds only a clock and a settings reference; the
 * rule for writing stays in TermsAcceptance::record.
 */
#include "core/account/profile/TermsAcceptance.hpp"

#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

std::string TermsAcceptance::leadIn(const std::string& actionTitle) {
    return "By clicking \u201C" + actionTitle + "\u201D, you agree to the ";
}

bool TermsAcceptance::hasAccepted(const UserDefaults& defaults) {
    const auto stored = defaults.stringForKey(acceptedTermsDateKey);
    return stored.has_value() && !stored->empty();
}

void TermsAcceptance::record(const std::string& termsDate, Date at, UserDefaults& defaults) {
    // Both entries must be there to skip the write: a matching version without a time is written
    // again, and another version replaces both.
    if (defaults.stringForKey(acceptedTermsDateKey) == termsDate &&
        defaults.stringForKey(acceptedTermsTimestampKey).has_value()) {
        return;
    }
    defaults.set(acceptedTermsDateKey, DefaultsValue(termsDate));
    defaults.set(acceptedTermsTimestampKey, DefaultsValue(at.iso8601String(false)));
}

UserDefaultsTermsAcceptanceStore::UserDefaultsTermsAcceptanceStore(UserDefaults& defaults, std::function<Date()> now)
    : defaults_(defaults), now_(now ? std::move(now) : std::function<Date()>(&Date::now)) {}

void UserDefaultsTermsAcceptanceStore::recordAccepted(const std::string& termsDate) {
    TermsAcceptance::record(termsDate, now_(), defaults_);
}

} // namespace velmora
