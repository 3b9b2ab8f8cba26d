/*
 * Converts the redaction policy to and from its stored name, supplies its settings label and reads
 * the policy in force. The names from rawValue act as a storage format: after renaming one, a
 * setting saved under the old name no longer parses and reads as redactPreview.
 */
#include "app/security/secrets/SecretRedactionPolicy.hpp"

#include <array>

namespace velmora {

std::string_view rawValue(SecretRedactionPolicy policy) {
    switch (policy) {
    case SecretRedactionPolicy::redactPreview: return "redactPreview";
    case SecretRedactionPolicy::doNotStore: return "doNotStore";
    case SecretRedactionPolicy::flagOnly: return "flagOnly";
    }
    return {};
}

template <>
std::optional<SecretRedactionPolicy> fromRawValue<SecretRedactionPolicy>(std::string_view raw) {
    using P = SecretRedactionPolicy;
    return memberWithRawValue<P>(std::array{P::redactPreview, P::doNotStore, P::flagOnly}, raw);
}

std::string_view settingsLabel(SecretRedactionPolicy policy) {
    switch (policy) {
    case SecretRedactionPolicy::redactPreview: return "Hide preview, reveal on demand";
    case SecretRedactionPolicy::doNotStore: return "Don't store in history";
    case SecretRedactionPolicy::flagOnly: return "Capture normally (flag only)";
    }
    return {};
}

SecretRedactionPolicy currentSecretRedactionPolicy(const UserDefaults& defaults) {
    const auto value = defaults.objectForKey(secretRedactionPolicyKey);
    // Null both when nothing is stored and when the stored value is not a string; either way the
    // masking default applies.
    const std::string* text = value ? value->getIf<std::string>() : nullptr;
    if (!text) return SecretRedactionPolicy::redactPreview;
    return fromRawValue<SecretRedactionPolicy>(*text).value_or(SecretRedactionPolicy::redactPreview);
}

} // namespace velmora
