/*
 * Draws the popup's clips as a Qt list and turns mouse input into actions on them. New inputs go
 * through host_, and when it asks for it, rebuild replaces the list, model and delegate together;
 * after that, entriesReplaced keeps the id-to-index map, hover cards and banner in step with the
 * rows. Selection and rename state live in the panes, not in Qt, and are followed through
 * observers that repaint, scroll or place the inline name field. Rows are remembered by clip id,
 * since a row number can come to mean another clip. Work posted to main_ checks alive_ before
 * touching the view.
 */
#include "app/popup/views/ClipboardItemsListView.hpp"

#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/search/ChangeAnnouncer.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/popup/PopupClipPayload.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/chrome/PopupBannerModel.hpp"
#include "app/popup/list/ClipboardItemsList.hpp"
#include "app/popup/list/ClipboardPopupItemRow.hpp"
#include "app/popup/list/PopupRowConfirmations.hpp"
#include "app/popup/list/PopupRowHoverPreview.hpp"
#include "app/popup/hover/PopupHoverPreviewPayload.hpp"
#include "app/popup/views/ClipboardPopupItemRowPainter.hpp"
#include "app/popup/views/PopupBannerFrame.hpp"
#include "app/popup/views/PopupInlineNameField.hpp"
#include "app/popup/views/PopupItemsListDelegate.hpp"
#include "app/popup/views/PopupItemsListModel.hpp"
#include "app/popup/views/PopupRowImageLoader.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Task.hpp"

#include <QHelpEvent>
#include <QPointer>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace velmora {

namespace {

const Logger& itemsListViewLogger() {
    // Built on the first call and shared by later ones.
    static const Logger logger("ClipboardItemsListView");
    return logger;
}

// A press that waited longer than this was stamped by an unrelated clock.
constexpr std::uint32_t listViewQueueDelayLimitMs = 60'000;

double listViewUptimeSeconds() {
    // listViewEventUptime subtracts event stamps from this value, so the two are comparable only
    // while both clocks count from the same origin; its queue delay limit catches the case where
    // they do not.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

// The event's time on the uptime clock. The window system stamps events in
// milliseconds of its own monotonic clock, which wraps at 32 bits.
double listViewEventUptime(const QInputEvent& event, double nowUptime) {
    // Goes through 64 bits first because converting a double too large for 32 bits straight to
    // uint32_t is undefined, while narrowing an unsigned integer simply wraps, as the event stamps
    // do.
    const auto nowMs = static_cast<std::uint32_t>(static_cast<std::uint64_t>(nowUptime * 1000.0));
    // Unsigned subtraction stays right across the wrap: with now at 10 and a stamp of 4294967290
    // it gives 16 ms. A stamp slightly ahead of now gives a huge number instead, which the limit
    // below rejects.
    const std::uint32_t waited = nowMs - static_cast<std::uint32_t>(event.timestamp());
    // A zero stamp means that the event carries no time. In both cases the press counts as
    // happening now, with no waiting time.
    if (event.timestamp() == 0 || waited > listViewQueueDelayLimitMs) return nowUptime;
    // Waiting is taken off in seconds: a press that waited 20 ms at uptime 5.0 is dated 4.98.
    return nowUptime - waited / 1000.0;
}

// The first path of a file clip's text.
std::string listViewFirstPath(const std::string& content) {
    // Walks line by line and returns the first one that is not blank, trimmed. For "\n  /a/b \n/c"
    // the first line is empty, so start moves to 1 and the second line yields "/a/b".
    std::size_t start = 0;
    while (start < content.size()) {
        std::size_t end = content.find('\n', start);
        // The last line may have no newline. Its end is then the text's size, and start moves past
        // it, which ends the loop.
        if (end == std::string::npos) end = content.size();
        std::string line = Text::trimmingSpacesAndNewlines(std::string_view(content).substr(start, end - start));
        if (!line.empty()) return line;
        start = end + 1;
    }
    // Reached for empty text or text of blank lines, so callers must be ready for an empty path.
    return {};
}

// The parameters are taken by value so that the coroutine holds them itself across the wait; the
// caller's own copies may be gone by the time the payload arrives.
Task<void> listViewReadFilePaths(std::shared_ptr<PopupClipList> clips, std::string itemID,
                                 std::function<void(std::vector<std::string>)> done) {
    std::vector<std::string> paths;
    // A payload that cannot be read leaves the card with no paths.
    auto read = readPopupClipPayload(*clips, itemID, "a file card's paths");
    // The payload may be missing, or present without file URLs. Either way paths stays empty and
    // done is still called, so the card is not left waiting.
    if (std::optional<ClipboardData> data = co_await std::move(read); data && data->fileURLs) paths = *data->fileURLs;
    done(std::move(paths));
}

} // namespace

// The panes and the executor are kept for the view's whole life: subscriptions, posted work and
// rows all go through them.
ClipboardItemsListView::ClipboardItemsListView(PopupPanes panes, Executor& main, QWidget* parent)
    : QListView(parent), panes_(panes), main_(main) {
    setObjectName(QStringLiteral("velmora-popup.items-list"));
    setAccessibleName(QStringLiteral("Clip list"));
    // The hover cards' details and actions come from the popup's model.
    host_.installHoverMetadataBuilder([detail = &panes_.detail](const VelmoraItem& item, bool isImage, bool isLink,
                                                                 const std::vector<std::string>& fileURLs,
                                                            std::optional<PopupSize> imagePixelSize) {
        return detail->hoverCardMetadata(item, isImage, isLink, fileURLs, imagePixelSize);
    });
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt's own selection is off because the chosen clips are held by the list pane's selection;
    // renderSelection draws from there. Turning it on would give the view a second selection that
    // nothing here keeps in step.
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is held, and neither hover cards
    // nor the pinned band's highlight would follow the pointer.
    setMouseTracking(true);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    // The popup's surface shows through; no style sheet, so the palette follows the scheme.
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    confirmations_ = std::make_unique<PopupRowConfirmations>(main_, panes_.list.reduceMotion());
    // Copy feedback and pin animation are read by rowState at paint time, so a change in them
    // needs no more than a repaint of that clip's row.
    confirmations_->onChange = [this](const std::string& itemID) { repaintItem(itemID); };

    // These two stay the same for the view's life. onRightClick is set anew at each right press,
    // because it carries the clip that was pressed.
    secondaryClick_.onSpringDrag = [this](PopupPoint point) { panes_.actions.dragPointerMenu(point); };
    secondaryClick_.onSpringRelease = [this](PopupPoint point) { panes_.actions.releasePointerMenu(point); };

    bannerStrip_ = new QWidget(this);
    bannerStrip_->setObjectName(QStringLiteral("velmora-popup.confirmation-strip"));
    auto* stripLayout = new QVBoxLayout(bannerStrip_);
    stripLayout->setContentsMargins(8, 6, 8, 2);
    banner_ = new PopupBannerFrame(bannerStrip_);
    banner_->setObjectName(QString::fromLatin1(bannerIdentifier));
    stripLayout->addWidget(banner_);
    bannerStrip_->hide();

    observations_.push_back(panes_.list.selection().selectionChanges.observe([this] { selectionSignalled(); }));
    std::weak_ptr<bool> alive = alive_;
    subscriptions_.push_back(panes_.itemActions.actionConfirmationBanner.subscribe(
        main_, [this](const std::optional<PopupActionConfirmation>&) { refreshBanner(); }));
    subscriptions_.push_back(panes_.edits.rename().subscribe(main_, [this](const PopupRenameState&) {
        if (!list_) return;
        // Scrolls before placing the field, because the field's position is taken from where the
        // row stands after the scroll.
        if (const auto target = list_->renameChanged()) scrollToDisplayIndex(target->index, false);
        placeRenameField();
    }));
    subscriptions_.push_back(panes_.itemActions.lastPinToggle.subscribe(
        main_, [this](const std::optional<PopupPinToggleEvent>& toggle) {
            // An empty value means that there is no toggle to show, so nothing is animated.
            if (toggle) confirmations_->animatePinConfirmation(toggle->itemID);
        }));

    // Comes last because a rebuild uses confirmations_ and the banner widgets made above. The
    // placeholder ordinals, date and scheme stand until the owner calls setInputs with its own.
    setInputs(PasteStackOrdinals::empty(), Date(), ColorScheme::light, panes_.list.reduceMotion(), nullptr);
}

// The flag goes down first: the rename field is a child of the viewport and is destroyed by the
// base class, after this class's members are gone, and its callbacks must find the flag false or
// expired by then.
ClipboardItemsListView::~ClipboardItemsListView() {
    *alive_ = false;
    // Each preview is cut off from its callback before it is destroyed, so ending a card here
    // reports nothing to the outside. In rebuild the callback stays in place, as the card's end
    // has to be reported there.
    for (auto& [id, preview] : hoverPreviews_) preview->setCallback(nullptr);
    hoverPreviews_.clear();
    if (images_ != nullptr) {
        // Loads asked for on this view's behalf are called off, since the loader is not owned here
        // and may go on living.
        for (const auto& id : requestedPictures_) images_->cancel(id);
    }
}

void ClipboardItemsListView::setImageLoader(PopupRowImageLoader* loader) {
    // Drops the connections from the old loader to this view and leaves its other receivers alone.
    // Passing null is allowed and leaves the rows without pictures.
    if (images_ != nullptr) disconnect(images_, nullptr, this, nullptr);
    images_ = loader;
    if (images_ != nullptr) {
        connect(images_, &PopupRowImageLoader::imagesChanged, this,
                [this](const QString& itemID) { repaintItem(itemID.toStdString()); });
    }
    requestVisiblePictures();
}

// Merely stores the callback. A list receives it when rebuild makes one, so set it before the
// setInputs call that should use it.
void ClipboardItemsListView::setOnItemSelected(std::function<void(const VelmoraItem&)> onItemSelected) {
    onItemSelected_ = std::move(onItemSelected);
}

// Gathers the inputs and lets host_ compare them with the last ones. The list is rebuilt only when
// update returns true; otherwise the current list, its hover state and its cards stay.
void ClipboardItemsListView::setInputs(PasteStackOrdinals ordinals, Date now, ColorScheme scheme, bool reduceMotion,
                                       HoverCallback onHoverPreviewChange) {
    ClipboardItemsListHost::Inputs inputs;
    // The addresses serve as identities here: another list pane or history counts as different
    // inputs even if it holds equal contents.
    inputs.viewModelID = &panes_.list;
    inputs.managerID = &panes_.list.history();
    inputs.pasteStackOrdinals = std::move(ordinals);
    inputs.now = now;
    inputs.colorScheme = scheme;
    inputs.reduceMotion = reduceMotion;
    if (host_.update(std::move(inputs), std::move(onHoverPreviewChange))) rebuild();
}

// Needs inputs already stored in host_, as it reads lastInputs without checking. The new list,
// model and delegate are fully wired before the view is switched over to them.
void ClipboardItemsListView::rebuild() {
    const auto& inputs = *host_.lastInputs();
    // Cards of the old list end before the new one starts.
    for (auto& [id, preview] : hoverPreviews_) preview->disappear();
    hoverPreviews_.clear();
    // With nothing marked as hovered, the next mouse move over the same row counts as entering it
    // and opens a new card.
    hoveredItemID_.reset();
    rowStates_.clear();

    auto list = std::make_unique<ClipboardItemsList>(panes_, inputs.pasteStackOrdinals, onItemSelected_,
                                                      host_.hoverForwarder(), inputs.now);
    const bool replacesAList = list_ != nullptr;
    // Must run while the old list still exists; list_ is replaced further down, and that destroys
    // it.
    if (replacesAList) list->continueScrollingFrom(*list_);
    auto* model = new PopupItemsListModel(*list, main_, this);
    auto* delegate = new PopupItemsListDelegate(*list, *model, this);
    delegate->rowState = [this](const std::string& itemID) { return rowState(itemID); };
    delegate->rowImages = [this](const ClipboardPopupItemRow& row) { return imagesFor(row); };
    delegate->isPinnedBandHovered = [this] { return pinnedBandHovered_; };
    connect(model, &PopupItemsListModel::entriesReplaced, this, [this] { entriesReplaced(); });
    connect(model, &QAbstractItemModel::dataChanged, this, [this] { rowsRefreshed(); });

    PopupItemsListModel* oldModel = model_;
    PopupItemsListDelegate* oldDelegate = delegate_;
    // Fetched before setModel, which makes a new selection model but does not delete the old one.
    // Without the delete below, one would pile up per rebuild.
    QItemSelectionModel* oldSelection = selectionModel();
    setItemDelegate(delegate);
    setModel(model);
    delete oldSelection;
    model_ = model;
    delegate_ = delegate;
    // The move destroys the old list, which the old model and delegate were built on. The view
    // already uses the new pair by now, so nothing is drawn through the old one, and both are
    // deleted right after.
    list_ = std::move(list);
    delete oldDelegate;
    delete oldModel;

    list_->appeared(inputs.reduceMotion);
    confirmations_->setReduceMotion(inputs.reduceMotion);
    // The first list starts from what it draws now. A list drawn again (for the time the popup
    // opens at, say) scrolls as the one it replaces would have: the popup's opening scroll is
    // not lost when it comes with a new list.
    const auto scrolls = list_->selectionRendered();
    if (replacesAList) {
        for (const auto& target : scrolls) {
            scrollToDisplayIndex(target.index, target.anchor == ClipboardItemsListScrolling::Anchor::center);
        }
    }
    // Called by hand because a new model's first entries were not announced through
    // entriesReplaced. Until this runs, displayIndexOfID_ still describes the previous list.
    entriesReplaced();
}

// Puts a row's state together from three owners: the loader for picture state, rowStates_ for
// hovering, and confirmations_ for pin animation and copy feedback. It is computed on each call,
// so changing an owner has no visible effect until the row is repainted.
PopupItemRowState ClipboardItemsListView::rowState(const std::string& itemID) const {
    PopupItemRowState state = images_ != nullptr ? images_->imageState(itemID) : PopupItemRowState{};
    // Looks up without inserting, so a row that was never hovered adds no entry and keeps the
    // default.
    if (const auto found = rowStates_.find(itemID); found != rowStates_.end()) state.isHovering = found->second.isHovering;
    state.isPinAnimating = confirmations_->isPinAnimating(itemID);
    state.showCopyFeedback = confirmations_->showsCopyFeedback(itemID);
    return state;
}

// Collects what the loader has for this row and starts no load; loading is requestVisiblePictures'
// work. Without a loader, or without a source application in the metadata, the matching pictures
// stay empty.
PopupRowPaintImages ClipboardItemsListView::imagesFor(const ClipboardPopupItemRow& row) const {
    PopupRowPaintImages pictures;
    if (images_ == nullptr) return pictures;
    const VelmoraItem& item = row.item();
    pictures.thumbnail = images_->thumbnail(item.id);
    if (item.contentTypes.contains(ClipboardContentType::file)) {
        pictures.fileThumbnail = images_->fileThumbnail(listViewFirstPath(item.content));
    }
    if (item.metadata && item.metadata->sourceBundleIdentifier) {
        pictures.sourceAppIcon = images_->sourceAppIcon(*item.metadata->sourceBundleIdentifier);
    }
    return pictures;
}

// Brings everything keyed by clip id in line with the current display list. The map has to be
// rebuilt first, because the clean-up, the hover rows and the repaints below all look ids up in
// it.
void ClipboardItemsListView::entriesReplaced() {
    displayIndexOfID_.clear();
    const auto& items = panes_.list.displayList().displayItems();
    // emplace keeps the first entry on a duplicate id: if the same id stood at 2 and 5, it would
    // map to 2.
    for (std::size_t i = 0; i < items.size(); ++i) displayIndexOfID_.emplace(items[i].id, static_cast<int>(i));
    // Rows that left the list drop their state and withdraw their cards.
    for (auto it = hoverPreviews_.begin(); it != hoverPreviews_.end();) {
        if (displayIndexOfID_.count(it->first) == 0) {
            it->second->disappear();
            it = hoverPreviews_.erase(it);
        } else {
            updateHoverRow(it->first);
            ++it;
        }
    }
    for (auto it = rowStates_.begin(); it != rowStates_.end();) {
        it = displayIndexOfID_.count(it->first) == 0 ? rowStates_.erase(it) : std::next(it);
    }
    // The card of a clip that left was withdrawn above, so the hover mark goes too; otherwise
    // updateHoverFrame would keep looking for it.
    if (hoveredItemID_ && displayIndexOfID_.count(*hoveredItemID_) == 0) hoveredItemID_.reset();
    refreshVisibility();
    refreshBanner();
    renderSelection();
    // Posted, so the visible rows are measured after the replacement that led here is over. The
    // view may be destroyed before the task runs, hence the check.
    main_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (!alive.expired()) requestVisiblePictures();
    });
}

void ClipboardItemsListView::rowsRefreshed() {
    // Row data can change without a row being added or removed, so an open card is given the new
    // data and the rename field is placed again.
    for (const auto& [id, preview] : hoverPreviews_) updateHoverRow(id);
    placeRenameField();
}

void ClipboardItemsListView::selectionSignalled() {
    // The signal comes before the change: the list draws once the change is made.
    if (selectionRenderQueued_) return;
    // Several signals before the posted task runs lead to one render: three changes in a row queue
    // one task, which draws the final state.
    selectionRenderQueued_ = true;
    main_.post([this, alive = std::weak_ptr<bool>(alive_)] {
        if (alive.expired()) return;
        // Cleared before rendering, so a change signalled during the render queues another one and
        // is not lost.
        selectionRenderQueued_ = false;
        renderSelection();
    });
}

// Refreshes the rows first and then carries out the scrolls the list asks for. selectionRendered
// also records that the selection was drawn, so call it once per render and use its targets.
void ClipboardItemsListView::renderSelection() {
    if (!list_ || model_ == nullptr) return;
    // What is chosen now, for whoever follows the popup in the log (the end-to-end tests).
    itemsListViewLogger().debug(
        "Popup selection: clip {} of {}, {} chosen",
        {pub(panes_.list.selection().selectedIndex() + 1), pub(list_->count()),
         pub(std::max<std::size_t>(panes_.list.selection().multiSelectedItemIDs.get().size(), 1))});
    model_->refreshRows();
    for (const auto& target : list_->selectionRendered()) {
        scrollToDisplayIndex(target.index, target.anchor == ClipboardItemsListScrolling::Anchor::center);
    }
}

void ClipboardItemsListView::scrollToDisplayIndex(int displayIndex, bool centred) {
    if (model_ == nullptr) return;
    // Display indexes count clips, while model rows also include pinned band entries, so the two
    // numbers can differ and must be converted. A negative row means that the clip has no row at
    // present, and nothing scrolls.
    const int row = model_->rowForDisplayIndex(displayIndex);
    if (row < 0) return;
    if (centred && displayIndex == 0) {
        // The first row centred is the list's top: its band shows too.
        verticalScrollBar()->setValue(verticalScrollBar()->minimum());
        return;
    }
    // EnsureVisible moves the list no further than needed, and not at all if the row is already in
    // full view.
    scrollTo(model_->index(row), centred ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
}

// Hands the strip to the caller, which must give it a parent and keep it alive as long as this
// view: refreshBanner goes on filling, showing and hiding it. The top margin held for it is given
// back.
QWidget* ClipboardItemsListView::takeBannerStrip() {
    bannerStripTaken_ = true;
    setViewportMargins(0, 0, 0, 0);
    bannerStrip_->setParent(nullptr);
    return bannerStrip_;
}

// Shows the current confirmation or hides the strip when there is none. Either way placeBanner
// follows, because the room kept above the rows depends on the strip being shown.
void ClipboardItemsListView::refreshBanner() {
    const auto confirmation = panes_.itemActions.actionConfirmationBanner.get();
    if (!confirmation) {
        bannerStrip_->hide();
        placeBanner();
        return;
    }
    banner_->apply(PopupBannerModel::actionConfirmation(*confirmation));
    // Only a confirmation that stays is spoken.
    banner_->setAccessibleName(ClipboardItemsList::isBannerAccessible(*confirmation)
                                   ? QString::fromStdString(confirmation->message)
                                   : QString());
    bannerStrip_->show();
    placeBanner();
}

void ClipboardItemsListView::placeBanner() {
    // A strip taken into the host's layout is placed by that layout.
    if (bannerStripTaken_) return;
    // isVisibleTo asks whether the strip would show if this view were shown. isVisible would be
    // false while the popup is hidden, and the margin would be missing when it opens.
    if (!bannerStrip_->isVisibleTo(this)) {
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    // heightForWidth returns -1 when the layout's height does not depend on its width; the size
    // hint serves then. A height of 44 pushes the rows down by 44 and gives the strip exactly that
    // space.
    const int height = bannerStrip_->heightForWidth(width()) > 0 ? bannerStrip_->heightForWidth(width())
                                                                   : bannerStrip_->sizeHint().height();
    setViewportMargins(0, height, 0, 0);
    bannerStrip_->setGeometry(0, 0, width(), height);
}

void ClipboardItemsListView::refreshVisibility() {
    // An empty list with no collapsed pins draws nothing and lets the pointer through.
    const bool visible = list_ && list_->isContentVisible();
    viewport()->setVisible(visible);
    setAttribute(Qt::WA_TransparentForMouseEvents, !visible);
}

// The base class lays out first, then the banner sets the viewport's margin, and only then are the
// card, pictures and name field placed, as all three depend on where the rows end up.
void ClipboardItemsListView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    placeBanner();
    updateHoverFrame();
    requestVisiblePictures();
    placeRenameField();
}

// The base class has to move the contents first; after that the rows report their new places,
// which the hover card and the name field follow, and other rows may need pictures.
void ClipboardItemsListView::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    updateHoverFrame();
    requestVisiblePictures();
    placeRenameField();
}

// Null while no field exists. The field is replaced when the rename moves to another clip and
// deleted when it ends, so callers should not hold on to the pointer.
PopupInlineNameField* ClipboardItemsListView::renameField() const { return renameField_; }

// Can be called at any time and brings the field in line with the rename state: it removes the
// field if the rename ended, swaps it if another clip is renamed, creates it if missing, and then
// moves it over the row's title.
void ClipboardItemsListView::placeRenameField() {
    const auto index = list_ ? list_->renameIndex() : std::nullopt;
    const VelmoraItem* item = index ? list_->itemAt(*index) : nullptr;
    if (item == nullptr || (renameField_ != nullptr && renameFieldItemID_ != item->id)) {
        // The rename ended (or moved to another clip): the field leaves and says so.
        if (renameField_ != nullptr) {
            renameField_->hide();
            // Deletion waits for the event loop, so the field is still whole if one of its own
            // callbacks led here. The pointer is cleared at once, so that a new field can be made
            // below.
            renameField_->deleteLater();
            renameField_ = nullptr;
        }
        if (item == nullptr) return;
    }
    const QRect rowRect = rowRectOf(*index);
    if (renameField_ == nullptr) {
        renameFieldItemID_ = item->id;
        PopupRowRename rename;
        // Each callback finds the clip's current row by id; only the renamed row acts, except cancelling.
        // A field told of its last hide while the list is being taken down finds no list.
        auto listAlive = [alive = std::weak_ptr<bool>(alive_)] {
            const auto living = alive.lock();
            return living && *living;
        };
        // The id is captured, not the index, because the row may move while the user types. A clip
        // that left the list gives no index, and the callback then does nothing.
        auto indexOf = [this, id = item->id, listAlive]() -> std::optional<int> {
            if (!listAlive()) return std::nullopt;
            const auto found = displayIndexOfID_.find(id);
            return found == displayIndexOfID_.end() ? std::nullopt : std::optional<int>(found->second);
        };
        rename.onCommit = [this, indexOf](const std::string& name) {
            if (const auto at = indexOf()) list_->commitRename(*at, name);
        };
        rename.onCancel = [this, listAlive] {
            if (listAlive()) list_->cancelRename();
        };
        rename.onFieldInWindow = [this, indexOf](bool inWindow) {
            if (const auto at = indexOf()) list_->renameFieldInWindow(*at, inWindow);
        };
        rename.onKeyboardRefused = [this, indexOf] {
            if (const auto at = indexOf()) list_->renameKeyboardRefused(*at);
        };
        rename.isCurrent = [this, indexOf] {
            const auto at = indexOf();
            return at && list_->isRenameTarget(*at);
        };
        // As a child of the viewport the field is clipped to the list's area. A clip without a
        // title starts with empty text.
        renameField_ = new PopupInlineNameField(QString::fromStdString(item->title.value_or(std::string())),
                                                std::move(rename), viewport());
        renameField_->setFieldPaste(fieldPaste_);
    }
    // A row scrolled out of view hides the field without destroying it, so the typed text is kept
    // and the field returns when the row does.
    if (!rowRect.isValid() || !viewport()->rect().intersects(rowRect)) {
        renameField_->hide();
        return;
    }
    const ClipboardPopupItemRow row(list_->rowInputs(*index));
    const QRect preview = ClipboardPopupItemRowPainter::previewRect(rowRect, row, rowState(item->id), font());
    // The field is never lower than its own hint. With a title at y 100, 18 high, and a hint of
    // 26, the centre is 108, so the field runs from 95 for 26 pixels.
    const int height = std::max(preview.height(), renameField_->sizeHint().height());
    // Shifted towards the leading edge by its padding and the line edit's own inset, so that its
    // text lines up with the title it covers.
    constexpr int textInset = 4 + 2;
    // The left edge moves out by 6 and the width grows by 10, so the right edge gains 4: a title
    // at x 50, 200 wide, gets a field at x 44, 210 wide.
    renameField_->setGeometry(preview.left() - textInset, preview.center().y() - height / 2,
                              preview.width() + textInset + 4, height);
    renameField_->show();
    renameField_->raise();
}

// Gives a model row, not a display index, or -1 where there is no entry. Callers pass the -1 on to
// the model's entryAt and rely on a null answer.
int ClipboardItemsListView::entryAt(const QPoint& viewportPoint) const {
    const QModelIndex index = indexAt(viewportPoint);
    return index.isValid() ? index.row() : -1;
}

// Empty for the pinned band as well as for bare space, as neither stands for a clip.
std::optional<int> ClipboardItemsListView::displayIndexAt(const QPoint& viewportPoint) const {
    const int row = entryAt(viewportPoint);
    const ClipboardItemsListEntry* entry = model_ != nullptr ? model_->entryAt(row) : nullptr;
    if (entry == nullptr || entry->kind != ClipboardItemsListEntry::Kind::row) return std::nullopt;
    return entry->index;
}

// In viewport coordinates. An invalid rectangle tells the caller that the clip has no row, so
// check isValid before using it.
QRect ClipboardItemsListView::rowRectOf(int displayIndex) const {
    if (model_ == nullptr) return {};
    const int row = model_->rowForDisplayIndex(displayIndex);
    if (row < 0) return {};
    const QModelIndex index = model_->index(row);
    return PopupItemsListDelegate::rowRect(visualRect(index), index);
}

// Converts to the coordinates of the whole window, which the pointer menu and the secondary click
// work in.
PopupPoint ClipboardItemsListView::contentPoint(const QPoint& viewportPoint) const {
    const QPoint inWindow = viewport()->mapTo(window(), viewportPoint);
    return {static_cast<double>(inWindow.x()), static_cast<double>(inWindow.y())};
}

// Finds the entry under the pointer and tries in turn: the pinned band, the right button, Shift,
// Ctrl, the pin button and plain choosing. The first that applies ends the handling, so the order
// decides what a click means.
void ClipboardItemsListView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const int row = entryAt(point);
    const ClipboardItemsListEntry* entry = model_ != nullptr ? model_->entryAt(row) : nullptr;
    event->accept();
    if (entry == nullptr) return;
    if (entry->kind == ClipboardItemsListEntry::Kind::pinnedBand) {
        if (event->button() == Qt::LeftButton) list_->togglePinnedSection();
        return;
    }
    // The clip the row showed when it was drawn: the display list may have moved on since (a new
    // copy on top, a search landing, a deletion), and its row number may now be another clip's.
    const std::string* shownID = entry->kind == ClipboardItemsListEntry::Kind::row ? model_->clipIDAt(row) : nullptr;
    if (shownID == nullptr) return;
    // Copied, so the id stays valid even if an action below replaces the model's rows.
    const std::string itemID = *shownID;
    if (event->button() == Qt::RightButton) {
        // Set before press, so that the click is reported for the clip under this press and not
        // for an earlier one.
        secondaryClick_.onRightClick = [this, itemID](PopupPoint at) { list_->rightClick(itemID, at); };
        // Read once and used twice, so the press time and the current time passed to press come
        // from the same instant.
        const double now = listViewUptimeSeconds();
        secondaryClick_.press(contentPoint(point), listViewEventUptime(*event, now), now);
        return;
    }
    if (event->button() != Qt::LeftButton) return;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // Tested before Ctrl, so holding both extends the selection.
    if (modifiers.testFlag(Qt::ShiftModifier)) {
        list_->extendSelection(itemID);
        return;
    }
    if (modifiers.testFlag(Qt::ControlModifier)) {
        list_->toggleSelection(itemID);
        return;
    }
    if (const auto current = list_->indexOf(itemID)) {
        const ClipboardPopupItemRow clicked(list_->rowInputs(*current));
        // The button is looked for in the row as it was drawn, while its state comes from the
        // clip's current inputs, found by id.
        const QRect pinButton =
            ClipboardPopupItemRowPainter::pinButtonRect(PopupItemsListDelegate::rowRect(visualRect(model_->index(row)),
                                                                                         model_->index(row)),
                                                        font());
        // The pin button counts only while it is active. Elsewhere, or while it is inactive, the
        // same spot chooses the clip.
        if (clicked.trailing(rowState(itemID)).pinButtonActive && pinButton.contains(point)) {
            list_->togglePin(itemID);
            return;
        }
        // A clip open for renaming is not chosen by a click.
        if (list_->isRenameTarget(*current)) return;
        list_->clearSelection();
        confirmations_->triggerCopyFeedback(itemID);
    }
    // A clip no longer shown is told of there, and nothing else is chosen.
    list_->select(itemID);
}

void ClipboardItemsListView::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    // The button must still be down as well: a release that never reached this view would
    // otherwise leave plain moves acting as a drag.
    if (secondaryClick_.isTracking() && event->buttons().testFlag(Qt::RightButton)) {
        secondaryClick_.drag(contentPoint(point));
    }
    setHoveredEntry(entryAt(point));
    event->accept();
}

void ClipboardItemsListView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton && secondaryClick_.isTracking()) {
        secondaryClick_.release(contentPoint(event->position().toPoint()));
    }
    event->accept();
}

// Qt sends the second press of a double click here instead of to mousePressEvent. Swallowing it
// means that a double click chooses the clip, or toggles the pin, once.
void ClipboardItemsListView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void ClipboardItemsListView::keyPressEvent(QKeyEvent* event) {
    // Keys belong to the popup's key handling, not to the list's own navigation.
    event->ignore();
}

void ClipboardItemsListView::leaveEvent(QEvent* event) {
    // No row has the number -1, so this ends the hover, withdraws the card and clears the band's
    // highlight.
    setHoveredEntry(-1);
    QListView::leaveEvent(event);
}

void ClipboardItemsListView::setPinnedBandHovered(bool hovered) {
    if (pinnedBandHovered_ == hovered) return;
    pinnedBandHovered_ = hovered;
    // The delegate asks for this flag when it paints, so the view has to be redrawn for the change
    // to show.
    viewport()->update();
}

// Moves the hover from one clip to another: the old row's state and card end before the new ones
// begin. Entering the band or bare space just ends the old one.
void ClipboardItemsListView::setHoveredEntry(int entryRow) {
    const ClipboardItemsListEntry* entry = model_ != nullptr ? model_->entryAt(entryRow) : nullptr;
    setPinnedBandHovered(entry != nullptr && entry->kind == ClipboardItemsListEntry::Kind::pinnedBand);
    // The card is for the clip the row showed when drawn, and it shows only while the list shows that clip.
    std::optional<std::string> next;
    if (entry != nullptr && entry->kind == ClipboardItemsListEntry::Kind::row) {
        if (const std::string* shown = model_->clipIDAt(entryRow); shown != nullptr && list_->indexOf(*shown)) {
            next = *shown;
        }
    }
    // Compares clips, not rows, so moving within a row does not restart its card.
    if (next == hoveredItemID_) return;
    if (hoveredItemID_) {
        const std::string previous = *hoveredItemID_;
        rowStates_[previous].isHovering = false;
        if (const auto found = hoverPreviews_.find(previous); found != hoverPreviews_.end()) {
            // The preview is told that the hover ended before it is erased, so it can withdraw its
            // card.
            found->second->hoverChanged(false);
            hoverPreviews_.erase(found);
        }
        repaintItem(previous);
    }
    hoveredItemID_ = next;
    if (!next) return;
    rowStates_[*next].isHovering = true;
    repaintItem(*next);
    PopupRowHoverPreview& preview = hoverPreviewFor(*next);
    const QModelIndex hovered = model_->index(entryRow);
    const QRect rect = PopupItemsListDelegate::rowRect(visualRect(hovered), hovered);
    const QPoint origin = viewport()->mapTo(window(), rect.topLeft());
    preview.hoverChanged(true, PopupHoverRowFrame{double(origin.x()), double(origin.y()), double(rect.width()),
                                                  double(rect.height())});
}

// Returns the clip's preview and makes it on first use, with the services it needs to load
// pictures, read file paths and build details. Needs list_, which supplies the callback and the
// row data.
PopupRowHoverPreview& ClipboardItemsListView::hoverPreviewFor(const std::string& itemID) {
    auto& slot = hoverPreviews_[itemID];
    if (!slot) {
        PopupRowHoverPreview::Services services;
        services.main = &main_;
        if (images_ != nullptr) {
            // The QPointer turns null when the loader is destroyed. A request made after that is
            // answered with no image instead of reaching a dead object.
            QPointer<PopupRowImageLoader> loader = images_;
            services.loadImage = [loader](const std::string& id,
                                          std::function<void(PopupRowHoverPreview::Image, std::optional<PopupSize>)> done) {
                if (!loader) return done(nullptr, std::nullopt);
                loader->loadHoverImage(id, [done](QImage image, std::optional<QSize> pixelSize) {
                    if (image.isNull()) return done(nullptr, std::nullopt);
                    // The original pixel size may be unknown; the size of the loaded image is used
                    // in its place.
                    const QSize size = pixelSize.value_or(image.size());
                    done(std::make_shared<const QImage>(std::move(image)),
                         PopupSize{double(size.width()), double(size.height())});
                });
            };
        }
        // The reading callback holds the clips and the executor and not this view, so a read still
        // under way does not depend on the view being alive.
        std::shared_ptr<PopupClipList> clips = panes_.list.sharedClipList();
        Executor* main = &main_;
        services.readFileURLs = [clips, main](const std::string& id,
                                              std::function<void(std::vector<std::string>)> done) {
            auto read = listViewReadFilePaths(clips, id, std::move(done));
            (void)spawn(*main, std::move(read));
        };
        services.metadataBuilder = host_.hoverMetadataBuilder();
        slot = std::make_unique<PopupRowHoverPreview>(std::move(services), list_->onHoverPreviewChange());
        // Comes after the slot is filled, because updateHoverRow finds the preview through the
        // map.
        updateHoverRow(itemID);
    }
    return *slot;
}

void ClipboardItemsListView::updateHoverRow(const std::string& itemID) {
    const auto found = hoverPreviews_.find(itemID);
    if (found == hoverPreviews_.end() || !list_) return;
    // The card reads the clip where the display list holds it now.
    const auto index = list_->indexOf(itemID);
    // If the clip is no longer in the display list, the card keeps its last row until
    // entriesReplaced withdraws it.
    if (!index) return;
    const ClipboardPopupItemRow row(list_->rowInputs(*index));
    found->second->setRow({row.item(), row.rowShape(), row.isBlockedForHoverPreview()});
}

// Keeps the card beside its row when the row moves under it by scrolling or resizing. Positions
// are sent in window coordinates, as in setHoveredEntry.
void ClipboardItemsListView::updateHoverFrame() {
    if (!hoveredItemID_) return;
    const auto found = hoverPreviews_.find(*hoveredItemID_);
    const auto index = displayIndexOfID_.find(*hoveredItemID_);
    if (found == hoverPreviews_.end() || index == displayIndexOfID_.end()) return;
    const QRect rect = rowRectOf(index->second);
    if (!rect.isValid()) return;
    const QPoint origin = viewport()->mapTo(window(), rect.topLeft());
    found->second->frameChanged(
        {double(origin.x()), double(origin.y()), double(rect.width()), double(rect.height())});
}

// Walks the rows in view, asks for the pictures they need and cancels those asked for earlier that
// are no longer needed. Run it after anything that changes which rows are visible or what they
// show.
void ClipboardItemsListView::requestVisiblePictures() {
    if (images_ == nullptr || model_ == nullptr || !list_) return;
    std::set<std::string> wanted;
    const QRect area = viewport()->rect();
    int row = entryAt(area.topLeft() + QPoint(area.width() / 2, 0));
    // The top middle point may fall where there is no row. Starting from row 0 then costs a longer
    // walk, but misses nothing, as rows above the area are skipped.
    if (row < 0 && model_->rowCount() > 0) row = 0;
    for (; row >= 0 && row < model_->rowCount(); ++row) {
        const QRect rect = visualRect(model_->index(row));
        if (rect.top() > area.bottom()) break;
        const ClipboardItemsListEntry* entry = model_->entryAt(row);
        if (entry == nullptr || entry->kind != ClipboardItemsListEntry::Kind::row || rect.bottom() < area.top()) continue;
        const VelmoraItem* item = list_->itemAt(entry->index);
        if (item == nullptr) continue;
        const bool isImage = item->contentTypes.contains(ClipboardContentType::image);
        const bool isFile = item->contentTypes.contains(ClipboardContentType::file);
        if (!isImage && !isFile) continue;
        // A covered row shows no picture, so none is read for it.
        const PopupItemRowInputs inputs = list_->rowInputs(entry->index);
        if (inputs.isRedacted || inputs.isScreenObscured) continue;
        wanted.insert(item->id);
        // Asked again each time: a picture the trimmer let go while the popup was hidden is read
        // anew, and the loader does nothing for one it holds, is loading, or found none for.
        if (isImage) {
            images_->loadThumbnail(item->id);
        } else {
            images_->loadFileThumbnail(item->id, listViewFirstPath(item->content));
        }
    }
    // If A, B and C were asked for and B, C and D are in view now, A alone is cancelled. A row
    // that became covered is dropped in the same way, as it never enters wanted.
    for (const auto& id : requestedPictures_) {
        if (wanted.count(id) == 0) images_->cancel(id);
    }
    requestedPictures_ = std::move(wanted);
}

// Redraws one row and not the whole list. Picture and confirmation changes can arrive for a clip
// that has left the list, and these are ignored.
void ClipboardItemsListView::repaintItem(const std::string& itemID) {
    const auto found = displayIndexOfID_.find(itemID);
    if (found == displayIndexOfID_.end() || model_ == nullptr) return;
    const int row = model_->rowForDisplayIndex(found->second);
    if (row >= 0) viewport()->update(visualRect(model_->index(row)));
}

// Answers tooltip requests itself and leaves other events to the base class. The band's text comes
// from the model, while a row's depends on which part of it lies under the pointer.
bool ClipboardItemsListView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip && model_ != nullptr) {
        auto* help = static_cast<QHelpEvent*>(event);
        const int row = entryAt(help->pos());
        const ClipboardItemsListEntry* entry = model_->entryAt(row);
        std::optional<QString> tip;
        if (entry != nullptr && entry->kind == ClipboardItemsListEntry::Kind::pinnedBand) {
            tip = model_->index(row).data(Qt::ToolTipRole).toString();
        } else if (entry != nullptr && entry->kind == ClipboardItemsListEntry::Kind::row) {
            const std::string* shown = model_->clipIDAt(row);
            // The row may still show a clip that the display list has dropped; there is no tip for
            // it then.
            if (const auto current = shown != nullptr ? list_->indexOf(*shown) : std::nullopt) {
                const ClipboardPopupItemRow rowModel(list_->rowInputs(*current));
                const QModelIndex at = model_->index(row);
                tip = ClipboardPopupItemRowPainter::toolTipAt(help->pos(), PopupItemsListDelegate::rowRect(visualRect(at), at),
                                                              rowModel, rowState(rowModel.item().id), font());
            }
        }
        if (tip && !tip->isEmpty()) {
            QToolTip::showText(help->globalPos(), *tip, viewport());
        } else {
            // Takes away a tip left over from another spot when this one has none.
            QToolTip::hideText();
        }
        // Reports the event as handled, so that the base class does not show a tooltip of its own.
        return true;
    }
    return QListView::viewportEvent(event);
}

} // namespace velmora
