/*
 * Connects the member model to a sheet with a header, a searchable list and the smaller sheets and
 * boxes that open over it. The constructor builds the widgets and connections, and each showing
 * starts a load of the members. User actions call the model or start one of its tasks, and model
 * changes come back through a queued refresh(), which redraws the header, rows and empty state and
 * opens a due confirmation or error. Row actions find their entry by id in the model's current
 * lists. The two functions at the end look up the pinboard first and show an alert when a sheet
 * cannot be opened.
 */
#include "app/collaboration/views/MemberManagementSheet.hpp"

#include "app/collaboration/CollaborationError.hpp"
#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/MemberDetailModel.hpp"
#include "app/collaboration/MemberManagementModel.hpp"
#include "app/collaboration/views/InviteMemberSheet.hpp"
#include "app/collaboration/views/MemberBadge.hpp"
#include "app/collaboration/views/MemberDetailSheet.hpp"
#include "app/collaboration/views/MemberListModel.hpp"
#include "app/collaboration/views/MemberRowDelegate.hpp"
#include "app/collaboration/views/MemberSheetStyle.hpp"
#include "app/collaboration/views/MemberStatView.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/FieldClearButton.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

namespace velmora {

using MemberSheetStyle::text;

namespace {

// The button has no text, so the name serves as both tooltip and accessible name. Its icon depends
// on the colour scheme and is set in refresh().
QToolButton* toolbarButton(const QString& name, const char* objectName) {
    auto* button = new QToolButton;
    button->setObjectName(objectName);
    button->setIconSize(QSize(18, 18));
    button->setToolTip(name);
    button->setAccessibleName(name);
    button->setAutoRaise(true);
    return button;
}

// The pinboard's tile: its colour in a rounded square of 40 points with its symbol in white.
QPixmap pinboardTile(const QString& icon, const QColor& color, qreal ratio) {
    const int side = 40;
    // The pixmap is sized in device pixels and then told its ratio, so the painter works in
    // points. With a ratio of 2 it holds 80 by 80 pixels while the drawing below still uses 40 by
    // 40. The ratio has to be set before the painter starts.
    QPixmap tile(QSize(side, side) * ratio);
    tile.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, so without the fill the corners outside the rounded
    // square could show garbage.
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, side, side), 12, 12);
    painter.fillPath(path, color);
    const int glyph = 20;
    // Centres the symbol: (40 - 20) / 2 puts it 10 points from each edge.
    painter.drawPixmap(QPoint((side - glyph) / 2, (side - glyph) / 2),
                       SymbolIcons::pixmap(icon.toStdString(), QSize(glyph, glyph), Qt::white, ratio));
    return tile;
}

// Empty when there is no manager or the id does not parse; otherwise the result is whatever the
// manager has for the id. Callers treat these cases alike.
std::optional<SharedPinboard> heldPinboard(CollaborationManager* manager, const std::string& pinboardID) {
    if (!manager) return std::nullopt;
    const auto id = Uuid::parse(pinboardID);
    if (!id) return std::nullopt;
    return manager->getPinboard(*id);
}

void showPinboardMissing(QWidget* parent) {
    MemberSheetStyle::openAlert(parent, {true, "Error", CollaborationError::pinboardNotFound().what(), "OK"}, {});
}

} // namespace

MemberManagementSheet::MemberManagementSheet(Sources sources, SharedPinboard pinboard, QWidget* parent)
    : QDialog(parent), sources_(sources) {
    // start() dereferences the executor without a check, so a missing one is refused before
    // anything is built.
    if (!sources_.main) throw std::invalid_argument("MemberManagementSheet needs a main executor");
    MemberManagementModel::Sources modelSources;
    modelSources.collaborationManager = sources_.collaborationManager;
    modelSources.invitationManager = sources_.invitationManager;
    modelSources.clock = sources_.clock;
    // The pinboard is moved into the model here, so the header is read from the model from now on.
    model_ = MemberManagementModel::make(std::move(pinboard), modelSources);

    setObjectName("members.sheet");
    setWindowTitle(QStringLiteral("Members"));
    // Closing the sheet deletes it, so a plain pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowModality(Qt::WindowModal);
    setMinimumSize(520, 420);
    resize(580, 640);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 12, 0, 0);
    layout->setSpacing(0);

    done_ = new QPushButton(QStringLiteral("Done"));
    done_->setObjectName("members.done");
    done_->setAccessibleName(done_->text());
    // Push buttons in a dialog are auto-default, so without this Return in the search field could
    // press Done and close the sheet.
    done_->setAutoDefault(false);
    refresh_ = toolbarButton(QStringLiteral("Refresh"), "members.refresh");
    invite_ = toolbarButton(QStringLiteral("Invite Members"), "members.invite");
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(4);
    trailingRow->addWidget(refresh_);
    trailingRow->addWidget(invite_);
    auto* bar = MemberSheetStyle::titleBar(QStringLiteral("Members"), done_, trailing);
    bar->setContentsMargins(16, 0, 16, 8);
    layout->addWidget(bar);

    search_ = new QLineEdit;
    search_->setObjectName("members.search");
    search_->setPlaceholderText(QStringLiteral("Search members…"));
    search_->setAccessibleName(QStringLiteral("Search members"));
    FieldClearButton::addTo(*search_);
    // The action starts with an empty icon; refresh() supplies one that fits the colour scheme.
    searchSymbol_ = search_->addAction(QIcon(), QLineEdit::LeadingPosition);
    vlRoundedTextFieldStyle(*search_);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 12);
    searchRow->addWidget(search_);
    layout->addLayout(searchRow);

    header_ = new QWidget;
    header_->setObjectName("members.header");
    header_->setAutoFillBackground(true);
    auto* headerColumn = new QVBoxLayout(header_);
    headerColumn->setContentsMargins(16, 14, 16, 14);
    headerColumn->setSpacing(12);
    auto* identity = new QHBoxLayout;
    identity->setSpacing(10);
    tile_ = new QLabel;
    tile_->setFixedSize(40, 40);
    identity->addWidget(tile_);
    auto* names = new QVBoxLayout;
    names->setSpacing(4);
    name_ = new DesignLabel(QString(), FontSpec::style(TextStyle::headline, FontWeight::semibold));
    name_->setObjectName("members.name");
    count_ = new DesignLabel(QString(), VLFont::metadata, secondaryTextStyle());
    count_->setObjectName("members.count");
    names->addWidget(name_);
    names->addWidget(count_);
    identity->addLayout(names, 1);
    badge_ = new MemberBadge(QString(), SystemColor::gray);
    badge_->setObjectName("members.accessBadge");
    identity->addWidget(badge_, 0, Qt::AlignVCenter);
    headerColumn->addLayout(identity);
    auto* stats = new QHBoxLayout;
    stats->setSpacing(20);
    stats->addStretch(1);
    // The tiles are made once with the current faces, and refresh() gives them new ones in place.
    // Both loops need at least three faces from the model, since at() throws otherwise.
    const auto faces = model_->statTiles();
    for (int i = 0; i < 3; ++i) {
        tiles_[i] = new MemberStatView(faces.at(static_cast<std::size_t>(i)));
        tiles_[i]->setMinimumWidth(72);
        stats->addWidget(tiles_[i]);
    }
    stats->addStretch(1);
    headerColumn->addLayout(stats);
    layout->addWidget(header_);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setStyleSheet(QStringLiteral("color: palette(mid);"));
    layout->addWidget(divider);

    // Holds the list and the empty state as two pages; refresh() picks the one to show.
    body_ = new QStackedWidget;
    rows_ = new MemberListModel(this);
    list_ = new QListView;
    list_->setObjectName("members.list");
    list_->setAccessibleName(QStringLiteral("Members"));
    list_->setModel(rows_);
    delegate_ = new MemberRowDelegate(list_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Keeps the view from using the first row's size for all rows.
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(false);
    // Makes the list emit customContextMenuRequested, which is handled below, instead of dealing
    // with the event itself.
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    body_->addWidget(list_);

    empty_ = new QWidget;
    empty_->setObjectName("members.empty");
    empty_->setMinimumHeight(200);
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setSpacing(16);
    emptyColumn->addStretch(1);
    auto* symbol =
        new SymbolView("person.3", FontSpec{std::nullopt, 48, std::nullopt, false},
                       [](const DesignEnvironment&) { return ForegroundStyle::of(SystemColor::secondaryLabel); });
    emptyColumn->addWidget(symbol, 0, Qt::AlignHCenter);
    emptyTitle_ = new DesignLabel(QString(), FontSpec::style(TextStyle::headline));
    emptyTitle_->setObjectName("members.emptyTitle");
    emptyTitle_->setAlignment(Qt::AlignHCenter);
    emptyColumn->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    emptyInvite_ = new BrandProminentButton(QStringLiteral("Invite Members"));
    emptyInvite_->setObjectName("members.emptyInvite");
    emptyInvite_->setAccessibleName(emptyInvite_->text());
    emptyColumn->addWidget(emptyInvite_, 0, Qt::AlignHCenter);
    emptyColumn->addStretch(1);
    body_->addWidget(empty_);
    layout->addWidget(body_, 1);

    connect(done_, &QPushButton::clicked, this, &QDialog::accept);
    connect(invite_, &QToolButton::clicked, this, [this] { openInvite(); });
    connect(emptyInvite_, &QPushButton::clicked, this, [this] { openInvite(); });
    // The button and the platform's refresh shortcut below start the same model task.
    connect(refresh_, &QToolButton::clicked, this, [this] { start(model_->refresh()); });
    connect(new QShortcut(QKeySequence::Refresh, this), &QShortcut::activated, this,
            [this] { start(model_->refresh()); });
    // textChanged also fires when the text is changed by code, so clearing the field resets the
    // filter in the same way as deleting the text by hand.
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& value) { model_->setSearchText(value.toStdString()); });
    connect(delegate_, &MemberRowDelegate::memberTapped, this, [this](int row) { openDetails(row); });
    connect(delegate_, &MemberRowDelegate::menuRequested, this, [this](int row, QPoint at) { openMenu(row, at); });
    connect(delegate_, &MemberRowDelegate::cancelRequested, this, [this](int row) { cancelInvitation(row); });
    // The widget context limits Return to times when the list itself has focus. On a heading or an
    // invitation openDetails finds no member and does nothing.
    auto* open = new QShortcut(QKeySequence(Qt::Key_Return), list_, nullptr, nullptr, Qt::WidgetShortcut);
    connect(open, &QShortcut::activated, this, [this] {
        if (list_->currentIndex().isValid()) openDetails(list_->currentIndex().row());
    });
    connect(list_, &QWidget::customContextMenuRequested, this, [this](QPoint at) {
        // The position is in viewport coordinates, which indexAt expects. For the same reason the
        // viewport, not the list, maps it to the screen below.
        const QModelIndex index = list_->indexAt(at);
        if (!index.isValid()) return;
        if (const auto* face = rows_->memberFace(index.row()); face && face->showsMenu) {
            openMenu(index.row(), list_->viewport()->mapToGlobal(at));
        }
    });

    QPointer<MemberManagementSheet> self(this);
    // Model changes only queue a refresh, so the widgets are not rebuilt in the middle of a
    // notification.
    changes_ = model_->observeChanges([self] {
        if (self) self->scheduleRefresh();
    });
    refresh();
}

// What is up over the sheet stops reporting to it before its model goes.
MemberManagementSheet::~MemberManagementSheet() {
    // The base class deletes child widgets after this body has run and the members are gone. A
    // destroyed signal from one of them would then reach scheduleRefresh() or the model.
    for (QObject* over : std::initializer_list<QObject*>{confirmation_, error_, inviteSheet_, detailSheet_, menu_}) {
        if (over) over->disconnect(this);
    }
}

void MemberManagementSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Runs on every show event, not only the first, so a sheet shown again loads its members
    // again.
    start(model_->loadMembers());
}

void MemberManagementSheet::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // The icons, the header shade and the tile are made from resolved colours, which do not follow
    // a new palette until refresh() makes them again.
    if (event->type() == QEvent::PaletteChange) scheduleRefresh();
}

// Hands the task to the main executor and does not wait. Results and errors come back as model
// changes.
void MemberManagementSheet::start(Task<void> task) { spawn(*sources_.main, std::move(task)); }

// The flag lets one queued call stand for all changes reported before it runs. Qt drops the call
// if the sheet is destroyed first.
void MemberManagementSheet::scheduleRefresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QMetaObject::invokeMethod(
        this, [this] { refresh(); }, Qt::QueuedConnection);
}

void MemberManagementSheet::refresh() {
    // Must come before the work below, or a change reported during it would be taken as already
    // queued and lost.
    refreshQueued_ = false;
    const ColorScheme scheme = DesignStyle::colorSchemeOf(this);
    refresh_->setIcon(SymbolIcons::icon("arrow.clockwise", scheme));
    invite_->setIcon(SymbolIcons::icon("person.badge.plus", scheme));
    searchSymbol_->setIcon(SymbolIcons::icon("magnifyingglass", scheme));
    const auto header = model_->header();
    const QColor window = palette().color(QPalette::Window);
    QColor gray = DesignStyle::resolve(SystemColor::gray, this);
    QPalette shade = header_->palette();
    // Mixes 95 percent of the window colour with 5 percent gray: a channel at 1.0 with gray at 0.5
    // becomes 0.975. The base is the sheet's own window colour, not the header's, so repeated
    // refreshes do not darken the shade further.
    shade.setColor(QPalette::Window, QColor::fromRgbF(window.redF() * 0.95f + gray.redF() * 0.05f,
                                                      window.greenF() * 0.95f + gray.greenF() * 0.05f,
                                                      window.blueF() * 0.95f + gray.blueF() * 0.05f));
    // This sends a palette change to the header, not to the sheet, so it does not trigger another
    // refresh through changeEvent.
    header_->setPalette(shade);
    tile_->setPixmap(pinboardTile(QString::fromStdString(header.icon),
                                  DesignStyle::resolve(MemberSheetStyle::namedColor(header.color), this),
                                  devicePixelRatioF()));
    name_->setText(QString::fromStdString(header.name));
    count_->setText(QString::fromStdString(header.memberCountText));
    badge_->setBadge(text(header.badgeText), MemberSheetStyle::namedColor(header.badgeColor));
    invite_->setEnabled(header.inviteButtonEnabled);
    const auto faces = model_->statTiles();
    for (int i = 0; i < 3; ++i) tiles_[i]->setFace(faces.at(static_cast<std::size_t>(i)));

    const auto content = model_->listContent();
    // The current entry is remembered by id because setContent resets the view and rows can move.
    // If the member in row 2 goes, the one in row 3 is found again in row 2.
    const QModelIndex current = list_->currentIndex();
    std::optional<Uuid> currentId;
    if (current.isValid()) {
        if (const auto* member = rows_->memberFace(current.row())) currentId = member->id;
        if (const auto* invitation = rows_->invitationFace(current.row())) currentId = invitation->id;
    }
    rows_->setContent(content);
    if (currentId) {
        // An entry that was removed or filtered out has no row, and the list is then left without
        // a current one.
        if (const int row = rows_->rowOf(*currentId); row >= 0) list_->setCurrentIndex(rows_->index(row));
    }
    body_->setCurrentWidget(content.showsEmptyState ? empty_ : static_cast<QWidget*>(list_));
    emptyTitle_->setText(text(content.emptyTitle));
    emptyInvite_->setVisible(content.showsInviteButton);

    const auto removal = model_->removeConfirmation();
    // Once the model no longer asks for a confirmation, the answer is used up and the next request
    // may open a box.
    if (!removal.isShown) confirmationAnswered_ = false;
    // After Remove is pressed, the model may go on reporting the request until the removal has
    // run. The answered flag keeps a refresh in that time from asking the same question again.
    if (removal.isShown && !confirmation_ && !confirmationAnswered_) {
        QPointer<MemberManagementSheet> self(this);
        confirmation_ = MemberSheetStyle::openConfirmation(
            this, removal.title, removal.message, "Remove",
            [self] {
                if (!self) return;
                // Set before the task starts, so that a refresh caused by the task already sees
                // the answer.
                self->confirmationAnswered_ = true;
                self->start(self->model_->confirmRemoval());
            },
            [self] {
                if (self) self->model_->cancelRemoval();
            });
        // An error held back while the confirmation was up gets its turn in this refresh.
        connect(confirmation_, &QObject::destroyed, this, [this] { scheduleRefresh(); });
    }
    const auto failure = model_->errorAlert();
    // An error waits until no confirmation or earlier alert is open, so the boxes do not stack.
    if (failure.isShown && !error_ && !confirmation_) {
        QPointer<MemberManagementSheet> self(this);
        error_ = MemberSheetStyle::openAlert(this, {true, failure.title, failure.message, "OK"}, [self] {
            if (self) self->model_->acknowledgeError();
        });
        connect(error_, &QObject::destroyed, this, [this] { scheduleRefresh(); });
    }
}

void MemberManagementSheet::openInvite() {
    // A second request brings the open invite sheet forward and leaves what was entered there
    // alone.
    if (inviteSheet_) {
        inviteSheet_->raise();
        return;
    }
    model_->showInvite();
    // The model needs its dismiss callback before the sheet exists, and the sheet needs the model.
    // The shared holder breaks this circle: it is empty at first, is filled after construction,
    // and turns null with the sheet. Until it is filled, a dismiss does nothing.
    auto holder = std::make_shared<QPointer<InviteMemberSheet>>();
    auto invite = model_->makeInviteModel([holder] {
        if (*holder) (*holder)->close();
    });
    inviteSheet_ = new InviteMemberSheet(*sources_.main, std::move(invite), this);
    *holder = inviteSheet_;
    QPointer<MemberManagementSheet> self(this);
    // Tied to destruction rather than to a button, so the model's flag is cleared whichever way
    // the sheet went.
    connect(inviteSheet_, &QObject::destroyed, this, [self] {
        if (self) self->model_->setShowingInviteModal(false);
    });
    inviteSheet_->open();
}

// Takes the member's id from the row and finds the full member in the model's present list. The
// stored source index is not used, because the model may have changed while a refresh is still
// queued and the index could then name someone else.
void MemberManagementSheet::openDetails(int row) {
    const auto* face = rows_->memberFace(row);
    if (!face) return;
    const auto members = model_->filteredMembers();
    const auto found =
        std::find_if(members.begin(), members.end(), [&](const PinboardMember& m) { return m.id == face->id; });
    // The member has left the filtered list since the rows were built, so there is nothing to
    // open.
    if (found == members.end()) return;
    if (detailSheet_) detailSheet_->close();
    // makeDetailModel takes no member, so the selection has to be made before it is called.
    model_->selectMember(*found);
    // The same holder as for the invite sheet: the detail model can close a sheet that is created
    // after it.
    auto holder = std::make_shared<QPointer<MemberDetailSheet>>();
    auto detail = model_->makeDetailModel([holder] {
        if (*holder) (*holder)->close();
    });
    // Without a detail model no sheet is opened.
    if (!detail) return;
    detailSheet_ = new MemberDetailSheet(*sources_.main, std::move(detail), this);
    *holder = detailSheet_;
    QPointer<MemberManagementSheet> self(this);
    connect(detailSheet_, &QObject::destroyed, this, [self] {
        if (self) self->model_->setShowingMemberDetails(false);
    });
    detailSheet_->open();
}

void MemberManagementSheet::openMenu(int row, QPoint globalPosition) {
    // Only one row menu is open at a time.
    if (menu_) menu_->close();
    auto* menu = new QMenu(this);
    menu->setObjectName("members.rowMenu");
    // The sheet is the menu's parent, so without this each opened menu would stay in memory until
    // the sheet goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Change Role"), this, [this, row] { openDetails(row); });
    menu->addSeparator();
    auto* remove = menu->addAction(QStringLiteral("Remove"), this, [this, row] { askRemoval(row); });
    remove->setIcon(SymbolIcons::icon("trash", DesignStyle::resolve(SystemColor::red, this)));
    menu_ = menu;
    // popup returns at once, so the actions run later from the event loop, after this method has
    // ended.
    menu->popup(globalPosition);
}

// Only records the request in the model. The confirmation opens when the resulting change reaches
// refresh(), and nothing is removed before it is answered.
void MemberManagementSheet::askRemoval(int row) {
    const auto* face = rows_->memberFace(row);
    if (!face) return;
    const auto members = model_->filteredMembers();
    const auto found =
        std::find_if(members.begin(), members.end(), [&](const PinboardMember& m) { return m.id == face->id; });
    if (found == members.end()) return;
    // An answer left over from an earlier removal would keep the box for this one from opening, so
    // it is cleared before the model is told.
    confirmationAnswered_ = false;
    model_->requestRemoval(*found);
}

// Unlike a removal, this starts without asking first. Rows that are not invitations, and
// invitations no longer listed, are ignored.
void MemberManagementSheet::cancelInvitation(int row) {
    const auto* face = rows_->invitationFace(row);
    if (!face) return;
    const auto invitations = model_->filteredInvitations();
    const auto found = std::find_if(invitations.begin(), invitations.end(),
                                    [&](const PinboardInvitation& invitation) { return invitation.id == face->id; });
    if (found == invitations.end()) return;
    start(model_->cancelInvitation(*found));
}

// Returns null after showing the alert when the pinboard, the executor or the clock is missing.
// Checking the executor here means the constructor's exception is not reached this way.
MemberManagementSheet* openMemberManagementSheet(QWidget* parent, MemberManagementSheet::Sources sources,
                                                 const std::string& pinboardID) {
    auto pinboard = heldPinboard(sources.collaborationManager, pinboardID);
    if (!pinboard || !sources.main || !sources.clock) {
        showPinboardMissing(parent);
        return nullptr;
    }
    auto* sheet = new MemberManagementSheet(sources, std::move(*pinboard), parent);
    // open() shows the sheet without blocking, so the caller has the pointer while the sheet is
    // up. It is valid until the sheet closes and deletes itself.
    sheet->open();
    return sheet;
}

// Opens the invite sheet directly, with no member sheet behind it, so no member model is told when
// it opens or closes. The executor is a reference here, which leaves only the pinboard to check.
InviteMemberSheet* openInviteMemberSheet(QWidget* parent, Executor& main, CollaborationManager* manager,
                                         const std::string& pinboardID) {
    auto pinboard = heldPinboard(manager, pinboardID);
    if (!pinboard) {
        showPinboardMissing(parent);
        return nullptr;
    }
    auto* sheet = InviteMemberSheet::make(main, *pinboard, manager, parent);
    sheet->open();
    return sheet;
}

} // namespace velmora
