/*
 * Paints a small history list as one widget: a header line and a fixed set of rows, with no child
 * widget per row. Showing it starts the model's entrance and the frames, each paint asks the model
 * how the rows look at that moment, and hiding stops both. Painting and the accessible elements
 * take their rectangles from the same geometry methods. These depend on rowInset_, so a change of
 * it must be followed by fitToCard().
 */
#include "app/onboarding/views/MiniHistoryCardView.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/views/OnboardingComponents.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QEvent>
#include <QFontMetricsF>
#include <QHideEvent>
#include <QPainter>
#include <QShowEvent>

#include <cmath>

namespace velmora {

namespace {

namespace paint = OnboardingIllustrationPainting;

constexpr double miniCorner = 20;
constexpr double miniSideInset = 16;
constexpr double miniRowInset = 8;
// On a screen laid out tight the rows keep 5 above and below: a tag's box still clears its row.
constexpr double miniTightRowInset = 5;
constexpr double miniRowSpacing = 12;
constexpr double miniDot = 6;
constexpr double miniSwatch = 9;
constexpr double miniPlainTagWidth = 44;
constexpr double miniLock = 10;

QFont miniHeaderFont() { return paint::font(11, FontWeight::semibold); }
QFont miniTagFont() { return paint::font(9, FontWeight::semibold, true); }
QFont miniValueFont(MiniHistoryRowLook::Value value) {
    switch (value) {
    case MiniHistoryRowLook::Value::secret: return paint::font(TextStyle::caption, FontWeight::regular, true);
    case MiniHistoryRowLook::Value::code:
    case MiniHistoryRowLook::Value::color: return paint::font(TextStyle::callout, FontWeight::regular, true);
    case MiniHistoryRowLook::Value::text: return paint::font(12.5);
    }
    return paint::font(12.5);
}

double miniLine(const QFont& font) { return std::ceil(QFontMetricsF(font).height()); }

} // namespace

// rowInset_ is settled in the initialiser list because fitToCard() measures with it. The compact
// setting is asked of the parent here and of the widget itself later, in event().
MiniHistoryCardView::MiniHistoryCardView(Executor& main, const OnboardingPalette& palette, bool reduceMotion,
                                         MiniHistoryCardModel::Announce announce, QWidget* parent)
    : QWidget(parent), palette_(palette), model_(main, reduceMotion, std::move(announce)),
      frames_(new OnboardingIllustrationFrames(this, [this] { return model_.isMoving() || model_.pendingBeats() > 0; })),
      rowInset_(onboardingIsCompact(parent) ? miniTightRowInset : miniRowInset) {
    setObjectName(QStringLiteral("onboarding.mini-history-card"));
    paint::setAccessibleRole(this, QAccessible::List);
    setAccessibleName(QString::fromUtf8(MiniHistoryCardModel::header));
    fitToCard();
    // Each row that has come in is one element, read by its label.
    paint::setAccessibleElements(this, [this] {
        // Built anew on each call, since rows come in over time and their labels follow the
        // model's current look. The rectangle is the resting one, without the drop's offset.
        std::vector<paint::PaintedElement> rows;
        for (std::size_t i = 0; i < OnboardingFixtures::historyRows().size(); ++i) {
            if (!model_.isVisible(OnboardingFixtures::historyRows()[i].id)) continue;
            rows.push_back({QString::fromStdString(model_.rowLook(i).accessibilityLabel), rowRect(i)});
        }
        return rows;
    });
}

MiniHistoryCardView::~MiniHistoryCardView() {
    // The rows are read from this widget's model: none once it is going.
    paint::setAccessibleElements(this, {});
}

void MiniHistoryCardView::setOnboardingPalette(const OnboardingPalette& palette) {
    palette_ = palette;
    update();
}

// Widget sizes are whole while the card's edges may be fractional, hence the rounding up. What is
// reported as drawn below is the height left under the card's rounded bottom edge: a bottom at
// 215.4 counts as 216.
void MiniHistoryCardView::fitToCard() {
    const QRectF card = cardRect();
    const QMarginsF room = paint::shadowRoom();
    setFixedSize(static_cast<int>(std::ceil(card.right() + room.right())),
                 static_cast<int>(std::ceil(card.bottom() + room.bottom() + MiniHistoryCardModel::hiddenRowOffset)));
    // The shadow and a row still dropping in fall below the card and take no room of their own.
    setOnboardingDrawnBelow(this, height() - static_cast<int>(std::ceil(card.bottom())));
}

double MiniHistoryCardView::headerHeight() const { return 2 * rowInset_ + miniLine(miniHeaderFont()); }

// Every row gets the height of the tallest content, so the rows stay evenly spaced and the key's
// row keeps its height when it turns into its masked form. Value::color is not measured because it
// shares its font with Value::code; a font of its own would have to be added to the list.
double MiniHistoryCardView::rowHeight() const {
    double line = miniLine(miniTagFont()) + 8;  // the filled tag's own insets
    for (const auto value : {MiniHistoryRowLook::Value::secret, MiniHistoryRowLook::Value::code,
                             MiniHistoryRowLook::Value::text}) {
        line = std::max(line, miniLine(miniValueFont(value)));
    }
    return 2 * rowInset_ + line;
}

QRectF MiniHistoryCardView::cardRect() const {
    const QMarginsF room = paint::shadowRoom();
    const double rows = static_cast<double>(OnboardingFixtures::historyRows().size());
    // The 1 added per row is its separator. With a header of 30 and rows of 36, five rows give 30
    // + 5 * 37 = 215.
    return {room.left(), room.top(), MiniHistoryCardModel::maxWidth, headerHeight() + rows * (rowHeight() + 1)};
}

QRectF MiniHistoryCardView::rowRect(std::size_t index) const {
    const QRectF card = cardRect();
    // The last 1 steps past the separator above the row. With a header of 30 and rows of 36, row 1
    // starts 30 + 37 + 1 = 68 below the card's top, its line at 67. The last of five rows ends at
    // 30 + 4 * 37 + 1 + 36 = 215, exactly the card's height.
    const double y = card.top() + headerHeight() + static_cast<double>(index) * (rowHeight() + 1) + 1;
    return {card.left(), y, card.width(), rowHeight()};
}

void MiniHistoryCardView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_.playEntrance();
    frames_->start();
}

void MiniHistoryCardView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    model_.disappear();
    frames_->stop();
}

bool MiniHistoryCardView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A change of colour scheme redraws the shadow (and the mark's colours).
    if (DesignStyle::isRestyleEvent(event)) update();
    // The property's name is not checked, so any dynamic property change looks the compact setting
    // up again, and the comparison drops those that alter nothing. Because rowInset_ is stored
    // before fitToCard() runs, a further property change raised meanwhile finds the values equal.
    if (event->type() == QEvent::DynamicPropertyChange) {
        const double inset = onboardingIsCompact(this) ? miniTightRowInset : miniRowInset;
        if (inset != rowInset_) {
            rowInset_ = inset;
            fitToCard();
            update();
        }
    }
    return handled;
}

void MiniHistoryCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRectF card = cardRect();
    shadow_.paint(painter, card, miniCorner, DesignStyle::colorSchemeOf(this), devicePixelRatioF());
    paint::paintCard(painter, card, miniCorner, palette_);

    // Header: the jade dot and the count.
    const QRectF header(card.left() + miniSideInset, card.top() + rowInset_, card.width() - 2 * miniSideInset,
                        miniLine(miniHeaderFont()));
    painter.setPen(Qt::NoPen);
    painter.setBrush(paint::color(OnboardingPalette::jade()));
    painter.drawEllipse(QPointF(header.left() + miniDot / 2, header.center().y()), miniDot / 2, miniDot / 2);
    painter.setFont(miniHeaderFont());
    painter.setPen(paint::color(palette_.stepHint));
    painter.drawText(header.adjusted(miniDot + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromUtf8(MiniHistoryCardModel::header));

    const auto count = OnboardingFixtures::historyRows().size();
    for (std::size_t i = 0; i < count; ++i) {
        const QRectF row = rowRect(i);
        // Separators belong to the card, not to the rows: they are drawn at full opacity even
        // before their row has come in. The first row has none, yet its 1 stays reserved so that
        // rowRect() can treat each index alike.
        if (i > 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(paint::color(palette_.rowLine));
            painter.drawRect(QRectF(card.left(), row.top() - 1, card.width(), 1));
        }
        const double opacity = model_.rowOpacity(i);
        if (opacity > 0) {
            // Without the save and restore, this row's opacity would carry over to the next
            // separator.
            painter.save();
            painter.setOpacity(opacity);
            paintRow(painter, row.translated(0, model_.rowOffsetY(i)), model_.rowLook(i));
            painter.restore();
        }
    }
}

// Works from the left with x as a running edge: tag, gap, then the value in what is left. On a
// 340-wide card inner is 308 wide; a plain tag no wider than 44 puts the value at 44 + 12 = 56 and
// leaves it 252.
void MiniHistoryCardView::paintRow(QPainter& painter, const QRectF& rect, const MiniHistoryRowLook& look) {
    const QRectF inner = rect.adjusted(miniSideInset, rowInset_, -miniSideInset, -rowInset_);
    const QFont tagFont = miniTagFont();
    const QFontMetricsF tagMetrics(tagFont);
    const QString tagText = QString::fromStdString(look.tagText);
    double x = inner.left();

    // The tag.
    painter.setFont(tagFont);
    switch (look.tag) {
    case MiniHistoryRowLook::Tag::color: {
        painter.setPen(QPen(paint::color(palette_.swatchBorder), 0.5));
        painter.setBrush(paint::color(look.swatch));
        painter.drawEllipse(QPointF(x + miniSwatch / 2, inner.center().y()), miniSwatch / 2, miniSwatch / 2);
        x += miniSwatch + 4;
        painter.setPen(paint::color(palette_.accent));
        // The label is a plain tag: at least 44 wide, after the swatch.
        const double width = std::max(miniPlainTagWidth, tagMetrics.horizontalAdvance(tagText));
        painter.drawText(QRectF(x, inner.top(), width, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, tagText);
        x += width;
        break;
    }
    case MiniHistoryRowLook::Tag::secret: {
        // The badge's height, a line plus 8, is the sum rowHeight() starts from, so the badge fits
        // between the row's insets. The two have to change together.
        const QRectF badge(x, inner.center().y() - (miniLine(tagFont) + 8) / 2, tagMetrics.horizontalAdvance(tagText) + 16,
                           miniLine(tagFont) + 8);
        paint::paintSecretBadge(painter, badge, tagText, palette_);
        x = badge.right();
        break;
    }
    case MiniHistoryRowLook::Tag::plain: {
        // The minimum width lines up the values of rows with short tags; a longer tag pushes its
        // own value to the right instead of being cut.
        const double width = std::max(miniPlainTagWidth, tagMetrics.horizontalAdvance(tagText));
        painter.setPen(paint::color(palette_.accent));
        painter.drawText(QRectF(x, inner.top(), width, inner.height()), Qt::AlignLeft | Qt::AlignVCenter, tagText);
        x += width;
        break;
    }
    }
    x += miniRowSpacing;

    // The lock, at the trailing edge of the secret line.
    double right = inner.right();
    if (look.value == MiniHistoryRowLook::Value::secret) {
        // The lock's room, 10 + 12 = 22, is set aside even before the lock shows, so its arrival
        // doesn't change the width the value is shortened to.
        right -= miniLock + miniRowSpacing;
        if (look.showsLock) {
            const QSize lockSize(static_cast<int>(miniLock), static_cast<int>(miniLock));
            painter.drawPixmap(QPointF(inner.right() - miniLock, inner.center().y() - miniLock / 2),
                               SymbolIcons::pixmap("lock.fill", lockSize, paint::color(palette_.amberText),
                                                   devicePixelRatioF()));
        }
    }

    // The value.
    const QFont valueFont = miniValueFont(look.value);
    // A wide tag can leave less than nothing, so the width is held at zero or above.
    const QRectF valueRect(x, inner.top(), std::max(0.0, right - x), inner.height());
    QColor ink = paint::color(palette_.bodyText);
    if (look.value == MiniHistoryRowLook::Value::secret) ink = paint::color(palette_.amberText);
    if (look.value == MiniHistoryRowLook::Value::code) ink = paint::color(palette_.heading);
    const QString value =
        QFontMetricsF(valueFont).elidedText(QString::fromStdString(look.valueText), Qt::ElideRight, valueRect.width());
    paint::drawBlurredText(painter, valueRect, valueFont, ink, value, look.valueBlurRadius, devicePixelRatioF());
}

} // namespace velmora
