#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// Every application that may have made one copy, and the best guess of the
// one that was in front when it was made. Application identities are
// desktop-entry ids (see ActiveApplication).
struct CopySourceCandidates {
    struct App {
        std::optional<std::string> name;
        std::optional<std::string> bundleID;
        bool operator==(const App&) const = default;
    };

    std::vector<std::optional<std::string>> bundleIDs;
    std::vector<std::optional<std::string>> names;
    std::optional<App> copyTimeApp;

    // The first non-empty entry of bundleIDs that is a known browser.
    std::optional<std::string> browserBundleID() const;

    bool operator==(const CopySourceCandidates&) const = default;
};

} // namespace velmora
