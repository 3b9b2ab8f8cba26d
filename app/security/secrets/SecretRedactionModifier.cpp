/*
 * Marks a clip non-sensitive only when it is not secure and a check denies sensitivity.
 */
#include "app/security/secrets/SecretRedactionModifier.hpp"

#include "app/model/VelmoraItem.hpp"

namespace velmora::SecretRedactionModifier {

PrivacyMark mark(const VelmoraItem& item, const SensitivityCheck& looksSensitive) {
    if (item.isSecure) return PrivacyMark::privacySensitive;
    // The order matters: calling an empty std::function would throw.
    if (!looksSensitive || looksSensitive(item.id, item.content)) return PrivacyMark::privacySensitive;
    return PrivacyMark::notPrivacySensitive;
}

} // namespace velmora::SecretRedactionModifier
