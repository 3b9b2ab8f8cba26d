/*
 * Trims a service's error text before cutting it, so that leading white space uses up none of the
 * characters a user is shown.
 */
#include "core/account/AccountServiceTexts.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora::AccountServiceTexts {

std::optional<std::string> shownServiceMessage(const std::optional<std::string>& message) {
    if (!message) return std::nullopt;
    const std::string trimmed = Text::trimmingSpacesAndNewlines(*message);
    if (trimmed.empty()) return std::nullopt;
    return Text::prefix(trimmed, shownMessageLimit);
}

} // namespace velmora::AccountServiceTexts
