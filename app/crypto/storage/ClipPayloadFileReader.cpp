#include "app/crypto/storage/ClipPayloadFileReader.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <optional>
#include <utility>

namespace velmora {

ClipPayloadFileReader::ClipPayloadFileReader(SecureStorageManager& storage, OpenRecord open, Executor& background)
    : storage_(storage), open_(std::move(open)), background_(background) {}

Task<ClipboardData> ClipPayloadFileReader::read(std::string itemID) const {
    co_await resumeOn(background_);
    std::optional<EncryptedData> record = storage_.readStoredPayload(itemID);
    Bytes opened = open_(*record);
    record.reset();
    ClipboardData data = ClipboardData::decode(std::string_view(reinterpret_cast<const char*>(opened.data()), opened.size()));
    Bytes().swap(opened);
    co_return data;
}

} // namespace velmora
