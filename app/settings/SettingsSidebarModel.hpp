#pragma once

#include "app/settings/SettingsSearchEntry.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The settings sidebar's own state: the search field's text and the result last chosen. While the
// folded query is empty the sidebar shows the tab list, otherwise the results of the query.
class SettingsSidebarModel {
public:
    using ResultAction = std::function<void(const SettingsSearchEntry&)>;

    // `onSelectResult` is what choosing a result does (the window opens it).
    explicit SettingsSidebarModel(ResultAction onSelectResult);

    // The window replaces the searchable entries each time it appears.
    void setEntries(std::vector<SettingsSearchEntry> entries);
    const std::vector<SettingsSearchEntry>& entries() const { return entries_; }

    const std::string& query() const { return query_; }
    // Every edit clears the chosen result, so no row stays highlighted.
    void setQuery(std::string query);
    bool showsResults() const;
    // The query's results over the entries, best first, computed afresh.
    std::vector<SettingsSearchEntry> results() const;

    const std::optional<std::string>& chosenResult() const { return chosenResult_; }
    // Chooses the result with `id` among the current results and hands it to the window; an id
    // that is not among them changes nothing. Returns whether a result was chosen.
    bool choose(const std::string& id);
    // Return in the search field: chooses the first result, if there is one.
    bool submit();

    // The row identifiers of the lists.
    static std::string tabRowIdentifier(SettingsTab tab);
    static std::string resultRowIdentifier(std::size_t position);

private:
    ResultAction onSelectResult_;
    std::vector<SettingsSearchEntry> entries_;
    std::string query_;
    std::optional<std::string> chosenResult_;
};

} // namespace velmora
