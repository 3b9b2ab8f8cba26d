/*
 * Keeps a signed record of the audit chain's end in the keychain: the last sequence number and
 * entry hash, with an HMAC over both. Loading takes over these values only when the MAC matches,
 * and saving signs and stores a new pair. The two share chainTipUnreadable_: a read that throws
 * while loading blocks later saves, so loading has to come first for that to work. Both do nothing
 * when the key is missing or ephemeral.
 */
#include "app/security/audit/SecurityAuditLogger.hpp"

#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/security/audit/SecurityAuditText.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

std::string SecurityAuditLogger::tipMAC(std::int64_t sequence, const std::string& lastEntryHash,
                                        const SymmetricKey& key) {
    // Sequence 42 with hash "abc" signs the text "42|abc". The number holds no "|", so the first
    // one always ends it. Changing this form would make stored tips fail their check.
    const std::string text = std::to_string(sequence) + "|" + lastEntryHash;
    return Base64::encode(HmacSha256::authenticationCode(auditText::bytes(text), key));
}

// The MAC covers the two values and not this JSON text, so key order and spacing do not affect the
// check.
std::string SecurityAuditLogger::encodeChainTip(const AuditChainTip& tip) {
    nlohmann::ordered_json object;
    object["sequence"] = tip.sequence;
    object["lastEntryHash"] = tip.lastEntryHash;
    object["tipMAC"] = tip.tipMAC;
    return FoundationJSONWriter().write(object);
}

std::optional<SecurityAuditLogger::AuditChainTip> SecurityAuditLogger::decodeChainTip(const Bytes& bytes) {
    const auto parsed = JSONReading::parseIfValid(bytes);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const auto& value = *parsed;
    const auto sequence = value.find("sequence");
    const auto hash = value.find("lastEntryHash");
    const auto mac = value.find("tipMAC");
    if (sequence == value.end() || hash == value.end() || mac == value.end()) return std::nullopt;
    // Types are checked first so that the conversions below cannot throw. A sequence stored as
    // "42" or 42.5 is rejected.
    if (!sequence->is_number_integer() || !hash->is_string() || !mac->is_string()) return std::nullopt;
    return AuditChainTip{sequence->get<std::int64_t>(), hash->get<std::string>(), mac->get<std::string>()};
}

// An empty result means that nothing is stored or that it does not decode. A keychain exception
// passes through, and loadChainTip relies on that difference.
std::optional<SecurityAuditLogger::AuditChainTip> SecurityAuditLogger::readChainTip() {
    const auto bytes = environment_.keychain.retrieveData(tipAccount, false, false, KeychainImplementation::fileBased,
                                                          true);
    if (!bytes) return std::nullopt;
    return decodeChainTip(*bytes);
}

// Gives one empty answer for a tip that is absent, unreadable, malformed or wrongly signed. Unlike
// loadChainTip it changes no state of the logger.
std::optional<SecurityAuditLogger::AuditChainTip> SecurityAuditLogger::authenticatedChainTip(const SymmetricKey& key) {
    std::optional<AuditChainTip> tip;
    try {
        tip = readChainTip();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!tip) return std::nullopt;
    if (tipMAC(tip->sequence, tip->lastEntryHash, key) != tip->tipMAC) {
        logger_.error("Audit chain tip MAC mismatch — refusing to trust tip");
        return std::nullopt;
    }
    return tip;
}

void SecurityAuditLogger::loadChainTip() {
    if (isEphemeralKey_ || !auditSigningKey_) return;
    std::optional<AuditChainTip> tip;
    try {
        tip = readChainTip();
    } catch (const std::exception& error) {
        // Set only when the read throws. An absent tip leaves it clear, so a first tip can still
        // be saved.
        chainTipUnreadable_ = true;
        logger_.error("Audit chain tip could not be read — tip updates suspended for this session so the stored "
                      "high-water mark is not lowered (CLIP-917): {}",
                      {pub(error.what())});
        return;
    }
    if (!tip) return;
    if (tipMAC(tip->sequence, tip->lastEntryHash, *auditSigningKey_) != tip->tipMAC) {
        logger_.error("Audit chain tip MAC mismatch — refusing to trust tip");
        return;
    }
    entrySequence_ = tip->sequence;
    // A tip with an empty hash still sets the sequence, but leaves the previous hash as it was.
    if (!tip->lastEntryHash.empty()) previousEntryHash_ = tip->lastEntryHash;
}

void SecurityAuditLogger::saveChainTip(std::int64_t sequence, const std::string& lastEntryHash) {
    if (isEphemeralKey_ || !auditSigningKey_) return;
    if (chainTipUnreadable_) {
        logger_.error("Audit chain tip not saved: the stored tip could not be read at launch, and overwriting it "
                      "could lower the high-water mark (CLIP-917)");
        return;
    }
    const AuditChainTip tip{sequence, lastEntryHash, tipMAC(sequence, lastEntryHash, *auditSigningKey_)};
    const std::string text = encodeChainTip(tip);
    try {
        environment_.keychain.storeData(Bytes(text.begin(), text.end()), tipAccount, KeychainWriteMode::addOrUpdate,
                                        KeychainImplementation::fileBased);
    } catch (const std::exception& error) {
        // A failed write is logged and not thrown, so the caller carries on.
        logger_.error("Failed to persist audit chain tip: {}", {pub(error.what())});
    }
}

} // namespace velmora
