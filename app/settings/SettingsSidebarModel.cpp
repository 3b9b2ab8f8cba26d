/*
 * Keeps the sidebar's query, entries and chosen result, and works out the results from them on
 * demand. Nothing is cached, so setEntries() and setQuery() take effect at the next call of
 * results(). Both ways of choosing, by id and by submit(), end in choose(), which records the id
 * and then calls the window's action.
 */
#include "app/settings/SettingsSidebarModel.hpp"

#include "app/settings/SettingsSearchMatcher.hpp"

#include <utility>

namespace velmora {

SettingsSidebarModel::SettingsSidebarModel(ResultAction onSelectResult) : onSelectResult_(std::move(onSelectResult)) {}

void SettingsSidebarModel::setEntries(std::vector<SettingsSearchEntry> entries) { entries_ = std::move(entries); }

void SettingsSidebarModel::setQuery(std::string query) {
    query_ = std::move(query);
    chosenResult_.reset();
}

// Tests the folded query, as the matcher does, so a query of spaces still shows the tab list. True
// does not mean that anything matched.
bool SettingsSidebarModel::showsResults() const { return !SettingsSearchFolding::fold(query_).empty(); }

std::vector<SettingsSearchEntry> SettingsSidebarModel::results() const {
    return SettingsSearchMatcher::results(query_, entries_);
}

bool SettingsSidebarModel::choose(const std::string& id) {
    for (const auto& result : results()) {
        if (result.id() != id) continue;
        // Recorded before the action runs, so the action already sees the new chosenResult(). The
        // result passed on belongs to this loop's own list and stays valid even if the action
        // replaces the entries.
        chosenResult_ = id;
        if (onSelectResult_) onSelectResult_(result);
        return true;
    }
    return false;
}

bool SettingsSidebarModel::submit() {
    const auto found = results();
    if (found.empty()) return false;
    return choose(found.front().id());
}

// The accountSync tab gives "settings.accountSync-tab"; the displayed title plays no part.
std::string SettingsSidebarModel::tabRowIdentifier(SettingsTab tab) {
    return "settings." + std::string(SettingsTabs::caseName(tab)) + "-tab";
}

std::string SettingsSidebarModel::resultRowIdentifier(std::size_t position) {
    return "settings.search-result-" + std::to_string(position);
}

} // namespace velmora
