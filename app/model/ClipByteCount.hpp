#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velmora {

struct VelmoraItem;

// The size a clip is shown with, one figure wherever a person reads it (the row's title and line,
// the detail pane's "Size", the hover card, the spoken description). A clip that is its text
// measures that text in UTF-8 bytes: what the person copied, not the payload it is sealed as.
// An image clip measures its image data, not the sealed payload, which carries the image as base64
// text and reads about a third larger: the byte count its preview was made with (or its row's
// overview keeps), else, for a row written before overviews kept it, the figure its preview states
// ("Image 640×480 (12 KB)"), read back to the precision it is written with, which is the precision
// every display of it shows. A file clip, an image whose preview gives neither (a placeholder for a
// row not loaded, which states the payload's) and a text clip whose text is not at hand show the
// size of the payload they were stored as.
std::int64_t shownByteCount(const VelmoraItem& item);

// The byte count in ByteCountFormatter's wording ("Zero KB", "1 byte", "12 bytes", "12 KB",
// "1.5 MB", "2.35 GB") as a number of bytes at the precision the text gives; none for any other text.
std::optional<std::int64_t> byteCountFromFormattedText(std::string_view text);

} // namespace velmora
