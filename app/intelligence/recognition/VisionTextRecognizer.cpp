/*
 * Has the engine read the lines of an image and builds an OCRResult from them. recognize turns
 * failures into none; processTextObservations gathers blocks, text and confidence, with
 * lineLanguage giving each block its language and detectPrimaryLanguage choosing among them. The
 * clock is held by reference and has to outlive the recognizer.
 */
#include "app/intelligence/recognition/VisionTextRecognizer.hpp"

#include "platform/foundation/LanguageIdentificationLibrary.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <map>

namespace velmora {

namespace {

// Fewer letters than this tell nothing reliable about a line's language.
constexpr int minimumLettersForLanguage = 8;

// Counts code points, not bytes, so a two-byte letter such as "é" counts once. U8_NEXT gives a
// negative value for malformed bytes, which are passed over.
int letterCount(const std::string& text) {
    int letters = 0;
    std::int32_t offset = 0;
    const auto length = static_cast<std::int32_t>(text.size());
    while (offset < length) {
        UChar32 c = 0;
        U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), offset, length, c);
        if (c >= 0 && u_isalpha(c)) ++letters;
    }
    return letters;
}

} // namespace

VisionTextRecognizer::VisionTextRecognizer(std::shared_ptr<TextLineEngine> engine, const Clock& clock)
    : engine_(std::move(engine)), clock_(clock) {}

std::optional<OCRResult> VisionTextRecognizer::recognize(const Bytes& image, OCRCancellation& cancellation) const {
    const TextLineEngine::CancelCheck cancelled = [&cancellation] { return cancellation.isCancelled(); };
    TextLineOutcome outcome = engine_->recognizeLines(image, cancelled);
    if (outcome.failure) {
        switch (*outcome.failure) {
        case TextLineFailure::notAnImage:
        case TextLineFailure::imageTooLarge:
            logger_.error("Failed to create an image from data");
            break;
        case TextLineFailure::cancelled:
            logger_.debug("Text recognition cancelled");
            break;
        case TextLineFailure::engineFailed:
            // An engine failure after a stop request is logged as a cancellation, not as an error.
            if (cancellation.isCancelled()) {
                logger_.debug("Text recognition cancelled");
            } else {
                logger_.error("Text recognition failed: {}", {pub(outcome.message)});
            }
            break;
        }
        return std::nullopt;
    }
    // No image classifier runs here: there are never labels, with or without a
    // stop asked after the text was read.
    std::vector<std::string> labels;
    if (!cancellation.isCancelled()) labels = acceptedClassificationLabels({}, false);
    return processTextObservations(outcome.lines, std::move(labels));
}

std::vector<std::string> VisionTextRecognizer::acceptedClassificationLabels(
    const std::vector<Classification>& classifications, bool hasDetectedFace) {
    std::vector<std::string> labels;
    const auto accepted = [&labels](const std::string& label) {
        return std::find(labels.begin(), labels.end(), label) != labels.end();
    };
    for (const auto& classification : classifications) {
        // Written as a negation so that a NaN confidence is refused too; exactly 0.5 is accepted.
        if (!(classification.confidence >= 0.5f) || !classification.passesThreshold) continue;
        std::string identifier = classification.identifier;
        std::replace(identifier.begin(), identifier.end(), '_', ' ');
        std::string label = Text::lowercased(Text::trimmingSpacesAndNewlines(identifier));
        // Duplicates are looked for after the clean-up, so "Hot_Dog" and "hot dog" give one label.
        if (!label.empty() && !accepted(label)) labels.push_back(std::move(label));
    }
    if (hasDetectedFace && !accepted("face")) labels.emplace_back("face");
    return labels;
}

OCRResult VisionTextRecognizer::processTextObservations(const std::vector<TextLineObservation>& observations,
                                                        std::vector<std::string> classificationLabels) const {
    std::vector<TextBlock> blocks;
    std::string text;
    double confidenceSum = 0;
    for (const auto& observation : observations) {
        // A line without a candidate adds no block and no text but still counts in the divisor
        // below: confidences of 0.9 and 0.7 and one unread line give 1.6 / 3, about 0.53.
        if (!observation.topCandidate) continue;
        const auto& candidate = *observation.topCandidate;
        const auto& box = observation.boundingBox;
        blocks.push_back(TextBlock{candidate.string, candidate.confidence, {box.x, box.y, box.width, box.height},
                                   lineLanguage(candidate.string)});
        text += candidate.string;
        text += '\n';
        confidenceSum += candidate.confidence;
    }
    // Takes off the line feed after the last line: "A\nB\n" becomes "A\nB".
    if (!text.empty()) text.pop_back();
    // The empty case is split off to avoid dividing zero by zero.
    const float confidence =
        observations.empty() ? 0.0f : static_cast<float>(confidenceSum / static_cast<double>(observations.size()));
    // Has to run before the blocks are moved into the result.
    auto language = detectPrimaryLanguage(blocks);
    return OCRResult(std::move(text), std::move(blocks), confidence, std::move(language),
                     Date::fromTimePoint(clock_.wallNow()), std::move(classificationLabels));
}

std::optional<std::string> VisionTextRecognizer::detectPrimaryLanguage(const std::vector<TextBlock>& blocks) {
    std::map<std::string, int> counts;
    for (const auto& block : blocks) {
        if (block.language) ++counts[*block.language];
    }
    // max_element returns the first of equal maxima and the map is sorted by code, so with two
    // "de" and two "en" lines the answer is "de".
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    if (most == counts.end()) return std::nullopt;
    return most->first;
}

std::optional<std::string> VisionTextRecognizer::lineLanguage(const std::string& line) {
    // Digits and punctuation do not count: "Hello 42" has five letters and gets no language, while
    // a line with exactly eight is looked up.
    if (!Text::isValidUtf8(line) || letterCount(line) < minimumLettersForLanguage) return std::nullopt;
    return LanguageIdentificationLibrary::beside().languageOf(line);
}

} // namespace velmora
