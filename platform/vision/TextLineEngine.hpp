#pragma once

#include "platform/foundation/Bytes.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// A rectangle in an image's normalised coordinates: 0 to 1 on both axes, the
// origin at the image's lower-left corner.
struct NormalizedRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool operator==(const NormalizedRect&) const = default;
};

// The best reading of one line of text.
struct TextLineCandidate {
    std::string string;
    float confidence = 0; // 0 to 1
};

// One line found in an image; a line the engine could not read has no candidate.
struct TextLineObservation {
    NormalizedRect boundingBox;
    std::optional<TextLineCandidate> topCandidate;
};

// Why an engine gave no lines.
enum class TextLineFailure {
    notAnImage,    // the bytes are no image the engine can decode
    imageTooLarge, // the image has more pixels than the engine accepts; it was not decoded
    cancelled,     // the caller asked to stop
    engineFailed,  // the engine could not start or failed while reading
};

struct TextLineOutcome {
    std::vector<TextLineObservation> lines;
    std::optional<TextLineFailure> failure;
    // What went wrong, for the log; never image content.
    std::string message;
};

// Finds the lines of text in an encoded image. Implementations may keep one
// engine between calls; calls are expected one at a time (they are serialised
// when they are not).
class TextLineEngine {
public:
    // Polled while the engine works; returning true stops it.
    using CancelCheck = std::function<bool()>;

    virtual ~TextLineEngine() = default;
    virtual TextLineOutcome recognizeLines(const Bytes& image, const CancelCheck& cancelled) = 0;
};

} // namespace velmora
