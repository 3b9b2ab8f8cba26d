#pragma once

#include "app/intelligence/recognition/OCRCancellation.hpp"
#include "app/model/OCRResult.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/vision/TextLineEngine.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Turns the bytes of a copied image into an OCRResult: its lines of text with
// their boxes, confidences and languages. The default recognizer of the text
// recognition queue, called on the queue's thread. Every failure gives none and
// a log line; nothing is thrown.
class VisionTextRecognizer {
public:
    // One image classification: its identifier, its confidence and whether it
    // passes the recall threshold.
    struct Classification {
        std::string identifier;
        float confidence = 0;
        bool passesThreshold = false;
    };

    VisionTextRecognizer(std::shared_ptr<TextLineEngine> engine, const Clock& clock);

    std::optional<OCRResult> recognize(const Bytes& image, OCRCancellation& cancellation) const;

    // Classifications of at least 0.5 that pass the threshold, "_" made a
    // space, trimmed, lower-cased, first occurrence kept; "face" last when a
    // face was detected and not yet in the list.
    static std::vector<std::string> acceptedClassificationLabels(const std::vector<Classification>& classifications,
                                                                 bool hasDetectedFace);
    // The result of the lines in order: their text joined with line feeds, the
    // average confidence over every line (a line without a reading counts as
    // 0) and the most frequent line language.
    OCRResult processTextObservations(const std::vector<TextLineObservation>& observations,
                                      std::vector<std::string> classificationLabels) const;
    // The language most lines are in; none when no line has one.
    static std::optional<std::string> detectPrimaryLanguage(const std::vector<TextBlock>& blocks);
    // The dominant language of one line as an ISO code, or none for a line with
    // too few letters to tell.
    static std::optional<std::string> lineLanguage(const std::string& line);

private:
    std::shared_ptr<TextLineEngine> engine_;
    const Clock& clock_;
    const Logger logger_{"TextRecognitionManager"};
};

} // namespace velmora
