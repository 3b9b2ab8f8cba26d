/*
 * Tries to read a payload in pieces first, and loads and opens the whole record only when that
 * gives nothing.
 */
#include "app/crypto/storage/ClipPayloadFileReader.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <optional>
#include <utility>

namespace velmora {

ClipPayloadFileReader::ClipPayloadFileReader(SecureStorageManager& storage, OpenRecord open,
                                             PayloadPieceReader::OpenInPieces openInPieces, Executor& background)
    : storage_(storage), open_(std::move(open)), openInPieces_(std::move(openInPieces)), background_(background) {}

// The identifier is taken by value because the coroutine goes on after the caller's argument may
// be gone; this reader must itself outlive the task.
Task<ClipboardData> ClipPayloadFileReader::read(std::string itemID) const {
    co_await resumeOn(background_);
    if (std::optional<ClipboardData> pieces = PayloadPieceReader::readOrLeaveWhole(storage_, itemID, openInPieces_)) {
        co_return std::move(*pieces);
    }
    std::optional<EncryptedData> record = storage_.readStoredPayload(itemID);
    Bytes opened = open_(*record);
    record.reset();
    ClipboardData data = ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(opened.data()), opened.size()));
    // Swapping with an empty buffer releases the memory, whereas clear() would keep the capacity.
    Bytes().swap(opened);
    co_return data;
}

} // namespace velmora
