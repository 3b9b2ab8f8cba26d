#include "app/history/ClipboardManager.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"

namespace velmora {

Task<std::optional<ClipboardData>> ClipboardManager::storeRecognizedText(
    std::string id, OCRResult result, bool holdsSecret, std::function<ClipboardPreview(const ClipboardData&)> preview) {
    std::weak_ptr<bool> alive = alive_;
    auto held = [&] { return alive.lock() && holdsCapturedItem(id); };
    if (!held()) {
        logger_.debug("OCR finished for a clip no longer in history; nothing stored");
        co_return std::nullopt;
    }
    // In line with the clip's edits, titles and notes: each reads the payload
    // as the one before it left it, so neither loses the other's change.
    auto enter = rewrites_.enter(id);
    const auto lease = co_await std::move(enter);
    if (!held()) {
        logger_.debug("OCR finished for a clip no longer in history; nothing stored");
        co_return std::nullopt;
    }
    auto read = retrieveClipboardData(id);
    ClipboardData data = co_await std::move(read);
    if (!held() || !storageManager_.exists(id)) {
        logger_.debug("OCR finished for a clip deleted meanwhile; nothing stored");
        co_return std::nullopt;
    }
    data.ocrResult = result;
    if (holdsSecret) data.hasSensitiveData = true;
    {
        auto write = rewrites_.writeSealedPayload(id, data.encode());
        co_await std::move(write);
    }
    if (!alive.lock()) co_return std::nullopt;
    const auto index = indexOfItem(id);
    if (!index) {
        // Deleted during the write, which may have put the payload back: removed
        // once any move to Recently Deleted has taken what it keeps.
        auto erase = rewrites_.eraseRewrittenPayload(id);
        if (auto failure = co_await std::move(erase)) {
            if (alive.lock()) logger_.error("Failed to remove item data: {}", {priv(*failure)});
        }
        co_return std::nullopt;
    }
    const auto position = static_cast<std::size_t>(*index);
    history_.modify(position, [&](VelmoraItem& item) {
        item.preview = preview ? preview(data) : previewOf(data);
        item.imageLabels = result.classificationLabels();
        if (holdsSecret && item.metadata) item.metadata->hasSensitiveData = true;
    });
    refreshSnippetCount();
    const VelmoraItem& item = history_.at(position);
    recordHistoryStoreUpsert(item, true, {});
    saveClipboardHistoryAsync();
    postChange(std::nullopt);
    co_return data;
}

} // namespace velmora
