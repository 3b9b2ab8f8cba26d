/*
 * Builds its hint rows once and from then on shows one of them at a time, picked by the width at
 * hand. build() puts the selection lead, the selection rows, the plain rows, a spacer and the
 * status cluster into one horizontal layout, and choose() then switches visibility and sets the
 * spacer. A new selection count, a resize and a restyle event all lead back to choose(), since
 * each can change a width it measures. selectionCount_ decides which of the two row lists is in
 * use and chosen_ is an index into that list, so the two must be read together.
 */
#include "app/popup/views/ClipboardPopupFooter.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/views/PopupStylesPainting.hpp"
#include "app/popup/views/KeyboardShortcutHint.hpp"
#include "app/model/PopupShellRequestRoad.hpp"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSpacerItem>

namespace velmora {

namespace {

constexpr int footerHorizontalInset = 16;
constexpr int footerVerticalInset = 8;
constexpr double footerIconBaseSize = 11; // the status cluster's symbols, at the subheadline's scale

// A thin vertical line 12 points tall between hint groups.
class FooterDivider : public QWidget {
public:
    // The fixed size keeps a layout from stretching the line to the row's height.
    explicit FooterDivider(QWidget* parent) : QWidget(parent) { setFixedSize(1, 12); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // The line takes its colour from the palette's text at 20 percent opacity, so it follows
        // light and dark palettes without a restyle step.
        QColor line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.2f);
        painter.fillRect(rect(), line);
    }
};

// The settings gear: a symbol in a 28-point square that takes clicks everywhere, with the accent
// focus ring while it has the keyboard.
class FooterGearButton : public QAbstractButton {
public:
    // StrongFocus accepts both Tab and clicks, which is what lets the focus ring in paintEvent()
    // appear at all. The accessible name is needed because the button has no text of its own.
    explicit FooterGearButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::ArrowCursor);
        setToolTip("Settings");
        setAccessibleName("Open Settings");
        setObjectName("footer.settings-button");
    }
    QSize sizeHint() const override { return {PopupStyles::hitTargetMinimum, PopupStyles::hitTargetMinimum}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto environment = DesignStyle::environmentOf(this);
        const QColor tint = DesignStyle::foreground(VLGlassSecondaryText{true}.resolve(environment), this);
        const int side = SymbolIcons::symbolSize(DesignStyle::font(FontSpec::style(TextStyle::subheadline)), 1.0);
        // The glyph is centred in whatever size the button has. With a width of 28 and a side of
        // 14, for instance, it starts at (28 - 14) / 2 = 7.
        const QRect glyph((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawPixmap(glyph, SymbolIcons::pixmap("gearshape", glyph.size(), tint, devicePixelRatioF()));
        if (hasFocus()) PopupStylesPainting::paintFocusRing(painter, QRectF(rect()), environment.colorScheme);
    }
};

// The lock symbol and the badge text share this source, which keeps them in one tint.
DesignLabel::StyleSource footerPositiveStyle() {
    return [](const DesignEnvironment&) { return ForegroundStyle::of(VLStatus::positive); };
}

} // namespace

// The listener is kept by reference and used on later gear clicks, so it must outlive the footer.
ClipboardPopupFooter::ClipboardPopupFooter(PopupShellRequestListener& shellRequests, QWidget* parent)
    : QWidget(parent), shellRequests_(shellRequests) {
    setObjectName("velmora-popup.footer");
    setAccessibleName(PopupFooterHints::footerLabel);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    build();
}

// Makes one candidate row from its layout's hints. The fixed size policy matters: choose() adds up
// the group's sizeHint(), and a group that could shrink or stretch would not take the width that
// was measured. The divider goes in only when there are hints on both sides of it.
QWidget* ClipboardPopupFooter::makeHintGroup(const PopupFooterHints::Layout& layout) {
    auto* group = new QWidget(this);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(layout.hintSpacing);
    for (const auto& hint : layout.leadingHints) row->addWidget(new KeyboardShortcutHint(hint, group));
    if (!layout.leadingHints.empty() && !layout.trailingHints.empty()) row->addWidget(new FooterDivider(group));
    for (const auto& hint : layout.trailingHints) row->addWidget(new KeyboardShortcutHint(hint, group));
    group->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return group;
}

void ClipboardPopupFooter::build() {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(footerHorizontalInset, footerVerticalInset, footerHorizontalInset, footerVerticalInset);
    row->setSpacing(0);

    // The selection row's lead: the check, the count and a divider.
    selectionLead_ = new QWidget(this);
    auto* lead = new QHBoxLayout(selectionLead_);
    lead->setContentsMargins(0, 0, 8, 0);
    lead->setSpacing(8);
    lead->addWidget(new SymbolView("checkmark.circle.fill", FontSpec::style(TextStyle::caption),
                                   [](const DesignEnvironment& e) {
                                       return ForegroundStyle::of(PopupStyles::resolvedAccent(e.colorScheme));
                                   },
                                   selectionLead_));
    selectionCount_Label_ =
        new DesignLabel({}, FontSpec::style(TextStyle::caption, FontWeight::semibold), {}, selectionLead_);
    selectionCount_Label_->setObjectName("velmora-popup.selection-count");
    lead->addWidget(selectionCount_Label_);
    lead->addWidget(new FooterDivider(selectionLead_));
    selectionLead_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(selectionLead_);

    // All candidates are created here and kept as children; choose() hides the ones not in use,
    // which the horizontal layout then skips. The order of each list is the order in which
    // firstFitting() is given the layouts.
    for (const auto& layout : PopupFooterHints::selectionCandidates()) {
        selectionRows_.push_back({layout, makeHintGroup(layout)});
        row->addWidget(selectionRows_.back().widget);
    }
    for (const auto& layout : PopupFooterHints::candidates()) {
        rows_.push_back({layout, makeHintGroup(layout)});
        row->addWidget(rows_.back().widget);
    }
    // The width of 6 is a starting value; choose() replaces it with the chosen layout's
    // minimumSpacer. Being the expanding item, the spacer pushes the status cluster to the right
    // edge.
    spacer_ = new QSpacerItem(6, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    row->addItem(spacer_);

    cluster_ = new QWidget(this);
    cluster_->setObjectName("velmora-popup.footer-status-cluster");
    auto* cluster = new QHBoxLayout(cluster_);
    cluster->setContentsMargins(0, 0, 0, 0);
    cluster->setSpacing(4);
    gear_ = new FooterGearButton(cluster_);
    connect(gear_, &QAbstractButton::clicked, this, [this] { shellRequests_.openSettingsRequested(RequestedSettingsTab::lastShown); });
    cluster->addWidget(gear_);
    auto* badge = new QWidget(cluster_);
    badge->setAccessibleName(PopupFooterHints::encryptionBadgeLabel);
    auto* badgeRow = new QHBoxLayout(badge);
    badgeRow->setContentsMargins(0, 0, 0, 0);
    badgeRow->setSpacing(4);
    badgeRow->addWidget(new SymbolView("lock.fill", FontSpec::style(TextStyle::subheadline), footerPositiveStyle(),
                                       badge, footerIconBaseSize / 11.0));
    badgeRow->addWidget(new DesignLabel(PopupFooterHints::encryptionBadgeText,
                                        FontSpec::style(TextStyle::subheadline, FontWeight::medium),
                                        footerPositiveStyle(), badge));
    cluster->addWidget(badge);
    cluster_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(cluster_);
    // Runs once everything it measures exists, so that no more than the chosen row is visible
    // before the first show. The width is not settled yet, and resizeEvent() chooses again.
    choose();
}

QAbstractButton* ClipboardPopupFooter::gearButton() const { return gear_; }

// The count and its label are set before choose(), because the label's text is part of the lead's
// width that choose() measures.
void ClipboardPopupFooter::setSelectionCount(std::int64_t selectionCount) {
    selectionCount_ = selectionCount;
    selectionCount_Label_->setText(QString::fromStdString(PopupFooterHints::selectionCountText(selectionCount)));
    selectionLead_->setAccessibleName(
        QString::fromStdString(PopupFooterHints::selectionAccessibilityLabel(selectionCount)));
    choose();
}

PopupFooterHints::Layout ClipboardPopupFooter::currentLayout() const {
    const auto& rows = PopupFooterHints::showsSelectionRow(selectionCount_) ? selectionRows_ : rows_;
    // The clamp covers a chosen_ that was set for the other, longer list: with chosen_ at 3 and
    // two selection rows, index 1 is used. The list in use must not be empty, otherwise at()
    // throws.
    return rows.at(std::min(chosen_, rows.size() - 1)).layout;
}

void ClipboardPopupFooter::choose() {
    // Showing, hiding and laying out children can send events back to this widget. The flag makes
    // a nested call return at once, so a choice is finished before another one begins.
    if (choosing_) return;
    choosing_ = true;
    const bool selection = PopupFooterHints::showsSelectionRow(selectionCount_);
    // The width between the side margins: a footer 400 wide leaves 400 - 2 * 16 = 368 for lead,
    // hints, spacer and cluster.
    const int available = width() - 2 * footerHorizontalInset;
    const int clusterWidth = cluster_->sizeHint().width();
    const int leadWidth = selection ? selectionLead_->sizeHint().width() : 0;
    auto& rows = selection ? selectionRows_ : rows_;
    std::vector<PopupFooterHints::Layout> layouts;
    for (const auto& r : rows) layouts.push_back(r.layout);
    chosen_ = PopupFooterHints::firstFitting(layouts, available, [&](const PopupFooterHints::Layout& layout) {
        // The callback receives a layout but needs the widget that belongs to it. The index comes
        // from the layout's address inside the local vector, so firstFitting() has to pass on that
        // vector's own elements by reference; a copy would give a meaningless index.
        const auto index = static_cast<std::size_t>(&layout - layouts.data());
        return static_cast<double>(leadWidth + rows[index].widget->sizeHint().width() + layout.minimumSpacer +
                                   clusterWidth);
    });
    selectionLead_->setVisible(selection);
    for (std::size_t i = 0; i < selectionRows_.size(); ++i) selectionRows_[i].widget->setVisible(selection && i == chosen_);
    for (std::size_t i = 0; i < rows_.size(); ++i) rows_[i].widget->setVisible(!selection && i == chosen_);
    // A spacer changed after it was added to a layout has no effect until that layout is
    // invalidated, so the next call belongs to this one.
    spacer_->changeSize(currentLayout().minimumSpacer, 0, QSizePolicy::Expanding, QSizePolicy::Minimum);
    layout()->invalidate();
    choosing_ = false;
}

// Asks for the width of the first plain candidate, so rows_ must not be empty. The height is the
// tallest of the cluster, the plain rows and the selection lead, hidden or not, so the footer
// keeps its height when another plain row is chosen or the lead appears.
QSize ClipboardPopupFooter::sizeHint() const {
    int height = cluster_->sizeHint().height();
    for (const auto& r : rows_) height = std::max(height, r.widget->sizeHint().height());
    height = std::max(height, selectionLead_->sizeHint().height());
    const int width = rows_.front().widget->sizeHint().width() + 6 + cluster_->sizeHint().width();
    return {width + 2 * footerHorizontalInset, height + 2 * footerVerticalInset};
}

// The hints are left out on purpose of the minimum width: a narrow popup switches to another row
// and is not held open by the hints.
QSize ClipboardPopupFooter::minimumSizeHint() const {
    return {cluster_->sizeHint().width() + 2 * footerHorizontalInset, sizeHint().height()};
}

void ClipboardPopupFooter::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    choose();
}

void ClipboardPopupFooter::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A plain QWidget subclass paints no background of its own here, so the strip fills itself
    // with the palette's base colour at 30 percent opacity.
    QColor fill = palette().color(QPalette::Base);
    fill.setAlphaF(0.3f);
    painter.fillRect(rect(), fill);
}

bool ClipboardPopupFooter::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // The base class handles the event first; then the rows are measured anew, as a restyle can
    // change their fonts and widths.
    if (DesignStyle::isRestyleEvent(event) && !choosing_) choose();
    return handled;
}

} // namespace velmora
