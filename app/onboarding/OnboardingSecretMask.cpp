/*
 * Masks a secret by its scanned spans, or whole when scanning changes nothing.
 */
#include "app/onboarding/OnboardingSecretMask.hpp"

#include "app/security/secrets/SecretRedactor.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

std::string onboardingMaskedSecret(const std::string& text) {
    std::string masked = SecretRedactor::redactedPreview(text);
    if (masked != text) return masked;
    // Length counts UTF-16 units, not the string's UTF-8 bytes.
    return Text::fromUtf16(SecretRedactor::mask(static_cast<std::int64_t>(Text::utf16Length(text))));
}

} // namespace velmora
