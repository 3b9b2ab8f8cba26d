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
    if (previous.openScrollRevision != render.snapshot.openScrollRevision && !render.isMenuOpen && selectedIsShown) {
        outcome.scrolls.push_back({selected, anchorFor(selected)});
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
