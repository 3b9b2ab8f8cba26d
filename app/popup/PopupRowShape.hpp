#pragma once

#include <string>

namespace velmora {

// How a popup row previews its clip: a colour swatch, a link, code with its
// language, JSON, a file path, plain text, or one of the covered forms.
struct PopupRowShape {
    enum class Kind { color, url, code, json, file, plain, redactedImage, redactedSecret, redactedObscured, awaitingScan, image };

    Kind kind = Kind::plain;
    // The shown text: the colour's hex, the link, the code, the JSON, the path or the text.
    std::string text;
    // The code's language, or the file's second line.
    std::string detail;

    bool operator==(const PopupRowShape&) const = default;
};

} // namespace velmora
