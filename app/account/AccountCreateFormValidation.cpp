#include "app/account/AccountCreateFormValidation.hpp"

#include "core/account/keys/PasswordStrength.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/RegexError.hpp"
#include "platform/foundation/Text.hpp"

#include <vector>

namespace velmora {

std::string AccountCreateFormValidation::emailLocalPart(std::string_view email) {
    // One split at "@" with empty pieces dropped: "@"s that would leave an empty piece are
    // skipped, and the first non-empty piece runs to the next "@" or the end.
    const std::size_t start = email.find_first_not_of('@');
    if (start == std::string_view::npos) return {};
    const std::size_t end = email.find('@', start);
    return std::string(email.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

bool AccountCreateFormValidation::matchesEmailPattern(std::string_view email) {
    static const Regex pattern(R"(^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,}$)");
    try {
        // "$" also matches before a final line break; the address must end where the match does.
        const auto match = pattern.firstMatch(email);
        return match && match->range().utf8Offset == 0 && match->range().utf8End() == email.size();
    } catch (const RegexError&) {
        return false;
    }
}

bool AccountCreateFormValidation::canSubmit(std::string_view email, std::string_view password,
                                            std::string_view confirmPassword) {
    if (!matchesEmailPattern(email)) return false;
    return canSetMasterPassword(password, confirmPassword, email);
}

bool AccountCreateFormValidation::canSetMasterPassword(std::string_view newPassword, std::string_view confirmPassword,
                                                       std::string_view email) {
    if (Text::characterCount(newPassword) < minimumPasswordLength) return false;
    if (confirmPassword.empty()) return false;
    if (!Text::canonicallyEquivalent(confirmPassword, newPassword)) return false;
    return PasswordStrength::meetsFloor(newPassword, std::vector<std::string>{emailLocalPart(email)});
}

bool AccountCreateFormValidation::recoveryKeyIsComplete(std::string_view typed) {
    std::string kept;
    kept.reserve(typed.size());
    std::size_t offset = 0;
    while (offset < typed.size()) {
        const char32_t c = Text::nextCodePoint(typed, offset);
        if (!Text::isWhiteSpaceProperty(c)) Text::appendCodePoint(kept, c);
    }
    return Text::characterCount(kept) == recoveryKeyLength;
}

} // namespace velmora
