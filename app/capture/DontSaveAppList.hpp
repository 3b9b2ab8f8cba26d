#pragma once

#include "app/capture/CopySourceCandidates.hpp"
#include "app/capture/ExcludedBundleIDFilter.hpp"
#include "app/security/privacy/SensitiveAppList.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// The one "Don't Save Copies" list: the application identities of the
// ExcludedBundleIDFilter and the application names of the sensitive-app list,
// merged for the settings, and the test of a copy's candidates against both.
struct DontSaveAppList {
    struct Entry {
        struct Match {
            enum class Kind { app, name };
            Kind kind;
            std::string text;
            bool operator==(const Match&) const = default;
        };
        Match match;
        std::string title;
        bool isEnabled = true;

        // "app:" + identity or "name:" + name.
        std::string id() const;
        bool operator==(const Entry&) const = default;
    };

    // Why a copy's source stops the capture.
    enum class Skip { appEntry, nameEntry };

    // Titles of the built-in identities.
    static const std::map<std::string, std::string>& builtInAppTitles();

    // The merged list sorted by title (case-insensitive), then by id.
    static std::vector<Entry> entries(const std::set<std::string>& bundleIDs, const std::set<std::string>& disabledBundleIDs,
                                      const std::set<std::string>& names, const std::set<std::string>& disabledNames,
                                      const std::function<std::string(const std::string&)>& installedName);

    // The same from the two stores.
    static std::vector<Entry> entries(const ExcludedBundleIDFilter& apps, const SensitiveAppList& names,
                                      const std::function<std::string(const std::string&)>& installedName);

    // Bundle identities first (exact, listed and switched on), then names: a
    // candidate name containing an active name entry, ignoring case.
    static std::optional<Skip> skip(const CopySourceCandidates& candidates, const ExcludedBundleIDFilter& apps,
                                    const std::set<std::string>& names, const std::set<std::string>& disabledNames);
    static std::optional<Skip> skip(const CopySourceCandidates& candidates, const ExcludedBundleIDFilter& apps,
                                    const SensitiveAppList& names);
    // The words the capture log uses for a skip.
    static std::string_view listWords(Skip skip);
};

// The built-in names of the sensitive-app list, and how capture reports its health.
struct MonitoringPolicy {
    static const std::set<std::string>& defaultSensitiveApps();

    struct CaptureHealth {
        enum class Kind { stalled, dropping, healthy, paused };
        Kind kind = Kind::healthy;
        double gap = 0;   // stalled: seconds since the last poll
        long long run = 0; // dropping: drops in a row

        static CaptureHealth stalled(double gap) { return {Kind::stalled, gap, 0}; }
        static CaptureHealth dropping(long long run) { return {Kind::dropping, 0, run}; }
        static CaptureHealth healthy() { return {Kind::healthy, 0, 0}; }
        static CaptureHealth paused() { return {Kind::paused, 0, 0}; }
        bool operator==(const CaptureHealth& other) const;
    };
};

} // namespace velmora
