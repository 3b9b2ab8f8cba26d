#include "platform/foundation/DataDetector.hpp"

namespace velmora {

// Placeholder until the detectors land.
std::vector<DataDetector::Match> DataDetector::matches(Kind, std::string_view) { return {}; }
std::optional<DataDetector::Match> DataDetector::firstMatch(Kind, std::string_view) { return std::nullopt; }
std::string DataDetector::defaultRegion() { return "US"; }
std::string urlScheme(std::string_view) { return {}; }

} // namespace velmora
