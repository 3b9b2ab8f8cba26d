#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The panes of the settings window, in sidebar order. The selected one is stored as its raw
// value under "selectedSettingsTab"; anything else in the program opens the window at a pane by
// storing the raw value there first.
enum class SettingsTab { general, hotkeys, security, privacy, enterprise, accountSync, storage, about };

inline constexpr std::array<SettingsTab, 8> allSettingsTabs{
    SettingsTab::general,    SettingsTab::hotkeys,     SettingsTab::security, SettingsTab::privacy,
    SettingsTab::enterprise, SettingsTab::accountSync, SettingsTab::storage,  SettingsTab::about};

// "General", "Hotkeys", "Security", "Privacy", "Enterprise", "AccountSync", "Storage", "About".
std::string_view rawValue(SettingsTab tab);
// Exact, case-sensitive: "general" or an empty text names no tab.
template <>
std::optional<SettingsTab> fromRawValue<SettingsTab>(std::string_view raw);

namespace SettingsTabs {
inline constexpr const char* selectedTabKey = "selectedSettingsTab";

// The title in the sidebar and as the window title. The Account & Sync pane is "Sync" while
// accounts are disabled; asked afresh each time, so it follows the switch.
std::string title(SettingsTab tab);
// The sidebar symbol ("gearshape", "keyboard", …).
std::string_view symbol(SettingsTab tab);
// The usage event recorded when the pane is shown ("settings_tab_general", …).
std::string_view telemetryEvent(SettingsTab tab);
// The case name as declared ("general", "accountSync", …), which the sidebar's row identifiers use.
std::string_view caseName(SettingsTab tab);
// The stored selection resolved: a missing or unrecognised value is General.
SettingsTab resolve(const std::optional<std::string>& stored);
} // namespace SettingsTabs

// One group of the sidebar.
struct SettingsSidebarSection {
    std::vector<SettingsTab> tabs;

    // The first tab's raw value; empty for a section without tabs.
    std::string id() const;

    // The window's three groups: [General, Hotkeys]; [Security, Privacy, Enterprise];
    // [Account & Sync, History & Storage, About].
    static std::vector<SettingsSidebarSection> standard();
    static std::vector<SettingsTab> securitySectionTabs();
    // Every tab of the sections, joined in order.
    static std::vector<SettingsTab> visibleTabs(const std::vector<SettingsSidebarSection>& sections);
};

} // namespace velmora
