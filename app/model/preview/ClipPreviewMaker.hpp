#pragma once

#include "app/model/preview/ImageCodec.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/ClipboardPreview.hpp"

#include <cstdint>
#include <string>

namespace velmora {

// The short preview of a clip shown in the list, made from its payload: a
// colour, a link, the first 200 characters of its text, an image's size, its
// files, the text of its RTF or HTML, in that order of preference.
struct ClipPreviewMaker {
    static constexpr std::size_t previewLength = 200;

    // `codec` measures images; without one an image shows only its byte count.
    static ClipboardPreview makePreview(const ClipboardData& data, const ImageCodec* codec);
    // The size of the file a file URL names (not following a final symbolic link); 0 when unknown.
    static std::int64_t fileSize(const std::string& fileURL);
};

} // namespace velmora
