#pragma once

#include "app/design/SettingsSectionAnchor.hpp"
#include "app/settings/SettingsNavigationHistory.hpp"
#include "app/settings/SettingsSearchEntry.hpp"
#include "app/settings/SettingsTab.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class UserDefaults;

// The settings window's state and rules. The selected pane is the text stored under
// "selectedSettingsTab", observed, so that a write from anywhere switches the pane while the
// window is open; a missing or unknown text shows General and is left as it is. The rest lives
// with the window: the searchable entries (rebuilt on every appearance), the section a chosen
// search result scrolls to, and the panes visited for Back and Forward.
//
// Main thread only, and so are the writers of "selectedSettingsTab": a change is handled on the
// writer's thread, as the settings tell it.
class SettingsWindowModel {
public:
    using AvailabilitySource = std::function<SettingsSearchAvailability()>;
    // Records one usage event, by name ("settings_tab_general", …).
    using UsageRecorder = std::function<void(std::string_view)>;

    // Without `availability` the search offers only what needs no switch; without `recordUsage`
    // the usage events go nowhere; each is logged once.
    SettingsWindowModel(UserDefaults& defaults, AvailabilitySource availability, UsageRecorder recordUsage);
    ~SettingsWindowModel();
    SettingsWindowModel(const SettingsWindowModel&) = delete;
    SettingsWindowModel& operator=(const SettingsWindowModel&) = delete;

    // Told after every change of what the window shows.
    std::function<void()> onChange;

    // The window's content is shown: records the pane's usage event, starts the history the
    // first time, and rebuilds the search entries from the availability of this moment.
    void appeared();

    std::optional<std::string> storedSelection() const;
    SettingsTab selectedTab() const;
    // The window title: the selected tab's title.
    std::string title() const;
    const std::vector<SettingsSidebarSection>& sections() const { return sections_; }
    const SettingsNavigationHistory::TabSet& visibleTabs() const { return visibleTabs_; }
    const std::vector<SettingsSearchEntry>& searchEntries() const { return searchEntries_; }

    // The user picked a tab in the sidebar (or a pane asked for one).
    void selectTab(SettingsTab tab);
    // A chosen search result: switches to its pane if need be and asks that pane to scroll to the
    // result's section; choosing it again scrolls again.
    void openSearchResult(const SettingsSearchEntry& entry);

    const std::optional<SettingsScrollTarget>& scrollTarget() const { return scrollTarget_; }
    int scrollTargetToken() const { return scrollTargetToken_; }
    // The row of the scroll target's section that the search result named, which the pane marks;
    // none for a result that is a whole section. Cleared with the target.
    const std::optional<std::string>& searchedRow() const { return searchedRow_; }
    bool suppressesNextTargetClear() const { return suppressNextTargetClear_; }

    const std::optional<SettingsNavigationHistory>& history() const { return history_; }
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();

private:
    void selectionChanged();
    void store(SettingsTab tab);
    void record(SettingsTab tab);
    void changed();

    UserDefaults& defaults_;
    AvailabilitySource availability_;
    UsageRecorder recordUsage_;
    std::vector<SettingsSidebarSection> sections_;
    SettingsNavigationHistory::TabSet visibleTabs_;
    std::vector<SettingsSearchEntry> searchEntries_;
    std::optional<SettingsScrollTarget> scrollTarget_;
    std::optional<std::string> searchedRow_;
    int scrollTargetToken_ = 0;
    bool suppressNextTargetClear_ = false;
    std::optional<SettingsNavigationHistory> history_;
    ObservationToken selectionObservation_;
};

} // namespace velmora
