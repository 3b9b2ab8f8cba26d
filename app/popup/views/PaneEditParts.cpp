/*
 * Supplies the small parts of an edit pane: a notice, a button, a layout that wraps its items into
 * rows, and a progress spinner. None depends on another, though notice and spinner share one
 * secondary colour. Notice and button take their content from model values; the notice can be
 * given a new one later, while the button keeps the one it was built with. Button and spinner look
 * up their colours while painting, so they hold none that could go stale.
 */
#include "app/popup/views/PaneEditParts.hpp"

#include "app/design/BrandButtonStyles.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/views/PopupStylesPainting.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace velmora {

namespace {

ForegroundStyle paneEditPartsSecondary(const DesignEnvironment& environment) {
    return VLGlassSecondaryText{}.resolve(environment);
}

constexpr FontSpec paneEditPartsButtonFont = FontSpec::style(TextStyle::callout, FontWeight::medium);

} // namespace

// --- notice ----------------------------------------------------------------------------------------

PaneEditNoticeView::PaneEditNoticeView(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // The symbol sits on the text's first line.
    symbol_ = new SymbolView("info.circle", FontSpec::style(TextStyle::callout), paneEditPartsSecondary, this, 0.85);
    label_ = new DesignLabel(QString(), FontSpec::style(TextStyle::callout), paneEditPartsSecondary, this);
    label_->setWordWrap(true);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label_->setTextInteractionFlags(Qt::NoTextInteraction);
    row->addWidget(symbol_, 0, Qt::AlignTop);
    row->addWidget(label_, 1);
}

void PaneEditNoticeView::present(const PaneEditNotice& notice) {
    // Presenting the same notice again changes nothing and is skipped. The test for an empty label
    // lets the first notice through even when it equals the initial value of shown_.
    if (notice == shown_ && !label_->text().isEmpty()) return;
    // Stored before elide() runs, which takes its text from here.
    shown_ = notice;
    setObjectName(QString::fromStdString(notice.identifier));
    symbol_->setSymbolName(notice.symbol);
    const QString text = QString::fromStdString(notice.text);
    label_->setWordWrap(!notice.singleLine);
    if (notice.singleLine) {
        // One line: what does not fit ends in an ellipsis (on every resize), the whole text in the tooltip.
        label_->setToolTip(text);
        // With an ignored width hint the layout may make the label narrower than its text. It also
        // keeps the shortened text from influencing the width it was shortened to.
        label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        label_->installEventFilter(this);
        elide();
    } else {
        // A notice shown earlier may have been a single line; removing a filter that was not
        // installed does no harm.
        label_->removeEventFilter(this);
        label_->setText(text);
        label_->setToolTip(QString());
        label_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    setAccessibleName(text);
}

void PaneEditNoticeView::elide() {
    // Starts from the full text each time, not from what the label shows, so widening the label
    // brings back words cut off earlier.
    const QString text = QString::fromStdString(shown_.text);
    // The label may have no width before its first layout; 1000 is assumed until a resize event
    // supplies the real one.
    const int width = label_->width() > 0 ? label_->width() : 1000;
    label_->setText(label_->fontMetrics().elidedText(text, Qt::ElideRight, width));
}

bool PaneEditNoticeView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == label_ && event->type() == QEvent::Resize && shown_.singleLine) elide();
    return QWidget::eventFilter(watched, event);
}

// Gives the whole text, even while the label shows a shortened one.
QString PaneEditNoticeView::text() const { return QString::fromStdString(shown_.text); }
QString PaneEditNoticeView::symbolName() const { return symbol_->symbolName(); }

// --- button ----------------------------------------------------------------------------------------

PaneEditButtonView::PaneEditButtonView(const PaneEditButton& button, QWidget* parent)
    : QPushButton(QString::fromStdString(button.title), parent), spec_(button) {
    setObjectName(QString::fromStdString(button.identifier));
    setAccessibleName(QString::fromStdString(button.accessibilityLabel));
    // Without a help text the tooltip falls back to the accessibility label.
    setToolTip(QString::fromStdString(button.helpText.empty() ? button.accessibilityLabel : button.helpText));
    setEnabled(button.isEnabled);
    setFont(DesignStyle::font(paneEditPartsButtonFont));
    setCursor(Qt::PointingHandCursor);
    // Reachable with Tab, while a click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize PaneEditButtonView::sizeHint() const {
    const QFontMetrics metrics(font());
    // A text 60 wide and 16 high asks for 80 by 28: the padding brings the height to 26 and the
    // minimum lifts it to 28.
    return {std::max(28, metrics.horizontalAdvance(text()) + 2 * 10), std::max(28, metrics.height() + 2 * 5)};
}

void PaneEditButtonView::enterEvent(QEnterEvent* event) {
    QPushButton::enterEvent(event);
    hovering_ = true;
    update();
}

void PaneEditButtonView::leaveEvent(QEvent* event) {
    QPushButton::leaveEvent(event);
    hovering_ = false;
    update();
}

void PaneEditButtonView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const DesignEnvironment environment = DesignStyle::environmentOf(this);
    // Hover counts only while enabled, since hovering_ can still be true when the button is
    // disabled under the pointer.
    const ButtonInteraction interaction{isEnabled(), isDown(), hovering_ && isEnabled()};
    // The drawn shape leaves 2.5 pixels free above and below, so a button 28 high shows a shape 23
    // high but can be clicked over its full height.
    const QRectF shape = QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5);
    const qreal radius = 6;
    QColor labelColour;
    if (spec_.isDefault) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignStyle::toQColor(
            BrandProminentButtonStyle::fill(environment.colorScheme, environment.contrast, interaction)));
        painter.drawRoundedRect(shape, radius, radius);
        labelColour = DesignStyle::toQColor(BrandProminentButtonStyle::label(environment.colorScheme, interaction));
    } else {
        const QColor ink = DesignStyle::resolve(SystemColor::label, this);
        QColor fill = ink;
        // Pressed is tested before hover, because the pointer is usually over a button that is
        // held down.
        fill.setAlphaF(isDown() ? 0.16 : hovering_ && isEnabled() ? 0.11 : 0.07);
        QColor edge = ink;
        edge.setAlphaF(0.16);
        painter.setPen(QPen(edge, 1));
        painter.setBrush(fill);
        // The further half pixel puts the outer edge of the one-pixel outline where the default
        // button's fill ends, so both kinds look equally large.
        painter.drawRoundedRect(shape.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        labelColour = isEnabled() ? ink : DesignStyle::resolve(SystemColor::tertiaryLabel, this);
    }
    if (hasFocus()) PopupStylesPainting::paintFocusRing(painter, shape, environment.colorScheme);
    painter.setPen(labelColour);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// --- flow ----------------------------------------------------------------------------------------

PaneEditFlowLayout::PaneEditFlowLayout(QWidget* parent, int spacing) : QLayout(parent), gap_(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// QLayout leaves its items to the subclass, so the ones still held are deleted here. Deleting an
// item does not delete its widget, which belongs to its parent.
PaneEditFlowLayout::~PaneEditFlowLayout() {
    for (QLayoutItem* item : items_) delete item;
}

void PaneEditFlowLayout::addItem(QLayoutItem* item) { items_.push_back(item); }

QLayoutItem* PaneEditFlowLayout::itemAt(int index) const {
    // Qt walks a layout by raising the index until it gets null, so an index past the end must be
    // answered and not treated as an error.
    return index >= 0 && index < count() ? items_[static_cast<std::size_t>(index)] : nullptr;
}

QLayoutItem* PaneEditFlowLayout::takeAt(int index) {
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* item = items_[static_cast<std::size_t>(index)];
    items_.erase(items_.begin() + index);
    // Ownership passes to the caller, and the items behind the removed one move down by one index.
    return item;
}

// The preferred size is a single row without wrapping: items 40 and 60 wide with a gap of 8 ask
// for 108. Empty items, such as hidden widgets, add neither width nor gap.
QSize PaneEditFlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        width += (width > 0 ? gap_ : 0) + item->sizeHint().width();
        height = std::max(height, item->sizeHint().height());
    }
    return {width, height};
}

// Rows can wrap down to one item each, so the largest single minimum is enough.
QSize PaneEditFlowLayout::minimumSize() const {
    QSize size;
    for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
    return size;
}

void PaneEditFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Walks the items from left to right, starts a new row when one does not fit, and returns the
// height used. With place false it only measures and moves nothing, so measuring and placing
// follow the same rules.
int PaneEditFlowLayout::arrange(const QRect& rect, bool place) const {
    int x = rect.x();
    int y = rect.y();
    int rowHeight = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        const QSize size = item->sizeHint();
        // The first item of a row stays there even if it is too wide, or it would wrap for ever
        // into empty rows. In a width of 100 with a gap of 6, items 60 and 30 wide end at 96 and
        // share a row; a third, 40 wide, would end at 142 and wraps. At 28 high each, the result
        // is 28 + 6 + 28 = 62.
        if (x > rect.x() && x + size.width() > rect.right() + 1) {
            x = rect.x();
            y += rowHeight + gap_;
            rowHeight = 0;
        }
        if (place) item->setGeometry(QRect(QPoint(x, y), size));
        x += size.width() + gap_;
        rowHeight = std::max(rowHeight, size.height());
    }
    // No gap is counted after the last row, and a layout without visible items returns 0.
    return y + rowHeight - rect.y();
}

// --- spinner ---------------------------------------------------------------------------------------

PaneProgressSpinner::PaneProgressSpinner(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("In progress"));
    timer_ = new QTimer(this);
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make one turn in just under a second.
        angle_ = (angle_ + 30) % 360;
        update();
    });
}

void PaneProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The timer runs only between show and hide, so a hidden spinner causes no wake-ups.
    timer_->start();
}

void PaneProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    timer_->stop();
}

void PaneProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = DesignStyle::foreground(paneEditPartsSecondary(DesignStyle::environmentOf(this)), this);
    QColor track = ink;
    track.setAlphaF(0.25);
    // The two-pixel pen reaches one pixel beyond its path, so the inset keeps the ring from being
    // cut off at the widget's edge.
    const QRectF ring = QRectF(rect()).adjusted(2, 2, -2, -2);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(ring);
    painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counterclockwise, so the minus sign makes
    // the arc turn clockwise. At angle_ 30 it starts at -480 and spans 1600, which is 100 degrees.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

} // namespace velmora
