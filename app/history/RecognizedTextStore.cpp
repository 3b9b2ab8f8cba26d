#include "app/history/RecognizedTextStore.hpp"

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/history/ClipHistory.hpp"
#include "app/history/ClipRewriteLane.hpp"
#include "app/history/ClipboardCopyBack.hpp"
#include "app/history/HistoryStoreWriter.hpp"
#include "app/history/LoadedClipChanges.hpp"

namespace velmora {

RecognizedTextStore::RecognizedTextStore(ClipHistory& clips, ClipRewriteLane& rewrites, LoadedClipChanges& changes,
                                         HistoryStoreWriter& storeWriter, ClipboardCopyBack& copyBack,
                                         SecureStorageManager& payloadStore)
    : clips_(clips), rewrites_(rewrites), changes_(changes), storeWriter_(storeWriter), copyBack_(copyBack),
      payloadStore_(payloadStore) {}

bool RecognizedTextStore::holdsLoadedClip(const std::string& id) const { return clips_.holdsLoaded(id); }

Task<std::optional<ClipboardData>> RecognizedTextStore::storeRecognizedText(
    std::string id, OCRResult result, bool holdsSecret, std::function<ClipboardPreview(const ClipboardData&)> preview) {
    std::weak_ptr<bool> alive = alive_;
    auto held = [&] { return alive.lock() && clips_.holdsLoaded(id); };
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
    auto read = copyBack_.retrieveClipboardData(id);
    ClipboardData data = co_await std::move(read);
    if (!held() || !payloadStore_.exists(id)) {
        logger_.debug("OCR finished for a clip deleted meanwhile; nothing stored");
        co_return std::nullopt;
    }
    data.ocrResult = result;
    if (holdsSecret) data.hasSensitiveData = true;
    {
        // Encoded and sealed off the main thread; `data` waits here untouched until written.
        auto write = rewrites_.writeSealedPayload(id, data);
        (void)co_await std::move(write);
    }
    if (!alive.lock()) co_return std::nullopt;
    const auto index = clips_.indexOf(id);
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
    clips_.modify(position, [&](VelmoraItem& item) {
        item.preview = preview ? preview(data) : changes_.previewOf(data);
        item.imageLabels = result.classificationLabels();
        if (holdsSecret && item.metadata) item.metadata->hasSensitiveData = true;
    });
    changes_.refreshSnippetCount();
    const VelmoraItem& item = clips_.at(position);
    storeWriter_.recordHistoryStoreUpsert(item, true, {});
    storeWriter_.saveClipboardHistoryAsync();
    changes_.postChange(HistoryChangeReason::unstated);
    co_return data;
}

} // namespace velmora
