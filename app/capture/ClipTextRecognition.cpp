#include "app/capture/ClipTextRecognition.hpp"

#include "app/history/RecognizedTextStore.hpp"
#include "app/model/preview/ClipPreviewMaker.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

ClipTextRecognition::ClipTextRecognition(Dependencies dependencies) : deps_(std::move(dependencies)) {
    MissingCollaborators()
        .note(deps_.codec != nullptr, "the image codec", "previews show no image size")
        .note(static_cast<bool>(deps_.indexText), "the search index", "recognised text is not searchable")
        .report(logger_, "Text recognition");
}

ClipTextRecognition::~ClipTextRecognition() { *alive_ = false; }

bool ClipTextRecognition::hasRecognizedContent(const OCRResult& result) {
    return !Text::trimmingSpacesAndNewlines(result.recognizedText()).empty() || !result.classificationLabels().empty();
}

std::string ClipTextRecognition::indexableText(const OCRResult& result, bool includeText) {
    std::string text;
    if (includeText && !Text::trimmingSpacesAndNewlines(result.recognizedText()).empty()) text = result.recognizedText();
    std::string labels;
    for (const auto& label : result.classificationLabels()) labels += (labels.empty() ? "" : " ") + label;
    if (!labels.empty()) text += (text.empty() ? "" : "\n") + labels;
    return text;
}

ClipboardPreview ClipTextRecognition::createPreviewWithOCR(const ClipboardData& data, const ImageCodec* codec) {
    const bool secret = data.hasSensitiveData.value_or(false);
    if (data.ocrResult && !secret && !Text::trimmingSpacesAndNewlines(data.ocrResult->recognizedText()).empty()) {
        const auto& text = data.ocrResult->recognizedText();
        // The text stands for the picture in lists; the size stays the image's own.
        const std::optional<std::int64_t> imageBytes =
            data.image ? std::optional<std::int64_t>(static_cast<std::int64_t>(data.image->size())) : std::nullopt;
        return {std::string(ClipboardPreview::recognizedTextMark) + Text::prefix(text, 100) + "...",
                Text::characterCount(text) > 100, ClipboardContentType::image, imageBytes};
    }
    return ClipPreviewMaker::makePreview(data, codec);
}

bool ClipTextRecognition::holdsSecret(const std::string& text) const {
    return !text.empty() && (deps_.screen.contentFinding(text) || deps_.screen.secretBeyondBound(text) ||
                             deps_.screen.registeredSecret(text));
}

Task<void> ClipTextRecognition::recognizeAndStoreText(Bytes image, std::string id) {
    std::weak_ptr<bool> alive = alive_;
    if (!deps_.store.holdsLoadedClip(id)) co_return;
    auto result = co_await deps_.recognizer.recognizeText(std::move(image), id);
    if (!alive.lock() || !result || !hasRecognizedContent(*result)) co_return;
    co_await updateItemWithOCR(std::move(id), std::move(*result));
}

Task<void> ClipTextRecognition::updateItemWithOCR(std::string id, OCRResult result) {
    const Signposts::ScopedInterval signpost(Signposts::ocr(), "ocr.update_item");
    std::weak_ptr<bool> alive = alive_;
    const bool secret = holdsSecret(result.recognizedText());
    const ImageCodec* codec = deps_.codec;
    std::optional<ClipboardData> stored;
    try {
        auto store = deps_.store.storeRecognizedText(
            id, result, secret, [codec](const ClipboardData& data) { return createPreviewWithOCR(data, codec); });
        stored = co_await std::move(store);
    } catch (const std::exception& error) {
        if (alive.lock()) logger_.error("Failed to update item with OCR: {}", {priv(error.what())});
        co_return;
    }
    if (!alive.lock() || !stored) co_return;
    // A secret found in the picture is never handed to the search index; its labels still are.
    const auto text = indexableText(result, !secret);
    if (!text.empty() && deps_.indexText) deps_.indexText(text, id);
    logger_.info("Updated clipboard item with OCR: length={}, labels={}",
                 {pub(Text::characterCount(result.recognizedText())), pub(result.classificationLabels().size())});
}

} // namespace velmora
