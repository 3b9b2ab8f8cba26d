/*
 * Draws and runs the strip with the snippets filter: a checkable pill showing a symbol, a title
 * and a count, and a key hint at the right. State comes in through the bar's setState, which hands
 * it to the pill to store, announce and repaint. User input goes out through callbacks: a click
 * calls onToggle and a focus change calls onFocusChange. Neither changes the values that are
 * painted, so the owner has to answer with setState. Since everything is painted by hand, the size
 * hints and the paint code must use the same fonts, gaps and paddings.
 */
#include "app/popup/views/PopupSnippetsBar.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/views/PopupStylesPainting.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// These three measures are used by both sizeHint and paintEvent of the pill, which keeps the
// drawing within the hinted size.
constexpr double snippetsPillPadding = 10;
constexpr double snippetsLabelSpacing = 6;
constexpr double snippetsSymbolPoints = 12;

QColor snippetsAccent(const QWidget* widget) {
    const ColorScheme scheme = DesignStyle::colorSchemeOf(widget);
    // Increased contrast is an application-wide setting and takes a stronger variant of the same
    // accent.
    if (DesignStyle::applicationContrast() == ColorSchemeContrast::increased) {
        return DesignStyle::toQColor(VLAccent::highContrast(VLAccent::data, scheme));
    }
    return DesignStyle::resolve(VLAccent::data, widget);
}

// Scales the alpha a colour already has instead of replacing it: 0.5 scaled by 0.12 gives 0.06.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QFont snippetsTitleFont() { return DesignStyle::font(FontSpec::style(TextStyle::subheadline, FontWeight::semibold)); }

// The desktop's sans fonts draw their digits at one width already.
QFont snippetsCountFont() { return DesignStyle::font(FontSpec::style(TextStyle::subheadline, FontWeight::medium)); }

QFont snippetsSymbolFont() { return DesignStyle::font(FontSpec{std::nullopt, snippetsSymbolPoints, FontWeight::semibold, false}); }

// The pill as assistive technologies meet it: one button named "Snippets", its value the
// count with "on" or "off", selected while the filter is on.
class SnippetsPillAccessible final : public QAccessibleWidget {
public:
    explicit SnippetsPillAccessible(PopupSnippetsPill* pill) : QAccessibleWidget(pill, QAccessible::Button) {}
    QString text(QAccessible::Text kind) const override {
        // Only the value is answered here; the name and description come from the base class,
        // which reads those set on the widget.
        if (kind == QAccessible::Value) return static_cast<PopupSnippetsPill*>(widget())->accessibilityValue();
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = static_cast<PopupSnippetsPill*>(widget())->isActive();
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& action) override {
        // click() takes the same path as a pointer click, so the action reaches the bar's onToggle
        // too.
        if (action == pressAction()) static_cast<PopupSnippetsPill*>(widget())->click();
    }
};

// Qt offers each object to the installed factories by its class name; null means this factory does
// not handle it. The name is compared as text with its namespace, so renaming the class requires
// changing this string as well.
QAccessibleInterface* snippetsPillAccessibleFactory(const QString& className, QObject* object) {
    if (className != QLatin1String("velmora::PopupSnippetsPill") || object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    // Qt's accessibility cache takes ownership of the returned interface.
    return new SnippetsPillAccessible(static_cast<PopupSnippetsPill*>(object));
}

} // namespace

PopupSnippetsPill::PopupSnippetsPill(QWidget* parent) : QAbstractButton(parent) {
    // A function-local static runs its initializer once, so the factory is installed with the
    // first pill and not again for later ones.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(snippetsPillAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setObjectName(QString::fromLatin1(PopupSnippetsBar::identifier));
    // setState depends on this: setChecked does nothing on a button that is not checkable.
    setCheckable(true);
    setCursor(Qt::ArrowCursor);
    // The pill can be reached with Tab, but a click does not take the keyboard focus from where it
    // was.
    setFocusPolicy(Qt::TabFocus);
    setToolTip(QStringLiteral("Show only saved snippets (Ctrl+Alt+S)"));
    setAccessibleName(QStringLiteral("Snippets"));
    setAccessibleDescription(QStringLiteral("Filters the list to saved snippets"));
    setState(0, false, false);
}

void PopupSnippetsPill::setState(std::int64_t count, bool active, bool focused) {
    // Compared before the old count is overwritten. Only the count can change the pill's width;
    // the active and focused flags need just a repaint.
    const bool sizeChanges = count != count_;
    count_ = count;
    active_ = active;
    focused_ = focused;
    // The checked state is the pill's selected trait; clicks toggle through the bar, not here.
    QSignalBlocker quiet(this);
    // setChecked emits toggled when the value changes; the blocker holds that back until the
    // function returns.
    setChecked(active);
    // Comes after the fields are stored, because accessibilityValue() builds its text from them.
    // The event is skipped when no assistive technology is listening.
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent changed(this, accessibilityValue());
        QAccessible::updateAccessibility(&changed);
    }
    if (sizeChanges) updateGeometry();
    update();
}

QString PopupSnippetsPill::accessibilityValue() const {
    // A count of 3 reads "3, on" or "3, off".
    return QString::number(count_) + (active_ ? QStringLiteral(", on") : QStringLiteral(", off"));
}

QSize PopupSnippetsPill::sizeHint() const {
    const QFontMetricsF title(snippetsTitleFont());
    const QFontMetricsF digits(snippetsCountFont());
    const double symbol = SymbolIcons::symbolSize(snippetsSymbolFont());
    // The extra 12 is the badge's padding, 6 on each side, and must equal the 12 in paintEvent.
    const double countWidth = digits.horizontalAdvance(QString::number(count_)) + 12;
    // For a symbol of 14, a title of 50 and digits of 8 this is 20 + 14 + 12 + 50 + 20 = 116.
    const double width = snippetsPillPadding * 2 + symbol + snippetsLabelSpacing * 2 +
                         title.horizontalAdvance(QStringLiteral("Snippets")) + countWidth;
    const double height = std::max<double>(PopupStyles::hitTargetMinimum, title.height() + 8);
    // Rounded up, so that a fractional text width is not cut off.
    return {static_cast<int>(std::ceil(width)), static_cast<int>(std::ceil(height))};
}

void PopupSnippetsPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = snippetsAccent(this);
    const QColor primary = palette().color(QPalette::WindowText);
    const QColor secondary = DesignStyle::foreground(VLGlassSecondaryText{}.resolve(DesignStyle::environmentOf(this)), this);

    // The capsule, its fill and its outline.
    const double border = active_ ? 1.2 : 1.0;
    // A pen is centred on its path, so the shape is inset by half the border, 0.6 for a border of
    // 1.2. Otherwise the widget's edge would clip the outer half of the outline.
    const QRectF capsule = QRectF(rect()).adjusted(border / 2, border / 2, -border / 2, -border / 2);
    const double radius = capsule.height() / 2;
    painter.setPen(QPen(active_ ? withAlpha(accent, 0.55) : withAlpha(primary, 0.1), border));
    painter.setBrush(active_ ? withAlpha(accent, 0.12) : withAlpha(primary, 0.04));
    painter.drawRoundedRect(capsule, radius, radius);

    double x = snippetsPillPadding;
    const double midY = height() / 2.0;
    const int symbol = SymbolIcons::symbolSize(snippetsSymbolFont());
    const char* symbolName = active_ ? "square.and.pencil.circle.fill" : "square.and.pencil";
    // The pixmap is made for the screen's pixel ratio; the empty source rectangle means the whole
    // of it is drawn into the target.
    painter.drawPixmap(QRectF(x, midY - symbol / 2.0, symbol, symbol),
                       SymbolIcons::pixmap(symbolName, QSize(symbol, symbol), active_ ? accent : secondary,
                                           devicePixelRatioF()),
                       QRectF());
    x += symbol + snippetsLabelSpacing;

    const QFont titleFont = snippetsTitleFont();
    const QFontMetricsF titleMetrics(titleFont);
    painter.setFont(titleFont);
    painter.setPen(active_ ? accent : primary);
    const double titleWidth = titleMetrics.horizontalAdvance(QStringLiteral("Snippets"));
    // The rectangle is one wider than the measured text to leave room for rounding; x below
    // advances by the measured width alone.
    painter.drawText(QRectF(x, 0, titleWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Snippets"));
    x += titleWidth + snippetsLabelSpacing;

    const QFont countFont = snippetsCountFont();
    const QFontMetricsF countMetrics(countFont);
    const QString number = QString::number(count_);
    // Starts from the text's height and adds 1 above and below, centred on the pill's middle line.
    const QRectF badge(x, midY - countMetrics.height() / 2 - 1, countMetrics.horizontalAdvance(number) + 12,
                       countMetrics.height() + 2);
    painter.setPen(Qt::NoPen);
    painter.setBrush(active_ ? withAlpha(accent, 0.16) : withAlpha(primary, 0.08));
    painter.drawRoundedRect(badge, badge.height() / 2, badge.height() / 2);
    painter.setFont(countFont);
    painter.setPen(active_ ? accent : secondary);
    painter.drawText(badge, Qt::AlignCenter, number);

    // Painted last, so it lies over the capsule. It follows the flag from setState, not Qt's own
    // focus state.
    if (focused_) PopupStylesPainting::paintFocusRing(painter, QRectF(rect()), DesignStyle::colorSchemeOf(this));
}

void PopupSnippetsPill::changeEvent(QEvent* event) {
    QAbstractButton::changeEvent(event);
    if (DesignStyle::isRestyleEvent(event)) {
        // A restyle may change the fonts and with them the size, so the layout is told as well as
        // the painting.
        updateGeometry();
        update();
    }
}

void PopupSnippetsPill::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // Only reports the focus; the ring appears once the owner passes it back through setState. The
    // callback may be unset.
    if (onFocusChange) onFocusChange(true);
}

void PopupSnippetsPill::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    if (onFocusChange) onFocusChange(false);
}

PopupSnippetsBar::PopupSnippetsBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("velmora-popup.snippets-strip"));
    auto* row = new QHBoxLayout(this);
    // These margins recur as plain numbers in sizeHint (32 and 8) and in paintEvent (16), so they
    // have to change together.
    row->setContentsMargins(16, 4, 16, 4);
    row->setSpacing(8);
    pill_ = new PopupSnippetsPill(this);
    row->addWidget(pill_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    connect(pill_, &QAbstractButton::clicked, this, [this] {
        if (onToggle) onToggle();
    });
}

void PopupSnippetsBar::setState(std::int64_t snippetCount, bool isActive, bool isFocused) {
    pill_->setState(snippetCount, isActive, isFocused);
}

QSize PopupSnippetsBar::sizeHint() const {
    const QSize pill = pill_->sizeHint();
    const QFontMetrics hint(DesignStyle::font(FontSpec::style(TextStyle::subheadline)));
    // Both side margins, the pill, a gap of 16 and the hint: a pill of 100 and a hint of 60 give
    // 32 + 100 + 16 + 60 = 208.
    return {32 + pill.width() + 16 + hint.horizontalAdvance(QString::fromLatin1(keyHint)), pill.height() + 8};
}

void PopupSnippetsBar::paintEvent(QPaintEvent*) {
    // The key hint is drawn rather than a label, so assistive technologies never read it.
    QPainter painter(this);
    const QFont font = DesignStyle::font(FontSpec::style(TextStyle::subheadline));
    const QFontMetrics metrics(font);
    const QString hint = QString::fromLatin1(keyHint);
    const int width = metrics.horizontalAdvance(hint);
    // The hint normally ends 16 before the right edge but never starts closer than 8 to the pill.
    // At a width of 208 with a pill of 100 at x 16 and a hint of 60, it starts at max(123, 132) =
    // 132. At 180 it would be max(123, 104) = 123, which leaves 41 for the text, so the hint is
    // cut rather than drawn over the pill.
    const int left = std::max(pill_->geometry().right() + 8, this->width() - 16 - width);
    painter.setFont(font);
    painter.setPen(DesignStyle::foreground(VLGlassSecondaryText{}.resolve(DesignStyle::environmentOf(this)), this));
    painter.drawText(QRect(left, 0, this->width() - 16 - left, height()), Qt::AlignVCenter | Qt::AlignRight, hint);
}

} // namespace velmora
