#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// The selection and scroll revisions the list last drew with. The view model
// keeps them as plain fields and signals their changes; the list reads them
// each time the signal makes it draw.
struct ClipboardItemsListSelectionSnapshot {
    int selectedIndex = 0;
    std::int64_t openScrollRevision = 0;
    std::int64_t hideScrollRevision = 0;

    bool operator==(const ClipboardItemsListSelectionSnapshot&) const = default;
};

// When and where the clip list scrolls. Nothing scrolls before the list first
// appeared; no scroll is animated.
//   - the popup hid: back to the first clip, centred (the list's top);
//   - the popup showed: back to the list's top, then to the opening selection;
//   - the selection moved: to the new row;
//   - a rename started: to the renamed row.
// The last two use the anchor rule: index 0 centred (the list's top), any other
// row brought just into view. While the right-click menu is open, neither the
// opening nor a selection change scrolls the list.
class ClipboardItemsListScrolling {
public:
    using SelectionSnapshot = ClipboardItemsListSelectionSnapshot;
    enum class Anchor { center, nearest };
    struct Target {
        int index = 0;
        Anchor anchor = Anchor::nearest;
        bool operator==(const Target&) const = default;
    };
    // One drawing of the list, with what the view model says now.
    struct Render {
        SelectionSnapshot snapshot;
        int count = 0;
        bool isMenuOpen = false;
    };
    struct Outcome {
        // In the order they apply; the view carries them out one after another.
        std::vector<Target> scrolls;
        // The selected index differs from the one last drawn.
        bool selectionChanged = false;
    };

    static Anchor anchorFor(int index) { return index == 0 ? Anchor::center : Anchor::nearest; }

    // The list is on screen: scrolling works from now on.
    void appeared() { appeared_ = true; }
    bool hasAppeared() const { return appeared_; }

    Outcome render(const Render& render);
    // The row under rename changed; `index` is the renamed clip's place in
    // the display list, none when no rename runs or the clip is not shown.
    std::optional<Target> renameTargetChanged(std::optional<int> index) const;

    const SelectionSnapshot& lastSnapshot() const { return last_; }
    // Takes over what a list this one replaces last drew with, so that a change
    // made since then (the popup showing, the selection moving) still scrolls.
    void continueFrom(const SelectionSnapshot& drawn) { last_ = drawn; }

private:
    bool appeared_ = false;
    SelectionSnapshot last_;
};

} // namespace velmora
