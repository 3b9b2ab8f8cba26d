#pragma once

#include "platform/foundation/Bytes.hpp"

#include <filesystem>
#include <optional>

namespace velmora {

// Renders a small picture of a file. Implementations read only regular files
// within their own size limit, decode with bounded memory, and are called off
// the main thread, possibly from several threads at once.
class ThumbnailRenderer {
public:
    virtual ~ThumbnailRenderer() = default;

    // PNG bytes of a picture that fits in pixelWidth x pixelHeight, keeping
    // the file's proportions; nullopt when the file cannot be pictured.
    virtual std::optional<Bytes> renderPNG(const std::filesystem::path& file, int pixelWidth, int pixelHeight) = 0;
};

} // namespace velmora
