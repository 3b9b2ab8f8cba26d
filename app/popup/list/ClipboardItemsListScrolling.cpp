#include "app/popup/list/ClipboardItemsListScrolling.hpp"

namespace velmora {

ClipboardItemsListScrolling::Outcome ClipboardItemsListScrolling::render(const Render& render) {
    Outcome outcome;
    const SelectionSnapshot previous = last_;
    last_ = render.snapshot;
    outcome.selectionChanged = previous.selectedIndex != render.snapshot.selectedIndex;
    if (!appeared_) return outcome;
    const int selected = render.snapshot.selectedIndex;
    const bool selectedIsShown = selected >= 0 && selected < render.count;
    if (previous.hideScrollRevision != render.snapshot.hideScrollRevision && render.count > 0) {
        outcome.scrolls.push_back({0, Anchor::center});
    }
    if (previous.openScrollRevision != render.snapshot.openScrollRevision && !render.isMenuOpen) {
        // Wherever the list was left (it follows its highlighted clip down as copies come in while
        // the popup is away), a showing starts at its top, the pinned band and the first day's
        // header in view, then brings the opening highlight into view if it is further down.
        if (render.count > 0) outcome.scrolls.push_back({0, Anchor::center});
        if (selectedIsShown && selected != 0) outcome.scrolls.push_back({selected, Anchor::nearest});
    }
    if (outcome.selectionChanged && !render.isMenuOpen && selectedIsShown) {
        outcome.scrolls.push_back({selected, anchorFor(selected)});
    }
    return outcome;
}

std::optional<ClipboardItemsListScrolling::Target> ClipboardItemsListScrolling::renameTargetChanged(
    std::optional<int> index) const {
    if (!appeared_ || !index || *index < 0) return std::nullopt;
    return Target{*index, Anchor::nearest};
}

} // namespace velmora
