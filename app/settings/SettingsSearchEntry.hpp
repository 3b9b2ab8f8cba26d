#pragma once

#include "app/settings/SettingsTab.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

namespace SettingsSearchFolding {
// Case- and diacritic-insensitive with no locale ("Éé" and "ee" fold alike), then trimmed of white
// space and line breaks at both ends. Every searchable text and every query is folded this way.
std::string fold(std::string_view text);
} // namespace SettingsSearchFolding

// One thing the settings search finds: a section of a pane (its title is the section's) or one
// row inside a section. The folded copies are prepared once, so a query folds only itself.
struct SettingsSearchEntry {
    SettingsTab tab = SettingsTab::general;
    std::string section;
    std::string title;
    std::optional<std::string> subtitle;
    std::optional<std::string> info;
    std::vector<std::string> keywords;
    std::string foldedTitle;
    // The section, the tab's title and the keywords, joined with single spaces.
    std::string foldedContext;
    std::string foldedSubtitle;
    std::string foldedInfo;

    // Builds the entry and its folded copies; the tab's title is the one in force now.
    static SettingsSearchEntry make(SettingsTab tab, std::string section, std::string title,
                                    std::optional<std::string> subtitle, std::optional<std::string> info,
                                    std::vector<std::string> keywords);

    // The tab's raw value, U+001F, the section, U+001F, the title: distinct within one catalog.
    std::string id() const;
    // "General" for a section entry, "General › Startup" for a row (the tab's title as it is now).
    std::string breadcrumb() const;
    bool isSectionEntry() const { return title == section; }

    bool operator==(const SettingsSearchEntry&) const = default;
};

// The switches that add sections and rows to the catalog which exist only when a feature is
// there. Filled by the settings window every time it builds its search entries.
struct SettingsSearchAvailability {
    bool showsEnterprise = false;
    bool isAccountEnabled = false;
    bool isWebDAVEnabled = false;
    bool isLocalPairingEnabled = false;
    bool hasReviewItems = false;
    bool keepsRemovedClips = false;
    bool isCrashReportingAvailable = false;
    bool isUpdaterAvailable = false;
    bool isOnDeviceAIAvailable = false;

    // Every switch on.
    static SettingsSearchAvailability everything();
    bool operator==(const SettingsSearchAvailability&) const = default;
};

} // namespace velmora
