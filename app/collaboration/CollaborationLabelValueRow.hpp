#pragma once

#include <string>

namespace velmora {

// A row of the collaboration settings' pages: a label on the left, its value on the right in the
// secondary colour.
struct CollaborationLabelValueRow {
    std::string label;
    std::string value;
    bool operator==(const CollaborationLabelValueRow&) const = default;
};

} // namespace velmora
