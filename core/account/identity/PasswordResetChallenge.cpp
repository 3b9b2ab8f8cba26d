/*
 * Reads a password-reset challenge from JSON, all or nothing. Each member is checked in turn and
 * the first failure returns none, so a caller never receives a partly filled challenge. The
 * wrapped key passes through two layers, Base64 and then its own JSON, before the remaining values
 * are moved into the result.
 */
#include "core/account/identity/PasswordResetChallenge.hpp"

#include "core/account/profile/AccountWireValues.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <exception>

namespace velmora {

namespace {

std::optional<std::string> resetStringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    // An absent member and one of another type look the same to the caller, so a numeric
    // "accountId" fails the whole challenge.
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

} // namespace

std::optional<PasswordResetChallenge> PasswordResetChallenge::fromJSON(std::string_view body) {
    const auto parsed = JSONReading::parseIfValid(body);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto challengeID = resetStringMember(*parsed, "challengeId");
    auto accountID = resetStringMember(*parsed, "accountId");
    const auto nonceText = resetStringMember(*parsed, "nonce");
    if (!challengeID || !accountID || !nonceText) return std::nullopt;
    auto nonce = AccountWireValues::lowercaseHex32(*nonceText);
    if (!nonce) return std::nullopt;
    const auto expires = parsed->find("expiresAt");
    if (expires == parsed->end()) return std::nullopt;
    const auto expiresAt = AccountWireValues::positiveInt64(*expires);
    if (!expiresAt) return std::nullopt;
    const auto wrapText = resetStringMember(*parsed, "protectedVaultKeyRecovery");
    if (!wrapText) return std::nullopt;
    const auto wrapJSON = Base64::decode(*wrapText);
    if (!wrapJSON) return std::nullopt;

    PasswordResetChallenge challenge;
    // The key decoder reports bad input by throwing. Catching it here keeps the one failure signal
    // of this function, none, for a malformed key as well.
    try {
        // Views the decoded bytes as text without copying, so they must stay alive during the
        // call.
        challenge.protectedVaultKeyRecovery = AccountCrypto::WrappedKey::decodeJSON(
            std::string_view(reinterpret_cast<const char*>(wrapJSON->data()), wrapJSON->size()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    challenge.challengeID = std::move(*challengeID);
    challenge.accountID = std::move(*accountID);
    challenge.nonce = std::move(*nonce);
    challenge.expiresAt = *expiresAt;
    return challenge;
}

} // namespace velmora
