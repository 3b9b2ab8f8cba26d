#pragma once

#include "app/design/DesignEnvironment.hpp"
#include "app/popup/PasteStackOrdinals.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/list/ClipboardItemsListHost.hpp"
#include "app/popup/list/PopupItemRowInputs.hpp"
#include "app/popup/list/PopupSecondaryClick.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Subscription.hpp"

#include <QListView>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace velmora {

class ClipboardItemsList;
class ClipboardPopupItemRow;
class Executor;
class PopupBannerFrame;
class FieldPaste;
class PopupInlineNameField;
class PopupItemsListDelegate;
class PopupItemsListModel;
class PopupRowConfirmations;
class PopupRowHoverPreview;
class PopupRowImageLoader;
struct PopupRowPaintImages;
struct VelmoraItem;

// The popup's clip list on screen: a list view over one model whose entries
// are the bands and the clips' rows, painted by a delegate. Only rows in view
// are laid out and painted; no row is a widget. The view tracks the pointer
// for the rows' hover look and hover cards, turns clicks into the rows'
// actions (plain, Shift and Ctrl clicks, the pin button, the pinned band, a
// right press for the right-click menu), keeps the selection in view, asks
// for the thumbnails of the image and file rows in view only, and shows the
// action confirmation in a strip along its top edge, above the rows: never
// over a row or a band.
class ClipboardItemsListView final : public QListView {
    Q_OBJECT
public:
    using HoverCallback = ClipboardItemsListHost::HoverCallback;
    static constexpr const char* bannerIdentifier = "velmora-popup.pin-confirmation-banner";

    ClipboardItemsListView(PopupPanes panes, Executor& main, QWidget* parent = nullptr);
    ~ClipboardItemsListView() override;

    // Where the row pictures come from; none: rows draw without them.
    void setImageLoader(PopupRowImageLoader* loader);
    // Where a row's name field reads its pastes, off the main thread.
    void setFieldPaste(std::shared_ptr<FieldPaste> paste) { fieldPaste_ = std::move(paste); }
    // The list is built with the callback given at the time it is built.
    void setOnItemSelected(std::function<void(const VelmoraItem&)> onItemSelected);
    // The popup's inputs; the list is built afresh only when they differ from
    // the last ones (the hover callback is taken every time).
    void setInputs(PasteStackOrdinals ordinals, Date now, ColorScheme scheme, bool reduceMotion,
                   HoverCallback onHoverPreviewChange);
    // The confirmation banner's strip. By default it stands in the view's top margin, the
    // rows below it; a host that also shows something in the list's place (the empty
    // state) takes the strip into its own layout above both, with this.
    QWidget* takeBannerStrip();

    ClipboardItemsList& list() const { return *list_; }
    PopupItemsListModel* itemsModel() const { return model_; }
    PopupBannerFrame* bannerFrame() const { return banner_; }
    PopupItemRowState rowState(const std::string& itemID) const;
    // The ids whose row thumbnails are asked for now.
    const std::set<std::string>& requestedPictures() const { return requestedPictures_; }
    // The model row under a point of the viewport, -1 for none.
    int entryAt(const QPoint& viewportPoint) const;
    // The field over the title of the row under rename, while one is on screen.
    PopupInlineNameField* renameField() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void entriesReplaced();
    void rowsRefreshed();
    void selectionSignalled();
    void renderSelection();
    void scrollToDisplayIndex(int displayIndex, bool centred);
    void refreshBanner();
    void refreshVisibility();
    void placeBanner();
    void setHoveredEntry(int entryRow);
    void setPinnedBandHovered(bool hovered);
    void updateHoverFrame();
    void requestVisiblePictures();
    PopupRowPaintImages imagesFor(const ClipboardPopupItemRow& row) const;
    std::optional<int> displayIndexAt(const QPoint& viewportPoint) const;
    QRect rowRectOf(int displayIndex) const;
    PopupPoint contentPoint(const QPoint& viewportPoint) const;
    PopupRowHoverPreview& hoverPreviewFor(const std::string& itemID);
    void updateHoverRow(const std::string& itemID);
    void repaintItem(const std::string& itemID);
    // Puts the name field over the renamed row's title, or removes it when no row is renamed.
    void placeRenameField();

    PopupPanes panes_;
    Executor& main_;
    ClipboardItemsListHost host_;
    std::unique_ptr<ClipboardItemsList> list_;
    PopupItemsListModel* model_ = nullptr;
    PopupItemsListDelegate* delegate_ = nullptr;
    std::unique_ptr<PopupRowConfirmations> confirmations_;
    QPointer<PopupRowImageLoader> images_;
    PopupBannerFrame* banner_ = nullptr;
    QWidget* bannerStrip_ = nullptr;
    bool bannerStripTaken_ = false;
    std::function<void(const VelmoraItem&)> onItemSelected_;
    PopupSecondaryClick secondaryClick_;
    std::unordered_map<std::string, PopupItemRowState> rowStates_;
    std::unordered_map<std::string, std::unique_ptr<PopupRowHoverPreview>> hoverPreviews_;
    std::unordered_map<std::string, int> displayIndexOfID_;
    std::optional<std::string> hoveredItemID_;
    bool pinnedBandHovered_ = false;
    bool selectionRenderQueued_ = false;
    std::set<std::string> requestedPictures_;
    std::vector<ObservationToken> observations_;
    std::vector<Subscription> subscriptions_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    QPointer<PopupInlineNameField> renameField_;
    std::shared_ptr<FieldPaste> fieldPaste_;
    std::string renameFieldItemID_;
};

} // namespace velmora
