#pragma once

#include <string>
#include <vector>

namespace velmora {

// One card of the introduction's features page: a title, a description and a bulleted list of
// feature lines, in list order.
struct CollaborationFeatureCard {
    std::string title;
    std::string description;
    std::vector<std::string> features;
    bool operator==(const CollaborationFeatureCard&) const = default;
};

} // namespace velmora
