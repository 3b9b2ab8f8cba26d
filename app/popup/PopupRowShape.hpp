#pragma once

#include "app/model/color/RGBAColor.hpp"

#include <optional>
#include <string>

namespace velmora {

// How a popup row previews its clip: a colour swatch, a link, code with its
// language, JSON, a file path, plain text, or one of the covered forms.
struct PopupRowShape {
    enum class Kind { color, url, code, json, file, plain, redactedImage, redactedSecret, redactedObscured, awaitingScan, image };

    Kind kind = Kind::plain;
    // The shown text, trimmed and cut to 5000 characters: the colour's hex
    // text, the link, the code, the JSON, the path or the text.
    std::string text;
    // Code: the language identifier ("plaintext" when none scored).
    // File: the path's extension, empty when it has none.
    std::string detail;
    // Colour: the parsed colour; absent when the text did not make one.
    std::optional<RGBAColor> color{};

    bool operator==(const PopupRowShape&) const = default;
};

} // namespace velmora
