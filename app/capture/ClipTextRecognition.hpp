#pragma once

#include "app/capture/CaptureSecretScreen.hpp"
#include "app/model/preview/ImageCodec.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardPreview.hpp"
#include "app/model/OCRResult.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class RecognizedTextStore;

// Recognises the text in an image. Returns nothing when cancelled or when
// recognition fails.
class TextRecognizer {
public:
    virtual ~TextRecognizer() = default;
    virtual Task<std::optional<OCRResult>> recognizeText(Bytes image, std::string id) = 0;
};

// Text recognition after a capture: the text found in a copied image is
// written into the clip's sealed payload, gives the clip a preview and is
// indexed for search. Recognised text is screened for secrets like copied
// text: a secret marks the clip sensitive and is neither shown in the
// preview nor indexed. The history writes the result in line with the clip's
// other payload rewrites and only while the clip is still in the history.
class ClipTextRecognition {
public:
    struct Dependencies {
        TextRecognizer& recognizer;
        // Where the text found goes: the history.
        RecognizedTextStore& store;
        CaptureSecretScreen screen = {};
        const ImageCodec* codec = nullptr;
        // Hands text to the search index for the clip, while it is still held.
        std::function<void(const std::string& text, const std::string& id)> indexText = {};
    };

    explicit ClipTextRecognition(Dependencies dependencies);
    ~ClipTextRecognition();

    Task<void> recognizeAndStoreText(Bytes image, std::string id);
    Task<void> updateItemWithOCR(std::string id, OCRResult result);

    // "📄 " and the first 100 characters of the text and "..."; the ordinary
    // preview when there is no text or the text holds a secret.
    static ClipboardPreview createPreviewWithOCR(const ClipboardData& data, const ImageCodec* codec);
    static bool hasRecognizedContent(const OCRResult& result);
    static std::string indexableText(const OCRResult& result, bool includeText = true);

private:
    bool holdsSecret(const std::string& text) const;

    Dependencies deps_;
    Logger logger_{"ClipboardManager"};
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace velmora
