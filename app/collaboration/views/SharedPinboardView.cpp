/*
 * Builds the shared pinboards browser, a sidebar beside a detail column, and keeps its widgets in
 * step with one model. User input goes to the model, the model reports a change, and a queued
 * refresh copies its state back into the search field, pickers, list, status line, detail and
 * sheets. Because refresh writes to the same widgets that report input, signal blockers and a
 * selection flag stop those writes from coming back as user choices. Sheets, the detail widget and
 * row actions are reached through hooks, and a notice or placeholder takes the place of a hook
 * that is not set.
 */
#include "app/collaboration/views/SharedPinboardView.hpp"

#include "app/collaboration/InvitationRowModel.hpp"
#include "app/collaboration/views/PinboardSidebarDelegate.hpp"
#include "app/collaboration/views/PinboardSidebarListModel.hpp"
#include "app/collaboration/views/PinboardWelcomeView.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/FieldClearButton.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMetaObject>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace velmora {

namespace {

QString qtext(const std::string& value) { return QString::fromStdString(value); }
QString qtext(std::string_view value) { return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())); }

// presentSheets uses the position in this array as the slot in presented_, while present and
// sheetClosed use the enum's value. The order here therefore has to match the enum's values, or a
// sheet would be tracked under another one's slot.
constexpr std::array<PinboardBrowserSheet, 4> allSheets{
    PinboardBrowserSheet::createPinboard, PinboardBrowserSheet::joinPinboard,
    PinboardBrowserSheet::collaborationSettings, PinboardBrowserSheet::collaborationOnboarding};

// A band with gray at 5 % behind it: the filter bar and the status line.
class GrayBand final : public QWidget {
public:
    explicit GrayBand(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Resolved while painting, so the band takes up a changed colour scheme with the next
        // repaint.
        painter.fillRect(
            rect(), DesignStyle::toQColor(SystemColor::gray.opacity(0.05).resolve(DesignStyle::colorSchemeOf(this))));
    }
};

// The thin line between the parts of the sidebar.
QWidget* separatorLine(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain QWidget paints no background of its own, so the line would stay invisible without
    // this.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Mid));
    line->setPalette(palette);
    return line;
}

PinboardTint tintOrSecondary(const CollaborationStatusLine& line) { return line.symbolTint; }

// Runs a row's answer while holding the row model, which the call runs on.
Task<void> keepingRow(std::shared_ptr<InvitationRowModel> row, Task<void> call) {
    // Both parameters are taken by value and so live in the coroutine's frame. The shared pointer
    // keeps the row model alive while its own call is suspended here.
    co_await std::move(call);
    row.reset();
}

} // namespace

// main_ and invitations_ are read from sources before model_ takes it by move. Members are
// initialised in the order of their declaration, so these two have to stay declared ahead of
// model_.
SharedPinboardView::SharedPinboardView(SharedPinboardModel::Sources sources, std::optional<Uuid> initialPinboardID,
                                       SharedPinboardViewHooks hooks, QWidget* parent)
    : QWidget(parent), main_(sources.main), invitations_(sources.invitationManager), hooks_(std::move(hooks)),
      model_(std::make_unique<SharedPinboardModel>(std::move(sources), initialPinboardID)) {
    setObjectName(QStringLiteral("pinboards.browser"));
    setAccessibleName(QStringLiteral("Shared Pinboards"));
    setWindowTitle(QStringLiteral("Shared Pinboards"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("pinboards.split"));
    split->setChildrenCollapsible(false);
    split->setHandleWidth(1);
    split->addWidget(buildSidebar());
    split->addWidget(buildDetailColumn());
    // Extra width goes to the detail column. The window starts with 330 and 570 points, 900
    // together, and widening it by 100 leaves the sidebar at 330.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({DesignStyle::points(330), DesignStyle::points(570)});
    layout->addWidget(split);

    spinnerTimer_ = new QTimer(this);
    // Twelve phases of 80 ms make one turn in 960 ms. The timer is not started here: updateSpinner
    // runs it while an invitation is being answered.
    spinnerTimer_->setInterval(80);
    connect(spinnerTimer_, &QTimer::timeout, this, [this] {
        spinnerPhase_ = (spinnerPhase_ + 1) % 12;
        delegate_->setSpinnerPhase(spinnerPhase_);
        list_->viewport()->update();
    });
    // The relative times keep themselves current.
    clockTimer_ = new QTimer(this);
    clockTimer_->setInterval(15000);
    // Passes on just the current time, without rebuilding the sections, so a relative time lags by
    // about 15 seconds at most.
    connect(clockTimer_, &QTimer::timeout, this, [this] { listModel_->setNow(model_->listQuery().now); });
    clockTimer_->start();

    QPointer<SharedPinboardView> self(this);
    // The callback holds a QPointer and does no more than queue a refresh, so a change reported in
    // the middle of another operation does not rebuild widgets under it.
    modelChanges_ = model_->observeChanges([self] {
        if (self) self->scheduleRefresh();
    });
    // Comes last because it needs the finished widgets and also spinnerTimer_, which refreshList
    // reaches through updateSpinner.
    refresh();
}

// Members are destroyed before QWidget deletes its children. Left to that order, the detail widget
// would outlive model_ while still holding a binding into it, so the children are deleted here by
// hand.
SharedPinboardView::~SharedPinboardView() {
    // The list's row models and the hooks' widgets go with their Qt parents; stop hearing the
    // model first so nothing is redrawn halfway through.
    modelChanges_ = ObservationToken();
    // The detail widget edits through the model's binding: it goes before the model does.
    const auto parts = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    // The list holds direct children only, so deleting one does not take another entry of the list
    // with it.
    for (QWidget* part : parts) delete part;
}

// invitations_ must be set, as the list model is built on a reference to it. refresh fills in the
// contents later.
QWidget* SharedPinboardView::buildSidebar() {
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("pinboards.sidebar"));
    sidebar->setMinimumWidth(DesignStyle::points(250));
    auto* column = new QVBoxLayout(sidebar);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The search field attached to the sidebar.
    auto* searchRow = new QWidget(sidebar);
    auto* searchLayout = new QHBoxLayout(searchRow);
    const int inset = DesignStyle::points(10);
    searchLayout->setContentsMargins(inset, inset, inset, DesignStyle::points(6));
    search_ = new QLineEdit(searchRow);
    search_->setObjectName(QStringLiteral("pinboards.search"));
    search_->setPlaceholderText(QStringLiteral("Search pinboards\u2026"));
    search_->setAccessibleName(QStringLiteral("Search pinboards"));
    FieldClearButton::addTo(*search_);
    search_->addAction(SymbolIcons::icon("magnifyingglass", DesignStyle::colorSchemeOf(this)),
                       QLineEdit::LeadingPosition);
    vlRoundedTextFieldStyle(*search_);
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->setSearchText(text.toStdString()); });
    searchLayout->addWidget(search_);
    column->addWidget(searchRow);

    // The filter bar.
    auto* filterBar = new GrayBand(sidebar);
    filterBar->setObjectName(QStringLiteral("pinboards.filterBar"));
    auto* filterLayout = new QHBoxLayout(filterBar);
    filterLayout->setContentsMargins(inset, DesignStyle::points(8), inset, DesignStyle::points(8));
    filterLayout->setSpacing(DesignStyle::points(8));
    // Makes a label and its picker, adds both to the filter bar and returns the picker still
    // empty; the caller fills and connects it.
    auto addPicker = [&](const QString& title, const QString& name) {
        auto* label = new DesignLabel(title, FontSpec::style(TextStyle::callout), {}, filterBar);
        auto* picker = new QComboBox(filterBar);
        picker->setObjectName(name);
        picker->setAccessibleName(title);
        picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Wide enough for its longest option ("Shared with Me", "Last Modified").
        picker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        label->setBuddy(picker);
        filterLayout->addWidget(label);
        filterLayout->addWidget(picker, 1);
        return picker;
    };
    filter_ = addPicker(QStringLiteral("Filter"), QStringLiteral("pinboards.filter"));
    for (auto option : allPinboardFilters) filter_->addItem(qtext(label(option)));
    sort_ = addPicker(QStringLiteral("Sort"), QStringLiteral("pinboards.sort"));
    for (auto option : allPinboardSortOptions) sort_->addItem(qtext(label(option)));
    // Connected after the options are added: the first item put into an empty combo box becomes
    // current and emits this signal, which would overwrite the model's filter with the first
    // option.
    connect(filter_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The index is -1 when nothing is current. The items were added in the order of
        // allPinboardFilters, so an index leads straight to its option.
        if (index >= 0 && index < static_cast<int>(allPinboardFilters.size()))
            model_->setFilterOption(allPinboardFilters[static_cast<std::size_t>(index)]);
    });
    connect(sort_, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(allPinboardSortOptions.size()))
            model_->setSortOption(allPinboardSortOptions[static_cast<std::size_t>(index)]);
    });
    column->addWidget(filterBar);
    column->addWidget(separatorLine(sidebar));

    // The one list of the three sections.
    list_ = new QListView(sidebar);
    list_->setObjectName(QStringLiteral("pinboards.list"));
    list_->setAccessibleName(QStringLiteral("Pinboards"));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // Headers, invitations and pinboards share this list, so the delegate is asked for a size row
    // by row.
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    listModel_ = new PinboardSidebarListModel(*invitations_, list_);
    delegate_ = new PinboardSidebarDelegate(list_);
    list_->setModel(listModel_);
    list_->setItemDelegate(delegate_);
    QPointer<SharedPinboardView> self(this);
    // The row number is taken when the answer is given, and answerInvitation looks it up afresh,
    // so no pointer into the model's rows is held in between.
    delegate_->onAnswer = [self](const QModelIndex& index, bool accept) {
        if (self) self->answerInvitation(index.row(), accept);
    };
    listModel_->onInvitationRowChanged = [self](const std::shared_ptr<InvitationRowModel>& row) {
        if (self) self->invitationRowChanged(row);
    };
    // The selection model exists only once setModel has run, and a later setModel would replace it
    // and leave this connection on the old one.
    connect(list_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { listSelectionChanged(); });
    connect(list_, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = list_->indexAt(at);
        if (!index.isValid()) return;
        QMenu* menu = makeRowMenu(index.row());
        if (!menu) return;
        // makeRowMenu parents the menu to this view, so without this attribute menus would pile up
        // until the view goes. popup returns at once, hence the menu cannot simply be deleted
        // here.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(list_->viewport()->mapToGlobal(at));
    });
    column->addWidget(list_, 1);
    column->addWidget(separatorLine(sidebar));

    // The status line.
    auto* status = new GrayBand(sidebar);
    status->setObjectName(QStringLiteral("pinboards.statusLine"));
    auto* statusLayout = new QHBoxLayout(status);
    statusLayout->setContentsMargins(DesignStyle::points(12), DesignStyle::points(8), DesignStyle::points(12),
                                     DesignStyle::points(8));
    statusLayout->setSpacing(DesignStyle::points(4));
    statusSpinner_ = new VLSpinner(status);
    statusSpinner_->setFixedSize(DesignStyle::points(11), DesignStyle::points(11));
    statusSymbol_ = new SymbolView("checkmark.circle.fill", FontSpec::style(TextStyle::caption), {}, status);
    statusText_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption), secondaryTextStyle(), status);
    statusText_->setObjectName(QStringLiteral("pinboards.status"));
    lastSyncText_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption2), secondaryTextStyle(), status);
    lastSyncText_->setObjectName(QStringLiteral("pinboards.lastSync"));
    statusLayout->addWidget(statusSpinner_);
    statusLayout->addWidget(statusSymbol_);
    statusLayout->addWidget(statusText_);
    statusLayout->addStretch(1);
    statusLayout->addWidget(lastSyncText_);
    column->addWidget(status);
    return sidebar;
}

// Stacks toolbar, notice bar and a three-page stack: the welcome, the host of the hooked detail
// widget, and a text for when there is no such widget. refreshDetail picks the page.
QWidget* SharedPinboardView::buildDetailColumn() {
    auto* detail = new QWidget(this);
    detail->setObjectName(QStringLiteral("pinboards.detailColumn"));
    detail->setAutoFillBackground(true);
    detail->setBackgroundRole(QPalette::Base);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The toolbar: its one menu at the trailing end.
    auto* toolbar = new QWidget(detail);
    toolbar->setObjectName(QStringLiteral("pinboards.toolbar"));
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(DesignStyle::points(12), DesignStyle::points(6), DesignStyle::points(10),
                                      DesignStyle::points(6));
    toolbarLayout->addStretch(1);
    menuButton_ = new QToolButton(toolbar);
    menuButton_->setObjectName(QStringLiteral("pinboards.menu"));
    menuButton_->setAccessibleName(QStringLiteral("Shared pinboards menu"));
    menuButton_->setToolTip(QStringLiteral("Create, join and collaboration settings"));
    menuButton_->setIcon(SymbolIcons::icon(PinboardToolbarEntry::menuSymbol, DesignStyle::colorSchemeOf(this)));
    menuButton_->setIconSize(QSize(DesignStyle::points(20), DesignStyle::points(20)));
    menuButton_->setAutoRaise(true);
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    // The symbol alone is the menu's label.
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0px; }"));
    toolbarMenu_ = new QMenu(menuButton_);
    toolbarMenu_->setObjectName(QStringLiteral("pinboards.menu.entries"));
    for (const auto& entry : SharedPinboardModel::toolbarMenu()) {
        if (entry.isDivider()) {
            toolbarMenu_->addSeparator();
            continue;
        }
        QAction* action = toolbarMenu_->addAction(SymbolIcons::icon(entry.symbol, DesignStyle::colorSchemeOf(this)),
                                                  qtext(entry.title));
        // The entry is copied into the lambda, since the loop's reference is gone by the time the
        // action is triggered.
        connect(action, &QAction::triggered, this, [this, entry] { model_->choose(entry); });
    }
    menuButton_->setMenu(toolbarMenu_);
    toolbarLayout->addWidget(menuButton_);
    column->addWidget(toolbar);

    // The notice of a window this build does not have.
    noticeBar_ = new QWidget(detail);
    noticeBar_->setObjectName(QStringLiteral("pinboards.noticeBar"));
    auto* noticeLayout = new QHBoxLayout(noticeBar_);
    noticeLayout->setContentsMargins(DesignStyle::points(16), DesignStyle::points(4), DesignStyle::points(16),
                                     DesignStyle::points(8));
    auto* noticeSymbol =
        new SymbolView("info.circle", FontSpec::style(TextStyle::callout), secondaryTextStyle(), noticeBar_);
    noticeText_ = new DesignLabel(QString(), FontSpec::style(TextStyle::callout), secondaryTextStyle(), noticeBar_);
    noticeText_->setObjectName(QStringLiteral("pinboards.notice"));
    noticeText_->setWordWrap(true);
    auto* dismiss = new QPushButton(QStringLiteral("Dismiss"), noticeBar_);
    dismiss->setObjectName(QStringLiteral("pinboards.notice.dismiss"));
    dismiss->setAccessibleName(QStringLiteral("Dismiss notice"));
    // Dismissing hides the bar and leaves the text in place; showNotice replaces the text before
    // showing it again.
    connect(dismiss, &QPushButton::clicked, noticeBar_, &QWidget::hide);
    noticeLayout->addWidget(noticeSymbol, 0, Qt::AlignTop);
    noticeLayout->addWidget(noticeText_, 1);
    noticeLayout->addWidget(dismiss, 0, Qt::AlignTop);
    noticeBar_->hide();
    column->addWidget(noticeBar_);

    detailStack_ = new QStackedWidget(detail);
    detailStack_->setObjectName(QStringLiteral("pinboards.detail"));
    welcome_ = new PinboardWelcomeView(SharedPinboardModel::welcome(), detailStack_);
    // The bare this is sound here because welcome_ is a descendant of this view and is deleted in
    // the destructor's body, before model_.
    welcome_->onButton = [this](const PinboardWelcomeContent::Button& button) { model_->choose(button); };
    detailStack_->addWidget(welcome_);
    detailHost_ = new QWidget(detailStack_);
    detailHost_->setObjectName(QStringLiteral("pinboards.detailHost"));
    auto* hostLayout = new QVBoxLayout(detailHost_);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    detailStack_->addWidget(detailHost_);
    detailMissing_ = new QWidget(detailStack_);
    auto* missingLayout = new QVBoxLayout(detailMissing_);
    auto* missing = new SettingsBodyText(
        qtext(SharedPinboardModel::unavailableNotice(SharedPinboardModel::detailFeature)), true, detailMissing_);
    missing->setObjectName(QStringLiteral("pinboards.detailMissing"));
    missing->setAlignment(Qt::AlignCenter);
    missingLayout->addStretch(1);
    missingLayout->addWidget(missing);
    missingLayout->addStretch(1);
    detailStack_->addWidget(detailMissing_);
    column->addWidget(detailStack_, 1);
    return detail;
}

bool SharedPinboardView::showsWelcome() const { return detailStack_->currentWidget() == welcome_; }

// Runs the model's setup whenever the application shows the view, so setupCollaboration has to
// bear being called repeatedly. main_ must be set.
void SharedPinboardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a minimised window being restored,
    // and do not start the setup again.
    if (event->spontaneous()) return;
    // Each time the content comes on screen.
    auto setup = model_->setupCollaboration();
    spawn(*main_, std::move(setup));
}

// Folds a burst of changes into one refresh: if three properties change in one turn of the event
// loop, the first call queues the work and the other two return at the flag.
void SharedPinboardView::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QPointer<SharedPinboardView> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Lowered before the refresh, not after it, so a change made while refreshing queues
            // another pass and is not lost.
            self->refreshQueued_ = false;
            self->refresh();
        },
        Qt::QueuedConnection);
}

// Copies the model's state into the widgets without letting them answer back. presentSheets runs
// last, so a sheet opens over a browser that is already up to date.
void SharedPinboardView::refresh() {
    // Set only when it differs: while the user types, the field already holds the model's text,
    // and setting it again would move the cursor to the end.
    if (search_->text().toStdString() != model_->searchText()) {
        const QSignalBlocker block(search_);
        search_->setText(qtext(model_->searchText()));
    }
    // These blockers last to the end of the method. Without them, setCurrentIndex would report the
    // model's own option back to it as a new choice.
    const QSignalBlocker blockFilter(filter_);
    const QSignalBlocker blockSort(sort_);
    for (std::size_t i = 0; i < allPinboardFilters.size(); ++i) {
        if (allPinboardFilters[i] == model_->filterOption()) filter_->setCurrentIndex(static_cast<int>(i));
    }
    for (std::size_t i = 0; i < allPinboardSortOptions.size(); ++i) {
        if (allPinboardSortOptions[i] == model_->sortOption()) sort_->setCurrentIndex(static_cast<int>(i));
    }
    refreshList();
    refreshStatus();
    refreshDetail();
    presentSheets();
}

void SharedPinboardView::refreshList() {
    // Both replacing the sections and restoring the selection can emit selectionChanged; the flag
    // makes listSelectionChanged ignore them.
    syncingSelection_ = true;
    listModel_->setSections(model_->sidebarSections(), model_->listQuery().now);
    const auto& selected = model_->selectedPinboard();
    // The selected pinboard may be missing from the list, for instance when the search leaves it
    // out. The row is then -1 and the highlight goes, but the model's selection is untouched and
    // the detail stays open.
    const int row = selected ? listModel_->rowOf(*selected) : -1;
    if (row >= 0) {
        list_->selectionModel()->setCurrentIndex(listModel_->index(row), QItemSelectionModel::ClearAndSelect);
    } else {
        list_->selectionModel()->clearSelection();
    }
    syncingSelection_ = false;
    // Rows may have come or gone with the new sections, among them an invitation still being
    // processed, so the timer is checked again.
    updateSpinner();
}

// Turns a user's choice into the model's selection. Changes made by refreshList are stopped by the
// flag.
void SharedPinboardView::listSelectionChanged() {
    if (syncingSelection_) return;
    const auto chosen = list_->selectionModel()->selectedIndexes();
    if (chosen.isEmpty()) {
        // A press on a header or an invitation row empties the list's selection; the
        // browser's selection changes only by choosing another pinboard, so show it again.
        if (model_->selectedPinboard()) scheduleRefresh();
        // The refresh is queued, so the highlight returns after the list has finished handling the
        // press.
        return;
    }
    const auto* row = listModel_->rowAt(chosen.front().row());
    // Rows without a pinboard, such as invitations, leave the model's selection as it is.
    if (row && row->pinboard) model_->setSelectedPinboard(row->pinboard->pinboard);
}

// Symbol and sync time are optional in the status line: a missing one hides its widget, and the
// widget keeps its place in the layout for the next refresh.
void SharedPinboardView::refreshStatus() {
    const auto line = model_->statusLine();
    statusSpinner_->setVisible(line.showsProgress);
    statusSymbol_->setVisible(line.symbol.has_value());
    if (line.symbol) {
        statusSymbol_->setSymbolName(*line.symbol);
        const PinboardTint tint = tintOrSecondary(line);
        // The style source is stored in the very symbol it colours, so it refers back through a
        // QPointer and works out the tint when it is called.
        QPointer<SymbolView> symbol(statusSymbol_);
        statusSymbol_->setStyleSource([symbol, tint](const DesignEnvironment&) {
            return ForegroundStyle::of(DesignStyle::fromQColor(PinboardSidebarDelegate::tintColor(tint, symbol)));
        });
    }
    statusText_->setText(qtext(line.text));
    statusText_->setAccessibleName(qtext(line.text));
    lastSyncText_->setVisible(line.lastSyncText.has_value());
    lastSyncText_->setText(line.lastSyncText ? qtext(*line.lastSyncText) : QString());
}

// Picks the detail page and makes, rebinds or keeps the hooked widget. Going from pinboard A to B
// with a rebind hook keeps the widget and points it at B; without that hook the widget is deleted
// and makeDetail builds a new one. A refresh with A still selected does neither, so the widget's
// own state survives.
void SharedPinboardView::refreshDetail() {
    auto binding = model_->detailBinding();
    // The detail widget is not deleted here. If the same pinboard is selected again, its widget
    // reappears as it was left.
    if (!binding) {
        detailStack_->setCurrentWidget(welcome_);
        return;
    }
    // Relies on the model having a selected pinboard whenever it gives a binding.
    const Uuid id = model_->selectedPinboard()->id;
    if (!hooks_.makeDetail) {
        detailStack_->setCurrentWidget(detailMissing_);
        return;
    }
    // Compared by id, so other changes to the same pinboard do not rebuild or rebind the widget.
    if (detail_ && boundPinboardId_ != id) {
        if (hooks_.rebindDetail) {
            hooks_.rebindDetail(detail_, *binding);
        } else {
            delete detail_;
            detail_ = nullptr;
        }
        boundPinboardId_ = id;
    }
    // Reached on first use, after the deletion above, or when an earlier makeDetail gave no
    // widget; in that last case the hook is tried again with the next refresh.
    if (!detail_) {
        detail_ = hooks_.makeDetail(detailHost_, *binding);
        boundPinboardId_ = id;
        if (detail_) detailHost_->layout()->addWidget(detail_);
    }
    detailStack_->setCurrentWidget(detail_ ? detailHost_ : detailMissing_);
}

// Opens what the model asks for and what is not already open. It has no branch for closing: a flag
// lowered in the model does not shut a sheet that is up.
void SharedPinboardView::presentSheets() {
    for (std::size_t i = 0; i < allSheets.size(); ++i) {
        if (model_->isShowing(allSheets[i]) && !presented_[i]) present(allSheets[i]);
    }
}

void SharedPinboardView::present(PinboardBrowserSheet sheet) {
    const auto slot = static_cast<std::size_t>(sheet);
    // Set before the hook runs, so a refresh that arrives while the sheet is opening does not open
    // it twice.
    presented_[slot] = true;
    QPointer<SharedPinboardView> self(this);
    // The hook has to call this when its sheet ends. Until then the slot stays taken and
    // presentSheets will not open that sheet again. It does nothing once the view is gone.
    SharedPinboardViewHooks::Closed closed = [self, sheet] {
        if (self) self->sheetClosed(sheet);
    };
    bool opened = false;
    switch (sheet) {
    case PinboardBrowserSheet::createPinboard:
        // Here opened means that the hook is set, not that a window appeared; the hook itself
        // reports nothing back.
        if ((opened = static_cast<bool>(hooks_.openCreatePinboard))) hooks_.openCreatePinboard(this, closed);
        break;
    case PinboardBrowserSheet::joinPinboard:
        if ((opened = static_cast<bool>(hooks_.openJoinPinboard))) {
            // Joining and closing are reported separately: the first callback hands the new id to
            // the model, and the slot is freed by closed.
            hooks_.openJoinPinboard(
                this,
                [self](const Uuid& id) {
                    if (self) self->model_->pinboardJoined(id);
                },
                closed);
        }
        break;
    case PinboardBrowserSheet::collaborationSettings:
        if ((opened = static_cast<bool>(hooks_.openCollaborationSettings)))
            hooks_.openCollaborationSettings(this, closed);
        break;
    case PinboardBrowserSheet::collaborationOnboarding:
        if ((opened = static_cast<bool>(hooks_.openCollaborationOnboarding)))
            hooks_.openCollaborationOnboarding(this, closed);
        break;
    }
    if (!opened) {
        // Takes the request back in the model as well. With the flag left up and the slot free,
        // the next refresh would try the sheet again and raise the notice anew.
        sheetClosed(sheet);
        showNotice(SharedPinboardModel::unavailableNotice(SharedPinboardModel::feature(sheet)));
    }
}

void SharedPinboardView::sheetClosed(PinboardBrowserSheet sheet) {
    presented_[static_cast<std::size_t>(sheet)] = false;
    // The model may have lowered the flag already, so it is written only when still up, which
    // spares a needless change.
    if (model_->isShowing(sheet)) model_->setShowing(sheet, false);
}

void SharedPinboardView::showNotice(const std::string& text) {
    noticeText_->setText(qtext(text));
    noticeText_->setAccessibleName(qtext(text));
    noticeBar_->show();
}

// Opens the alert and returns without waiting for the answer. dismissed may be empty; otherwise it
// runs when the alert finishes.
void SharedPinboardView::showError(const std::string& message, std::function<void()> dismissed) {
    if (errorAlert_) errorAlert_->close();
    auto* alert =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Error"), qtext(message), QMessageBox::NoButton, this);
    alert->setObjectName(QStringLiteral("pinboards.errorAlert"));
    // Without this, Qt would guess the format, and a message containing markup would be rendered
    // instead of shown as written.
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    connect(alert, &QMessageBox::finished, this, [dismissed = std::move(dismissed)] {
        if (dismissed) dismissed();
    });
    errorAlert_ = alert;
    alert->open();
}

// Null for a row that does not exist or is not a pinboard. The view is the menu's parent, but the
// caller has to see to its deletion after use.
QMenu* SharedPinboardView::makeRowMenu(int row) {
    const auto* entry = listModel_->rowAt(row);
    if (!entry || !entry->pinboard) return nullptr;
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pinboards.rowMenu"));
    // A copy, because a refresh can replace the rows while the menu is open. The actions then
    // still mean the pinboard the menu was opened for, not whatever now stands in that row.
    const SharedPinboard pinboard = entry->pinboard->pinboard;
    for (const auto& item : entry->pinboard->contextMenu) {
        using Kind = PinboardRowContent::MenuEntry::Kind;
        if (item.kind == Kind::divider) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(qtext(item.title));
        if (item.destructive) action->setProperty("destructive", true);
        connect(action, &QAction::triggered, this,
                [this, pinboard, kind = item.kind] { chooseRowEntry(pinboard, kind); });
    }
    return menu;
}

// Maps the entry to an action and carries it out. Selecting goes through the model and comes back
// as a refresh; the share and member windows need their hooks, and a notice says so when one is
// not set.
void SharedPinboardView::chooseRowEntry(const SharedPinboard& pinboard, PinboardRowContent::MenuEntry::Kind kind) {
    using Action = PinboardRowContent::MenuAction::Kind;
    const auto action = PinboardRowContent::actionFor(kind);
    switch (action.kind) {
    case Action::none:
        break;
    case Action::select:
        model_->setSelectedPinboard(pinboard);
        break;
    case Action::openShare:
        if (hooks_.openShare) {
            hooks_.openShare(this, pinboard.id);
        } else {
            showNotice(SharedPinboardModel::unavailableNotice(SharedPinboardModel::shareFeature));
        }
        break;
    case Action::openMemberManagement:
        if (hooks_.openMemberManagement) {
            hooks_.openMemberManagement(this, pinboard.id);
        } else {
            showNotice(SharedPinboardModel::unavailableNotice(SharedPinboardModel::membersFeature));
        }
        break;
    case Action::notice:
        showNotice(action.notice);
        break;
    }
}

void SharedPinboardView::answerInvitation(int row, bool accept) {
    const auto* entry = listModel_->rowAt(row);
    if (!entry || !entry->invitation) return;
    auto model = entry->invitation;
    // Checked again at the moment of the answer: if the invitation no longer offers its buttons, a
    // late click is dropped instead of starting another call.
    if (model->content(listModel_->now()).answerArea != InvitationRowModel::AnswerArea::buttons) return;
    // The row model stays alive until its call ends, even when its row leaves the list.
    auto answer = accept ? model->acceptInvitation() : model->declineInvitation();
    // The answer runs on the row model, so the pointer travels with it. A refresh that removes the
    // row would otherwise end the model in mid-call.
    auto task = keepingRow(model, std::move(answer));
    spawn(*main_, std::move(task));
}

// Called when a row model changes. The spinner is settled first, as the row may just have begun or
// ended its call; an alert follows only if the call is over and left a message.
void SharedPinboardView::invitationRowChanged(const std::shared_ptr<InvitationRowModel>& row) {
    updateSpinner();
    if (row->isProcessing() || !row->failureMessage()) return;
    // Weak, so an open alert does not keep alive a row that has left the list. If the row is still
    // there, dismissing clears its message, so later changes do not show the same failure again.
    std::weak_ptr<InvitationRowModel> weak = row;
    showError(*row->failureMessage(), [weak] {
        if (auto live = weak.lock()) live->clearFailureMessage();
    });
}

// Runs the animation timer exactly while at least one listed invitation is processing, so an idle
// browser does not repaint every 80 ms.
void SharedPinboardView::updateSpinner() {
    bool busy = false;
    for (const auto& row : listModel_->rows()) busy = busy || (row.invitation && row.invitation->isProcessing());
    // The isActive test matters because start on a running timer begins its interval anew;
    // frequent calls could then hold back the next phase.
    if (busy && !spinnerTimer_->isActive()) spinnerTimer_->start();
    if (!busy && spinnerTimer_->isActive()) spinnerTimer_->stop();
}

} // namespace velmora
