#include "app/account/AccountCodeStep.hpp"

#include "platform/foundation/Text.hpp"

namespace velmora {

bool AccountCodeStep::canSubmit(const std::string& code, const AccountCodeStep& step) {
    if (step.kind != Kind::awaitingCode) return false;
    const std::string trimmed = Text::trimmingSpacesAndNewlines(code);
    if (trimmed.size() < 6 || trimmed.size() > 8) return false;
    // Bytes, not characters: any non-ASCII digit is several bytes none of which is '0'..'9'.
    for (const char c : trimmed) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

} // namespace velmora
