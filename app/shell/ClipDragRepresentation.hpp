#pragma once

#include "platform/foundation/Bytes.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

struct VelmoraItem;

// What a clip becomes when it is dragged out of the popup, in order of
// preference: the whole clip as its JSON record (read back by a drop inside the
// application), then, for export to other applications only, its content text.
struct ClipDragRepresentation {
    struct Representation {
        std::string mimeType;
        Bytes data;
        bool operator==(const Representation&) const = default;
    };

    static constexpr std::string_view jsonMimeType = "application/json";
    static constexpr std::string_view plainTextMimeType = "text/plain;charset=utf-8";

    // The clip's JSON record, as the default JSON encoder writes it.
    static Representation json(const VelmoraItem& item);
    // The clip's content text, as plain text.
    static Representation plainText(const VelmoraItem& item);
    // Both, in order of preference, for a drag to another application.
    static std::vector<Representation> exportRepresentations(const VelmoraItem& item);

    // The clip of a dropped JSON record. Throws DecodingError when the bytes are
    // not a complete clip record.
    static VelmoraItem item(const Bytes& json);
};

} // namespace velmora
