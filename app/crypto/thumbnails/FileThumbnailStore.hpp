#pragma once

#include "app/crypto/thumbnails/FileThumbnailProvider.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "platform/foundation/Bytes.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace velmora {

// A clip's stored file thumbnail: PNG bytes sealed like a payload and kept in
// the payload store under the clip's id followed by "#thumb".
class FileThumbnailStore {
public:
    // Opens a sealed record (the encryption manager's decrypt); throws when it does not open.
    using OpenRecord = std::function<Bytes(const EncryptedData&)>;

    FileThumbnailStore(FileThumbnailProvider& provider, SecureStorageManager& storage, OpenRecord open,
                       Executor& concurrent);

    static std::string identifier(const std::string& itemID) { return itemID + "#thumb"; }

    // PNG bytes of the file's thumbnail (rendered, or from the memory cache).
    Task<std::optional<Bytes>> renderPNG(std::filesystem::path file, double width, double height, double scale);
    // The stored thumbnail of a clip; nullopt when there is none, it does not
    // open or it is not a PNG picture. Nothing is logged.
    Task<std::optional<Bytes>> load(std::string itemID);

private:
    FileThumbnailProvider& provider_;
    SecureStorageManager& storage_;
    OpenRecord open_;
    Executor& concurrent_;
};

} // namespace velmora
