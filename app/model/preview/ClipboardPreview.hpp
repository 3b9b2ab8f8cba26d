#pragma once

#include "app/model/ClipboardContentType.hpp"
#include "app/model/json/Json.hpp"

#include <string>

namespace velmora {

// The short text that stands for a clip in lists.
struct ClipboardPreview {
    std::string text;
    bool isTruncated = false;
    ClipboardContentType type = ClipboardContentType::text;

    bool operator==(const ClipboardPreview&) const = default;

    // Every key is written and required.
    Json toJson() const;
    static ClipboardPreview fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
