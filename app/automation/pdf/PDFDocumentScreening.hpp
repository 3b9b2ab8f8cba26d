#pragma once

#include "app/automation/PDFReading.hpp"
#include "platform/foundation/Bytes.hpp"

#include <functional>
#include <string_view>

namespace velmora {

// The reading of one PDF for the screening helper: the document's information
// dictionary, every page's text and annotations (widget values, contents, link
// targets) through `holdsSecret`, the pages that need text recognition (no
// text, or little text and a drawn image), and those pages rendered as PNG.
// Page text and rendering through poppler, the page dictionaries and
// annotations through qpdf. Runs in the helper process only: a hostile
// document may crash or exhaust it, never the application.
struct PDFDocumentScreening {
    using SecretTest = std::function<bool(std::string_view text)>;
    static PDFReading read(const Bytes& pdf, const SecretTest& holdsSecret, const std::function<bool()>& abandoned);

    // An RGB raster as a PNG (8 bits per channel, no interlace).
    static Bytes encodePNG(const std::uint8_t* rgb, int width, int height);
};

} // namespace velmora
