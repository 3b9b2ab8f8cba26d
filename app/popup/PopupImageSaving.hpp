#pragma once

#include "app/intelligence/ImageExportService.hpp"
#include "platform/foundation/Bytes.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Saving a clip's image to a file the user picks: the formats offered and the
// choice of format from the file name's extension. The file dialog and the
// image encoder belong to the desktop layer and reach the popup's model as
// functions.
struct PopupImageSaving {
    using Format = ImageExportService::Format;

    // The format for a chosen path: from its extension, PNG when that names none.
    static Format formatForPath(const std::string& path);

    // Asks the user where to save ("Save Image", proposing "Clipboard image");
    // none when the dialog was cancelled.
    using PathChooser = std::function<std::optional<std::string>()>;
    // Decodes the stored image bytes and encodes them in the format; none when
    // the bytes are no image or the encoder produced nothing.
    using Encoder = std::function<std::optional<Bytes>(const Bytes& image, Format format)>;
};

} // namespace velmora
