#pragma once

#include "app/popup/PasteStackOrdinals.hpp"
#include "app/popup/PopupActionConfirmation.hpp"
#include "app/popup/PopupGeometry.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/list/ClipboardItemsListScrolling.hpp"
#include "app/popup/list/ListRelativeTimes.hpp"
#include "app/popup/list/PopupItemRowInputs.hpp"
#include "platform/foundation/Dates.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct PopupHoverPreviewPayload;
struct PopupItemAction;
struct VelmoraItem;

// The popup's clip list without widgets: it shows the view model's display
// list as rows under a pinned band and day bands, keeps the selection in view
// and hands everything the user does on a row back to the view model. It owns
// no clips and decides no order: the view model decides which clips show, in
// which order, which is selected and whether the pinned clips are collapsed.
// Main thread only.
class ClipboardItemsList {
public:
    using SelectionSnapshot = ClipboardItemsListSelectionSnapshot;
    using HoverCallback = std::function<void(const std::optional<PopupHoverPreviewPayload>&)>;

    static constexpr const char* pinnedHeaderIdentifier = "items-list.pinned-header";
    static constexpr const char* dateHeaderIdentifierPrefix = "items-list.date-header.";
    static constexpr const char* rowIdentifierPrefix = "items-list.item-";

    // What changes animate the stack of rows: the count and the display revision.
    struct ListIdentity {
        int count = 0;
        std::int64_t revision = 0;
        bool operator==(const ListIdentity&) const = default;
    };

    // The pinned band's texts. Collapsed: the pinned clips are hidden and the
    // band counts them in a badge.
    struct PinnedBand {
        bool isCollapsed = false;
        int count = 0;
        std::string chevronSymbol;
        std::string title;
        std::optional<std::string> badge;
        std::string help;
        std::string accessibilityLabel;
        std::string accessibilityValue;
        std::string identifier;
        bool operator==(const PinnedBand&) const = default;
    };
    static PinnedBand pinnedBand(int count, bool isCollapsed);

    ClipboardItemsList(PopupPanes panes, PasteStackOrdinals pasteStackOrdinals,
                       std::function<void(const VelmoraItem&)> onItemSelected, HoverCallback onHoverPreviewChange,
                       Date now);

    const PopupPanes& panes() const { return panes_; }
    const PasteStackOrdinals& pasteStackOrdinals() const { return pasteStackOrdinals_; }
    const HoverCallback& onHoverPreviewChange() const { return onHoverPreviewChange_; }
    Date now() const { return now_; }

    // --- rows ------------------------------------------------------------------------
    int count() const;
    const VelmoraItem* itemAt(int index) const;
    // Where the clip stands in the display list now; none when it is not shown.
    std::optional<int> indexOf(const std::string& itemID) const;
    // What the row at this display index is drawn with; the item pointer is
    // null outside the display list.
    PopupItemRowInputs rowInputs(int index);
    static std::string rowIdentifier(int index);
    // What the pointer does to a row names the row's clip as the view drew it: the list may have
    // changed since, and the clip is found where it stands now. A clip the list no longer shows
    // is acted on by none of these, and no other clip is acted on in its place.
    // The row was chosen: it becomes the selection, then the root hears of it.
    void select(const std::string& itemID);
    void togglePin(const std::string& itemID);
    // A secondary click at a point in popup content coordinates.
    void rightClick(const std::string& itemID, PopupPoint point);
    void toggleSelection(const std::string& itemID);
    void extendSelection(const std::string& itemID);
    void showActions(int index);
    void clearSelection();
    void performAction(int index, const PopupItemAction& action);

    // --- rename callbacks: only the row under rename acts, except cancelling ---------
    bool isRenameTarget(int index) const;
    std::optional<int> renameIndex() const;
    void commitRename(int index, const std::string& name);
    void cancelRename();
    void renameFieldInWindow(int index, bool inWindow);
    void renameKeyboardRefused(int index);

    // --- bands, banner, visibility -----------------------------------------------------
    void togglePinnedSection();
    // The list draws and takes the pointer only while it shows a clip or a
    // collapsed pinned band; the confirmation banner shows either way.
    bool isContentVisible() const;
    std::optional<PopupActionConfirmation> banner() const;
    // A banner that does not persist is shown but not spoken.
    static bool isBannerAccessible(const PopupActionConfirmation& banner) { return banner.persists; }
    ListIdentity identity() const;

    // --- selection watcher ------------------------------------------------------------
    SelectionSnapshot currentSnapshot() const;
    // The list is on screen; it copies the reduce-motion setting into the view model.
    void appeared(bool reduceMotion);
    void reduceMotionChanged(bool reduceMotion);
    // The view model signalled a selection change and the list drew again:
    // the keyboard highlight announcement, then where to scroll.
    std::vector<ClipboardItemsListScrolling::Target> selectionRendered();
    // This list replaces `older`: it goes on from what `older` last drew with.
    void continueScrollingFrom(const ClipboardItemsList& older) {
        scrolling_.continueFrom(older.scrolling_.lastSnapshot());
    }
    std::optional<ClipboardItemsListScrolling::Target> renameChanged();
    // The row's spoken title at this display index; none outside the list.
    std::optional<std::string> spokenLabel(int index);

private:
    bool isMenuOpen() const;
    void announceKeyboardHighlight(int index);

    PopupPanes panes_;
    PasteStackOrdinals pasteStackOrdinals_;
    std::function<void(const VelmoraItem&)> onItemSelected_;
    HoverCallback onHoverPreviewChange_;
    Date now_;
    ListRelativeTimes relativeTimes_{now_};
    ClipboardItemsListScrolling scrolling_;
};

} // namespace velmora
