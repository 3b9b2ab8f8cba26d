#pragma once

#include "app/capture/ClipTextRecognition.hpp"
#include "app/intelligence/recognition/TextRecognitionManager.hpp"

namespace velmora {

// Capture's text recognizer: each copied image goes through the shared
// recognition queue under its clip's id, so removing the clip cancels it.
class TextRecognitionManagerCapture final : public TextRecognizer {
public:
    explicit TextRecognitionManagerCapture(TextRecognitionManager& manager) : manager_(manager) {}
    Task<std::optional<OCRResult>> recognizeText(Bytes image, std::string id) override {
        return manager_.recognizeText(std::move(image), std::move(id));
    }

private:
    TextRecognitionManager& manager_;
};

} // namespace velmora
