/*
 * Makes and checks the HMAC tags that show a deletion record was written by a holder of the right
 * secret, with one class for the account and one for a pair of peers. Each constructor derives a
 * working key from the secret it is given; minting tags a message built from the record's fields,
 * and verifying mints again and compares. Writer and reader must therefore build identical bytes:
 * a change to field order, width or label makes existing witnesses fail.
 */
#include "core/sync/SyncDeletionWitness.hpp"

#include "core/sync/SyncLengthPrefixed.hpp"
#include "core/sync/SyncWitnessLabels.hpp"
#include "platform/crypto/ConstantTime.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/HmacSha256.hpp"

#include <span>

namespace velmora {

namespace {

std::span<const std::uint8_t> witnessTextBytes(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The secret itself never keys a tag. `info` selects the derived key, so the same secret under
// another label gives an unrelated one.
SymmetricKey derivedWitnessKey(const SymmetricKey& inputKey, std::string_view info) {
    return Hkdf::deriveKey(inputKey, {}, witnessTextBytes(info), 32);
}

// Most significant byte first: version 258 appends six zero bytes, then 1 and 2. Going through the
// unsigned type gives negative versions a fixed pattern as well.
void appendVersion(Bytes& out, std::int64_t version) {
    const auto bits = static_cast<std::uint64_t>(version);
    for (int shift = 56; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

Bytes witnessTag(const Bytes& message, const SymmetricKey& key) {
    auto mac = HmacSha256::authenticationCode(message, key);
    return Bytes(mac.begin(), mac.end());
}

// The length prefixes keep field boundaries unambiguous, since bytes cannot move from one field to
// its neighbour without changing the message. In the reservation each 4 is a prefix and the 8 is
// the version.
Bytes accountVersionedMessage(std::string_view itemID, std::int64_t version) {
    Bytes message;
    message.reserve(4 + SyncWitnessLabels::accountVersionedMessage.size() + 4 + itemID.size() + 8);
    appendSyncLengthPrefixed(message, SyncWitnessLabels::accountVersionedMessage);
    appendSyncLengthPrefixed(message, itemID);
    appendVersion(message, version);
    return message;
}

} // namespace

SyncDeletionWitness::SyncDeletionWitness(const SymmetricKey& vaultKey)
    : key_(derivedWitnessKey(vaultKey, SyncWitnessLabels::accountKeyInfo)) {}

Bytes SyncDeletionWitness::mint(std::string_view itemID, std::int64_t version) const {
    return witnessTag(accountVersionedMessage(itemID, version), key_);
}

// The id needs no prefix because it runs to the end of the message. With no version in it, an item
// has the same tag at every version.
Bytes SyncDeletionWitness::mintIDOnly(std::string_view itemID) const {
    Bytes message(SyncWitnessLabels::accountIDOnlyMessage.begin(), SyncWitnessLabels::accountIDOnlyMessage.end());
    message.insert(message.end(), itemID.begin(), itemID.end());
    return witnessTag(message, key_);
}

bool SyncDeletionWitness::verify(const std::optional<Bytes>& witness, std::string_view itemID,
                                 std::int64_t version) const {
    if (!witness) return false;
    // Both forms are computed and compared whatever the first answer, so the
    // time says nothing about which form nearly matched.
    const bool bound = constantTimeEquals(*witness, mint(itemID, version));
    const bool idOnly = constantTimeEquals(*witness, mintIDOnly(itemID));
    // A correct version-bound tag for version 0 is refused, while an id-only tag passes at version
    // 0 or 7 alike.
    return (bound && version > 0) || idOnly;
}

SyncPeerDeletionWitness::SyncPeerDeletionWitness(const SymmetricKey& frameKey)
    : key_(derivedWitnessKey(frameKey, SyncWitnessLabels::peerKeyInfo)) {}

// Naming the sender ties the tag to one direction: both peers hold the same key, yet a record
// minted by one does not verify as the other's.
Bytes SyncPeerDeletionWitness::message(std::string_view senderPeerID, std::string_view itemID, std::int64_t version) {
    Bytes message;
    message.reserve(4 + SyncWitnessLabels::peerMessage.size() + 4 + senderPeerID.size() + 4 + itemID.size() + 8);
    appendSyncLengthPrefixed(message, SyncWitnessLabels::peerMessage);
    appendSyncLengthPrefixed(message, senderPeerID);
    appendSyncLengthPrefixed(message, itemID);
    appendVersion(message, version);
    return message;
}

Bytes SyncPeerDeletionWitness::mint(std::string_view senderPeerID, std::string_view itemID,
                                    std::int64_t version) const {
    return witnessTag(message(senderPeerID, itemID, version), key_);
}

bool SyncPeerDeletionWitness::verify(const std::optional<Bytes>& witness, std::string_view senderPeerID,
                                     std::string_view itemID, std::int64_t version) const {
    if (!witness || version <= 0) return false;
    return constantTimeEquals(*witness, mint(senderPeerID, itemID, version));
}

} // namespace velmora
