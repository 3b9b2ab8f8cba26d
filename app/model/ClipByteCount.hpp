#pragma once

#include <cstdint>

namespace velmora {

struct VelmoraItem;

// The size a clip is shown with, one figure wherever a person reads it (the detail pane's "Size",
// the hover card, the row's line). A clip that is its text measures that text in UTF-8 bytes: what
// the person copied, not the payload it is sealed as. An image or a file clip, whose own bytes the
// record does not keep, shows the size of the payload it was stored as; so does a text clip whose
// text is not at hand.
std::int64_t shownByteCount(const VelmoraItem& item);

} // namespace velmora
