#pragma once

#include "platform/foundation/UrlComponents.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct ClipboardData;

// Static, pure classifiers of clip content. Their keyword tables are built once,
// on first use, and are safe to use from any thread.
class ContentClassifier {
public:
    ContentClassifier() = delete;

    // The identity of a payload's content: the SHA-256, as 64 lower-case hex digits, of
    // the compact sorted-keys JSON of its text, rich text, HTML, image, image format, file
    // URLs, custom data, content types (raw values, sorted) and OCR result. Titles, notes,
    // flags and the device of origin stay outside it. When that JSON cannot be written (a
    // number that is not finite), a fresh random UUID text, which matches nothing.
    static std::string calculateContentHash(const ClipboardData& data);

    // The http or https link a text stands for: the whole trimmed text when it is one
    // such URL, else the first such link found in the first 200 characters. Near the cut
    // a link counts only when whitespace follows it inside the window, since it might
    // run on past the cut. Only links written with their scheme count.
    static std::optional<UrlComponents> detectWebLink(std::string_view text);

    // Whether a text is source code, a shell command or an SQL statement, as opposed to
    // prose, markup or a JSON document: among its first 40 non-blank lines, one line has
    // a strong code shape (a declaration, an import, a shell command, a control or jump
    // statement, an SQL statement) or two lines carry a weaker code signal (operators,
    // a trailing ";" or "{", a call, an assignment).
    static bool isCode(std::string_view text);
};

} // namespace velmora
