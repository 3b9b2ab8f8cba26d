/*
 * Picks the browser among a copy's candidates: the first match in list order wins, absent entries
 * are passed over.
 */
#include "app/capture/CopySourceCandidates.hpp"

#include "app/security/secrets/BrowserCopyHeuristic.hpp"

namespace velmora {

std::optional<std::string> CopySourceCandidates::browserBundleID() const {
    for (const auto& id : bundleIDs) {
        if (BrowserCopyHeuristic::isKnownBrowser(id)) return id;
    }
    return std::nullopt;
}

} // namespace velmora
