#include "core/account/keys/BiometricVaultKeyStoring.hpp"

#include "core/account/keys/VaultKeyCopyLabels.hpp"
#include "platform/crypto/ConstantTime.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <utility>

namespace velmora {

namespace {

void wipeEnvelopeCopy(Bytes& bytes) {
    secureZero(bytes.data(), bytes.size());
    bytes.clear();
}

void wipeEnvelopeCopy(std::string& text) {
    secureZero(text.data(), text.size());
    text.clear();
}

std::optional<Bytes> envelopeBase64Field(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return Base64::decode(found->get_ref<const std::string&>());
}

} // namespace

// --- envelope --------------------------------------------------------------------

Bytes BiometricVaultKeyEnvelope::checkValue(std::span<const std::uint8_t> key) {
    const auto code = HmacSha256::authenticationCode(VaultKeyCopyLabels::bytes(VaultKeyCopyLabels::biometricCopy), key);
    return Bytes(code.begin(), code.end());
}

bool BiometricVaultKeyEnvelope::checkValueMatches() const {
    Bytes expected = checkValue(key);
    const bool matches = constantTimeEquals(check, expected);
    wipeEnvelopeCopy(expected);
    return matches;
}

std::string BiometricVaultKeyEnvelope::encodedJSON() const {
    nlohmann::ordered_json object;
    std::string keyText = Base64::encode(std::span<const std::uint8_t>(key.data(), key.size()));
    object["key"] = keyText;
    object["storedAt"] = storedAt.timeIntervalSinceReferenceDate();
    object["check"] = Base64::encode(check);
    std::string text = FoundationJSONWriter().write(object);
    wipeEnvelopeCopy(keyText);
    wipeEnvelopeCopy(object["key"].get_ref<std::string&>());
    return text;
}

std::optional<BiometricVaultKeyEnvelope> BiometricVaultKeyEnvelope::decodeJSON(std::span<const std::uint8_t> json) {
    std::optional<nlohmann::json> object = JSONReading::parseIfValid(json);
    if (!object || !object->is_object()) return std::nullopt;
    std::optional<Bytes> keyBytes = envelopeBase64Field(*object, "key");
    std::optional<Bytes> check = envelopeBase64Field(*object, "check");
    const auto storedAt = object->find("storedAt");
    std::optional<BiometricVaultKeyEnvelope> envelope;
    if (keyBytes && check && storedAt != object->end() && storedAt->is_number() &&
        std::isfinite(storedAt->get<double>())) {
        envelope = BiometricVaultKeyEnvelope{SecureBytes(*keyBytes), Date(storedAt->get<double>()), *check};
    }
    if (keyBytes) wipeEnvelopeCopy(*keyBytes);
    if (auto found = object->find("key"); found != object->end() && found->is_string()) {
        wipeEnvelopeCopy(found->get_ref<std::string&>());
    }
    return envelope;
}

// --- errors ----------------------------------------------------------------------

BiometricUnlockError::BiometricUnlockError(Code code, std::int32_t status)
    : std::runtime_error(description(code, status)), code_(code), status_(status) {}

std::string BiometricUnlockError::description(Code code, std::int32_t status) {
    switch (code) {
    case Code::unexpected:
        return "Biometric unlock failed with keychain status " + std::to_string(status) + ".";
    case Code::canceled:
        return "Biometric unlock was cancelled.";
    case Code::unavailable:
        return "Biometric unlock is not available.";
    case Code::expired:
        return "Biometric unlock has expired. Unlock with your master password to renew it.";
    case Code::removalUnconfirmed:
        return "Biometric unlock could not be confirmed off.";
    }
    return "Biometric unlock is not available.";
}

} // namespace velmora
