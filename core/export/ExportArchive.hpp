#pragma once

#include "core/export/ExportCodingError.hpp"
#include "platform/crypto/AesGcm.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

struct ExportItem;

// The Argon2id parameters of a password-protected archive.
struct ExportKDF {
    std::string algorithm;
    std::int64_t memoryKiB = 0;
    std::int64_t iterations = 0;
    std::int64_t parallelism = 0;
    Bytes salt;

    // Every value inside the bounds a reader accepts, see ExportArchive.
    bool isAccepted() const;
    // Whether stretching a password with these values does much more work
    // than our writer's defaults (ExportArchive::slowKeyStretchWork), so that
    // opening the archive may take a while.
    bool isSlowToStretch() const;

    friend bool operator==(const ExportKDF&, const ExportKDF&) = default;
};

// The first line of every archive.
struct ExportHeader {
    std::string format;
    std::int64_t version = 0;
    std::string encryption;
    std::optional<ExportKDF> kdf;
    std::optional<Bytes> fileSalt;
    std::optional<std::string> cipher;
    Date exportedAt;
    std::string generator;

    bool isEncrypted() const { return encryption == "password"; }
    // Accepts the header or throws ExportArchiveError::unsupportedParameters:
    // "none" is always accepted; "password" needs an accepted kdf, the stream
    // cipher word and a file salt of 16 to 64 bytes; any other word is refused.
    void check() const;

    friend bool operator==(const ExportHeader&, const ExportHeader&) = default;
};

// The two keys that identify an archive, read before anything else.
struct ExportHeaderPrefix {
    std::string format;
    std::int64_t version = 0;
};

// The last record of every archive.
struct ExportEnd {
    std::string type = "end";
    std::int64_t items = 0;

    friend bool operator==(const ExportEnd&, const ExportEnd&) = default;
};

namespace ExportArchive {

inline constexpr std::string_view formatName = "velmora-export";
inline constexpr std::int64_t version = 1;
inline constexpr std::string_view cipherName = "aes-256-gcm-stream";
inline constexpr std::size_t maxRecordBytes = std::size_t{1} << 28;
inline constexpr std::size_t maxHeaderBytes = 65536;
// HKDF info of the file key.
inline constexpr std::string_view keyInfo = "velmora.export.v1";

inline constexpr std::string_view encryptionNone = "none";
inline constexpr std::string_view encryptionPassword = "password";
inline constexpr std::string_view kdfAlgorithm = "argon2id";

// What a writer uses when its caller names no cost.
inline constexpr std::int64_t defaultMemoryKiB = 65536;
inline constexpr std::int64_t defaultIterations = 3;
inline constexpr std::int64_t defaultParallelism = 4;
inline constexpr std::size_t kdfSaltBytes = 16;
inline constexpr std::size_t fileSaltBytes = 32;

// The accepted key-derivation cost, every bound included. An archive written
// by another program may name any cost inside them; one that asks for much
// more work than our writer's defaults is accepted but slow to open (below).
inline constexpr std::int64_t minMemoryKiB = 19456;
inline constexpr std::int64_t maxMemoryKiB = 1048576;
inline constexpr std::int64_t minIterations = 1;
inline constexpr std::int64_t maxIterations = 10;
inline constexpr std::int64_t minParallelism = 1;
inline constexpr std::int64_t maxParallelism = 16;
// Memory times passes, in KiB, above which opening an archive takes long
// enough to warn about: four times our writer's defaults (64 MiB, 3 passes).
inline constexpr std::int64_t slowKeyStretchWork = 4 * defaultMemoryKiB * defaultIterations;
inline constexpr std::size_t minSaltBytes = 16;
inline constexpr std::size_t maxSaltBytes = 64;

// The largest record a reader needs to take in whole to find out whether it
// carries at most `contentBytes` of content: that much as base64 (4 bytes for
// every 3, which also leaves a third for the escapes of a text) and 64 KiB
// for the record's keys and dates; never more than maxRecordBytes.
std::size_t largestRecordCarrying(std::int64_t contentBytes);

// 3 zero bytes, the chunk number as 8 bytes big-endian, 1 for the last chunk else 0.
AesGcm::Nonce nonce(std::uint64_t index, bool last);
// Fresh bytes from the secure random source.
Bytes randomBytes(std::size_t count);

// Compact JSON with sorted keys, as every archive writes it. Encoding
// throws ExportCodingError for a value JSON cannot carry (text that is not
// UTF-8, a date out of range).
std::string encodeHeader(const ExportHeader& header);
std::string encodeKDF(const ExportKDF& kdf);
std::string encodeEnd(const ExportEnd& end);
// The item alone, without "type".
std::string encodeItem(const ExportItem& item);
// The item's keys and "type":"item" in one flat object.
std::string encodeItemRecord(const ExportItem& item);

// Decoding ignores unknown keys; a missing required key or a value of the
// wrong JSON type throws ExportCodingError.
ExportHeaderPrefix decodeHeaderPrefix(std::span<const std::uint8_t> json);
ExportHeader decodeHeader(std::span<const std::uint8_t> json);
ExportKDF decodeKDF(std::span<const std::uint8_t> json);
ExportItem decodeItem(std::span<const std::uint8_t> json);

} // namespace ExportArchive

} // namespace velmora
