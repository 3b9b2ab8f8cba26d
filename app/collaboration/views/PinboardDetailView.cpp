/*
 * Shows one shared pinboard as a toolbar, a header, a loading, empty or list page and an activity
 * sidebar, all filled from a PinboardDetailModel. The constructor builds the widgets once; after
 * that, user input goes to the model, the model's change notice queues a refresh, and refresh()
 * copies the model's state back into the widgets. Selection travels both ways between list and
 * model, with syncingSelection_ marking the view's own changes. The pinboard binding sits in a
 * shared cell, so rebind() can switch pinboards under the same model. Model tasks run on the main
 * executor from the sources, and the first load starts when the view is first shown.
 */
#include "app/collaboration/views/PinboardDetailView.hpp"

#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/PinboardSettingsModel.hpp"
#include "app/collaboration/views/ActivityRowView.hpp"
#include "app/collaboration/views/PinboardSettingsSheet.hpp"
#include "app/collaboration/views/SharedItemRowView.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/FieldClearButton.hpp"
#include "app/design/views/GlassBackground.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/design/views/TintedPushButton.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <set>
#include <stdexcept>

namespace velmora {

namespace {

using DesignStyle::points;
using DetailButtonKind = PinboardDetailModel::ToolbarButton::Kind;
using DetailMenuKind = PinboardDetailModel::MenuItem::Kind;

// How often the elapsed times are written again while the view is shown.
constexpr int relativeTimeRefreshMilliseconds = 30'000;

QString detailText(const std::string& text) { return QString::fromStdString(text); }
QString detailText(std::string_view text) {
    // A string_view need not end in a null character, so the length is passed along with the
    // pointer.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

DesignLabel::StyleSource detailColourStyle(DynamicColor color) {
    // The colour is captured by value and handed on unresolved, so the label can resolve it again
    // whenever the appearance changes.
    return [color](const DesignEnvironment&) { return ForegroundStyle::of(color); };
}

// A rectangle filled with a colour that follows the appearance (the header's and the sidebar's
// backgrounds, the members strip, the access badge, the dividers).
class DetailTintedPanel : public QWidget {
public:
    // The radius is in design points and is scaled when painting. Zero or less selects the plain
    // rectangle.
    DetailTintedPanel(DynamicColor fill, double radius, QWidget* parent = nullptr)
        : QWidget(parent), fill_(fill), radius_(radius) {}
    void setFill(DynamicColor fill) {
        fill_ = fill;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The fill is resolved against this widget at each paint, so a change of colour scheme
        // needs a repaint and no new setFill().
        painter.setBrush(DesignStyle::resolve(fill_, this));
        if (radius_ > 0) {
            painter.drawRoundedRect(QRectF(rect()), points(radius_), points(radius_));
        } else {
            painter.drawRect(rect());
        }
    }

private:
    DynamicColor fill_;
    double radius_;
};

// The line is returned without a parent; the layout it is added to gives it one, and with that an
// owner. Its thickness is one plain pixel, not a scaled point, so it stays a hairline.
QWidget* detailDivider(Qt::Orientation orientation) {
    auto* line = new DetailTintedPanel(SystemColor::label.opacity(0.12), 0);
    if (orientation == Qt::Horizontal) {
        line->setFixedHeight(1);
    } else {
        line->setFixedWidth(1);
    }
    return line;
}

// The pinboard's icon: its symbol in white on a rounded tile of its folder colour.
class DetailIconTile : public QWidget {
public:
    DetailIconTile() { setFixedSize(points(48), points(48)); }
    void showSymbol(const std::string& symbol, RGBAColor colour) {
        symbol_ = symbol;
        colour_ = colour;
        update();
    }
    const std::string& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignStyle::toQColor(colour_));
        painter.drawRoundedRect(QRectF(rect()), points(12), points(12));
        // The glyph is half the tile's side. Unscaled, a 48 tile and a 24 glyph leave (48 - 24) /
        // 2 = 12 on every side.
        const int side = points(24);
        painter.drawPixmap(QRect((width() - side) / 2, (height() - side) / 2, side, side),
                           SymbolIcons::pixmap(symbol_, QSize(side, side), Qt::white, devicePixelRatioF()));
    }

private:
    std::string symbol_ = "folder";
    RGBAColor colour_{0.5, 0.5, 0.5, 1};
};

// A member's round avatar: "U" in white on blue, whoever the member is.
class DetailMemberAvatar : public QWidget {
public:
    explicit DetailMemberAvatar(const MemberAvatarModel& avatar) : avatar_(avatar) {
        setFixedSize(points(20), points(20));
        setAccessibleName(detailText(MemberAvatarModel::letter));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor base = DesignStyle::resolve(avatar_.fill, this);
        QLinearGradient gradient(0, 0, 0, height());
        // lighter(118) is 18 per cent brighter than the base, so the circle shades from a lighter
        // top to the plain fill at the bottom.
        gradient.setColorAt(0, base.lighter(118));
        gradient.setColorAt(1, base);
        painter.setPen(Qt::NoPen);
        painter.setBrush(gradient);
        // Moving the ellipse in by half a pixel keeps its antialiased edge inside the widget,
        // where it isn't cut flat.
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.setFont(DesignStyle::font(FontSpec::style(TextStyle::caption2, FontWeight::semibold)));
        painter.setPen(DesignStyle::resolve(avatar_.letterColor, this));
        painter.drawText(rect(), Qt::AlignCenter, detailText(MemberAvatarModel::letter));
    }

private:
    MemberAvatarModel avatar_;
};

// "+n": the members beyond the avatars shown.
class DetailOverflowCircle : public QWidget {
public:
    // The text arrives complete, plus sign included, and is drawn as it is. The size has to match
    // DetailMemberAvatar, because refreshHeader() places both with one step.
    explicit DetailOverflowCircle(QString text) : text_(std::move(text)) {
        setFixedSize(points(20), points(20));
        setAccessibleName(text_);
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignStyle::resolve(SystemColor::gray.opacity(0.3), this));
        painter.drawEllipse(QRectF(rect()));
        painter.setFont(DesignStyle::font(FontSpec::style(TextStyle::caption2)));
        painter.setPen(DesignStyle::foreground(ForegroundStyle::hierarchical(HierarchyLevel::secondary), this));
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }

private:
    QString text_;
};

// One statistic of the header: the symbol and the figure over what it counts.
class DetailStatTile : public QWidget {
public:
    DetailStatTile() {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(points(4));
        auto* top = new QHBoxLayout;
        top->setSpacing(points(4));
        // The symbol is only a starting value; setItem() replaces it together with the empty
        // texts.
        symbol_ = new SymbolView("doc.text", FontSpec::style(TextStyle::caption), secondaryTextStyle());
        value_ = new DesignLabel(QString(), FontSpec::style(TextStyle::headline, FontWeight::semibold));
        top->addStretch(1);
        top->addWidget(symbol_);
        top->addWidget(value_);
        top->addStretch(1);
        layout->addLayout(top);
        label_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption2), secondaryTextStyle());
        label_->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label_);
    }
    void setItem(const PinboardStatItem& item) {
        symbol_->setSymbolName(item.icon);
        value_->setText(detailText(item.value));
        label_->setText(detailText(item.label));
        // The object name follows the label, not the tile's position: a label "Items" gives
        // "pinboard-detail.stat.items". Renaming a label therefore changes the name by which the
        // tile is found.
        setObjectName(QStringLiteral("pinboard-detail.stat.") + detailText(item.label).toLower());
        setAccessibleName(detailText(item.label) + ": " + detailText(item.value));
    }

private:
    SymbolView* symbol_;
    DesignLabel* value_;
    DesignLabel* label_;
};

// Makes a flat icon button without a parent; adding it to a layout gives it one. The tooltip
// doubles as the accessible name, since the button shows no text, so a caller that passes an empty
// tooltip must set the name itself.
QToolButton* detailToolbarButton(const char* objectName, const QString& tooltip) {
    auto* button = new QToolButton;
    button->setObjectName(QString::fromUtf8(objectName));
    button->setAutoRaise(true);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    button->setIconSize(QSize(points(18), points(18)));
    // The button can be reached with the Tab key, but a click doesn't take the focus, so the caret
    // stays in the search field.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

const char* detailMenuObjectName(DetailMenuKind kind) {
    // There is no default case, which lets a compiler warn when a new kind is added without a
    // name. The return after the switch covers values outside the enumeration.
    switch (kind) {
    case DetailMenuKind::refresh:
        return "pinboard-detail.menu.refresh";
    case DetailMenuKind::copyLink:
        return "pinboard-detail.menu.copy-link";
    case DetailMenuKind::divider:
        return "pinboard-detail.menu.divider";
    case DetailMenuKind::deletePinboard:
        return "pinboard-detail.menu.delete-pinboard";
    }
    return "pinboard-detail.menu.item";
}

// Keeps the view's binding in one place so that `rebind` can point every reader at another
// pinboard without making the model again.
PinboardBinding forwardingBinding(const std::shared_ptr<PinboardBinding>& current) {
    // Both functions capture the shared cell, not the binding in it. When rebind() assigns a new
    // binding to the cell, the next get or set goes to the new pinboard. Sharing the ownership
    // also keeps the cell alive for as long as the model holds these functions.
    return PinboardBinding{[current] { return current->get(); },
                           [current](SharedPinboard pinboard) { current->set(std::move(pinboard)); }};
}

} // namespace

PinboardDetailView::PinboardDetailView(PinboardDetailModel::Sources sources, PinboardBinding pinboard,
                                       PinboardDetailHooks hooks, QWidget* parent)
    : QWidget(parent), sources_(sources), current_(std::make_shared<PinboardBinding>(std::move(pinboard))),
      hooks_(std::move(hooks)) {
    // The forwarding functions call get and set without testing them, so an incomplete binding has
    // to be refused here.
    if (!current_->get || !current_->set) throw std::invalid_argument("PinboardDetailView needs the pinboard binding");
    // The sources are moved away only after the initialiser list has copied them into sources_,
    // which start() and openSettingsSheet() use later. The parameter must not be read below this
    // line.
    model_ = PinboardDetailModel::make(std::move(sources), forwardingBinding(current_));
    setObjectName(QStringLiteral("pinboard-detail"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The three make functions set the widget members that refresh() uses without null checks, so
    // they all have to run before the first refresh at the end of the constructor.
    layout->addWidget(makeToolbar());
    layout->addWidget(detailDivider(Qt::Horizontal));
    layout->addWidget(makeHeader());
    layout->addWidget(detailDivider(Qt::Horizontal));
    layout->addWidget(makeBody(), 1);

    auto* refreshShortcut = new QShortcut(QKeySequence::Refresh, this);
    // The shortcut starts the same model task as the menu's refresh entry.
    connect(refreshShortcut, &QShortcut::activated, this, [this] { start(model_->refresh()); });
    auto* clock = new QTimer(this);
    clock->setInterval(relativeTimeRefreshMilliseconds);
    // The tick goes through scheduleRefresh(), so one that falls together with a model change
    // still costs a single refresh.
    connect(clock, &QTimer::timeout, this, [this] { scheduleRefresh(); });
    clock->start();

    // The observer holds a QPointer instead of a bare this: the pointer turns null when the view
    // is destroyed, and a notice that arrives after that does nothing.
    QPointer<PinboardDetailView> self(this);
    observation_ = model_->observeChanges([self] {
        if (self) self->scheduleRefresh();
    });
    // Runs directly instead of being queued, so the widgets already hold the model's values when
    // the constructor returns.
    refresh();
}

PinboardDetailView::~PinboardDetailView() = default;

void PinboardDetailView::rebind(PinboardBinding pinboard) {
    // An incomplete binding is ignored and the view stays on its present pinboard. The constructor
    // throws in the same case because it has nothing to fall back on.
    if (!pinboard.get || !pinboard.set) return;
    // An open settings sheet edits the pinboard it was opened for: it goes with it.
    if (settingsSheet_) settingsSheet_->reject();
    *current_ = std::move(pinboard);
    // A notice answers a control pressed for the previous pinboard, so it doesn't carry over to
    // the next one.
    noticeRow_->hide();
    // The model is told last. It reads through the forwarding binding, so the cell must already
    // hold the new pinboard by then.
    model_->pinboardChanged();
}

// --- Building ------------------------------------------------------------------------------------

QWidget* PinboardDetailView::makeToolbar() {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("pinboard-detail.toolbar"));
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(points(12), points(6), points(12), points(6));
    layout->setSpacing(points(4));

    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("pinboard-detail.search"));
    search_->setPlaceholderText(QString::fromUtf8(PinboardDetailModel::searchPrompt));
    search_->setAccessibleName(QStringLiteral("Search content"));
    FieldClearButton::addTo(*search_);
    search_->setMinimumWidth(points(180));
    search_->setMaximumWidth(points(260));
    vlRoundedTextFieldStyle(*search_);
    // textChanged also fires when the text is set by code. refreshHeader() therefore compares
    // before it writes, which keeps model and field from answering each other endlessly.
    connect(search_, &QLineEdit::textChanged, this,
            [this](const QString& text) { model_->setSearchText(text.toStdString()); });

    activityButton_ =
        detailToolbarButton("pinboard-detail.toolbar.activity-feed", QStringLiteral("Toggle activity feed"));
    membersButton_ = detailToolbarButton("pinboard-detail.toolbar.members", QStringLiteral("Manage members"));
    shareButton_ = detailToolbarButton("pinboard-detail.toolbar.share", QStringLiteral("Share pinboard"));
    settingsButton_ = detailToolbarButton("pinboard-detail.toolbar.settings", QStringLiteral("Pinboard settings"));
    menuButton_ = detailToolbarButton("pinboard-detail.toolbar.menu", QString());
    menuButton_->setToolTip(QString());
    // The helper was given an empty tooltip, which would leave the button without an accessible
    // name.
    menuButton_->setAccessibleName(QStringLiteral("More"));
    // The menu opens as soon as the button is pressed, so this button has no clicked connection
    // and doesn't pass through pressToolbar().
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    menuButton_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu() doesn't take ownership; having the button as parent is what deletes the menu. The
    // menu object stays the same for the view's life, and refreshToolbar() exchanges its actions.
    menu_ = new QMenu(menuButton_);
    menu_->setObjectName(QStringLiteral("pinboard-detail.menu"));
    // QMenu hides its actions' tooltips by default. Without this the tooltips that
    // refreshToolbar() sets on the entries would not appear.
    menu_->setToolTipsVisible(true);
    menuButton_->setMenu(menu_);

    connect(activityButton_, &QToolButton::clicked, this, [this] { pressToolbar(DetailButtonKind::activityFeed); });
    connect(membersButton_, &QToolButton::clicked, this, [this] { pressToolbar(DetailButtonKind::manageMembers); });
    connect(shareButton_, &QToolButton::clicked, this, [this] { pressToolbar(DetailButtonKind::share); });
    connect(settingsButton_, &QToolButton::clicked, this, [this] { pressToolbar(DetailButtonKind::settings); });

    layout->addWidget(search_);
    layout->addStretch(1);
    // The order in this list is the order on screen, from left to right.
    for (auto* button : {activityButton_, membersButton_, shareButton_, settingsButton_, menuButton_}) {
        layout->addWidget(button);
    }
    return bar;
}

QWidget* PinboardDetailView::makeHeader() {
    auto* header = new DetailTintedPanel(SystemColor::gray.opacity(0.05), 0);
    header->setObjectName(QStringLiteral("pinboard-detail.header"));
    auto* layout = new QVBoxLayout(header);
    layout->setContentsMargins(points(16), points(16), points(16), points(14));
    layout->setSpacing(points(12));

    // Title row: the icon tile, the name block, the statistics.
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(points(12));
    iconTile_ = new DetailIconTile;
    iconTile_->setObjectName(QStringLiteral("pinboard-detail.icon"));
    titleRow->addWidget(iconTile_, 0, Qt::AlignTop);

    auto* nameBlock = new QVBoxLayout;
    nameBlock->setSpacing(points(4));
    auto* nameLine = new QHBoxLayout;
    nameLine->setSpacing(points(8));
    name_ = new DesignLabel(QString(), FontSpec::style(TextStyle::title2, FontWeight::bold));
    name_->setObjectName(QStringLiteral("pinboard-detail.name"));
    name_->setTextInteractionFlags(Qt::NoTextInteraction);
    nameLine->addWidget(name_);
    auto* badge = new DetailTintedPanel(SystemColor::gray.opacity(0.2), 6);
    badge->setObjectName(QStringLiteral("pinboard-detail.badge"));
    auto* badgeLayout = new QHBoxLayout(badge);
    badgeLayout->setContentsMargins(points(8), points(4), points(8), points(4));
    badgeLayout->setSpacing(points(4));
    badgeSymbol_ =
        new SymbolView("lock.fill", FontSpec::style(TextStyle::caption), detailColourStyle(SystemColor::gray));
    badgeLabel_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption, FontWeight::medium));
    badgeLabel_->setObjectName(QStringLiteral("pinboard-detail.badge.label"));
    badgeLayout->addWidget(badgeSymbol_);
    badgeLayout->addWidget(badgeLabel_);
    // Kept through a more general pointer; refreshHeader() casts it back to DetailTintedPanel to
    // change the fill. Whatever is stored here must really be that type, as a static_cast doesn't
    // check. The same holds for iconTile_ and the entries of statTiles_.
    badge_ = badge;
    nameLine->addWidget(badge_, 0, Qt::AlignVCenter);
    nameLine->addStretch(1);
    nameBlock->addLayout(nameLine);

    description_ = new DesignLabel(QString(), FontSpec::style(TextStyle::subheadline), secondaryTextStyle());
    description_->setObjectName(QStringLiteral("pinboard-detail.description"));
    description_->setWordWrap(true);
    nameBlock->addWidget(description_);

    auto* changeLine = new QHBoxLayout;
    changeLine->setSpacing(points(4));
    changeLine->addWidget(new SymbolView("clock", FontSpec::style(TextStyle::caption2), secondaryTextStyle()));
    modified_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption), secondaryTextStyle());
    modified_->setObjectName(QStringLiteral("pinboard-detail.modified"));
    synced_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption), secondaryTextStyle());
    synced_->setObjectName(QStringLiteral("pinboard-detail.synced"));
    changeLine->addWidget(modified_);
    changeLine->addWidget(synced_);
    changeLine->addStretch(1);
    nameBlock->addLayout(changeLine);
    titleRow->addLayout(nameBlock, 1);

    auto* stats = new QHBoxLayout;
    stats->setSpacing(points(16));
    // The number of tiles is fixed here, and refreshHeader() fills as many as both the tiles and
    // the model's statistics allow. To show a fourth figure, this count has to grow as well.
    for (int i = 0; i < 3; ++i) {
        auto* tile = new DetailStatTile;
        statTiles_.push_back(tile);
        stats->addWidget(tile);
    }
    titleRow->addLayout(stats);
    layout->addLayout(titleRow);

    // The members active now.
    auto* strip = new DetailTintedPanel(SystemColor::green.opacity(0.1), 8);
    strip->setObjectName(QStringLiteral("pinboard-detail.active-members"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(points(12), points(6), points(12), points(6));
    stripLayout->setSpacing(points(6));
    stripLayout->addWidget(
        new SymbolView("circle.fill", FontSpec::style(TextStyle::caption2), detailColourStyle(SystemColor::green)));
    activeCount_ = new DesignLabel(QString(), FontSpec::style(TextStyle::caption), secondaryTextStyle());
    activeCount_->setObjectName(QStringLiteral("pinboard-detail.active-members.count"));
    stripLayout->addWidget(activeCount_);
    // The row gets no layout on purpose: the circles overlap, which a box layout with ordinary
    // spacing doesn't do, so refreshHeader() places them by hand and sets the row's size.
    avatarRow_ = new QWidget;
    avatarRow_->setObjectName(QStringLiteral("pinboard-detail.active-members.avatars"));
    stripLayout->addWidget(avatarRow_);
    stripLayout->addStretch(1);
    activeStrip_ = strip;
    layout->addWidget(activeStrip_);

    // The Filter and Sort pickers.
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(points(8));
    filter_ = new QComboBox;
    filter_->setObjectName(QStringLiteral("pinboard-detail.filter"));
    filter_->setAccessibleName(QStringLiteral("Filter"));
    // An entry's index in the box equals its position in allContentFilters. The handler below and
    // refreshHeader() both convert by that position, so nothing else may be inserted into the box.
    // The sort box follows the same rule.
    for (const ContentFilter option : allContentFilters) filter_->addItem(detailText(label(option)));
    filter_->setFixedWidth(points(120));
    sort_ = new QComboBox;
    sort_->setObjectName(QStringLiteral("pinboard-detail.sort"));
    sort_->setAccessibleName(QStringLiteral("Sort"));
    for (const ContentSortOption option : allContentSortOptions) sort_->addItem(detailText(label(option)));
    sort_->setFixedWidth(points(120));
    pickers->addWidget(new DesignLabel(QStringLiteral("Filter"), VLFont::body));
    pickers->addWidget(filter_);
    pickers->addSpacing(points(8));
    pickers->addWidget(new DesignLabel(QStringLiteral("Sort"), VLFont::body));
    pickers->addWidget(sort_);
    pickers->addStretch(1);
    layout->addLayout(pickers);
    // activated is emitted for a choice by the user and not for setCurrentIndex(), so the refresh
    // can set the box without calling the model back.
    connect(filter_, &QComboBox::activated, this, [this](int index) {
        // The index is checked as an int before the cast; a negative one would otherwise turn into
        // a huge array position.
        if (index >= 0 && index < static_cast<int>(allContentFilters.size())) {
            model_->setFilterOption(allContentFilters[static_cast<std::size_t>(index)]);
        }
    });
    connect(sort_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(allContentSortOptions.size())) {
            model_->setSortOption(allContentSortOptions[static_cast<std::size_t>(index)]);
        }
    });

    // What a control with nothing behind it says.
    noticeRow_ = new QWidget;
    noticeRow_->setObjectName(QStringLiteral("pinboard-detail.notice-row"));
    auto* noticeLayout = new QHBoxLayout(noticeRow_);
    noticeLayout->setContentsMargins(0, 0, 0, 0);
    noticeLayout->setSpacing(points(6));
    noticeLayout->addWidget(new SymbolView("info.circle", VLFont::help, detailColourStyle(SystemColor::orange)));
    notice_ = new DesignLabel(QString(), VLFont::help, secondaryTextStyle());
    notice_->setObjectName(QStringLiteral("pinboard-detail.notice"));
    notice_->setWordWrap(true);
    noticeLayout->addWidget(notice_, 1);
    // Hidden until showNotice() has a text for it. Only rebind() hides it again.
    noticeRow_->hide();
    layout->addWidget(noticeRow_);
    return header;
}

QWidget* PinboardDetailView::makeBody() {
    auto* body = new QWidget;
    auto* layout = new QHBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The pages have the only stretch, so they take all the width the sidebar leaves, and the
    // whole width while it is hidden.
    layout->addWidget(makeContentPages(), 1);
    // Kept as a member because refreshSidebar() has to hide the line along with the sidebar;
    // otherwise it would remain at the right edge.
    sidebarDivider_ = detailDivider(Qt::Vertical);
    layout->addWidget(sidebarDivider_);
    layout->addWidget(makeSidebar());
    return body;
}

QWidget* PinboardDetailView::makeContentPages() {
    // The three pages are built once and stay alive; refreshContent() only chooses the current
    // one, so the list keeps its widgets while another page is in front.
    contentPages_ = new QStackedWidget;
    contentPages_->setObjectName(QStringLiteral("pinboard-detail.content"));

    loadingPage_ = new QWidget;
    loadingPage_->setObjectName(QStringLiteral("pinboard-detail.loading"));
    auto* loading = new QVBoxLayout(loadingPage_);
    loading->setSpacing(points(8));
    loading->addStretch(1);
    loading->addWidget(new VLSpinner, 0, Qt::AlignHCenter);
    auto* loadingLabel =
        new DesignLabel(QString::fromUtf8(PinboardDetailModel::loadingLabel), VLFont::body, secondaryTextStyle());
    loading->addWidget(loadingLabel, 0, Qt::AlignHCenter);
    loading->addStretch(1);
    contentPages_->addWidget(loadingPage_);

    emptyPage_ = new QWidget;
    emptyPage_->setObjectName(QStringLiteral("pinboard-detail.empty"));
    auto* empty = new QVBoxLayout(emptyPage_);
    empty->setContentsMargins(points(20), points(20), points(20), points(20));
    empty->setSpacing(points(16));
    // A default-constructed state supplies the symbol and the texts, which are read this one time.
    // The part that varies, whether the button shows, is read from the model in refreshContent().
    const PinboardDetailModel::EmptyState texts;
    empty->addStretch(1);
    empty->addWidget(
        new SymbolView(texts.symbol, FontSpec{std::nullopt, 48, std::nullopt, false}, secondaryTextStyle()), 0,
        Qt::AlignHCenter);
    auto* emptyTitle =
        new DesignLabel(detailText(texts.title), FontSpec::style(TextStyle::title2, FontWeight::semibold));
    emptyTitle->setObjectName(QStringLiteral("pinboard-detail.empty.title"));
    empty->addWidget(emptyTitle, 0, Qt::AlignHCenter);
    auto* emptyMessage = new DesignLabel(detailText(texts.message), VLFont::body, secondaryTextStyle());
    emptyMessage->setObjectName(QStringLiteral("pinboard-detail.empty.message"));
    emptyMessage->setWordWrap(true);
    emptyMessage->setAlignment(Qt::AlignHCenter);
    empty->addWidget(emptyMessage);
    auto* addContent = new BrandProminentButton(QStringLiteral("Add Content"));
    addContent->setObjectName(QStringLiteral("pinboard-detail.empty.add-content"));
    addContent->setAccessibleName(QStringLiteral("Add Content"));
    // The click doesn't go through a model task: it puts the model's explanation for this control
    // into the notice row.
    connect(addContent, &QPushButton::clicked, this, [this] {
        showNotice(PinboardDetailModel::unavailableNotice(PinboardDetailModel::UnavailableControl::addContent));
    });
    addContent_ = addContent;
    empty->addWidget(addContent_, 0, Qt::AlignHCenter);
    empty->addStretch(1);
    contentPages_->addWidget(emptyPage_);

    listPage_ = new QWidget;
    listPage_->setObjectName(QStringLiteral("pinboard-detail.list"));
    auto* list = new QVBoxLayout(listPage_);
    list->setContentsMargins(0, 0, 0, 0);
    itemList_ = new QListView;
    itemList_->setObjectName(QStringLiteral("pinboard-detail.items"));
    itemList_->setAccessibleName(QStringLiteral("Pinboard content"));
    itemList_->setFrameShape(QFrame::NoFrame);
    itemList_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    itemList_->setResizeMode(QListView::Adjust);
    // Rows may differ in height, so the list has to ask the delegate for each row's size instead
    // of reusing the first one.
    itemList_->setUniformItemSizes(false);
    itemList_->setMouseTracking(true);
    itemList_->setSpacing(points(1));
    itemList_->setContextMenuPolicy(Qt::CustomContextMenu);
    itemList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    itemList_->viewport()->setAutoFillBackground(false);
    itemList_->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 6px; }"));
    // The list owns neither its model nor its delegate through the setters. Passing it as their
    // parent is what deletes both along with it.
    items_ = new SharedItemListModel(itemList_);
    itemList_->setModel(items_);
    itemList_->setItemDelegate(new SharedItemRowView(itemList_));
    list->addWidget(itemList_);
    // The selection model connected here is created by setModel(), so this must come after it.
    // Setting another model later would bring a new selection model and leave this connection on
    // the old one.
    connect(itemList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { takeSelectionFromList(); });
    connect(itemList_, &QListView::customContextMenuRequested, this, [this](const QPoint& position) {
        // For a scrolling view the signal's position is in viewport coordinates. indexAt() expects
        // exactly those, and the menu's position must be mapped from the viewport, not from the
        // list.
        const QModelIndex index = itemList_->indexAt(position);
        // A click on the empty space beside or below the rows opens no menu.
        if (!index.isValid()) return;
        if (QMenu* menu = itemContextMenu(index.row())) menu->popup(itemList_->viewport()->mapToGlobal(position));
    });

    // The selection toolbar floats over the bottom of the list.
    const DynamicColor glass{{}, RGBAColor{0.946, 0.95, 0.954, 1.0}, srgbWhite(1.0, 0.12)};
    // The toolbar is a child of the page but isn't added to its layout. That lets it lie over the
    // rows without taking space from them, and makes placeSelectionToolbar() responsible for its
    // geometry.
    auto* toolbar = new GlassBackground(GlassBackground::roundedRectangle(points(8)), glass, VLSurfaceLayer::content,
                                        {}, listPage_);
    toolbar->setObjectName(QStringLiteral("pinboard-detail.selection"));
    auto* toolbarLayout = new QHBoxLayout(toolbar);
    toolbarLayout->setContentsMargins(points(14), points(8), points(10), points(8));
    toolbarLayout->setSpacing(points(12));
    selectionCount_ = new DesignLabel(QString(), FontSpec::style(TextStyle::headline));
    selectionCount_->setObjectName(QStringLiteral("pinboard-detail.selection.count"));
    toolbarLayout->addWidget(selectionCount_);
    toolbarLayout->addStretch(1);
    auto* copy = new QPushButton(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("pinboard-detail.selection.copy"));
    auto* remove = new TintedPushButton(QStringLiteral("Delete"), SystemColor::red);
    remove->setObjectName(QStringLiteral("pinboard-detail.selection.delete"));
    auto* clear = new QPushButton(QStringLiteral("Clear"));
    clear->setObjectName(QStringLiteral("pinboard-detail.selection.clear"));
    // The braced list needs one element type, hence the cast of the tinted button to its base
    // class.
    for (QPushButton* button : {copy, static_cast<QPushButton*>(remove), clear}) {
        // Inside a dialog an auto-default button can be triggered by Enter. Turning this off keeps
        // Delete, above all, from being pressed that way.
        button->setAutoDefault(false);
        button->setAccessibleName(button->text());
        toolbarLayout->addWidget(button);
    }
    connect(copy, &QPushButton::clicked, this, [this] { start(model_->copySelectedItems()); });
    connect(remove, &QPushButton::clicked, this, [this] { start(model_->deleteSelectedItems()); });
    // Only the model is changed here. The rows lose their marks when the next refresh calls
    // putSelectionIntoList().
    connect(clear, &QPushButton::clicked, this, [this] { model_->clearSelection(); });
    selectionCopy_ = copy;
    selectionDelete_ = remove;
    selectionToolbar_ = toolbar;
    selectionToolbar_->hide();
    // The page can change size while the view doesn't, for instance when the sidebar opens, so
    // resizeEvent() alone would leave the toolbar misplaced. eventFilter() catches these cases.
    listPage_->installEventFilter(this);
    contentPages_->addWidget(listPage_);
    return contentPages_;
}

QWidget* PinboardDetailView::makeSidebar() {
    auto* sidebar = new DetailTintedPanel(SystemColor::gray.opacity(0.05), 0);
    sidebar->setObjectName(QStringLiteral("pinboard-detail.activity-sidebar"));
    sidebar->setFixedWidth(points(300));
    auto* layout = new QVBoxLayout(sidebar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setContentsMargins(points(14), points(10), points(10), points(10));
    // As with the empty page, a default-constructed value supplies the fixed title; the rows and
    // the visibility come from the live sidebar in refreshSidebar().
    const PinboardDetailModel::ActivitySidebar texts;
    auto* title = new DesignLabel(detailText(texts.title), FontSpec::style(TextStyle::headline));
    head->addWidget(title);
    head->addStretch(1);
    auto* close = detailToolbarButton("pinboard-detail.activity-sidebar.close", QStringLiteral("Close activity feed"));
    close->setToolTip(QString());
    close->setIconSize(QSize(points(12), points(12)));
    close->setIcon(SymbolIcons::icon("xmark", DesignStyle::resolve(SystemColor::secondaryLabel, this)));
    // The button changes the model's flag instead of hiding the widget, so the flag and the
    // sidebar can't disagree; refreshSidebar() does the hiding.
    connect(close, &QToolButton::clicked, this, [this] { model_->setShowingActivityFeed(false); });
    head->addWidget(close);
    layout->addLayout(head);
    layout->addWidget(detailDivider(Qt::Horizontal));
    activityList_ = new QListView;
    activityList_->setObjectName(QStringLiteral("pinboard-detail.activity"));
    activityList_->setAccessibleName(QStringLiteral("Activity"));
    activityList_->setFrameShape(QFrame::NoFrame);
    // The feed is for reading: its rows can't be selected, and the list doesn't take the keyboard
    // focus.
    activityList_->setSelectionMode(QAbstractItemView::NoSelection);
    activityList_->setFocusPolicy(Qt::NoFocus);
    activityList_->setSpacing(points(4));
    activityList_->setStyleSheet(QStringLiteral("QListView { background: transparent; padding: 8px; }"));
    activityList_->viewport()->setAutoFillBackground(false);
    activities_ = new ActivityListModel(activityList_);
    activityList_->setModel(activities_);
    activityList_->setItemDelegate(new ActivityRowView(activityList_));
    layout->addWidget(activityList_, 1);
    sidebar_ = sidebar;
    return sidebar_;
}

// --- Refreshing ----------------------------------------------------------------------------------

void PinboardDetailView::scheduleRefresh() {
    // Requests are merged. If a task changes the model three times before control returns to the
    // event loop, the first change queues the refresh, the other two return here, and the widgets
    // are rewritten once with the final state.
    if (refreshPending_) return;
    refreshPending_ = true;
    // With the view as context object, the queued call is dropped if the view is destroyed first.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the refresh and not after it, so that a change raised while refreshing
        // can queue another pass instead of being lost.
        refreshPending_ = false;
        refresh();
    });
}

// Copies the whole model state into the widgets and can be repeated at any time. Where rewriting
// would disturb the user or rebuild widgets, as with the avatars, the search text, the menu and
// the selection, the part first compares with what is shown.
void PinboardDetailView::refresh() {
    refreshHeader();
    refreshToolbar();
    refreshContent();
    refreshSidebar();
    refreshAlert();
}

void PinboardDetailView::refreshHeader() {
    const auto header = model_->header();
    static_cast<DetailIconTile*>(iconTile_)->showSymbol(header.iconSymbol, header.tileColor);
    name_->setText(detailText(header.name));
    badgeSymbol_->setSymbolName(header.badge.symbol);
    badgeSymbol_->setStyleSource(detailColourStyle(header.badge.color));
    badgeLabel_->setText(detailText(header.badge.label));
    badgeLabel_->setStyleSource(detailColourStyle(header.badge.color));
    static_cast<DetailTintedPanel*>(badge_)->setFill(header.badge.background);
    badge_->setAccessibleName(detailText(header.badge.label));
    // A hidden label takes no room in the layout, so a pinboard without a description leaves no
    // gap. The text is emptied too, so nothing remains from the pinboard shown before.
    description_->setVisible(header.description.has_value());
    description_->setText(detailText(header.description.value_or(std::string())));
    modified_->setText(detailText(header.modifiedText));
    synced_->setVisible(header.syncedText.has_value());
    synced_->setText(detailText(header.syncedText.value_or(std::string())));
    // Stops at the shorter of the two lists, so neither is read past its end.
    for (std::size_t i = 0; i < statTiles_.size() && i < header.statistics.size(); ++i) {
        static_cast<DetailStatTile*>(statTiles_[i])->setItem(header.statistics[i]);
    }
    setWindowTitle(detailText(header.windowTitle));
    windowSubtitle_ = detailText(header.windowSubtitle);
    setAccessibleName(detailText(header.windowTitle));
    setAccessibleDescription(windowSubtitle_);

    const auto strip = model_->activeMembersStrip();
    activeStrip_->setVisible(strip.shown);
    activeCount_->setText(detailText(strip.countText));
    // The circles are deleted and made again only when the strip differs from the one last built;
    // the periodic refresh would otherwise recreate them each time. The search for old circles is
    // limited to direct children, since deleting a circle also deletes whatever it contains.
    if (shownStrip_ != strip) {
        // Each avatar overlaps its left neighbour by 4 points.
        for (QWidget* old : avatarRow_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) delete old;
        std::vector<QWidget*> circles;
        for (const auto& avatar : strip.avatars) circles.push_back(new DetailMemberAvatar(avatar));
        if (strip.overflowText) {
            auto* overflow = new DetailOverflowCircle(detailText(*strip.overflowText));
            overflow->setObjectName(QStringLiteral("pinboard-detail.active-members.overflow"));
            circles.push_back(overflow);
        }
        const int side = points(20);
        // Unscaled, the side is 20 and the step 16, so three circles stand at x = 0, 16 and 32.
        const int step = side - points(4);
        for (std::size_t i = 0; i < circles.size(); ++i) {
            circles[i]->setParent(avatarRow_);
            circles[i]->move(static_cast<int>(i) * step, 0);
            // A child added to a parent that is already visible stays hidden until it is shown
            // explicitly.
            circles[i]->show();
        }
        // The last circle adds its full side and the earlier ones a step each: three circles need
        // 16 * 2 + 20 = 52. The empty case is handled apart, because size() - 1 on an unsigned
        // zero would wrap around.
        avatarRow_->setFixedSize(circles.empty() ? 0 : step * static_cast<int>(circles.size() - 1) + side, side);
        shownStrip_ = strip;
    }

    // The position in the option array is the index in the box, because makeHeader() added the
    // entries in that order.
    const auto filterIndex =
        static_cast<int>(std::find(allContentFilters.begin(), allContentFilters.end(), model_->filterOption()) -
                         allContentFilters.begin());
    if (filter_->currentIndex() != filterIndex) filter_->setCurrentIndex(filterIndex);
    const auto sortIndex =
        static_cast<int>(std::find(allContentSortOptions.begin(), allContentSortOptions.end(), model_->sortOption()) -
                         allContentSortOptions.begin());
    if (sort_->currentIndex() != sortIndex) sort_->setCurrentIndex(sortIndex);
    const QString search = detailText(model_->searchText());
    // While the user types, the model already holds the same text and nothing is written. Setting
    // it anyway would move the caret to the end in the middle of an edit.
    if (search_->text() != search) search_->setText(search);
}

void PinboardDetailView::refreshToolbar() {
    const ColorScheme scheme = DesignStyle::colorSchemeOf(this);
    const auto buttons = model_->toolbarButtons();
    const auto buttonFor = [this](DetailButtonKind kind) -> QToolButton* {
        switch (kind) {
        case DetailButtonKind::activityFeed:
            return activityButton_;
        case DetailButtonKind::manageMembers:
            return membersButton_;
        case DetailButtonKind::share:
            return shareButton_;
        case DetailButtonKind::settings:
            return settingsButton_;
        case DetailButtonKind::menu:
            return menuButton_;
        }
        // Reached only by a value outside the enumeration; the loop below uses the result
        // unchecked, so a new kind needs its own case here.
        return nullptr;
    };
    // All buttons are hidden first and the listed ones shown again, so one the model no longer
    // offers disappears without a comparison with the previous list. Nothing is painted in
    // between, since control doesn't return to the event loop.
    for (QToolButton* button : {activityButton_, membersButton_, shareButton_, settingsButton_, menuButton_}) {
        button->setVisible(false);
    }
    for (const auto& entry : buttons) {
        QToolButton* button = buttonFor(entry.kind);
        button->setIcon(SymbolIcons::icon(entry.symbol, scheme));
        // A QIcon doesn't tell which symbol it was made from, so the name is kept beside it as a
        // dynamic property.
        button->setProperty("symbolName", detailText(entry.symbol));
        button->setVisible(true);
    }

    const auto menuItems = model_->toolbarMenu();
    // An unchanged menu is left alone, because clearing it would pull the actions out from under a
    // menu that may be open. This return also ends the function, so work that must happen at each
    // refresh belongs above it.
    if (shownMenu_ == menuItems) return;
    shownMenu_ = menuItems;
    // Clearing deletes the actions the menu owns, and their connections go with them, so the
    // entries added below don't trigger twice.
    menu_->clear();
    for (const auto& item : menuItems) {
        if (item.kind == DetailMenuKind::divider) {
            menu_->addSeparator();
            continue;
        }
        QAction* action = menu_->addAction(detailText(item.title));
        action->setObjectName(QString::fromUtf8(detailMenuObjectName(item.kind)));
        action->setEnabled(item.enabled);
        if (item.tooltip) action->setToolTip(detailText(*item.tooltip));
        // The red mark is the only visible sign of a destructive entry; its title is set like the
        // others.
        if (item.destructive) {
            action->setIcon(SymbolIcons::icon("trash", DesignStyle::resolve(SystemColor::red, this)));
        }
        if (item.kind == DetailMenuKind::refresh) {
            connect(action, &QAction::triggered, this, [this] { start(model_->refresh()); });
        } else if (item.kind == DetailMenuKind::deletePinboard) {
            connect(action, &QAction::triggered, this, [this] { start(model_->deletePinboard()); });
        }
    }
}

void PinboardDetailView::refreshContent() {
    const ColorScheme scheme = DesignStyle::colorSchemeOf(this);
    const auto area = model_->contentArea();
    switch (area) {
    case PinboardDetailModel::ContentArea::loading:
        contentPages_->setCurrentWidget(loadingPage_);
        break;
    case PinboardDetailModel::ContentArea::empty:
        contentPages_->setCurrentWidget(emptyPage_);
        break;
    case PinboardDetailModel::ContentArea::list:
        contentPages_->setCurrentWidget(listPage_);
        break;
    }
    addContent_->setVisible(model_->emptyState().showsAddContent);

    // Replacing the rows can make the list drop its selection and announce that. Without the flag
    // takeSelectionFromList() would take it for the user's doing and erase the selection in the
    // model.
    syncingSelection_ = true;
    items_->setRows(model_->contentRows(scheme), model_->filteredItems());
    syncingSelection_ = false;
    // Runs after the rows are in place, because it looks up the selected identifiers row by row.
    putSelectionIntoList();

    const auto toolbar = model_->selectionToolbar();
    // The toolbar belongs to the list page, so a selection that still exists while another page is
    // shown doesn't bring it up.
    selectionToolbar_->setVisible(toolbar.shown && area == PinboardDetailModel::ContentArea::list);
    selectionCount_->setText(detailText(toolbar.countText));
    selectionCopy_->setEnabled(toolbar.copyEnabled);
    selectionDelete_->setVisible(toolbar.showsDelete);
    // Comes last because the count text and the visible buttons can change the toolbar's size
    // hint.
    placeSelectionToolbar();
}

void PinboardDetailView::refreshSidebar() {
    const auto sidebar = model_->activitySidebar();
    sidebar_->setVisible(sidebar.shown);
    sidebarDivider_->setVisible(sidebar.shown);
    // The rows are set even while the sidebar is hidden, so it opens with current entries.
    activities_->setRows(sidebar.rows);
}

void PinboardDetailView::refreshAlert() {
    const auto& message = model_->errorMessage();
    // No message means that no alert should be open. One that is still there is closed, which
    // happens when the model dropped the error by itself.
    if (!message) {
        if (errorAlert_) errorAlert_->close();
        return;
    }
    // At most one alert is open at a time. A second error replaces the text in the present box
    // instead of stacking another on it.
    if (errorAlert_) {
        errorAlert_->setText(detailText(*message));
        return;
    }
    auto* alert = new QMessageBox(this);
    alert->setObjectName(QStringLiteral("pinboard-detail.error-alert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QString::fromUtf8(PinboardDetailModel::errorTitle));
    alert->setText(detailText(*message));
    auto* ok = alert->addButton(QString::fromUtf8(PinboardDetailModel::errorButton), QMessageBox::AcceptRole);
    ok->setObjectName(QStringLiteral("pinboard-detail.error-alert.ok"));
    alert->setDefaultButton(ok);
    // Escape and the window's close button count as the one button, so the box can be left by any
    // of these ways.
    alert->setEscapeButton(ok);
    // finished is emitted however the box is closed. The message has to be cleared in the model
    // then, or the next refresh would find it and open the alert again.
    connect(alert, &QDialog::finished, this, [this] { model_->clearErrorMessage(); });
    errorAlert_ = alert;
    // open() returns at once, without an event loop of its own, so the refresh that got here can
    // finish normally.
    alert->open();
}

void PinboardDetailView::placeSelectionToolbar() {
    // Resize events can call this as well as a refresh, so it tolerates being reached without the
    // toolbar or the page.
    if (!selectionToolbar_ || !listPage_) return;
    const int margin = points(12);
    const int height = selectionToolbar_->sizeHint().height();
    // The toolbar spans the page's width less a margin on both sides and stands one margin above
    // the bottom. On a page of 600 by 400 with a height of 44 and a margin of 12, it starts at y =
    // 400 - 44 - 12 = 344 and is 576 wide.
    selectionToolbar_->setGeometry(margin, listPage_->height() - height - margin, listPage_->width() - 2 * margin,
                                   height);
    // The list is a sibling in the same page, so the toolbar is raised to stay in front of it.
    selectionToolbar_->raise();
}

void PinboardDetailView::takeSelectionFromList() {
    // The change comes from the view's own writing, and the model already holds the selection it
    // wants.
    if (syncingSelection_) return;
    // The list knows only the rows that pass the search and the filter, so its selection can't
    // simply replace the model's. With a and b selected and only b and c listed, clicking c gives
    // a and c: b was listed and is now unselected, while a wasn't listed and stays.
    std::set<std::string> listed;
    for (int row = 0; row < items_->rowCount(); ++row) listed.insert(items_->rowAt(row)->id);
    std::set<std::string> selected;
    for (const std::string& id : model_->selectedItems()) {
        if (!listed.contains(id)) selected.insert(id); // hidden by the search or filter: kept
    }
    for (const QModelIndex& index : itemList_->selectionModel()->selectedIndexes()) {
        if (const auto* row = items_->rowAt(index.row())) selected.insert(row->id);
    }
    model_->setSelectedItems(std::move(selected));
}

void PinboardDetailView::putSelectionIntoList() {
    // The reverse of takeSelectionFromList(): marks the listed rows whose identifiers the model
    // has selected. Selected items that aren't listed have no row and are passed over; they remain
    // in the model.
    QItemSelection wanted;
    for (int row = 0; row < items_->rowCount(); ++row) {
        if (model_->selectedItems().contains(items_->rowAt(row)->id)) {
            wanted.select(items_->index(row), items_->index(row));
        }
    }
    // The two selections are compared as sets of row numbers, because the same rows can be held as
    // different ranges, such as 1 to 3 in one and 1, 2, 3 singly in the other.
    std::set<int> shown;
    for (const QModelIndex& index : itemList_->selectionModel()->selectedIndexes()) shown.insert(index.row());
    std::set<int> asked;
    for (const QModelIndex& index : wanted.indexes()) asked.insert(index.row());
    if (shown == asked) return;
    syncingSelection_ = true;
    // ClearAndSelect replaces the old marks in one step. The flag around it keeps the resulting
    // signal from being written back to the model.
    itemList_->selectionModel()->select(wanted, QItemSelectionModel::ClearAndSelect);
    syncingSelection_ = false;
}

// --- Actions -------------------------------------------------------------------------------------

QMenu* PinboardDetailView::itemContextMenu(int row) {
    // A row outside the list gives no item, and the null result tells the caller to open no menu.
    const VelmoraItem* found = items_->itemAt(row);
    if (!found) return nullptr;
    // The item is copied because the menu stays open after this function returns. A refresh may
    // replace the list's rows in the meantime, and the actions must still apply to the item that
    // was clicked.
    const VelmoraItem item = *found;
    const auto entries = model_->itemContextMenu();
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("pinboard-detail.item-menu"));
    // The menu is made anew for each request and deletes itself once closed; the view as parent
    // covers the case where it is never shown.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* copy = menu->addAction(QStringLiteral("Copy"));
    copy->setObjectName(QStringLiteral("pinboard-detail.item-menu.copy"));
    copy->setEnabled(entries.copyEnabled);
    connect(copy, &QAction::triggered, this, [this, item] { start(model_->copyItem(item)); });
    if (entries.showsDelete) {
        menu->addSeparator();
        QAction* remove = menu->addAction(QStringLiteral("Delete"));
        remove->setObjectName(QStringLiteral("pinboard-detail.item-menu.delete"));
        remove->setIcon(SymbolIcons::icon("trash", DesignStyle::resolve(SystemColor::red, this)));
        connect(remove, &QAction::triggered, this, [this, item] { start(model_->deleteItem(item)); });
    }
    return menu;
}

void PinboardDetailView::pressToolbar(DetailButtonKind kind) {
    // The model decides first what a press means and records it in its flags; the cases below act
    // on those flags, not on the press itself.
    model_->press(kind);
    const std::string pinboardID = model_->pinboardForSheet().id.uuidString();
    switch (kind) {
    case DetailButtonKind::activityFeed:
    // These need nothing more here: the sidebar follows the model at the next refresh, and the
    // menu is opened by its button.
    case DetailButtonKind::menu:
        break;
    case DetailButtonKind::manageMembers:
        if (!model_->showingMemberManagement()) break;
        // The hook's sheet is its own: the flag only marks the opening.
        model_->setShowingMemberManagement(false);
        // The flag is already reset at this point, so the next press can raise it again whatever
        // the hook does. Without a hook, the model's explanation appears in the notice row.
        // Sharing below works the same way.
        if (hooks_.openMemberManagement) {
            hooks_.openMemberManagement(this, pinboardID);
        } else {
            showNotice(
                PinboardDetailModel::unavailableNotice(PinboardDetailModel::UnavailableControl::memberManagement));
        }
        break;
    case DetailButtonKind::share:
        if (!model_->showingShareModal()) break;
        model_->setShowingShareModal(false);
        if (hooks_.openShare) {
            hooks_.openShare(this, pinboardID);
        } else {
            showNotice(PinboardDetailModel::unavailableNotice(PinboardDetailModel::UnavailableControl::sharing));
        }
        break;
    case DetailButtonKind::settings:
        openSettingsSheet();
        break;
    }
}

void PinboardDetailView::openSettingsSheet() {
    // While a sheet is open another press does nothing, so two sheets can't edit the same pinboard
    // side by side.
    if (!model_->showingSettings() || settingsSheet_) return;
    // The locale comes from the view's own copy of the sources, as the constructor moved the
    // original into the model.
    auto* sheet = new PinboardSettingsSheet(model_->makeSettingsModel(sources_.locale), this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Remembered so that rebind() can reject the sheet when the view turns to another pinboard.
    settingsSheet_ = sheet;
    sheet->open();
}

void PinboardDetailView::showNotice(const std::string& text) {
    // A later notice replaces the earlier one; there is one row and no queue.
    notice_->setText(detailText(text));
    noticeRow_->show();
}

void PinboardDetailView::start(Task<void> task) {
    // The executor is dereferenced without a test, so the sources must supply one. The view
    // doesn't wait for the task; what it changes in the model reaches the widgets through the
    // change observer.
    auto handle = spawn(*sources_.main, std::move(task));
    (void)handle;
}

// --- Events --------------------------------------------------------------------------------------

void PinboardDetailView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event arrives whenever the view reappears, for instance after a tab change, but only
    // the first one loads. rebind() leaves this flag alone and relies on the model's
    // pinboardChanged() instead.
    if (loaded_) return;
    // Set before the task starts, so that another show event during the load can't start a second
    // one.
    loaded_ = true;
    start(model_->loadPinboardContent());
}

void PinboardDetailView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeSelectionToolbar();
}

bool PinboardDetailView::eventFilter(QObject* watched, QEvent* event) {
    // A resize event arrives after the page has its new geometry, so its size can be read straight
    // away. The show event covers a page whose size settled while it was hidden.
    if (watched == listPage_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) {
        placeSelectionToolbar();
    }
    // The filter only watches; passing the base class's answer on leaves the page's own handling
    // of the event as it was.
    return QWidget::eventFilter(watched, event);
}

bool PinboardDetailView::event(QEvent* event) {
    // The base class goes first, so that the widget has taken over the new style before anything
    // is read from it. The refresh is then queued, which merges the several events one restyle may
    // send, and model_ is tested because events can arrive before the constructor has made it.
    const bool handled = QWidget::event(event);
    // The marks, icons and colours follow the colour scheme.
    if (DesignStyle::isRestyleEvent(event) && model_) scheduleRefresh();
    return handled;
}

// --- For the browser -------------------------------------------------------------------------------

QWidget* makePinboardDetailView(QWidget* parent, PinboardBinding pinboard, PinboardDetailModel::Sources sources,
                                PinboardDetailHooks hooks) {
    // The parent owns the result; with a null parent that duty falls to the caller.
    return new PinboardDetailView(std::move(sources), std::move(pinboard), std::move(hooks), parent);
}

bool rebindPinboardDetailView(QWidget* detail, PinboardBinding pinboard) {
    // The cast gives null for a null pointer and for any other kind of widget. The caller then
    // gets false and can build a new view with makePinboardDetailView().
    auto* view = qobject_cast<PinboardDetailView*>(detail);
    if (!view) return false;
    view->rebind(std::move(pinboard));
    // True says that the widget is a pinboard view. It doesn't report whether the binding was
    // taken, since rebind() ignores an incomplete one.
    return true;
}

} // namespace velmora
