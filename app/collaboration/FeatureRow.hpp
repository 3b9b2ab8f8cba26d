#pragma once

#include <string>

namespace velmora {

// One titled line of the collaboration introduction's cards: a title over a wrapping description.
// The widget takes its colours from the onboarding palette of its own surroundings.
struct FeatureRow {
    std::string title;
    std::string description;
    bool operator==(const FeatureRow&) const = default;
};

} // namespace velmora
