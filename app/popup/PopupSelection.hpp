#pragma once

#include "app/model/VelmoraItem.hpp"
#include "app/popup/OwnedPublished.hpp"
#include "app/popup/PopupListRowPorts.hpp"
#include "app/search/ChangeAnnouncer.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// The popup's selection over the rows the list shows: the highlighted row and
// its clip, the multi-selection, the row whose highlight a key move asked to
// be spoken, and the announcements every change makes. It follows the rows
// when they are rebuilt (by clip first, else by row) and reaches the rest of
// the popup only through the Host it is given.
class PopupSelection : public PopupRowHighlight {
public:
    // Observed state: anyone reads and subscribes, only the selection changes it.
    template <typename T>
    using Observed = OwnedPublished<T, PopupSelection>;

    // What the selection asks of the popup around it; every hook is set.
    struct Host {
        // The highlighted clip changed; `previous` is the one before.
        std::function<void(const std::optional<std::string>& previous)> selectedClipChanged;
        // Another part holds the keys (a panel, picker, rename or edit): Shift+arrows extend nothing.
        std::function<bool()> extendingBlocked;
    };

    // `rows` are the list's rows, which outlive this selection.
    PopupSelection(const std::vector<VelmoraItem>& rows, Host host);
    PopupSelection(const PopupSelection&) = delete;
    PopupSelection& operator=(const PopupSelection&) = delete;

    int selectedIndex() const { return selectedIndex_; }
    // Announces the change, then follows the row to its clip. A move made here
    // ends a held opening highlight (below).
    void setSelectedIndex(int index) override;
    const std::optional<std::string>& selectedItemID() const override { return selectedItemID_; }
    // Fires before every change of the selection.
    ChangeAnnouncer selectionChanges;
    // While the detail pane is hidden only the list draws the selection, and a
    // selection change is not announced for the pane.
    bool onlyTheListDrawsTheSelection() const { return onlyTheListDrawsTheSelection_; }
    void setSelectionDrawnByPane(bool drawnByPane);
    Observed<std::int64_t> selectionAnnouncementRevision{0};
    Observed<std::set<std::string>> multiSelectedItemIDs;
    // Makes these clips the multi-selection (ids the list does not show go at its next rebuild).
    void setMultiSelection(std::set<std::string> ids);
    // The row whose highlight a key move asked to be spoken.
    const std::optional<int>& keyboardHighlightTarget() const { return keyboardHighlightTarget_; }
    // The list speaks the highlight at most once: taking the target clears it.
    std::optional<int> takeKeyboardHighlightTarget();
    void forgetKeyboardHighlightTarget() { keyboardHighlightTarget_.reset(); }

    bool canSelectCurrent() const;
    // The highlighted clip as the list shows it; none when nothing is highlighted or the list
    // no longer shows it. Valid until the rows change.
    const VelmoraItem* selectedShownItem() const;
    void moveSelectionUp();
    void moveSelectionDown();
    void extendSelectionUp();
    void extendSelectionDown();
    void applyPopupOpenSelection(std::optional<int> index);
    // Keeps a showing's opening highlight while the rows change under it, until
    // the highlight is moved (setSelectedIndex and every move built on it) or
    // the hold is let go: at each rebuild the highlight goes to the row
    // `openingIndex` names (as applyPopupOpenSelection does) instead of following
    // the clip it was on. Copies that land while the popup opens come in above
    // that clip; the clip copied last is the one the showing highlights.
    void holdOpeningSelection(std::function<std::optional<int>()> openingIndex);
    void releaseOpeningSelection() { openingIndex_ = nullptr; }
    bool holdsOpeningSelection() const { return static_cast<bool>(openingIndex_); }
    void clearMultiSelection();
    void seedMultiSelectionWithFocusIfNeeded();
    void addFocusedItemToMultiSelection();
    void toggleMultiSelection(const VelmoraItem& item);
    void focusItem(const VelmoraItem& item);
    void extendMultiSelection(const VelmoraItem& item);
    void announceSelectionChange();
    // The multi-selected clips the list shows, in the list's order.
    std::vector<VelmoraItem> selectedItemsInDisplayOrder() const;
    // The rows were rebuilt: the selection stays on its clip when it is still
    // listed, else on its row (or the last one); the multi-selection keeps only listed clips.
    void followRows();
    void pruneMultiSelectionToVisibleItems();
    // The row a fresh showing selects: the last copied clip when it is listed,
    // else the newest captured clip (snippets written here skipped; the higher
    // row wins a tie), else row 0; none for an empty list.
    static std::optional<int> openSelectionIndex(const std::vector<VelmoraItem>& items,
                                                 const std::optional<std::string>& lastCopiedItemID);

private:
    void reconcileSelection();
    void selectIndex(int index);
    void selectedIndexDidChange(int oldIndex);
    void setSelectedItemIDAnnounced(std::optional<std::string> id);

    const std::vector<VelmoraItem>& rows_;
    Host host_;
    int selectedIndex_ = 0;
    std::optional<std::string> selectedItemID_;
    bool onlyTheListDrawsTheSelection_ = false;
    std::optional<int> keyboardHighlightTarget_;
    std::function<std::optional<int>()> openingIndex_;
};

} // namespace velmora
