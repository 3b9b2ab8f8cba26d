/*
 * One table holds the stored name, the shown name and the symbol name of each content type. Going
 * from type to text indexes the table through info(); going from text to type walks
 * allClipboardContentTypes and compares stored names.
 */
#include "app/model/ClipboardContentType.hpp"

namespace velmora {

namespace {

struct ContentTypeInfo {
    std::string_view raw;
    std::string_view displayName;
    std::string_view iconName;
};

// Rows stand in the enum's declaration order, because info() uses the enum value as the index:
// image is 4 and reads the fifth row. A new type needs its row at the matching place.
constexpr std::array<ContentTypeInfo, 13> contentTypeInfo = {{
    {"text", "Text", "doc.text"},
    {"rtf", "Rich Text", "doc.richtext"},
    {"html", "HTML", "globe"},
    {"richText", "Rich Text", "doc.richtext"},
    {"image", "Image", "photo"},
    {"file", "File", "doc"},
    {"custom", "Custom", "square.grid.2x2"},
    {"mixed", "Mixed", "square.stack"},
    {"webLink", "Web Link", "link"},
    {"url", "URL", "link"},
    {"code", "Code", "curlybraces"},
    {"color", "Color", "paintpalette"},
    {"unknown", "Unknown", "questionmark.square"},
}};

const ContentTypeInfo& info(ClipboardContentType type) {
    return contentTypeInfo.at(static_cast<std::size_t>(type));
}

} // namespace

std::string_view rawValue(ClipboardContentType type) { return info(type).raw; }

template <>
std::optional<ClipboardContentType> fromRawValue<ClipboardContentType>(std::string_view raw) {
    for (ClipboardContentType type : allClipboardContentTypes) {
        if (info(type).raw == raw) {
            return type;
        }
    }
    return std::nullopt;
}

std::string_view displayName(ClipboardContentType type) { return info(type).displayName; }

std::string_view iconName(ClipboardContentType type) { return info(type).iconName; }

} // namespace velmora
