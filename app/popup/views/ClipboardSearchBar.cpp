/*
 * Lays out the search row and runs the help that hangs off its button. The help_ object holds
 * whether the help is open; a click or a new toggle token changes that state first, and
 * syncPopover then makes the popup window match it. News also travels the other way: when the
 * popup is hidden from outside, its hide event reports the dismissal to help_. The syncing_ flag
 * separates the two directions, so a hide made by syncPopover is not reported back as the user's.
 */
#include "app/popup/views/ClipboardSearchBar.hpp"

#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/views/PopupStylesPainting.hpp"

#include <QAbstractButton>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

// Handed to the description labels as a function rather than as a finished colour, and called by
// the help button on each paint with its current environment.
ForegroundStyle searchBarSecondaryStyle(const DesignEnvironment& environment) {
    return VLGlassSecondaryText{true}.resolve(environment);
}

// The help button: a small "info.circle" in a 28-point square that takes clicks everywhere,
// with the accent focus ring while it has the keyboard.
class OperatorHintButton : public QAbstractButton {
public:
    explicit OperatorHintButton(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setToolTip(SearchOperatorHelp::buttonTooltip);
        setAccessibleName(SearchOperatorHelp::buttonAccessibilityLabel);
        setObjectName(SearchOperatorHelp::buttonIdentifier);
    }
    QSize sizeHint() const override { return {PopupStyles::hitTargetMinimum, PopupStyles::hitTargetMinimum}; }
    // Equal to the size hint, so a tight layout cannot squeeze the button below its click target.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const auto environment = DesignStyle::environmentOf(this);
        const QColor tint = DesignStyle::foreground(searchBarSecondaryStyle(environment), this);
        // The small image scale.
        const int side = SymbolIcons::symbolSize(DesignStyle::font(FontSpec::style(TextStyle::body)), 0.9);
        // Centres the glyph in whatever size the button has: a 14-pixel glyph in a 28-pixel button
        // starts at 7, 7.
        const QRect glyph((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawPixmap(glyph, SymbolIcons::pixmap("info.circle", glyph.size(), tint, devicePixelRatioF()));
        if (hasFocus()) PopupStylesPainting::paintFocusRing(painter, QRectF(rect()), environment.colorScheme);
    }
};

// The help's popup: closes on a click outside, which the bar hears through `onHidden`.
class OperatorHelpPopover : public QFrame {
public:
    OperatorHelpPopover(QWidget* parent, std::function<void()> onHidden)
        : QFrame(parent, Qt::Popup), onHidden_(std::move(onHidden)) {
        setObjectName("search-bar.operator-help");
        setFrameShape(QFrame::StyledPanel);
        setAutoFillBackground(true);
    }

protected:
    // Runs for every hide, whether Qt closed the popup or the bar called hide(), so the callback
    // has to tell the two apart itself.
    void hideEvent(QHideEvent* event) override {
        QFrame::hideEvent(event);
        if (onHidden_) onHidden_();
    }

private:
    std::function<void()> onHidden_;
};

} // namespace

ClipboardSearchBar::ClipboardSearchBar(UserDefaults& tipStore, QWidget* parent)
    : QWidget(parent), tipStore_(tipStore) {
    setAccessibleName(SearchOperatorHelp::searchBarLabel);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(16, 8, 16, 8);
    row_->setSpacing(12);
    helpButton_ = new OperatorHintButton(this);
    row_->addWidget(helpButton_, 0, Qt::AlignVCenter);
    connect(helpButton_, &QAbstractButton::clicked, this, [this] { pressHelp(); });
}

ClipboardSearchBar::~ClipboardSearchBar() = default;

QAbstractButton* ClipboardSearchBar::helpButton() const { return helpButton_; }
QWidget* ClipboardSearchBar::helpPopover() const { return popover_; }

// The old field leaves the layout and loses its parent, so the bar no longer deletes it as a
// child. The new one goes in at index 0 with stretch 1 and takes the width the help button leaves.
// Passing null just empties the place.
void ClipboardSearchBar::setSearchField(QWidget* field) {
    if (field_ == field) return;
    if (field_) {
        row_->removeWidget(field_);
        field_->hide();
        field_->setParent(nullptr);
    }
    field_ = field;
    if (field_) {
        field_->setParent(this);
        field_->setAccessibleName(SearchOperatorHelp::searchBarLabel);
        row_->insertWidget(0, field_, 1, Qt::AlignVCenter);
        // Changing a widget's parent hides it, so the field has to be shown again explicitly.
        field_->show();
    }
}

void ClipboardSearchBar::setToggleToken(int token) {
    // Repeating the current token does nothing. The stored token starts at 0, so a first call with
    // 0 leaves the help as it is.
    if (token == toggleToken_) return;
    toggleToken_ = token;
    help_.toggleTokenChanged(token);
    syncPopover();
}

void ClipboardSearchBar::pressHelp() {
    help_.pressButton(tipStore_);
    syncPopover();
}

// Builds the help window once, on first need; syncPopover keeps the pointer and reuses it. The bar
// is its parent and so deletes it.
QWidget* ClipboardSearchBar::makePopover() {
    auto* popover = new OperatorHelpPopover(this, [this] {
        // A hide that comes from syncPopover already follows help_, so only hides from elsewhere
        // count as a dismissal.
        if (syncing_) return;
        help_.dismissed();
    });
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(new DesignLabel(SearchOperatorHelp::title, FontSpec::style(TextStyle::headline), {}, popover));
    for (const auto& op : SearchOperatorHelp::operators()) {
        auto* entry = new QWidget(popover);
        auto* lines = new QVBoxLayout(entry);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->setSpacing(1);
        lines->addWidget(new DesignLabel(QString::fromStdString(op.token),
                                         FontSpec::style(TextStyle::callout).withMonospaced(), {}, entry));
        auto* description = new DesignLabel(QString::fromStdString(op.description), FontSpec::style(TextStyle::caption),
                                            searchBarSecondaryStyle, entry);
        description->setWordWrap(true);
        lines->addWidget(description);
        column->addWidget(entry);
    }
    // The footnote: plain text, then the example in code style (both fixed texts, escaped).
    auto* footnote = new QLabel(popover);
    footnote->setTextFormat(Qt::RichText);
    footnote->setText(QString(SearchOperatorHelp::footnoteLead).toHtmlEscaped() + "<code>" +
                      QString(SearchOperatorHelp::footnoteExample).toHtmlEscaped() + "</code>");
    footnote->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption2)));
    QPalette tertiary = footnote->palette();
    tertiary.setColor(QPalette::WindowText,
                      DesignStyle::foreground(ForegroundStyle::hierarchical(HierarchyLevel::tertiary), this));
    footnote->setPalette(tertiary);
    footnote->setWordWrap(true);
    column->addWidget(footnote);
    // With the width fixed, the wrapped descriptions settle on a height, which adjustSize in
    // syncPopover turns into the popup's size.
    popover->setFixedWidth(280);
    return popover;
}

// Call this after every change to help_. It covers both directions and can be repeated without
// harm.
void ClipboardSearchBar::syncPopover() {
    // hide() delivers the hide event before it returns, so the flag must be set before the call
    // and cleared only at the end.
    syncing_ = true;
    if (help_.isShowing()) {
        if (!popover_) popover_ = makePopover();
        // Must come before the placement below, which reads the popup's width and height.
        popover_->adjustSize();
        // Above the button, its arrow edge at the bottom; below it where the screen has no room
        // above (a popup at the top of the screen), and never past the screen's sides.
        const QPoint top = helpButton_->mapToGlobal(QPoint(helpButton_->width() / 2, 0));
        const QPoint bottom = helpButton_->mapToGlobal(QPoint(helpButton_->width() / 2, helpButton_->height()));
        QScreen* screen = helpButton_->screen();
        const QRect area = screen ? screen->availableGeometry() : QRect();
        // Leaves a gap of 4. With the button's top at 20 and a popup 200 high, y is -184; on a
        // screen starting at 0 that is too high, so for a button 28 high the popup goes to 20 + 28
        // + 4 = 52.
        int y = top.y() - popover_->height() - 4;
        if (area.isValid() && y < area.top()) y = bottom.y() + 4;
        int x = top.x() - popover_->width() / 2;
        // QRect::right() is the last pixel inside, hence the + 1: on a screen from 0 to 1919, a
        // popup 280 wide can start at 1640 at most. The inner max keeps the upper bound from
        // falling below the lower one on a screen narrower than the popup, which std::clamp does
        // not allow.
        if (area.isValid()) x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - popover_->width()));
        popover_->move(x, y);
        popover_->show();
        popover_->raise();
    } else if (popover_) {
        popover_->hide();
    }
    syncing_ = false;
}

} // namespace velmora
