/*
 * Converts a clip to the typed byte blocks a drag carries and reads the JSON block back; json and
 * item are the two directions of one format and must change together.
 */
#include "app/shell/ClipDragRepresentation.hpp"

#include "app/model/VelmoraItem.hpp"

namespace velmora {

ClipDragRepresentation::Representation ClipDragRepresentation::json(const VelmoraItem& item) {
    const std::string text = item.encode();
    return {std::string(jsonMimeType), Bytes(text.begin(), text.end())};
}

ClipDragRepresentation::Representation ClipDragRepresentation::plainText(const VelmoraItem& item) {
    return {std::string(plainTextMimeType), Bytes(item.content.begin(), item.content.end())};
}

std::vector<ClipDragRepresentation::Representation> ClipDragRepresentation::exportRepresentations(const VelmoraItem& item) {
    // The JSON stays first because the order states the preference.
    return {json(item), plainText(item)};
}

VelmoraItem ClipDragRepresentation::item(const Bytes& json) {
    return VelmoraItem::decode(std::string_view(reinterpret_cast<const char*>(json.data()), json.size()));
}

} // namespace velmora
