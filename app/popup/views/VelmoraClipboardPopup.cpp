/*
 * Assembles the clipboard history popup as a column of rows and keeps those rows in step with the
 * panes and the root model. The constructor builds the widgets from top to bottom, subscribes to
 * the models and runs a first refresh; after that, a reported change leads to refresh, which reads
 * the current values again and hands them to the widgets. Input travels the other way: the search
 * field's callbacks, a choice in the list and an application-wide key filter call into root_ or
 * panes_. The panel's own background is painted here too, with a shape that depends on desktop
 * compositing.
 */
#include "app/popup/views/VelmoraClipboardPopup.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupPasteStacking.hpp"
#include "app/popup/chrome/PopupBannerModel.hpp"
#include "app/popup/chrome/PopupEmptyState.hpp"
#include "app/popup/detail/DetailPaneFadeIn.hpp"
#include "app/popup/detail/DetailPaneServices.hpp"
#include "app/popup/menus/PopupConstraintsPassMonitor.hpp"
#include "app/popup/root/PopupRootHover.hpp"
#include "app/popup/root/PopupRootListZone.hpp"
#include "app/popup/root/PopupRootModel.hpp"
#include "app/popup/root/PopupRootNotices.hpp"
#include "app/popup/root/PopupRootPasteStack.hpp"
#include "app/popup/views/ClipboardItemsListView.hpp"
#include "app/popup/views/ClipboardPopupFooter.hpp"
#include "app/popup/views/ClipboardSearchBar.hpp"
#include "app/popup/views/KeyboardNavSearchField.hpp"
#include "app/popup/views/PopupBannerFrame.hpp"
#include "app/popup/views/PopupColumnsLayout.hpp"
#include "app/popup/views/PopupEmptyStateView.hpp"
#include "app/popup/views/PopupQtKeys.hpp"
#include "app/popup/views/PopupSnippetsBar.hpp"
#include "app/popup/window/PopupWindowDragRegions.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/qt/DesktopCompositing.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShowEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace velmora {

namespace {

// Used only while the desktop is composited; paintEvent falls back to a radius of 0 otherwise.
constexpr int popupCornerRadius = 16;

// popupID("footer") gives "velmora-popup.footer". Widgets are looked up by names of this form with
// findChild, so changing the prefix or a name breaks those lookups without a compile error.
QString popupID(const char* name) { return QStringLiteral("velmora-popup.") + QLatin1String(name); }

// The history's count beside the title: a rounded pill in a faint tint of the scheme's ink, the
// figure in the ink itself, a little lighter. Drawn from the palette at each paint, so it
// follows a change of scheme by itself.
class PopupCountBadge final : public QLabel {
public:
    explicit PopupCountBadge(QWidget* parent) : QLabel(parent) {}

protected:
    // Replaces QLabel's own painting, so only plain text appears. The pill fills the whole rect
    // while the text keeps to contentsRect, which makes the label's contents margins the pill's
    // padding.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = palette().color(QPalette::WindowText);
        // Copied before either alpha is set, so the fill's 0.09 and the text's 0.72 stay
        // independent.
        QColor fill = ink;
        fill.setAlphaF(0.09);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        ink.setAlphaF(0.72);
        painter.setPen(ink);
        painter.drawText(contentsRect(), static_cast<int>(alignment()), text());
    }
};

// A hairline between the popup's rows, in the current scheme's ink.
class PopupDivider final : public QWidget {
public:
    // Only the height is fixed; the width comes from the layout that holds the line.
    explicit PopupDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(0.12);
        QPainter(this).fillRect(rect(), ink);
    }
};

} // namespace

// The order of the steps is binding. Rows appear in the order they are added, and
// installWindowControls needs the search and title rows to exist already. The handlers set up by
// observe, like the final refresh, use the widgets without checking most of them for null, so both
// come after all the building.
VelmoraClipboardPopup::VelmoraClipboardPopup(PopupPanes panes, std::unique_ptr<PopupRootModel> root,
                                             Executor& main, UserDefaults& settings, QWidget* parent)
    : QWidget(parent), panes_(panes), root_(std::move(root)) {
    setObjectName(identifier);
    setAccessibleName(QStringLiteral("Clipboard History"));
    // The pixels outside the rounded shape have to stay see-through; paintEvent therefore draws
    // the panel's background itself.
    setAttribute(Qt::WA_TranslucentBackground);

    // The list column comes first of the root's columns; panes beside it keep their own widths.
    listColumn_ = new QWidget(this);
    (new PopupColumnsLayout(this))->addWidget(listColumn_);
    auto* column = new QVBoxLayout(listColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The banner sits inset in the rounded panel, as a card of its own.
    bannerSlot_ = new QWidget(this);
    auto* slotLayout = new QVBoxLayout(bannerSlot_);
    // No bottom margin. The margins belong to the slot and not to the banner, so hiding the slot
    // takes the gap away as well.
    slotLayout->setContentsMargins(8, 8, 8, 0);
    banner_ = new PopupBannerFrame(bannerSlot_);
    banner_->setObjectName(popupID("banner"));
    slotLayout->addWidget(banner_);
    column->addWidget(bannerSlot_);
    column->addWidget(buildSearchRow(settings));
    column->addWidget(buildTitleRow());
    column->addWidget(divider());
    // Adds its own rows to the column at this point, between the title's divider and the list. It
    // takes the search bar, search field and title row pointers at once, but looks the footer up
    // when asked, since footer_ is made further down.
    installWindowControls(column, main);
    // The stretch of 1 gives the list zone the height the other rows leave over.
    column->addWidget(buildListZone(main), 1);
    reachabilityDivider_ = divider();
    column->addWidget(reachabilityDivider_);
    column->addWidget(buildReachabilityRow());
    column->addWidget(divider());
    footer_ = new ClipboardPopupFooter(root_->shellRequests(), this);
    footer_->setObjectName(popupID("footer"));
    column->addWidget(footer_);
    installHeader(main);

    installMenus(main);
    installDetailPane(main);
    observe(main);
    // Every key pressed inside the popup reaches the root's handler before the control that has focus.
    qApp->installEventFilter(this);
    refresh();
}

VelmoraClipboardPopup::~VelmoraClipboardPopup() {
    // Removed before the members are destroyed, so that no key press reaches root_ through the
    // filter during teardown.
    qApp->removeEventFilter(this);
    // The pill may give up the keyboard while the widgets go, after the root model went.
    if (snippetsBar_ != nullptr) snippetsBar_->pill()->onFocusChange = nullptr;
}

// Makes a new line on each call. A caller that has to show or hide its line later keeps the
// pointer, as with reachabilityDivider_.
QWidget* VelmoraClipboardPopup::divider() { return new PopupDivider(this); }

// Creates the bar and its field and connects the field's keys. Moving, extending, submitting and
// clearing go to the list pane; cancel, Tab and focus changes go to the root, which decides where
// the focus goes next.
QWidget* VelmoraClipboardPopup::buildSearchRow(UserDefaults& settings) {
    searchBar_ = new ClipboardSearchBar(settings, this);
    searchBar_->setObjectName(popupID("search-bar"));
    searchField_ = new KeyboardNavSearchField(QStringLiteral("Search\u2026"), popupID("search-field"), true,
                                              root_->popupVisibility(),
                                              searchBar_);
    searchField_->setAccessibleName(QStringLiteral("Search clipboard history"));
    searchBar_->setSearchField(searchField_);
    KeyboardNavSearchField::Callbacks callbacks;
    callbacks.onMoveUp = [this] { panes_.list.navigateUp(); };
    callbacks.onMoveDown = [this] { panes_.list.navigateDown(); };
    callbacks.onExtendUp = [this] { panes_.list.selection().extendSelectionUp(); };
    callbacks.onExtendDown = [this] { panes_.list.selection().extendSelectionDown(); };
    callbacks.onSubmit = [this] { panes_.list.submit(); };
    callbacks.onShiftSubmit = [this] { panes_.list.pasteStacking().submitShiftReturn(); };
    callbacks.onCancel = [this] { root_->searchCancel(); };
    callbacks.onClear = [this] { panes_.list.search().clearSearch(); };
    callbacks.onTab = [this] { root_->searchTab(PopupFocusOrder::Direction::forward); };
    callbacks.onBacktab = [this] { root_->searchTab(PopupFocusOrder::Direction::backward); };
    callbacks.onFocusChange = [this](bool focused) { root_->searchFieldFocusChanged(focused); };
    // Typed text makes a round trip: it is stored through setSearchText, and the searchText
    // subscription then runs refresh, which gives the stored text back to the field with
    // setBoundText.
    callbacks.onTextChange = [this](const std::string& text) { panes_.list.search().setSearchText(text); };
    searchField_->setCallbacks(std::move(callbacks));
    return searchBar_;
}

QWidget* VelmoraClipboardPopup::buildTitleRow() {
    auto* row = new QWidget(this);
    titleRow_ = row;
    row->setObjectName(popupID("header"));
    row->setAccessibleName(QStringLiteral("Header"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(16, 6, 16, 6);
    layout->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Clipboard History"), row);
    title->setFont(DesignStyle::font(FontSpec::style(TextStyle::headline)));
    layout->addWidget(title);
    countBadge_ = new PopupCountBadge(row);
    countBadge_->setObjectName(popupID("header-count"));
    countBadge_->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::semibold)));
    // For a label 40 wide and 20 high, this leaves 28 by 16 for the figure inside the pill.
    countBadge_->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(countBadge_);
    layout->addStretch(1);
    return row;
}

// Stacks the list and the empty state as two pages of one widget, so they share the same space and
// refreshListZone picks the one to show. The list view has to exist before its banner strip can be
// taken and placed above the stack.
QWidget* VelmoraClipboardPopup::buildListZone(Executor& main) {
    auto* zone = new QWidget(this);
    auto* zoneColumn = new QVBoxLayout(zone);
    zoneColumn->setContentsMargins(0, 0, 0, 0);
    zoneColumn->setSpacing(0);
    listZone_ = new QStackedWidget(zone);
    list_ = new ClipboardItemsListView(panes_, main, listZone_);
    list_->setFont(DesignStyle::font(FontSpec::style(TextStyle::body)));
    list_->setOnItemSelected([this](const VelmoraItem& item) { root_->listZone().chooseItem(item); });
    listZone_->addWidget(list_);
    emptyState_ = new PopupEmptyStateView(listZone_);
    listZone_->addWidget(emptyState_);
    // The action confirmation has its own strip at the top of the zone, above the rows and
    // above the empty state alike: it never covers a row or a band.
    zoneColumn->addWidget(list_->takeBannerStrip());
    zoneColumn->addWidget(listZone_, 1);
    return zone;
}

QListView* VelmoraClipboardPopup::listView() const { return list_; }

// Builds the row with its note still empty; refresh supplies the text and shows the row only while
// there is a note. The button is a child of the row, so without a note it stays hidden even when
// more items could be shown.
QWidget* VelmoraClipboardPopup::buildReachabilityRow() {
    reachabilityRow_ = new QWidget(this);
    auto* layout = new QHBoxLayout(reachabilityRow_);
    layout->setContentsMargins(16, 4, 16, 4);
    layout->setSpacing(8);
    reachabilityNote_ = new QLabel(reachabilityRow_);
    reachabilityNote_->setObjectName(popupID("reachability-note"));
    reachabilityNote_->setFont(DesignStyle::font(FontSpec::style(TextStyle::subheadline)));
    layout->addWidget(reachabilityNote_, 1);
    showMore_ = new QPushButton(QStringLiteral("Show more"), reachabilityRow_);
    showMore_->setObjectName(popupID("show-more"));
    showMore_->setFlat(true);
    showMore_->setFont(DesignStyle::font(FontSpec::style(TextStyle::subheadline, FontWeight::medium)));
    connect(showMore_, &QPushButton::clicked, this, [this] { panes_.list.displayList().showMore(); });
    layout->addWidget(showMore_);
    return reachabilityRow_;
}

// Sends the root's change report and the model subscriptions to the same refresh, so no handler
// has to know which widgets a value affects. A new value that influences the popup's look needs a
// subscription here, or a change report from the root, to be redrawn promptly.
void VelmoraClipboardPopup::observe(Executor& main) {
    root_->setChangeReport([this] { refresh(); });
    // Generic because the observed values differ in type. The value passed in is ignored, as
    // refresh reads the current ones itself.
    auto redraw = [this](const auto&) { refresh(); };
    subscriptions_.push_back(panes_.list.displayList().displayRevision.subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.search().searchText.subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.search().isSearching.subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.displayList().matchCount.subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.filters().categoryFilter.subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.isBeingObserved().subscribe(main, redraw));
    subscriptions_.push_back(panes_.itemActions.actionConfirmationBanner.subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.displayList().renderWindow.subscribe(main, redraw));
    subscriptions_.push_back(panes_.list.selection().multiSelectedItemIDs.subscribe(main, redraw));
    // A rename or an inline edit that ends asks for the keyboard back in the search field;
    // without this the focus would fall to whatever control follows the closed field.
    subscriptions_.push_back(panes_.edits.rename().subscribe(main, [this](const PopupRenameState& state) {
        searchField_->setFocusToken(state.searchFocusRequest);
    }));
}

// Takes nothing from the caller and reads the models afresh, so it may run repeatedly and from any
// of the sources. It expects the widgets to be built already.
void VelmoraClipboardPopup::refresh() {
    searchField_->setBoundText(panes_.list.search().searchText.get());
    searchField_->setBusy(panes_.list.search().isSearching.get());
    searchField_->setTextLocked(root_->isSearchTextLocked());
    countBadge_->setText(QString::fromStdString(root_->listZone().headerCountText()));
    // The spoken name is built from headerCountLabel, separately from the figure drawn in the
    // badge, so the two can be worded differently.
    countBadge_->setAccessibleName(QStringLiteral("Clipboard History, ") +
                                   QString::fromStdString(root_->listZone().headerCountLabel()) +
                                   QStringLiteral(", encryption active"));
    refreshBanner();
    refreshListZone();
    const auto note = root_->listZone().reachabilityNote();
    reachabilityRow_->setVisible(note.has_value());
    reachabilityDivider_->setVisible(note.has_value());
    if (note) reachabilityNote_->setText(QString::fromStdString(*note));
    showMore_->setVisible(panes_.list.displayList().canShowMore());
    searchBar_->setToggleToken(root_->operatorHintToggleToken());
    footer_->setSelectionCount(static_cast<std::int64_t>(panes_.list.selection().multiSelectedItemIDs.get().size()));
    refreshListInputs();
    refreshHeader();
    refreshWindowControls();
    refreshDetailPane();
}

// During an inline edit the whole list view is disabled and takes no clicks or keys until a
// refresh finds the edit over. The reference time is read again on each call, so what the list
// receives is as fresh as the last refresh.
void VelmoraClipboardPopup::refreshListInputs() {
    list_->setEnabled(!panes_.edits.isEditingInline());
    list_->setInputs(root_->pasteStackControl().pasteStackOrdinals(), Date::fromTimePoint(root_->referenceNow()),
                     DesignStyle::colorSchemeOf(this), panes_.list.reduceMotion(), root_->hover().hoverReportRoute());
}

// Shows or hides the slot at any time, but logs only while the popup is visible and only when the
// identifier differs from the last one logged. Without content the old banner stays in the hidden
// frame.
void VelmoraClipboardPopup::refreshBanner() {
    const auto content = root_->notices().banner();
    bannerSlot_->setVisible(content.has_value());
    if (content) banner_->apply(*content);
    // Which banner stands at the top of the popup on screen, for whoever follows the popup in
    // the log (the end-to-end tests).
    if (!isVisible()) return;
    const std::string shown = content ? content->identifier : std::string("none");
    // Three refreshes with no banner, then two with the same banner, write two lines: "none" and
    // that banner's identifier.
    if (shown == shownBanner_) return;
    shownBanner_ = shown;
    static const Logger logger("Popup");
    logger.debug("Popup banner: {}", {pub(shown)});
}

void VelmoraClipboardPopup::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Forgets the last logged banner, so the first refresh while the popup is visible again logs
    // even if the banner is unchanged.
    shownBanner_.clear();
}

// Content from the root means the empty state is shown; no content means the list is.
void VelmoraClipboardPopup::refreshListZone() {
    const auto empty = root_->listZone().emptyStateContent();
    if (empty) {
        emptyState_->apply(*empty);
        listZone_->setCurrentWidget(emptyState_);
    } else {
        listZone_->setCurrentWidget(list_);
    }
}

// Installed on the application, so it sees events for all its objects and drops those that are not
// key presses for a widget in this visible window. Returning false lets the press go on to the
// focused control; returning true means the root has used it.
bool VelmoraClipboardPopup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window() || !window()->isVisible()) return false;
    // A press a widget leaves travels on to its parents: the root sees it once, at its first receiver.
    QWidget* first = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : window();
    // With the focus in the search field, a press the field ignores is offered to the search bar
    // next. The bar is not the first receiver, so the root is not asked a second time.
    if (widget != first) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const auto phase = key->isAutoRepeat() ? PopupRootModel::KeyPhase::repeat : PopupRootModel::KeyPhase::down;
    // Set only when the search field itself receives the press, and null for any other control, so
    // the translated key event can take the field into account.
    const QLineEdit* typingInSearch = widget == searchField_ ? searchField_ : nullptr;
    if (!root_->handleKeyPress(popupKeyEvent(*key, typingInSearch), phase)) return false;
    // Both are needed: returning true keeps the press from the focused widget, and the accepted
    // state stops Qt from offering it to that widget's parents.
    key->accept();
    return true;
}

void VelmoraClipboardPopup::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window is mapped after this returns: the question goes out now, and its answer is read
    // when the window is first drawn, by when it has come back.
    compositing_.emplace();
}

// Takes the compositing answer at the first paint after a show and keeps it in composited_. Later
// paints reuse it until the next show asks again.
void VelmoraClipboardPopup::paintEvent(QPaintEvent*) {
    if (compositing_) {
        composited_ = compositing_->answer();
        compositing_.reset();
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // Square corners where nothing would draw the desktop behind rounded ones.
    const double radius = composited_ ? popupCornerRadius : 0.0;
    // A pen 1 wide is centred on its path, so the shape is inset by half of that. In a popup 400
    // wide the path runs from 0.5 to 399.5 and the edge covers 0 to 400 without being cut off.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    painter.fillPath(shape, palette().color(QPalette::Window));
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.16);
    painter.setPen(QPen(edge, 1));
    painter.drawPath(shape);
}

void VelmoraClipboardPopup::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The fill and edge colours are read from the palette at paint time, so a repaint is enough to
    // pick up a new scheme.
    if (event->type() == QEvent::PaletteChange) update();
}

} // namespace velmora
