#pragma once

#include "app/automation/PDFReading.hpp"
#include "platform/foundation/Bytes.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

namespace velmora {

class ImageCodec;

// The reading behind the payload check: what a PDF holds that must be screened
// (its information dictionary, page texts and annotations, and the pages that
// need text recognition, rendered as PNG) and the pixel size of an image.
//
// PDFs are outside input: they are read by a helper process (see
// PDFScreeningProcess) under a CPU time and memory limit, killed when the read
// is abandoned, so a hostile document cannot hang or exhaust the application.
struct PayloadImageReader {
    // The limits of a read.
    static constexpr int maxPages = 500;
    static constexpr int maxTextForImageSearch = 199;
    static constexpr int maxPageTreeChain = 33;
    static constexpr int maxXObjectEntries = 256;
    static constexpr double minRenderedSide = 1.0;
    static constexpr double maxRenderedSide = 4096.0;
    static constexpr double maxRenderScale = 2.0;

    // Reads the PDF through the helper at `helper`; `abandoned` is asked while
    // it runs, and a true answer stops the helper. Anything that goes wrong
    // (no helper, a crash, a limit hit, a malformed answer) is unreadable.
    static PDFReading readPDF(const std::filesystem::path& helper, const Bytes& pdf,
                              const std::function<bool()>& abandoned);

    // The image's pixel size as its header declares it, through the bounded codec; none without one.
    static std::optional<std::pair<int, int>> pixelSize(const ImageCodec* codec, const Bytes& image);
};

} // namespace velmora
