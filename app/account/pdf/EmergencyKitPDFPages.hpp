#pragma once

#include "core/account/keys/EmergencyKitDocument.hpp"
#include "platform/foundation/Bytes.hpp"

#include <optional>
#include <vector>

namespace velmora {

// The pages of a kit PDF as the kit extraction reads them: each page's text in reading order
// (poppler) and the URL of each of its link annotations' URL actions (qpdf). Runs in the kit
// reading helper only: a hostile document may crash or exhaust that process, never the app.
struct EmergencyKitPDFPages {
    // Absent when the data is no PDF, is locked, or has more pages than the helper sends.
    static std::optional<std::vector<EmergencyKitPDFReader::Page>> read(const Bytes& pdf);
};

} // namespace velmora
