/*
 * Keeps the settings window's selected pane in the user defaults and derives the title, usage
 * events, history and scroll target from it. Pane switches are written through store(), and the
 * observer registered in the constructor answers them in selectionChanged(), so writes made
 * elsewhere take the same path. A search result adds a scroll target that has to survive the
 * switch it causes, which a one-shot flag arranges. History exists only after the first
 * appeared(); until then Back and Forward do nothing.
 */
#include "app/settings/SettingsWindowModel.hpp"

#include "core/account/AccountCapability.hpp"
#include "app/settings/SettingsSearchCatalog.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <utility>

namespace velmora {

namespace {

const Logger& settingsWindowLog() {
    static const Logger logger("SettingsWindow");
    return logger;
}

} // namespace

SettingsWindowModel::SettingsWindowModel(UserDefaults& defaults, AvailabilitySource availability,
                                         UsageRecorder recordUsage)
    : defaults_(defaults), availability_(std::move(availability)), recordUsage_(std::move(recordUsage)),
      sections_(SettingsSidebarSection::standard()) {
    // Filled once from the sidebar sections and not changed afterwards; Back and Forward pass this
    // set to the history on every query and move.
    for (auto tab : SettingsSidebarSection::visibleTabs(sections_)) visibleTabs_.insert(tab);
    MissingCollaborators missing;
    missing.note(static_cast<bool>(availability_), "the availability of optional settings",
                 "the search finds only the settings every build has");
    missing.note(static_cast<bool>(recordUsage_), "the usage recorder", "the panes shown are not counted");
    missing.report(settingsWindowLog(), "The settings window");
    // The callback holds a bare this, which stays valid because the model can't be copied. The
    // token is the last member declared, so it is destroyed first, before the state
    // selectionChanged() uses.
    selectionObservation_ =
        defaults_.observe(SettingsTabs::selectedTabKey, [this](const std::optional<DefaultsValue>&) { selectionChanged(); });
}

SettingsWindowModel::~SettingsWindowModel() = default;

void SettingsWindowModel::appeared() {
    const SettingsTab tab = selectedTab();
    record(tab);
    // Only the first appearance starts the history; showing the window again keeps the panes
    // already visited.
    if (!history_) history_ = SettingsNavigationHistory::startingAt(tab);
    SettingsSearchAvailability availability;
    if (availability_) {
        availability = availability_();
    } else {
        // What is known without the live services: the Enterprise pane is always listed.
        availability.showsEnterprise = true;
        availability.isAccountEnabled = AccountCapability::isEnabled();
    }
    searchEntries_ = SettingsSearchCatalog::entries(availability);
    changed();
}

std::optional<std::string> SettingsWindowModel::storedSelection() const {
    return defaults_.stringForKey(SettingsTabs::selectedTabKey);
}

SettingsTab SettingsWindowModel::selectedTab() const { return SettingsTabs::resolve(storedSelection()); }

std::string SettingsWindowModel::title() const { return SettingsTabs::title(selectedTab()); }

void SettingsWindowModel::selectTab(SettingsTab tab) { store(tab); }

void SettingsWindowModel::openSearchResult(const SettingsSearchEntry& entry) {
    // Compares the stored text, not selectedTab(): with nothing stored the window already shows
    // General, yet a General result still writes its text. When the text is equal nothing is
    // written and the flag stays down, so it can't linger and spare the target at a later,
    // unrelated switch.
    if (storedSelection() != std::optional<std::string>(rawValue(entry.tab))) {
        // Raised before the write, because selectionChanged() may run inside store() and reads the
        // flag there.
        suppressNextTargetClear_ = true;
        store(entry.tab);
    }
    // The token makes each request distinct: choosing the same result twice gives the same section
    // with tokens 1 and 2, so the second target differs from the first.
    ++scrollTargetToken_;
    scrollTarget_ = SettingsScrollTarget{SettingsSectionAnchor{entry.section}, scrollTargetToken_};
    searchedRow_ = entry.isSectionEntry() ? std::nullopt : std::optional<std::string>(entry.title);
    settingsWindowLog().info("Settings search opened {} › {}",
                             {pub(SettingsTabs::title(entry.tab)), pub(entry.section)});
    changed();
}

bool SettingsWindowModel::canGoBack() const { return history_ && history_->canGoBack(visibleTabs_); }

bool SettingsWindowModel::canGoForward() const { return history_ && history_->canGoForward(visibleTabs_); }

void SettingsWindowModel::goBack() {
    if (!history_) return;
    // The history is asked before the write, since store() leads back through selectionChanged()
    // to visit() with the same tab. With no tab to return to, nothing is stored, but the window is
    // still told.
    const auto tab = history_->back(visibleTabs_);
    if (tab) store(*tab);
    changed();
}

void SettingsWindowModel::goForward() {
    if (!history_) return;
    const auto tab = history_->forward(visibleTabs_);
    if (tab) store(*tab);
    changed();
}

void SettingsWindowModel::selectionChanged() {
    const SettingsTab tab = selectedTab();
    record(tab);
    if (history_) history_->visit(tab);
    // The flag spares one switch only. Any other switch, by sidebar, Back, Forward or an outside
    // write, drops the target and the marked row together.
    if (suppressNextTargetClear_) {
        suppressNextTargetClear_ = false;
    } else {
        scrollTarget_.reset();
        searchedRow_.reset();
    }
    changed();
}

void SettingsWindowModel::store(SettingsTab tab) {
    defaults_.set(SettingsTabs::selectedTabKey, DefaultsValue(std::string(rawValue(tab))));
}

void SettingsWindowModel::record(SettingsTab tab) {
    if (recordUsage_) recordUsage_(SettingsTabs::telemetryEvent(tab));
}

void SettingsWindowModel::changed() {
    if (onChange) onChange();
}

} // namespace velmora
