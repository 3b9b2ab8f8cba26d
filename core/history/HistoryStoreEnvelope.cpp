#include "core/history/HistoryStoreEnvelope.hpp"

#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/foundation/Text.hpp"

#include <string_view>

namespace velmora {

HistoryStoreEnvelope::Failure::Failure(Code code, int version, const std::string& description)
    : std::runtime_error(description), code_(code), version_(version) {}

HistoryStoreEnvelope::Failure HistoryStoreEnvelope::Failure::unsupportedVersion(int version) {
    return Failure(Code::unsupportedVersion, version,
                   "Unsupported history envelope version " + std::to_string(version));
}
HistoryStoreEnvelope::Failure HistoryStoreEnvelope::Failure::invalidKeyID() {
    return Failure(Code::invalidKeyID, 0, "Invalid history envelope key id");
}
HistoryStoreEnvelope::Failure HistoryStoreEnvelope::Failure::emptyRowID() {
    return Failure(Code::emptyRowID, 0, "Empty history row id");
}
HistoryStoreEnvelope::Failure HistoryStoreEnvelope::Failure::invalidOverviewRevision() {
    return Failure(Code::invalidOverviewRevision, 0, "Invalid history overview revision");
}
HistoryStoreEnvelope::Failure HistoryStoreEnvelope::Failure::invalidEnvelope() {
    return Failure(Code::invalidEnvelope, 0, "Invalid history envelope");
}
HistoryStoreEnvelope::Failure HistoryStoreEnvelope::Failure::invalidMetaPadding() {
    return Failure(Code::invalidMetaPadding, 0, "Invalid history row padding");
}
HistoryStoreEnvelope::Failure HistoryStoreEnvelope::Failure::rowIDMismatch() {
    return Failure(Code::rowIDMismatch, 0, "History row id mismatch");
}

SymmetricKey HistoryStoreEnvelope::deriveKey(const SymmetricKey& masterKey, std::span<const std::uint8_t> salt) {
    return Hkdf::deriveKey(masterKey, salt, EnvelopeLabels::bytes(hkdfInfo), 32);
}

Bytes HistoryStoreEnvelope::open(std::span<const std::uint8_t> blob, const KeyLookup& keyForID,
                                 std::span<const std::uint8_t> associatedData) {
    if (blob.size() < 2) throw Failure::invalidEnvelope();
    if (blob[0] != envelopeVersion) throw Failure::unsupportedVersion(blob[0]);
    const std::size_t keyIdLength = blob[1];
    if (keyIdLength == 0 || blob.size() < 2 + keyIdLength + saltSize + nonceSize + tagSize) {
        throw Failure::invalidEnvelope();
    }
    const std::string keyId(reinterpret_cast<const char*>(blob.data() + 2), keyIdLength);
    if (!Text::isValidUtf8(keyId)) throw Failure::invalidEnvelope();

    const auto salt = blob.subspan(2 + keyIdLength, saltSize);
    const std::size_t nonceOffset = 2 + keyIdLength + saltSize;
    const std::size_t ciphertextOffset = nonceOffset + nonceSize;
    const std::size_t ciphertextLength = blob.size() - ciphertextOffset - tagSize;
    AesGcm::Nonce nonce(blob.subspan(nonceOffset, nonceSize));
    const auto ciphertext = blob.subspan(ciphertextOffset, ciphertextLength);
    AesGcm::SealedBox box(nonce, Bytes(ciphertext.begin(), ciphertext.end()),
                          blob.subspan(blob.size() - tagSize, tagSize));

    const SymmetricKey masterKey = keyForID(keyId);
    const SymmetricKey blobKey = deriveKey(masterKey, salt);

    Bytes cipherAssociatedData = EnvelopeLabels::copy(v2AADPrefix);
    cipherAssociatedData.insert(cipherAssociatedData.end(), associatedData.begin(), associatedData.end());
    return AesGcm::open(box, blobKey, cipherAssociatedData);
}

} // namespace velmora
