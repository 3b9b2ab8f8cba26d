#pragma once

#include "app/settings/SettingsTab.hpp"

#include <optional>
#include <set>
#include <vector>

namespace velmora {

// The panes visited in the settings window, oldest first, with a cursor on the one shown, so
// that Back and Forward step through them the way a browser steps through pages. Entries ahead
// of the cursor are the ones Forward reaches. Two adjacent entries are never the same tab; the
// list has no limit and is never empty.
//
// Back and Forward look only at the tabs the sidebar currently shows (the visible set): a tab
// outside it is skipped, never removed.
struct SettingsNavigationHistory {
    using TabSet = std::set<SettingsTab>;

    std::vector<SettingsTab> stack;
    int index = 0;

    // A history standing on `tab`, its only entry.
    static SettingsNavigationHistory startingAt(SettingsTab tab) { return {{tab}, 0}; }

    // `tab` is now shown: nothing changes when it is the entry under the cursor; otherwise the
    // entries ahead of the cursor are dropped and `tab` is appended under the cursor.
    void visit(SettingsTab tab);

    bool canGoBack(const TabSet& visible) const;
    bool canGoForward(const TabSet& visible) const;
    // Moves the cursor to the nearest earlier (later) entry in `visible` and returns its tab;
    // none, and no change, when there is no such entry.
    std::optional<SettingsTab> back(const TabSet& visible);
    std::optional<SettingsTab> forward(const TabSet& visible);

    bool operator==(const SettingsNavigationHistory& other) const = default;
};

} // namespace velmora
