#pragma once

#include "app/model/ClipboardData.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "platform/crypto/AesGcm.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class SecureStorageManager;

// Reads a clip's payload from its stored file a piece at a time, for a large picture: the file
// is read through once to find its record's small values, then its ciphertext's Base64 is
// decoded, opened and read as the payload's JSON piece by piece, and the picture's Base64 is
// decoded into the picture as it goes. Held at the end: the picture and the payload's other
// values, never the file's text, the ciphertext or the plaintext whole. Nothing opened is used
// or handed on before the record's tag has been checked, and on any failure the picture and
// the rest of the plaintext are wiped before the error leaves.
//
// The file format is the one readStoredPayload reads; the result is the payload decrypt and
// ClipboardData::decode give for it. A record it does not read this way (a small file, another
// version or algorithm, a layout it cannot split) gives nullopt; a record that does not open or
// read throws, without logging: the caller reads it whole then, and that read says why.
class PayloadPieceReader {
public:
    // The ciphertext's opener for a record's header (EncryptionManager::pieceOpener); none for
    // a record that opens only whole.
    using OpenInPieces = std::function<std::unique_ptr<AesGcm::PieceOpener>(const EncryptedData& header)>;

    struct Options {
        // The file's bytes read at a time.
        std::size_t pieceSize = std::size_t{1} << 20;
        // Smaller files read whole (where the pieces would save little).
        std::uint64_t smallestFile = std::uint64_t{1} << 20;
    };

    static std::optional<ClipboardData> read(const SecureStorageManager& storage, const std::string& itemID,
                                             const OpenInPieces& open, const Options& options);
    static std::optional<ClipboardData> read(const SecureStorageManager& storage, const std::string& itemID,
                                             const OpenInPieces& open) {
        return read(storage, itemID, open, Options{});
    }
    // As read, with a failure noted in the log (at debug level: the whole read that follows
    // reports it) and given as nullopt.
    static std::optional<ClipboardData> readOrLeaveWhole(const SecureStorageManager& storage, const std::string& itemID,
                                                         const OpenInPieces& open);
};

} // namespace velmora
