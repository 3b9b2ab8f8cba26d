#pragma once

#include "app/crypto/storage/PayloadPieceReader.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/envelope/EncryptedData.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <string>

namespace velmora {

class SecureStorageManager;

// Reads a clip's payload straight from its file for a look that is not repeated soon (a popup
// row's picture), on the background executor: the read cache is neither asked nor filled (a
// large picture's record would stay there, tens of megabytes, for a read that does not come),
// and each stage's bytes go as soon as the next stage holds what it needs: the file's text once
// its record is read, the record once it is opened, the opened text once the payload is read
// from it. The awaiter resumes where it awaited.
class ClipPayloadFileReader {
public:
    // Opens a sealed record (the encryption manager's decrypt); throws when it does not open.
    using OpenRecord = std::function<Bytes(const EncryptedData&)>;

    // A large record is read in pieces through `openInPieces` (see PayloadPieceReader); the rest,
    // and a record that does not read so, open whole through `open`.
    ClipPayloadFileReader(SecureStorageManager& storage, OpenRecord open, PayloadPieceReader::OpenInPieces openInPieces,
                          Executor& background);

    // The clip's payload; throws StorageError (fileNotFound when there is no file), the opening's
    // error, or DecodingError.
    Task<ClipboardData> read(std::string itemID) const;

private:
    SecureStorageManager& storage_;
    OpenRecord open_;
    PayloadPieceReader::OpenInPieces openInPieces_;
    Executor& background_;
};

} // namespace velmora
