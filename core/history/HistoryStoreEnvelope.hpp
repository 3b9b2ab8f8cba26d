#pragma once

#include "core/history/EnvelopeLabels.hpp"
#include "core/history/HistoryStoreOverview.hpp"
#include "core/history/HistoryStoreRowMetadata.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

class FlatJSONObject;

// The sealed blobs of the history database. A blob is
//
//   version (1 byte, 2) | key id length L (1..255) | key id (UTF-8) |
//   salt (32) | nonce (12) | ciphertext | tag (16)
//
// sealed with AES-256-GCM under deriveKey(master key, salt), over
// v2AADPrefix followed by the caller's associated data. The associated data
// binds a blob to its kind and row:
//
//   header row          metaLabel + row id
//   Recently Deleted    recentlyDeletedMetaLabel + row id
//   overview            overviewLabel + row id + revision (8 bytes, big-endian)
//   migration record    migrationRecordLabel
//
// The plaintext of a header row is its JSON with "overviewRevision" added,
// behind a 4-byte big-endian length and padded with zeros to a multiple of
// 512 bytes, so a row's size tells little about its content. Nothing here
// holds a key: the row-level functions take the caller's seal/open functions.
class HistoryStoreEnvelope {
public:
    static constexpr std::uint8_t envelopeVersion = 2;
    static constexpr std::size_t saltSize = 32;
    static constexpr std::size_t nonceSize = 12;
    static constexpr std::size_t tagSize = 16;
    static constexpr std::string_view v2AADPrefix = EnvelopeLabels::v2AADPrefix;
    static constexpr std::string_view hkdfInfo = EnvelopeLabels::hkdfInfo;
    static constexpr std::string_view metaLabel = EnvelopeLabels::metaLabel;
    static constexpr std::string_view overviewLabel = EnvelopeLabels::overviewLabel;
    static constexpr std::string_view recentlyDeletedMetaLabel = EnvelopeLabels::recentlyDeletedMetaLabel;
    static constexpr std::string_view migrationRecordLabel = EnvelopeLabels::migrationRecordLabel;
    static constexpr std::size_t metaPaddingBlockSize = 512;
    static constexpr std::size_t maxSearchableCharacters = HistoryStoreOverview::maxSearchableCharacters;

    using Overview = HistoryStoreOverview;

    class Failure : public std::runtime_error {
    public:
        enum class Code {
            unsupportedVersion,
            invalidKeyID,
            emptyRowID,
            invalidOverviewRevision,
            invalidEnvelope,
            invalidMetaPadding,
            rowIDMismatch,
        };

        static Failure unsupportedVersion(int version);
        static Failure invalidKeyID();
        static Failure emptyRowID();
        static Failure invalidOverviewRevision();
        static Failure invalidEnvelope();
        static Failure invalidMetaPadding();
        static Failure rowIDMismatch();

        Code code() const { return code_; }
        // The version byte of unsupportedVersion; 0 for the other cases.
        int version() const { return version_; }

        friend bool operator==(const Failure& lhs, const Failure& rhs) {
            return lhs.code_ == rhs.code_ && lhs.version_ == rhs.version_;
        }

    private:
        Failure(Code code, int version, const std::string& description);
        Code code_;
        int version_;
    };

    // Gives the master key of a key id; may throw, which ends the opening.
    using KeyLookup = std::function<SymmetricKey(const std::string& keyId)>;

    // The caller's sealing: (plaintext, associated data) -> sealed blob.
    using SealFunction = std::function<Bytes(std::span<const std::uint8_t>, std::span<const std::uint8_t>)>;
    // The caller's opening: (sealed blob, associated data) -> plaintext; throws when it does not open.
    using OpenFunction = std::function<Bytes(std::span<const std::uint8_t>, std::span<const std::uint8_t>)>;

    template <typename Row>
    struct OpenedMeta {
        Row row;
        std::int64_t overviewRevision;
    };

    // Seals under the key with a fresh salt and nonce. Throws
    // Failure::invalidKeyID for a key id that is empty or above 255 bytes.
    static Bytes seal(std::span<const std::uint8_t> plaintext, const SymmetricKey& key, const std::string& keyId,
                      std::span<const std::uint8_t> associatedData);

    // HKDF-SHA256 over the master key with the salt and hkdfInfo, 32 bytes.
    static SymmetricKey deriveKey(const SymmetricKey& masterKey, std::span<const std::uint8_t> salt);

    // Opens a blob. Throws Failure::invalidEnvelope for a malformed blob,
    // Failure::unsupportedVersion for another version byte, the lookup's own
    // error, and CryptoError::authenticationFailure when any byte, the key or
    // the associated data differ from what was sealed.
    static Bytes open(std::span<const std::uint8_t> blob, const KeyLookup& keyForID,
                      std::span<const std::uint8_t> associatedData);
    // Opens with a known key; the blob's key id is read but not used.
    static Bytes open(std::span<const std::uint8_t> blob, const SymmetricKey& key,
                      std::span<const std::uint8_t> associatedData);

    static Bytes metaAAD(const std::string& rowID, std::string_view label);
    static Bytes overviewAAD(const std::string& rowID, std::int64_t revision);
    static Bytes padMeta(std::span<const std::uint8_t> json);
    static Bytes unpadMeta(std::span<const std::uint8_t> padded);
    // The same as a view into `padded`.
    static std::span<const std::uint8_t> unpaddedMeta(std::span<const std::uint8_t> padded);

    // Seals a header row (its JSON with "overviewRevision", padded) bound to its
    // id and `label`. Defined in HistoryStoreEnvelopeRows.hpp.
    template <HistoryStoreRowMetadata Row>
    static Bytes sealMeta(const Row& row, std::int64_t overviewRevision, std::string_view label,
                          const SealFunction& seal);

    // Opens a header row sealed for `rowID` and `label`; Failure::rowIDMismatch
    // when the row inside names another id. Defined in HistoryStoreEnvelopeRows.hpp.
    template <HistoryStoreRowMetadata Row>
    static OpenedMeta<Row> openMeta(std::span<const std::uint8_t> sealed, const std::string& rowID,
                                    std::string_view label, const OpenFunction& open);

    static Bytes sealOverview(const Overview& overview, const std::string& rowID, std::int64_t overviewRevision,
                              const SealFunction& seal);
    static Overview openOverview(std::span<const std::uint8_t> sealed, const std::string& rowID,
                                 std::int64_t overviewRevision, const OpenFunction& open);

private:
    static std::span<const std::uint8_t> asBytes(std::string_view text) {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
    // Removes "overviewRevision" from a decoded header row: 0 when absent;
    // Failure::invalidOverviewRevision when negative or not an integer.
    static std::int64_t takeOverviewRevision(nlohmann::ordered_json& wire);
    // The same over a quickly read row: none where takeOverviewRevision would fail.
    static std::optional<std::int64_t> flatOverviewRevision(const FlatJSONObject& wire);
};

} // namespace velmora
