#pragma once

#include "app/collaboration/FeatureRow.hpp"

#include <string>

namespace velmora {

// One row of the introduction's security card; it is drawn exactly as a FeatureRow.
struct SecurityFeature {
    std::string title;
    std::string description;

    FeatureRow row() const { return {title, description}; }
    bool operator==(const SecurityFeature&) const = default;
};

} // namespace velmora
