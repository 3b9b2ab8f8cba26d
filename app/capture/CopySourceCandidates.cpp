#include "app/capture/CopySourceCandidates.hpp"

#include "app/capture/KnownBrowsers.hpp"

namespace velmora {

std::optional<std::string> CopySourceCandidates::browserBundleID() const {
    for (const auto& id : bundleIDs) {
        if (KnownBrowsers::isKnownBrowser(id)) return id;
    }
    return std::nullopt;
}

} // namespace velmora
