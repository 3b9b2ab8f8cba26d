#pragma once

#include "core/history/EnvelopeLabels.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>

namespace velmora {

// The sealed blobs of the history database. A blob is
//
//   version (1 byte, 2) | key id length L (1..255) | key id (UTF-8) |
//   salt (32) | nonce (12) | ciphertext | tag (16)
//
// sealed with AES-256-GCM under deriveKey(master key, salt), over
// v2AADPrefix followed by the caller's associated data.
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

    // HKDF-SHA256 over the master key with the salt and hkdfInfo, 32 bytes.
    static SymmetricKey deriveKey(const SymmetricKey& masterKey, std::span<const std::uint8_t> salt);

    // Opens a blob. Throws Failure::invalidEnvelope for a malformed blob,
    // Failure::unsupportedVersion for another version byte, the lookup's own
    // error, and CryptoError::authenticationFailure when any byte, the key or
    // the associated data differ from what was sealed.
    static Bytes open(std::span<const std::uint8_t> blob, const KeyLookup& keyForID,
                      std::span<const std::uint8_t> associatedData);
};

} // namespace velmora
