#pragma once

#include "app/model/json/Json.hpp"

#include <optional>
#include <string>

namespace velmora {

// One line of text recognised in an image.
struct TextBlock {
    // A rectangle in the image's normalised coordinates (0 to 1, origin at the lower left).
    struct Rect {
        double x = 0;
        double y = 0;
        double width = 0;
        double height = 0;

        bool operator==(const Rect&) const = default;
    };

    std::string text;
    float confidence = 0;
    Rect boundingBox;
    std::optional<std::string> language;

    bool operator==(const TextBlock&) const = default;

    // "boundingBox" is written as [[x, y], [width, height]]; "language" only when present.
    Json toJson() const;
    static TextBlock fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
