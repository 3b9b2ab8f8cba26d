#pragma once

#include "app/model/json/Json.hpp"
#include "app/model/TextBlock.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The text recognised in an image, kept in a clip payload. Immutable once made.
class OCRResult {
public:
    OCRResult(std::string recognizedText, std::vector<TextBlock> textBlocks, float confidence,
              std::optional<std::string> language, Date processingDate,
              std::vector<std::string> classificationLabels);

    const std::string& recognizedText() const { return recognizedText_; }
    const std::vector<TextBlock>& textBlocks() const { return textBlocks_; }
    float confidence() const { return confidence_; }
    const std::optional<std::string>& language() const { return language_; }
    Date processingDate() const { return processingDate_; }
    const std::vector<std::string>& classificationLabels() const { return classificationLabels_; }

    bool operator==(const OCRResult&) const = default;

    // Keys in field order; "language" only when present; "classificationLabels" always.
    // A non-finite number stays in the value and fails when the text is written.
    Json toJson() const;
    // "classificationLabels" missing or null reads as the empty list; the other keys
    // but "language" are required.
    static OCRResult fromJson(const Json& value, const std::string& path = "");

private:
    std::string recognizedText_;
    std::vector<TextBlock> textBlocks_;
    float confidence_;
    std::optional<std::string> language_;
    Date processingDate_;
    std::vector<std::string> classificationLabels_;
};

} // namespace velmora
