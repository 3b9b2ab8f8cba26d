#pragma once

#include "app/settings/SettingsSearchEntry.hpp"

#include <string>
#include <vector>

namespace velmora {

// Everything the settings search can find, pane by pane, in catalog order (which breaks ties in
// the ranking): the fixed sections of every pane, then the capture rules, then the sections and
// rows that exist only when their feature does.
class SettingsSearchCatalog {
public:
    // One row of a section.
    struct Row {
        std::string title;
        std::optional<std::string> subtitle;
        std::optional<std::string> info;
        std::vector<std::string> keywords;
    };

    // The product's web domain, which the update texts name.
    static constexpr const char* webDomain = "velmora.app";
    // The name of the update component, the fifth keyword of the "Updates" section.
    static constexpr const char* updaterName = "updater";

    // The whole catalog for `availability`. The fixed part is built once, on first use, from any
    // thread; the rest afresh on every call.
    static std::vector<SettingsSearchEntry> entries(const SettingsSearchAvailability& availability);

    // The words that find every setting about keeping the history on this computer.
    static const std::vector<std::string>& localOnlySuccessorKeywords();

    // A section's own entry, then one entry per row.
    static std::vector<SettingsSearchEntry> section(SettingsTab tab, const std::string& name,
                                                    const std::vector<Row>& rows,
                                                    const std::vector<std::string>& keywords);
};

} // namespace velmora
