/*
 * Draws the pieces a hover card is put together from: wrapped text, the round or square badge,
 * blocks painted by a callback, and the divider line. The text widget measures and paints from the
 * same line breaking, so the height it asks for matches what it later shows. Fonts and colours
 * come from the design system through small helpers that the other views share. The text, badge,
 * block and divider widgets let mouse events through to whatever lies beneath them.
 */
#include "app/popup/views/HoverCardParts.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// QTextLayout does not break at a plain newline, only at a line separator. The swap is one
// character for one, so text positions stay the same.
QString cardTextForLayout(const QString& text) {
    QString prepared = text;
    prepared.replace(QChar('\n'), QChar::LineSeparator);
    return prepared;
}

} // namespace

QColor hoverCardQColor(const RGBAColor& color) { return DesignStyle::toQColor(color); }

// Only one name is translated; any other passes through unchanged, so callers can run every symbol
// name through here.
std::string hoverCardSymbol(const std::string& name) {
    if (name == "swatchpalette") return "paintpalette";
    return name;
}

QFont hoverCardFont(TextStyle style, std::optional<FontWeight> weight, bool monospaced) {
    FontSpec spec = FontSpec::style(style, weight);
    if (monospaced) spec = spec.withMonospaced();
    return DesignStyle::font(spec);
}

// Leaves the text style unset and gives the size directly, for text that matches none of the named
// styles.
QFont hoverCardFixedFont(double macPoints, FontWeight weight, bool monospaced) {
    return DesignStyle::font(FontSpec{std::nullopt, macPoints, weight, monospaced});
}

// Background, border, primary and divider depend on the scheme alone. Secondary and accent also
// follow the contrast setting, and both settings are kept in the result so that views can resolve
// further tints with them.
HoverCardColors HoverCardColors::forScheme(ColorScheme scheme, ColorSchemeContrast contrast) {
    HoverCardColors colors;
    colors.scheme = scheme;
    colors.contrast = contrast;
    const bool dark = scheme == ColorScheme::dark;
    colors.background = dark ? QColor::fromRgbF(0.12f, 0.12f, 0.12f) : QColor::fromRgbF(0.946f, 0.95f, 0.954f);
    colors.border = dark ? QColor::fromRgbF(1, 1, 1, 0.09f) : QColor::fromRgbF(0, 0, 0, 0.12f);
    colors.primary = dark ? QColor::fromRgbF(1, 1, 1, 0.92f) : QColor::fromRgbF(0, 0, 0, 0.86f);
    colors.secondary = hoverCardQColor(SettingsTheme::secondaryText(scheme, contrast));
    colors.divider = dark ? QColor::fromRgbF(1, 1, 1, 0.1f) : QColor::fromRgbF(0, 0, 0, 0.1f);
    colors.accent = hoverCardQColor(SettingsTheme::accent(scheme, contrast));
    return colors;
}

// --- text ----------------------------------------------------------------------------------

HoverCardText::HoverCardText(const QString& text, const QFont& font, const QColor& color, int maxLines,
                             Qt::TextElideMode elide, QWidget* parent)
    : QWidget(parent), text_(text), color_(color), maxLines_(std::max(1, maxLines)), elide_(elide) {
    setFont(font);
    // Uses the clamped member, not the argument, so a limit of zero or less behaves as a single
    // unwrapped line.
    wraps_ = maxLines_ > 1;
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(text);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

int HoverCardText::lineHeight() const { return QFontMetrics(font()).lineSpacing(); }

// Breaks the text for a width and returns at most two lines more than the limit. Callers compare
// the count with what they can show to learn whether text was left out.
QStringList HoverCardText::wrappedLines(int width) const {
    QStringList lines;
    if (text_.isEmpty() || width <= 0) return lines;
    if (!wraps_) {
        lines << QString(text_).replace(QChar('\n'), QChar(' '));
        return lines;
    }
    QString source = text_;
    const QFontMetrics metrics(font());
    if (elide_ == Qt::ElideMiddle) {
        // Shortened in the middle to what the allowed lines hold, then wrapped anywhere.
        const QString flat = QString(source).replace(QChar('\n'), QChar(' '));
        // With a width of 200 and two lines, the text is cut to 368 pixels, not 400. The margin
        // covers the space lost at line ends, which could otherwise push the text onto a further
        // line.
        source = metrics.elidedText(flat, Qt::ElideMiddle, static_cast<int>(width * maxLines_ * 0.92));
    }
    QTextLayout layout(cardTextForLayout(source), font());
    QTextOption option;
    option.setWrapMode(elide_ == Qt::ElideMiddle ? QTextOption::WrapAnywhere
                                                 : QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        // The width has to be set before the line's length is read, since it decides how much text
        // the line takes.
        line.setLineWidth(width);
        lines << layout.text().mid(line.textStart(), line.textLength());
        // Only a few lines past the limit are needed to know that text was left out.
        if (lines.size() > maxLines_ + 1) break;
    }
    layout.endLayout();
    return lines;
}

// Stays between one line and the limit: five wrapped lines with a limit of three give three line
// heights, and empty text still takes up one.
int HoverCardText::heightForWidth(int width) const {
    const auto lines = static_cast<int>(wrappedLines(width).size());
    return std::max(1, std::min(lines, maxLines_)) * lineHeight();
}

// Describes the text on a single line, at most 400 wide. The height of wrapped text comes from
// heightForWidth instead.
QSize HoverCardText::sizeHint() const {
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(QString(text_).replace(QChar('\n'), QChar(' ')));
    return {std::min(width, 400), lineHeight()};
}

QStringList HoverCardText::visibleLines() const {
    const QStringList lines = wrappedLines(width());
    // The inner guard avoids dividing by zero; the outer one keeps one line visible even in a
    // widget lower than a line.
    const int fitting = std::max(1, height() / std::max(1, lineHeight()));
    // Five wrapped lines with a limit of three, in a widget two lines high, show two, and the
    // second gets the ellipsis.
    const int shown = std::min({static_cast<int>(lines.size()), maxLines_, fitting});
    QStringList visible;
    const QFontMetrics metrics(font());
    for (int i = 0; i < shown; ++i) {
        QString line = lines[i];
        line.remove(QChar::LineSeparator);
        const bool last = i == shown - 1;
        if (last && lines.size() > shown) {
            // Text was left out after this line: it ends in an ellipsis.
            line = metrics.elidedText(line.trimmed() + QChar(0x2026), Qt::ElideRight, width());
        } else if (!wraps_) {
            line = metrics.elidedText(line, elide_, width());
        }
        visible << line;
    }
    return visible;
}

void HoverCardText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setPen(color_);
    painter.setFont(font());
    const QFontMetrics metrics(font());
    // Centres the glyphs in the line spacing: an ascent of 12, spacing of 18 and height of 16 put
    // the first baseline at 13.
    int y = metrics.ascent() + (metrics.lineSpacing() - metrics.height()) / 2;
    for (const QString& line : visibleLines()) {
        painter.drawText(QPoint(0, y), line);
        y += metrics.lineSpacing();
    }
}

// --- badge ---------------------------------------------------------------------------------

HoverCardBadge::HoverCardBadge(Shape shape, const QString& symbol, const QColor& tint, const QImage& thumbnail,
                               const HoverCardColors& colors, QWidget* parent)
    : QWidget(parent), shape_(shape), symbol_(symbol), tint_(tint), thumbnail_(thumbnail), colors_(colors) {
    setFixedSize(28, 28);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

HoverCardBadge* HoverCardBadge::monogram(const QString& letters, const QColor& tint, const HoverCardColors& colors,
                                         QWidget* parent) {
    auto* badge = new HoverCardBadge(Shape::disc, QString(), tint, QImage(), colors, parent);
    // Set after construction; paintEvent draws the letters in place of the symbol whenever they
    // are not empty.
    badge->monogram_ = letters;
    return badge;
}

void HoverCardBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(0, 0, 28, 28);
    switch (shape_) {
    case Shape::thumbnail: {
        QPainterPath clip;
        clip.addRoundedRect(box, 6, 6);
        painter.setClipPath(clip);
        // A thumbnail of 200 by 100 becomes 28 by 14 and starts 7 points down, so its proportions
        // are kept.
        const QSize fitted = thumbnail_.size().scaled(28, 28, Qt::KeepAspectRatio);
        const QRect target((28 - fitted.width()) / 2, (28 - fitted.height()) / 2, fitted.width(), fitted.height());
        painter.drawImage(target, thumbnail_);
        return;
    }
    case Shape::swatch: {
        QPainterPath path;
        // The half-point inset keeps the one-point outline within the widget, where it would
        // otherwise be cut at the edges.
        path.addRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
        painter.fillPath(path, tint_);
        QColor stroke = colors_.secondary;
        stroke.setAlphaF(0.3f);
        painter.setPen(QPen(stroke, 1));
        painter.drawPath(path);
        return;
    }
    case Shape::disc:
        break;
    }
    QColor fill = tint_;
    fill.setAlphaF(0.16f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(box);
    if (!monogram_.isEmpty()) {
        painter.setPen(tint_);
        painter.setFont(hoverCardFixedFont(13, FontWeight::bold));
        painter.drawText(box, Qt::AlignCenter, monogram_);
        return;
    }
    const int side = 16;
    const QPixmap symbol =
        SymbolIcons::pixmap(hoverCardSymbol(symbol_.toStdString()), QSize(side, side), tint_, devicePixelRatioF());
    painter.drawPixmap(QPointF((28 - side) / 2.0, (28 - side) / 2.0), symbol);
}

// --- painted blocks ------------------------------------------------------------------------

HoverCardPainted::HoverCardPainted(int height, Painter paint, QWidget* parent)
    : QWidget(parent), height_(height), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HoverCardPainted::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (paint_) paint_(painter, rect());
}

HoverCardDivider::HoverCardDivider(const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void HoverCardDivider::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Fills just the top row, so the line stays one point thick if the column gives the widget
    // more height.
    painter.fillRect(QRect(0, 0, width(), 1), color_);
}

} // namespace velmora
