/*
 * Draws the device list and keeps one widget per device id, so a new view updates rows instead of
 * rebuilding them. A call to display() runs in a fixed order: arrangeRows() deletes, creates and
 * reorders the row widgets, each listed row is filled and shown, the sign-out link, empty text and
 * footer follow, and the focus is restored last. The map rows_ finds a row by id, while the id
 * each row stored when it was last filled tells arrangeRows() the order on the panel. Clicks
 * travel outward through onRemove and onSignOutOthers; no device is removed here.
 */
#include "app/account/views/AccountDevicesSectionView.hpp"

#include "app/design/views/VLBadge.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <set>
#include <vector>

namespace velmora {

namespace {

using DesignStyle::points;
using Devices = AccountDevicesSection;

QString devicesText(const std::string& text) { return QString::fromStdString(text); }

// The small control size of a row's "Remove…".
constexpr FontSpec deviceRemoveFont = FontSpec::style(TextStyle::subheadline);
// What a link button keeps on each side of its text for the focus ring.
constexpr int deviceLinkRingRoom = 3;

} // namespace

// --- one row -----------------------------------------------------------------------------------

AccountDeviceRow::AccountDeviceRow(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(points(2));
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(points(6));
    title_ = new DesignLabel(QString(), VLFont::body);
    // A long computer name wraps rather than widening the section.
    title_->setWordWrap(true);
    titleLine->addWidget(title_, 0, Qt::AlignVCenter);
    badge_ = new VLBadge(QString::fromUtf8(Devices::currentBadgeTitle), VLStatus::positive, VLBadgeStyle::Variant::state);
    badge_->setVisible(false);
    titleLine->addWidget(badge_, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    texts->addLayout(titleLine);
    subtitle_ = new SettingsHelpText(QString());
    texts->addWidget(subtitle_);
    layout->addLayout(texts, 1);
    remove_ = new BrandLinkButton(QString::fromUtf8(Devices::removeTitle));
    remove_->setFontSpec(deviceRemoveFont);
    remove_->setAccessibleName(QString::fromUtf8(Devices::removeTitle));
    remove_->setVisible(false);
    connect(remove_, &QPushButton::clicked, this, [this] {
        // Calls a copy: the handler may replace onRemove or lead to a redraw that deletes this
        // row, and the function object has to outlive its own call.
        const auto handler = onRemove;
        if (handler) handler();
    });
    layout->addWidget(remove_, 0, Qt::AlignVCenter);
}

void AccountDeviceRow::display(const Devices::Row& row) {
    const QString title = devicesText(row.title);
    // Texts are set only when they differ, so a redraw with the same name and subtitle leaves both
    // labels alone.
    if (title_->text() != title) title_->setText(title);
    const QString subtitle = devicesText(row.subtitle);
    if (subtitle_->text() != subtitle) subtitle_->setText(subtitle);
    badge_->setVisible(row.isCurrent);
    remove_->setVisible(row.offersRemove);
    // Every row's button reads "Remove…"; the device it removes is told apart by its description.
    remove_->setAccessibleDescription(title);
    setAccessibleName(title);
    // arrangeRows() reads the id back from here to learn the panel's present order, so a row has
    // to be displayed once before it counts under its device.
    row_ = row;
}

// --- the section -------------------------------------------------------------------------------

AccountDevicesSectionView::AccountDevicesSectionView(QWidget* parent)
    : SettingsSection(QStringLiteral("Devices"), std::nullopt, parent) {
    setObjectName(QStringLiteral("settings.account.devices-section"));
    emptyRow_ = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyRow_);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    empty_ = new DesignLabel(QString::fromUtf8(Devices::emptyListText), VLFont::body, secondaryTextStyle());
    empty_->setWordWrap(true);
    emptyLayout->addWidget(empty_);

    signOutOthersRow_ = new QWidget;
    auto* signOutLayout = new QHBoxLayout(signOutOthersRow_);
    signOutLayout->setContentsMargins(0, 0, 0, 0);
    signOutOthers_ = new BrandLinkButton(QString::fromUtf8(Devices::signOutOthersTitle));
    signOutOthers_->setAccessibleName(QString::fromUtf8(Devices::signOutOthersTitle));
    connect(signOutOthers_, &QPushButton::clicked, this, [this] {
        const auto handler = onSignOutOthers;
        if (handler) handler();
    });
    signOutLayout->addWidget(signOutOthers_, 0, Qt::AlignLeft | Qt::AlignVCenter);
    signOutLayout->addStretch(1);

    // Both rows live as long as the section and are only shown or hidden. They are plain widgets,
    // not AccountDeviceRow, so arrangeRows() skips them when it collects the device ids on the
    // panel.
    addRow(emptyRow_);
    addRow(signOutOthersRow_);
    emptyRow_->setVisible(false);
    signOutOthersRow_->setVisible(false);
}

AccountDevicesSectionView::~AccountDevicesSectionView() = default;

AccountDeviceRow* AccountDevicesSectionView::rowFor(const std::string& id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : found->second;
}

SettingsHelpText* AccountDevicesSectionView::footerText() const {
    // isHidden() looks at the footer's own flag, so a footer in a window that is not on screen yet
    // still counts as shown.
    return footer_ && !footer_->isHidden() ? footer_ : nullptr;
}

QPointer<QWidget> AccountDevicesSectionView::arrangeRows(const Devices::View& view) {
    // Compares the ids asked for with those on the panel, both in order. Wanted {a, c} against
    // present {a, b, c} differs, so b is deleted and the rest is laid out again; equal lists leave
    // every widget where it is.
    std::vector<std::string> wanted;
    for (const Devices::Row& row : view.rows) wanted.push_back(row.id);
    std::vector<std::string> present;
    for (QWidget* widget : rows()) {
        if (auto* row = qobject_cast<AccountDeviceRow*>(widget)) present.push_back(row->shownRow().id);
    }
    const bool sameOrder = wanted == present;

    // Rows of devices no longer listed go.
    const std::set<std::string> keep(wanted.begin(), wanted.end());
    // Runs before the focus is looked up, so a control that goes with its row is never remembered
    // as the one to focus again.
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (keep.count(it->first) == 0) {
            delete it->second;
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    if (sameOrder) return nullptr;

    // The panel's rows are laid out again in the list's order: the same widgets, taken out and
    // put back, with the keyboard focus given back to the control that had it.
    QPointer<QWidget> focused = QApplication::focusWidget();
    // A focus outside this section is not disturbed by the new layout and must not be pulled in
    // here.
    if (focused && !isAncestorOf(focused)) focused = nullptr;
    std::vector<QWidget*> order;
    std::set<std::string> placed;
    for (const Devices::Row& shown : view.rows) {
        // Ids are unique in the service's list; a repeated one would otherwise be laid out twice.
        if (!placed.insert(shown.id).second) continue;
        // A reference into the map: an unknown id gets a null entry, and assigning to `row` below
        // stores the new widget there. A known id reuses its widget together with its callback.
        AccountDeviceRow*& row = rows_[shown.id];
        if (!row) {
            row = new AccountDeviceRow;
            // The id is copied because `shown` belongs to the caller's view, which may be gone by
            // the time of the click. The section's onRemove is read at the click, so it may be set
            // after the rows were made.
            const std::string id = shown.id;
            row->onRemove = [this, id] {
                const auto handler = onRemove;
                if (handler) handler(id);
            };
        }
        order.push_back(row);
    }
    // The loop below empties the whole panel, so these two have to be put back as well, after the
    // devices.
    order.push_back(signOutOthersRow_);
    order.push_back(emptyRow_);
    // Clearing the parent takes a widget out without deleting it, which keeps the pointers in
    // rows_ and `order` valid until addRow() takes it in again.
    for (QWidget* widget : rows()) widget->setParent(nullptr);
    for (QWidget* widget : order) {
        addRow(widget);
        // A link's text lines up with the texts around, its focus-ring room in the row's inset.
        QMargins insets = widget->contentsMargins();
        if (widget == signOutOthersRow_) insets.setLeft(insets.left() - deviceLinkRingRoom);
        if (widget != signOutOthersRow_ && widget != emptyRow_) insets.setRight(insets.right() - deviceLinkRingRoom);
        widget->setContentsMargins(insets);
    }
    return focused;
}

void AccountDevicesSectionView::display(const Devices::View& view) {
    if (shown_ && *shown_ == view) return;
    // Taking rows out hides them; the focus goes back once they show again.
    const QPointer<QWidget> focused = arrangeRows(view);
    for (const Devices::Row& shown : view.rows) {
        // at() relies on arrangeRows() having made an entry for each id in the view. If an id is
        // repeated, its one widget is filled twice and the last entry stays.
        AccountDeviceRow* row = rows_.at(shown.id);
        row->display(shown);
        row->setVisible(true);
    }
    emptyRow_->setVisible(view.emptyText.has_value());
    if (view.emptyText) empty_->setText(devicesText(*view.emptyText));
    signOutOthersRow_->setVisible(view.showsSignOutOthers);
    signOutOthers_->setEnabled(view.signOutOthersEnabled);

    if (view.footer) {
        // The footer is made when first needed and then kept; a later view without a notice only
        // hides it.
        if (!footer_) {
            footer_ = new SettingsHelpText(QString());
            setFooterWidget(footer_);
        }
        footer_->setText(devicesText(*view.footer));
        footer_->setVisible(true);
    } else if (footer_) {
        footer_->setVisible(false);
    }
    shown_ = view;
    panel()->update();
    // The new view may have hidden the control, as with the remove link of a row that is now the
    // current device; the focus is then left where it is.
    if (focused && isAncestorOf(focused) && focused->isVisibleTo(this)) focused->setFocus(Qt::OtherFocusReason);
}

} // namespace velmora
