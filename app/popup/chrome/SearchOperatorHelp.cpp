/*
 * Lists the filter examples and keeps the help's open flag, while the syntax tip's state goes
 * through a TipStore built for each call over the same defaults. Pressing the help button also
 * invalidates the tip; the toggle counter touches only the flag.
 */
#include "app/popup/chrome/SearchOperatorHelp.hpp"

#include "app/popup/chrome/TipStore.hpp"

namespace velmora {

const std::vector<SearchOperatorHelp::Operator>& SearchOperatorHelp::operators() {
    static const std::vector<Operator> table{
        {"is:image", "Only images (also is:text, is:code, is:url, is:file)"},
        {"from:Firefox", "Only items copied from an app"},
        {"size:>1MB", "Filter by size (e.g. size:<10KB)"},
        {"date:>=7d", "In the last 7 days (also date:today, date:2026-08-01)"},
    };
    return table;
}

void SearchOperatorHelp::pressButton(UserDefaults& tipStore) {
    SearchFilterSyntaxTip::invalidate(tipStore);
    showing_ = !showing_;
}

// A token of 0 or below leaves the help closed, even when it was open. With token 3, a closed help
// opens and an open one closes.
void SearchOperatorHelp::toggleTokenChanged(int token) { showing_ = !showing_ && token > 0; }

bool SearchFilterSyntaxTip::mayShow(UserDefaults& store) {
    const TipStore tips(store);
    // The suppression flag is negated to serve as the tip's rule, and no display limit is passed,
    // so the display count plays no part.
    return tips.mayShow(tipIdentifier, std::nullopt, !tips.parameter(suppressedForMultiClipBurstKey));
}

void SearchFilterSyntaxTip::invalidate(UserDefaults& store) {
    TipStore(store).invalidate(tipIdentifier, TipStore::InvalidationReason::actionPerformed);
}

void SearchFilterSyntaxTip::setSuppressedForMultiClipBurst(UserDefaults& store, bool suppressed) {
    TipStore(store).setParameter(suppressedForMultiClipBurstKey, suppressed);
}

} // namespace velmora
