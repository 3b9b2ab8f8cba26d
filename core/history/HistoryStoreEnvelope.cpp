/*
 * Seals and opens versioned AES-GCM blobs and prepares what goes into them: associated data that
 * ties a blob to its row, zero padding for header rows, and the revision number carried in their
 * JSON. Sealing draws a fresh salt and nonce, derives a key for that one blob from the master key
 * and writes the parts in a fixed order. Opening cuts the blob at the same offsets, derives the
 * same key from the stored salt and decrypts. The overview functions build the associated data and
 * the JSON, but leave the encryption to functions passed in by the caller.
 */
#include "core/history/HistoryStoreEnvelope.hpp"

#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/FlatJSONObject.hpp"
#include "platform/foundation/Text.hpp"

#include <array>
#include <climits>
#include <cstdint>
#include <string_view>
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"
#include <nlohmann/json.hpp>

namespace velmora {

HistoryStoreEnvelope::Failure::Failure(Code code, int version, const std::string& description)
    : std::runtime_error(description), code_(code), version_(version) {}

// The version takes part in operator==, so failures for versions 3 and 4 compare as different.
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

// The same master key and salt give the same key again, which is how opening recovers it from the
// salt in the blob. Changing hkdfInfo or the length would make existing blobs unreadable.
SymmetricKey HistoryStoreEnvelope::deriveKey(const SymmetricKey& masterKey, std::span<const std::uint8_t> salt) {
    return Hkdf::deriveKey(masterKey, salt, EnvelopeLabels::bytes(hkdfInfo), 32);
}

namespace {

// The parts of a well-formed blob, as views into it.
struct BlobParts {
    // None of these views owns its bytes, so the blob given to splitBlob must outlive them.
    std::string_view keyId;
    std::span<const std::uint8_t> salt;
    std::span<const std::uint8_t> nonce;
    std::span<const std::uint8_t> ciphertext;
    std::span<const std::uint8_t> tag;
};

// Checks the form only, before any key is needed; whether the content is genuine is decided by the
// tag in openParts.
BlobParts splitBlob(std::span<const std::uint8_t> blob) {
    using Envelope = HistoryStoreEnvelope;
    if (blob.size() < 2) throw Envelope::Failure::invalidEnvelope();
    // Tested ahead of the lengths, so a blob of another version is reported as such and not as
    // malformed.
    if (blob[0] != Envelope::envelopeVersion) throw Envelope::Failure::unsupportedVersion(blob[0]);
    const std::size_t keyIdLength = blob[1];
    // With a 5-byte key id the blob needs at least 2 + 5 + 32 + 12 + 16 = 67 bytes; at exactly 67
    // the ciphertext is empty. This test also keeps the subtraction for the ciphertext length from
    // wrapping.
    if (keyIdLength == 0 ||
        blob.size() < 2 + keyIdLength + Envelope::saltSize + Envelope::nonceSize + Envelope::tagSize) {
        throw Envelope::Failure::invalidEnvelope();
    }
    BlobParts parts;
    parts.keyId = std::string_view(reinterpret_cast<const char*>(blob.data() + 2), keyIdLength);
    if (!Text::isValidUtf8(parts.keyId)) throw Envelope::Failure::invalidEnvelope();
    // For a 5-byte key id the salt starts at 7, the nonce at 39 and the ciphertext at 51.
    const std::size_t nonceOffset = 2 + keyIdLength + Envelope::saltSize;
    const std::size_t ciphertextOffset = nonceOffset + Envelope::nonceSize;
    parts.salt = blob.subspan(2 + keyIdLength, Envelope::saltSize);
    parts.nonce = blob.subspan(nonceOffset, Envelope::nonceSize);
    parts.ciphertext = blob.subspan(ciphertextOffset, blob.size() - ciphertextOffset - Envelope::tagSize);
    parts.tag = blob.subspan(blob.size() - Envelope::tagSize, Envelope::tagSize);
    return parts;
}

Bytes openParts(const BlobParts& parts, const SymmetricKey& masterKey, std::span<const std::uint8_t> associatedData) {
    const AesGcm::Nonce nonce(parts.nonce);
    const SymmetricKey blobKey = HistoryStoreEnvelope::deriveKey(masterKey, parts.salt);
    // Must wrap the associated data just as seal does, or the tag will not verify.
    const V2CipherAssociatedData cipherData(associatedData);
    return AesGcm::openDetached(parts.ciphertext, parts.tag, nonce, blobKey, cipherData.bytes());
}

} // namespace

Bytes HistoryStoreEnvelope::seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key,
                                 const std::string& keyId, std::span<const std::uint8_t> associatedData) {
    // The length is stored in a single byte, and splitBlob refuses a length of zero.
    if (keyId.empty() || keyId.size() > 255) throw Failure::invalidKeyID();
    // Salt and nonce come from one draw of the secure random source.
    std::array<std::uint8_t, saltSize + nonceSize> fresh;
    Random::fill(fresh);
    // A view into `fresh`, which has to stay alive until the salt is copied into the blob.
    const std::span<const std::uint8_t> salt = std::span<const std::uint8_t>(fresh).first(saltSize);
    const AesGcm::Nonce nonce(std::span<const std::uint8_t>(fresh).subspan(saltSize));
    const SymmetricKey blobKey = deriveKey(key, salt);
    const V2CipherAssociatedData cipherData(associatedData);
    AesGcm::Detached sealed = AesGcm::sealDetached(plaintext, blobKey, nonce, cipherData.bytes());

    Bytes blob;
    blob.reserve(2 + keyId.size() + saltSize + nonceSize + sealed.ciphertext.size() + tagSize);
    blob.push_back(envelopeVersion);
    blob.push_back(static_cast<std::uint8_t>(keyId.size()));
    blob.insert(blob.end(), keyId.begin(), keyId.end());
    blob.insert(blob.end(), salt.begin(), salt.end());
    blob.insert(blob.end(), nonce.bytes().begin(), nonce.bytes().end());
    blob.insert(blob.end(), sealed.ciphertext.begin(), sealed.ciphertext.end());
    blob.insert(blob.end(), sealed.tag.begin(), sealed.tag.end());
    return blob;
}

Bytes HistoryStoreEnvelope::open(std::span<const std::uint8_t> blob, const KeyLookup& keyForID,
                                 std::span<const std::uint8_t> associatedData) {
    // A malformed blob throws here, before the lookup is called.
    const BlobParts parts = splitBlob(blob);
    const SymmetricKey masterKey = keyForID(std::string(parts.keyId));
    return openParts(parts, masterKey, associatedData);
}

Bytes HistoryStoreEnvelope::open(std::span<const std::uint8_t> blob, const SymmetricKey& key,
                                 std::span<const std::uint8_t> associatedData) {
    return openParts(splitBlob(blob), key, associatedData);
}

// Sealing and opening both rebuild these bytes, so a change to their order or content locks out
// rows already stored.
Bytes HistoryStoreEnvelope::metaAAD(const std::string& rowID, std::string_view label) {
    if (rowID.empty()) throw Failure::emptyRowID();
    Bytes bytes(label.begin(), label.end());
    bytes.insert(bytes.end(), rowID.begin(), rowID.end());
    return bytes;
}

Bytes HistoryStoreEnvelope::overviewAAD(const std::string& rowID, std::int64_t revision) {
    if (rowID.empty()) throw Failure::emptyRowID();
    if (revision < 0) throw Failure::invalidOverviewRevision();
    Bytes bytes = metaAAD(rowID, overviewLabel);
    const auto value = static_cast<std::uint64_t>(revision);
    // The highest byte goes first and the width is fixed: revision 258 ends in the bytes 1, 2
    // after six zeros. An overview sealed at revision 3 does not open at revision 4.
    for (int shift = 56; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(value >> shift));
    return bytes;
}

Bytes HistoryStoreEnvelope::padMeta(std::span<const std::uint8_t> json) {
    // The length prefix has four bytes and could not hold a larger size.
    if (json.size() > 0xFFFFFFFFULL) throw Failure::invalidMetaPadding();
    const std::size_t unpadded = 4 + json.size();
    // The outer remainder avoids a whole extra block when the data already fits: 508 bytes of JSON
    // give 512, while 509 give 1024.
    const std::size_t total = unpadded + (metaPaddingBlockSize - unpadded % metaPaddingBlockSize) % metaPaddingBlockSize;
    Bytes padded;
    padded.reserve(total);
    const auto length = static_cast<std::uint32_t>(json.size());
    for (int shift = 24; shift >= 0; shift -= 8) padded.push_back(static_cast<std::uint8_t>(length >> shift));
    padded.insert(padded.end(), json.begin(), json.end());
    padded.resize(total, 0);
    return padded;
}

Bytes HistoryStoreEnvelope::unpadMeta(std::span<const std::uint8_t> padded) {
    const std::span<const std::uint8_t> json = unpaddedMeta(padded);
    return Bytes(json.begin(), json.end());
}

// The result points into `padded`, so the caller must keep that buffer alive while using it.
std::span<const std::uint8_t> HistoryStoreEnvelope::unpaddedMeta(std::span<const std::uint8_t> padded) {
    const std::size_t total = padded.size();
    // An empty buffer passes the block test, so the minimum size is needed before the prefix is
    // read.
    if (total < 4 || total % metaPaddingBlockSize != 0) throw Failure::invalidMetaPadding();
    const std::uint64_t length = (std::uint64_t{padded[0]} << 24) | (std::uint64_t{padded[1]} << 16) |
                                 (std::uint64_t{padded[2]} << 8) | std::uint64_t{padded[3]};
    // The first test keeps the length inside the buffer and the subtraction from wrapping. The
    // second allows at most 511 padding bytes: a total of 1024 with length 508 is refused, since
    // padMeta would have produced 512.
    if (4 + length > total || total - (4 + length) > metaPaddingBlockSize - 1) throw Failure::invalidMetaPadding();
    // Every padding byte is looked at, with no early way out: the loop is
    // then one pass over whole words rather than a test per byte.
    std::uint8_t stray = 0;
    for (std::size_t i = 4 + length; i < total; ++i) stray |= padded[i];
    if (stray != 0) throw Failure::invalidMetaPadding();
    return padded.subspan(4, static_cast<std::size_t>(length));
}

std::int64_t HistoryStoreEnvelope::takeOverviewRevision(nlohmann::ordered_json& wire) {
    if (!wire.is_object()) throw Failure::invalidEnvelope();
    const auto found = wire.find("overviewRevision");
    if (found == wire.end()) return 0;
    // is_number_integer is also true for unsigned values, so those too large for a signed 64-bit
    // integer are refused before the conversion.
    if (!found->is_number_integer() || (found->is_number_unsigned() && found->get<std::uint64_t>() > INT64_MAX)) {
        throw Failure::invalidOverviewRevision();
    }
    const auto revision = found->get<std::int64_t>();
    if (revision < 0) throw Failure::invalidOverviewRevision();
    // Leaves only the row's own fields for Row::fromJson, undoing what sealMeta added.
    wire.erase(found);
    return revision;
}

std::optional<std::int64_t> HistoryStoreEnvelope::flatOverviewRevision(const FlatJSONObject& wire) {
    const FlatJSONObject::Value* found = wire.find("overviewRevision");
    if (found == nullptr) return 0;
    if (found->kind == FlatJSONObject::Value::Kind::unsignedInteger) {
        return static_cast<std::int64_t>(found->unsignedInteger);
    }
    // A negative number or a non-integer gives no value instead of throwing; openMeta then parses
    // the row as a document, where takeOverviewRevision raises the error.
    if (found->kind == FlatJSONObject::Value::Kind::integer && found->integer >= 0) return found->integer;
    return std::nullopt;
}

// The revision goes into the associated data and not into the JSON, so the caller has to keep it
// elsewhere to open the overview again.
Bytes HistoryStoreEnvelope::sealOverview(const Overview& overview, const std::string& rowID,
                                         std::int64_t overviewRevision, const SealFunction& seal) {
    const std::string json = FoundationJSONWriter().write(overview.toJson());
    const Bytes associatedData = overviewAAD(rowID, overviewRevision);
    return seal(asBytes(json), associatedData);
}

HistoryStoreEnvelope::Overview HistoryStoreEnvelope::openOverview(std::span<const std::uint8_t> sealed,
                                                                  const std::string& rowID,
                                                                  std::int64_t overviewRevision,
                                                                  const OpenFunction& open) {
    const Bytes associatedData = overviewAAD(rowID, overviewRevision);
    const Bytes json = open(sealed, associatedData);
    // Overviews are flat objects: most are read without building a document.
    const std::string_view text(reinterpret_cast<const char*>(json.data()), json.size());
    // If either quick step yields nothing, the full parser below reads the same bytes and decides
    // whether they are valid.
    if (const auto flat = FlatJSONObject::parse(text)) {
        if (auto overview = Overview::fromFlatJSON(*flat)) return std::move(*overview);
    }
    return Overview::fromJson(JSONReading::parseOrdered(json));
}

} // namespace velmora
