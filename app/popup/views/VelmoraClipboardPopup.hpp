#pragma once

#include "app/popup/PopupFilterMenuRules.hpp"
#include "app/popup/PopupPanes.hpp"
#include "platform/qt/DesktopCompositing.hpp"
#include "platform/runtime/Subscription.hpp"

#include <QWidget>

#include <memory>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace velmora {

class DetailPaneFadeIn;
class DetailPreviewPanelView;
class NewSnippetDraftPaneView;
struct DetailPaneServices;
class ClipboardItemsListView;
class ClipboardPopupFooter;
class ClipboardSearchBar;
class Executor;
class KeyboardNavSearchField;
class MultiClipPasteTip;
class MultiClipPasteTipView;
class PopupActionOverlay;
class PopupBannerFrame;
class PopupControlAnchors;
class PopupControlPress;
class PopupCustomCategoryPicker;
class PopupFilterMenu;
class PopupMenuButton;
class PopupPasteStackMenu;
class PopupSortMenu;
class PopupConstraintsPassMonitor;
class PopupEmptyStateView;
class PopupResizeOverlayView;
class PopupRootModel;
class PopupSnippetsBar;
class PopupWindowDragOverlay;
class PopupWindowDragRegions;
class UserDefaults;

// The popup's root view: the list column from top to bottom — the banner
// slot, the search row, the title row, the list zone (the clip list, or the
// empty state that stands in its place), the reachability row and the footer.
// It draws what its root model and the popup's view model say, hands the
// user's keys to the root model before any control sees them, and redraws
// when either changes. Built once with the panel; lives as long as it.
class VelmoraClipboardPopup final : public QWidget {
    Q_OBJECT
public:
    // The root's accessibility identifier; its parts are "velmora-popup." + name.
    static constexpr const char* identifier = "velmoraClipboardPopup";

    // `settings` keeps the search help's tip state; it must outlive the popup.
    VelmoraClipboardPopup(PopupPanes panes, std::unique_ptr<PopupRootModel> root, Executor& main,
                          UserDefaults& settings, QWidget* parent = nullptr);
    ~VelmoraClipboardPopup() override;

    PopupRootModel& rootModel() const { return *root_; }
    KeyboardNavSearchField* searchField() const { return searchField_; }
    QListView* listView() const;
    ClipboardItemsListView* itemsList() const { return list_; }
    PopupBannerFrame* bannerFrame() const { return banner_; }
    PopupEmptyStateView* emptyStateView() const { return emptyState_; }
    // menus: the action panel and the right-click menu over the content
    PopupActionOverlay* actionOverlay() const { return actionOverlay_; }

    // --- header: the filter menu, the title row's controls, the category picker ----------
    PopupFilterMenu* filterMenu() const { return filterMenu_; }
    PopupPasteStackMenu* pasteStackMenu() const { return pasteStackMenu_; }
    PopupSortMenu* sortMenu() const { return sortMenu_; }
    PopupMenuButton* newSnippetButton() const { return newSnippet_; }
    // None until the picker first opens.
    PopupCustomCategoryPicker* customCategoryPicker() const { return categoryPicker_; }
    const PopupControlAnchors& controlAnchors() const { return *controlAnchors_; }

    // --- window: snippets bar, window drag and resize, columns, multi-clip tip ---------
    PopupSnippetsBar* snippetsBar() const { return snippetsBar_; }
    PopupWindowDragRegions& dragRegions() const { return *dragRegions_; }
    PopupWindowDragOverlay* dragOverlay() const { return dragOverlay_; }
    PopupResizeOverlayView* resizeOverlay() const { return resizeOverlay_; }
    MultiClipPasteTipView* multiClipTipView() const { return multiClipTipView_; }
    // The tip shown on the paste-stack chip after a burst of copies; none: never shown.
    void setMultiClipTip(MultiClipPasteTip* tip);
    // Shows the multi-clip tip on the paste-stack chip when it is due and the chip is on
    // screen; true when it is showing.
    bool presentMultiClipTipIfDue();

    // --- detail pane: the clip's details, or the new snippet's pane, beside the list -----------
    // What the pane loads payloads and pictures with; given once, before the pane first shows.
    void setDetailPaneServices(DetailPaneServices services);
    // Both panes are built when the first of them is to show: none, until then.
    DetailPreviewPanelView* detailPane() const { return detailPane_; }
    NewSnippetDraftPaneView* newSnippetPane() const { return snippetPane_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Whether a compositing manager showed what lies behind the window at the last showing:
    // the rounded corners are see-through only then, and black without one.
    bool composited_ = true;
    // Asked as the window shows and read at its first paint after: the map waits for no answer.
    std::optional<DesktopCompositing::Pending> compositing_;
    QWidget* buildSearchRow(UserDefaults& settings);
    QWidget* buildTitleRow();
    QWidget* buildListZone(Executor& main);
    QWidget* buildReachabilityRow();
    QWidget* divider();
    // window: the strip under the title row, the drag bands, the resize margins, the tip.
    void installWindowControls(QVBoxLayout* column, Executor& main);
    void refreshWindowControls();
    void observe(Executor& main);
    // Re-reads the models into the widgets.
    void refresh();
    void refreshBanner();
    void refreshListZone();
    void refreshListInputs();
    // menus
    void installMenus(Executor& main);
    PopupActionOverlay* actionOverlay_ = nullptr;
    std::unique_ptr<PopupConstraintsPassMonitor> layoutPasses_;

    PopupPanes panes_;
    std::unique_ptr<PopupRootModel> root_;
    QWidget* bannerSlot_ = nullptr;
    // The banner last shown, by its identifier ("none" for no banner), as the log was told;
    // forgotten when the popup hides, so each showing tells it again.
    std::string shownBanner_;
    PopupBannerFrame* banner_ = nullptr;
    ClipboardSearchBar* searchBar_ = nullptr;
    KeyboardNavSearchField* searchField_ = nullptr;
    QLabel* countBadge_ = nullptr;
    QStackedWidget* listZone_ = nullptr;
    ClipboardItemsListView* list_ = nullptr;
    PopupEmptyStateView* emptyState_ = nullptr;
    QWidget* reachabilityRow_ = nullptr;
    QWidget* reachabilityDivider_ = nullptr;
    QLabel* reachabilityNote_ = nullptr;
    QPushButton* showMore_ = nullptr;
    ClipboardPopupFooter* footer_ = nullptr;
    std::vector<Subscription> subscriptions_;

    // Parts a popup opened for a paste never shows are built the first time they are to show, on
    // the next turn of the event loop and not inside the refresh that asks for them: a refresh may
    // come from a focus change while the window is being destroyed, when no widget may be made.

    // --- header: the filter menu, the title row's controls, the category picker ----------
    void installHeader(Executor& main);
    void buildCategoryPickerSoon();
    void refreshHeader();
    void refreshPasteStackChip();
    void followFocusTarget();
    // The pane's action button with this identifier while it is on screen and enabled.
    QWidget* detailPaneButton(const char* identifier) const;
    // The filter menu's inputs; the offered types and labels are read from the history again
    // only when it changed (and always when the menu opens).
    PopupFilterMenuRules::Inputs filterMenuInputs(bool fresh);
    PopupFilterMenu* filterMenu_ = nullptr;
    PopupPasteStackMenu* pasteStackMenu_ = nullptr;
    PopupSortMenu* sortMenu_ = nullptr;
    PopupMenuButton* newSnippet_ = nullptr;
    PopupCustomCategoryPicker* categoryPicker_ = nullptr;
    bool categoryPickerQueued_ = false;
    std::shared_ptr<PopupControlAnchors> controlAnchors_;
    std::vector<std::shared_ptr<PopupControlPress>> controlPresses_;
    // The focus target last handed to a header control, so focus moves only when the root's changes.
    std::optional<int> appliedFocusTarget_;
    std::optional<std::pair<std::uint64_t, std::int64_t>> filterChoicesKey_;
    std::vector<PopupFilterCategory> offeredTypes_;
    std::vector<std::string> offeredLabels_;

    // window
    QWidget* listColumn_ = nullptr;
    QWidget* titleRow_ = nullptr;
    PopupSnippetsBar* snippetsBar_ = nullptr;
    QWidget* snippetsDivider_ = nullptr;
    std::unique_ptr<PopupWindowDragRegions> dragRegions_;
    PopupWindowDragOverlay* dragOverlay_ = nullptr;
    PopupResizeOverlayView* resizeOverlay_ = nullptr;
    MultiClipPasteTipView* multiClipTipView_ = nullptr;
    MultiClipPasteTip* multiClipTip_ = nullptr;

    // detail pane
    void installDetailPane(Executor& main);
    // Builds both panes beside the list, hidden, then shows the one asked for.
    void buildDetailPanesSoon();
    void buildDetailPanes();
    // The detail and new-snippet editors read their pastes through the detail services' field paste.
    void giveEditorsTheirPaste();
    bool detailPanesQueued_ = false;
    void refreshDetailPane();
    std::unique_ptr<DetailPaneServices> detailServices_;
    QWidget* detailDivider_ = nullptr;
    DetailPreviewPanelView* detailPane_ = nullptr;
    NewSnippetDraftPaneView* snippetPane_ = nullptr;
    QWidget* shownPane_ = nullptr;
    std::unique_ptr<DetailPaneFadeIn> detailFadeIn_;
};

} // namespace velmora
