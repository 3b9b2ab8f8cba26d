/*
 * Answers questions about a settings tab from one constant table and defines how the sidebar
 * groups the tabs. Lookups by tab index the table directly, while fromRawValue() searches it by
 * text. resolve() builds on that search to turn a stored selection into a tab. Only title() also
 * depends on state outside the table, namely whether accounts are enabled.
 */
#include "app/settings/SettingsTab.hpp"

#include "core/account/AccountCapability.hpp"

namespace velmora {

namespace {

// raw is the text the selection is stored as, so changing one makes selections already stored
// under it resolve to General. caseName and title can differ from it: "accountSync" and "Account &
// Sync" beside "AccountSync".
struct SettingsTabRow {
    SettingsTab tab;
    std::string_view raw;
    std::string_view caseName;
    std::string_view title;
    std::string_view symbol;
    std::string_view event;
};

// The rows must stand in the enum's declaration order, because settingsTabRow() uses the
// enumerator's value as the index.
constexpr std::array<SettingsTabRow, 8> settingsTabRows{{
    {SettingsTab::general, "General", "general", "General", "gearshape", "settings_tab_general"},
    {SettingsTab::hotkeys, "Hotkeys", "hotkeys", "Hotkeys", "keyboard", "settings_tab_hotkeys"},
    {SettingsTab::security, "Security", "security", "Security", "lock.shield", "settings_tab_security"},
    {SettingsTab::privacy, "Privacy", "privacy", "Privacy", "hand.raised", "settings_tab_privacy"},
    {SettingsTab::enterprise, "Enterprise", "enterprise", "Enterprise", "building.2", "settings_tab_enterprise"},
    {SettingsTab::accountSync, "AccountSync", "accountSync", "Account & Sync", "person.crop.circle",
     "settings_tab_account_sync"},
    {SettingsTab::storage, "Storage", "storage", "History & Storage", "internaldrive", "settings_tab_storage"},
    {SettingsTab::about, "About", "about", "About", "info.circle", "settings_tab_about"},
}};

// Needs a declared enumerator: accountSync has the value 5 and so reads the sixth row. There is no
// range check.
const SettingsTabRow& settingsTabRow(SettingsTab tab) {
    return settingsTabRows[static_cast<std::size_t>(tab)];
}

} // namespace

std::string_view rawValue(SettingsTab tab) {
    return settingsTabRow(tab).raw;
}

template <>
std::optional<SettingsTab> fromRawValue<SettingsTab>(std::string_view raw) {
    for (const auto& row : settingsTabRows)
        if (row.raw == raw) return row.tab;
    return std::nullopt;
}

namespace SettingsTabs {

std::string title(SettingsTab tab) {
    // Only the displayed title changes; the raw value, symbol and event of the pane stay the same.
    if (tab == SettingsTab::accountSync && !AccountCapability::isEnabled()) return "Sync";
    return std::string(settingsTabRow(tab).title);
}

std::string_view symbol(SettingsTab tab) {
    return settingsTabRow(tab).symbol;
}

std::string_view telemetryEvent(SettingsTab tab) {
    return settingsTabRow(tab).event;
}

std::string_view caseName(SettingsTab tab) {
    return settingsTabRow(tab).caseName;
}

SettingsTab resolve(const std::optional<std::string>& stored) {
    if (!stored) return SettingsTab::general;
    // "Storage" gives the storage tab, but "storage" matches no raw value and gives General.
    return fromRawValue<SettingsTab>(*stored).value_or(SettingsTab::general);
}

} // namespace SettingsTabs

// The standard groups get "General", "Security" and "AccountSync". Ids stay distinct only while no
// two groups begin with the same tab.
std::string SettingsSidebarSection::id() const {
    return tabs.empty() ? std::string() : std::string(rawValue(tabs.front()));
}

std::vector<SettingsTab> SettingsSidebarSection::securitySectionTabs() {
    return {SettingsTab::security, SettingsTab::privacy, SettingsTab::enterprise};
}

// Joined in order, the three groups give the same sequence as allSettingsTabs; a new tab has to be
// placed in a group here to appear among them.
std::vector<SettingsSidebarSection> SettingsSidebarSection::standard() {
    return {SettingsSidebarSection{{SettingsTab::general, SettingsTab::hotkeys}},
            SettingsSidebarSection{securitySectionTabs()},
            SettingsSidebarSection{{SettingsTab::accountSync, SettingsTab::storage, SettingsTab::about}}};
}

// Does not remove duplicates: a tab listed in two sections appears twice.
std::vector<SettingsTab> SettingsSidebarSection::visibleTabs(const std::vector<SettingsSidebarSection>& sections) {
    std::vector<SettingsTab> tabs;
    for (const auto& section : sections) tabs.insert(tabs.end(), section.tabs.begin(), section.tabs.end());
    return tabs;
}

} // namespace velmora
