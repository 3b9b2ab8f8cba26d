/*
 * Strips the recognised-text mark for display and converts a preview to and from JSON; a decoded
 * preview has no imageByteCount.
 */
#include "app/model/ClipboardPreview.hpp"

#include "app/model/json/JsonObjectReader.hpp"

namespace velmora {

std::string_view ClipboardPreview::shownText(std::string_view text) {
    // Removes one leading mark, counted in UTF-8 bytes (four for the symbol, one for the space).
    // The result views the caller's text, which must outlive it.
    if (text.starts_with(recognizedTextMark)) text.remove_prefix(recognizedTextMark.size());
    return text;
}

Json ClipboardPreview::toJson() const {
    Json json = Json::object();
    json["text"] = text;
    json["isTruncated"] = isTruncated;
    json["type"] = rawValue(type);
    return json;
}

ClipboardPreview ClipboardPreview::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    ClipboardPreview preview;
    preview.text = reader.requiredString("text");
    preview.isTruncated = reader.requiredBool("isTruncated");
    preview.type = reader.requiredRawValue<ClipboardContentType>("type");
    return preview;
}

} // namespace velmora
