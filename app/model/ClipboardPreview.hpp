#pragma once

#include "app/model/ClipboardContentType.hpp"
#include "app/model/json/Json.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The short text that stands for a clip in lists.
struct ClipboardPreview {
    std::string text;
    bool isTruncated = false;
    ClipboardContentType type = ClipboardContentType::text;
    // An image clip's image data in bytes, when the preview was made from it (or read back from the
    // row's overview): what the clip's size is shown as, whatever the text says. Not part of the
    // preview's JSON.
    std::optional<std::int64_t> imageByteCount = std::nullopt;

    bool operator==(const ClipboardPreview&) const = default;

    // What an image's preview starts with when it holds the text read from the image: the page
    // symbol U+1F4C4 and a space. Kept in the stored preview.
    static constexpr std::string_view recognizedTextMark = "\U0001F4C4 ";
    // `text` as a row shows it beside the image's own art: without that mark, which most of this
    // desktop's fonts cannot draw (a missing-glyph box).
    static std::string_view shownText(std::string_view text);

    // Every key is written and required (the image's byte count is not one of them).
    Json toJson() const;
    static ClipboardPreview fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
