#include "app/capture/ClipTextRecognition.hpp"

#include "app/capture/ClipPreviewMaker.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/SecureStorageManager.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

std::span<const std::uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

} // namespace

ClipTextRecognition::ClipTextRecognition(Dependencies dependencies) : deps_(std::move(dependencies)) {}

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
        return {"\U0001F4C4 " + Text::prefix(text, 100) + "...", Text::characterCount(text) > 100, ClipboardContentType::image};
    }
    return ClipPreviewMaker::makePreview(data, codec);
}

bool ClipTextRecognition::holdsSecret(const std::string& text) const {
    return !text.empty() && (deps_.screen.contentFinding(text) || deps_.screen.secretBeyondBound(text) ||
                             deps_.screen.registeredSecret(text));
}

ClipTextRecognition::Rewrite ClipTextRecognition::rewritePayload(const EncryptedData& current, const OCRResult& result,
                                                                 bool secret) const {
    const auto plain = deps_.encryption.decrypt(current);
    auto data = ClipboardData::decode(std::string(plain.begin(), plain.end()));
    data.ocrResult = result;
    if (secret) data.hasSensitiveData = true;
    const auto encoded = data.encode();
    return {current, deps_.encryption.encrypt(bytesOf(encoded)), std::move(data)};
}

Task<void> ClipTextRecognition::recognizeAndStoreText(Bytes image, std::string id) {
    std::weak_ptr<bool> alive = alive_;
    if (!deps_.holdsCapturedItem || !deps_.holdsCapturedItem(id)) co_return;
    auto result = co_await deps_.recognizer.recognizeText(std::move(image), id);
    if (!alive.lock() || !result || !hasRecognizedContent(*result)) co_return;
    co_await updateItemWithOCR(std::move(id), std::move(*result));
}

Task<void> ClipTextRecognition::updateItemWithOCR(std::string id, OCRResult result) {
    std::weak_ptr<bool> alive = alive_;
    const bool secret = holdsSecret(result.recognizedText());
    std::optional<Rewrite> rewrite;
    std::string failure;
    co_await resumeOn(deps_.concurrent);
    try {
        rewrite = rewritePayload(deps_.storage.readStoredPayload(id), result, secret);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    co_await resumeOn(deps_.main);
    if (!alive.lock()) co_return;
    if (!rewrite) {
        logger_.error("Failed to update item with OCR: {}", {priv(failure)});
        co_return;
    }
    if (!deps_.holdsCapturedItem || !deps_.holdsCapturedItem(id)) {
        logger_.debug("OCR finished for a clip no longer in history; nothing stored");
        co_return;
    }
    std::optional<EncryptedData> current = deps_.storage.getCachedData(id);
    if (!current) {
        try {
            current = deps_.storage.readStoredPayload(id);
        } catch (const std::exception&) {
        }
    }
    if (!current) {
        logger_.debug("OCR finished for a clip whose payload cannot be read now; nothing stored");
        co_return;
    }
    if (current->nonce != rewrite->read.nonce || current->tag != rewrite->read.tag) {
        // Rewritten meanwhile (an edit): the result goes into the newer payload.
        try {
            rewrite = rewritePayload(*current, result, secret);
        } catch (const std::exception& error) {
            logger_.error("Failed to update item with OCR: {}", {priv(error.what())});
            co_return;
        }
    }
    if (!deps_.storage.exists(id)) {
        logger_.debug("OCR finished for a clip deleted meanwhile; nothing stored");
        co_return;
    }
    try {
        co_await deps_.storage.performDirectWrite(rewrite->sealed, id);
    } catch (const std::exception& error) {
        if (alive.lock()) logger_.error("Failed to update item with OCR: {}", {priv(error.what())});
        co_return;
    }
    if (!alive.lock()) co_return;
    co_await deps_.storage.updateCache(rewrite->sealed, id);
    if (!alive.lock() || !deps_.holdsCapturedItem(id)) co_return;

    if (deps_.applyToItem) {
        deps_.applyToItem(id, createPreviewWithOCR(rewrite->data, deps_.codec), result.classificationLabels(), secret);
    }
    // A secret found in the picture is never handed to the search index; its labels still are.
    const auto text = indexableText(result, !secret);
    if (!text.empty() && deps_.indexText) deps_.indexText(text, id);
    logger_.info("Updated clipboard item with OCR: length={}, labels={}",
                 {pub(Text::characterCount(result.recognizedText())), pub(result.classificationLabels().size())});
}

} // namespace velmora
