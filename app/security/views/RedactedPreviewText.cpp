/*
 * Turns a text that may be masked into lines that fit a rectangle and draws them, both for a
 * widget of its own and for the cells of an item view. Both go through the same layout functions:
 * the text is first wrapped and cut into plain strings, then each string is laid out again as one
 * line and drawn. The widget derives its presentation in `refresh`, which has to run after a
 * change of content, mark, policy or parent; sizing and painting only read the result. Lines are
 * not cached, so they follow the width and font of the moment.
 */
#include "app/security/views/RedactedPreviewText.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora {

namespace {

constexpr QChar previewTextBullet(0x2022);
const QString previewTextEllipsis = QStringLiteral("\u2026");
// A line width no preview reaches: lines that must not wrap are laid out in it.
constexpr double previewUnboundedWidth = 1.0e6;

// Starts from a copy, so the size and weight of the text font carry over and only the family
// changes. The style hint and fixed pitch steer the font matching where no family of that name
// exists.
QFont previewMonospacedFont(const QFont& font) {
    QFont mono = font;
    mono.setFamilies({QStringLiteral("monospace")});
    mono.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    mono.setFixedPitch(true);
    return mono;
}

// The ranges of `text` set in the monospaced variant: the "•" runs of a masked text.
QList<QTextLayout::FormatRange> previewMonospacedRanges(const QString& text, bool isMasked, const QFont& font) {
    // Ranges are in UTF-16 units from the start of `text`, as QTextLayout counts them, so they
    // hold only for this exact string and are worked out again for each piece cut from it. A
    // masked "ab••c•" gives (2, 2) and (5, 1).
    QList<QTextLayout::FormatRange> ranges;
    if (!isMasked) return ranges;
    QTextCharFormat mono;
    mono.setFont(previewMonospacedFont(font));
    for (qsizetype index = 0; index < text.size();) {
        if (text[index] != previewTextBullet) {
            ++index;
            continue;
        }
        const qsizetype start = index;
        while (index < text.size() && text[index] == previewTextBullet) ++index;
        ranges.append(QTextLayout::FormatRange{static_cast<int>(start), static_cast<int>(index - start), mono});
    }
    return ranges;
}

// Lays the layout's text out as one unwrapped line, the bullet runs of a masked text monospaced.
QTextLine previewLayOutOneLine(QTextLayout& layout, bool isMasked, const QFont& font) {
    layout.setFormats(previewMonospacedRanges(layout.text(), isMasked, font));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // Lines can be created only between beginLayout and endLayout, and the formats and the option
    // have to be set before, since they decide how the text is shaped.
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
        line.setLineWidth(previewUnboundedWidth);
        line.setPosition(QPointF(0, 0));
    }
    layout.endLayout();
    return line;
}

double previewNaturalWidth(const QString& text, bool isMasked, const QFont& font) {
    QTextLayout layout(text, font);
    const QTextLine line = previewLayOutOneLine(layout, isMasked, font);
    return line.isValid() ? line.naturalTextWidth() : 0;
}

// The end of each grapheme in UTF-16 units, so the size of the list is the number of graphemes.
// "e" with a combining accent followed by "x" gives 2 and 3: a cut at these positions never parts
// a letter from its accent. The finder answers -1 past the end, which stops the loop.
std::vector<qsizetype> previewGraphemeBoundaries(const QString& text) {
    std::vector<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) bounds.push_back(at);
    return bounds;
}

// The text with `kept` of its graphemes, cut as the mode says and marked with "…".
QString previewCutText(const QString& text, const std::vector<qsizetype>& bounds, std::size_t kept,
                       PreviewTruncation truncation) {
    const std::size_t total = bounds.size();
    // `bounds[count - 1]` is where the count-th grapheme ends. The zero case is handled apart
    // because the index would wrap below zero.
    auto prefix = [&](std::size_t count) { return count == 0 ? QString() : text.left(bounds[count - 1]); };
    // The last `count` graphemes start where the one before them ends: of 6 graphemes the last 2
    // start at `bounds[3]`. When all are kept there is none before them, so the start is 0.
    auto suffix = [&](std::size_t count) {
        return count == 0 ? QString() : text.mid(count == total ? 0 : bounds[total - count - 1]);
    };
    switch (truncation) {
    case PreviewTruncation::tail: return prefix(kept) + previewTextEllipsis;
    case PreviewTruncation::head: return previewTextEllipsis + suffix(kept);
    // An odd grapheme goes to the front: with 5 kept, 3 stand before the ellipsis and 2 after it.
    case PreviewTruncation::middle: return prefix((kept + 1) / 2) + previewTextEllipsis + suffix(kept / 2);
    }
    return text;
}

void previewDrawLines(QPainter& painter, const QRectF& rect, const QStringList& lines, bool isMasked,
                      const QFont& font, bool centred) {
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.lineSpacing();
    const double total = lineHeight * static_cast<double>(lines.size());
    // A block taller than the rectangle starts at its top rather than above it, so the first line
    // stays visible. Two lines of 15 in a height of 40 start 5 below the top.
    double y = rect.top() + (centred ? std::max(0.0, (rect.height() - total) / 2) : 0);
    for (const QString& text : lines) {
        // The strings come already wrapped and cut, so each is laid out unwrapped here, with
        // bullet ranges counted from its own start.
        QTextLayout layout(text, font);
        const QTextLine line = previewLayOutOneLine(layout, isMasked, font);
        // Lines of mixed fonts keep one baseline: the text font's ascent from the top.
        const double ascentShift = line.isValid() ? metrics.ascent() - line.ascent() : 0;
        layout.draw(&painter, QPointF(rect.left(), y + ascentShift));
        y += lineHeight;
    }
}

} // namespace

// --- layout -----------------------------------------------------------------------------------

double RedactedPreviewTextLayout::naturalWidth(const QString& text, bool isMasked, const QFont& font) {
    return previewNaturalWidth(text, isMasked, font);
}

QString RedactedPreviewTextLayout::fittedLine(const QString& text, bool isMasked, const QFont& font, double width,
                                              PreviewTruncation truncation) {
    if (width <= 0 || previewNaturalWidth(text, isMasked, font) <= width) return text;
    const std::vector<qsizetype> bounds = previewGraphemeBoundaries(text);
    // The most graphemes that still fit beside the ellipsis.
    std::size_t low = 0;
    // The whole text is known not to fit at this point, so at most all graphemes but one can be
    // kept.
    std::size_t high = bounds.empty() ? 0 : bounds.size() - 1;
    while (low < high) {
        // Rounded up so that the search moves on: with low 0 and high 1 a mid rounded down would
        // be 0 and, when it fits, leave low unchanged for ever. With 10 graphemes of which 6 fit,
        // mid goes 5, 7, 6 and low ends at 6.
        const std::size_t mid = (low + high + 1) / 2;
        // The candidate is measured with its ellipsis in place, and the search takes it that
        // keeping more graphemes does not make the line narrower.
        if (previewNaturalWidth(previewCutText(text, bounds, mid, truncation), isMasked, font) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    // If not even one grapheme fits, low is still 0 and the ellipsis stands alone, whether or not
    // it fits itself.
    return previewCutText(text, bounds, low, truncation);
}

QStringList RedactedPreviewTextLayout::lines(const RedactedPreviewPresentation& presentation, const QFont& font,
                                             double width, std::optional<int> lineLimit, PreviewTruncation truncation) {
    const QString text = QString::fromStdString(presentation.text);
    if (text.isEmpty()) return {};
    const bool masked = presentation.isMasked;
    // The pair comes first in the pattern so that "\r\n" counts as one break; otherwise "a\r\nb"
    // would get an empty line between its two.
    const QRegularExpression lineBreaks(QStringLiteral("\r\n|\r|\n"));
    // Zero stands for no limit from here on, which is why a given limit below 1 is raised to 1.
    const int limit = lineLimit ? std::max(1, *lineLimit) : 0;
    // One line: the whole text on it, its line breaks as spaces, cut where the mode says.
    if (limit == 1) return {fittedLine(QString(text).replace(lineBreaks, QStringLiteral(" ")), masked, font, width, truncation)};

    // Each paragraph wraps inside the width; `paragraphOf` remembers where each line came from.
    const QStringList paragraphs = text.split(lineBreaks);
    QStringList wrapped;
    std::vector<qsizetype> paragraphOf;
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        const QString& paragraph = paragraphs[p];
        // An empty paragraph stays as an empty line, and without a usable width each paragraph is
        // kept whole on one line.
        if (width <= 0 || paragraph.isEmpty()) {
            wrapped.append(paragraph);
            paragraphOf.push_back(p);
            continue;
        }
        QTextLayout layout(paragraph, font);
        // The bullets have to be monospaced while wrapping too, or the breaks would be chosen for
        // other widths than those drawn.
        layout.setFormats(previewMonospacedRanges(paragraph, masked, font));
        QTextOption option;
        // A word wider than the line, such as a long run without spaces, is broken inside rather
        // than left to overflow.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The width settles where this line ends, and the next createLine goes on from there.
            // No position is set, as only the break points are used.
            line.setLineWidth(width);
            wrapped.append(paragraph.mid(line.textStart(), line.textLength()));
            paragraphOf.push_back(p);
        }
        layout.endLayout();
    }
    if (limit == 0 || wrapped.size() <= limit) {
        // A line broken after a word still holds the space it broke at; one such space is taken
        // off.
        for (QString& line : wrapped) {
            if (line.endsWith(QLatin1Char(' '))) line.chop(1);
        }
        return wrapped;
    }
    // The last line allowed holds the rest of the text, cut by the mode.
    QStringList out;
    for (qsizetype i = 0; i < limit - 1; ++i) {
        out.append(wrapped[i].endsWith(QLatin1Char(' ')) ? wrapped[i].chopped(1) : wrapped[i]);
    }
    // The remaining pieces keep their trailing spaces, so joining them gives the running text
    // back, and a space is added only where a paragraph ended. With a limit of 2 and the pieces
    // "one ", "two" and "three", the last from a second paragraph, the first line is "one" and the
    // rest "two three".
    QString rest;
    for (qsizetype i = limit - 1; i < wrapped.size(); ++i) {
        const bool newParagraph = i > limit - 1 && paragraphOf[static_cast<std::size_t>(i)] !=
                                                       paragraphOf[static_cast<std::size_t>(i - 1)];
        if (newParagraph) rest += QLatin1Char(' ');
        rest += wrapped[i];
    }
    out.append(fittedLine(rest, masked, font, width, truncation));
    return out;
}

void RedactedPreviewTextLayout::paint(QPainter& painter, const QRectF& rect,
                                      const RedactedPreviewPresentation& presentation, const QFont& font,
                                      std::optional<int> lineLimit, PreviewTruncation truncation,
                                      bool centredVertically) {
    // The rectangle's width alone decides the lines; its height does not limit them, so a caller
    // that needs the overflow hidden sets a clip.
    const QStringList shown = lines(presentation, font, rect.width(), lineLimit, truncation);
    previewDrawLines(painter, rect, shown, presentation.isMasked, font, centredVertically);
}

void RedactedPreviewTextLayout::paintPlaceholder(QPainter& painter, const QRectF& rect, const QFont& font,
                                                 int lineCount, const QColor& color) {
    const QFontMetricsF metrics(font);
    const double lineHeight = metrics.lineSpacing();
    const double barHeight = std::max(4.0, metrics.height() * 0.7);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (int line = 0; line < std::max(1, lineCount); ++line) {
        // The bar sits in the middle of its line's height: with a spacing of 20 and a bar of 14 it
        // starts 3 below the line's top.
        const double top = rect.top() + lineHeight * line + (lineHeight - barHeight) / 2;
        // Bars that would leave the rectangle are dropped, with half a pixel allowed for rounding.
        // The first is drawn regardless, so that even a very low widget shows something.
        if (top + barHeight > rect.bottom() + 0.5 && line > 0) break;
        // The last of several bars is shorter, as a paragraph's last line.
        const double width = rect.width() * (line > 0 && line == lineCount - 1 ? 0.6 : 1.0);
        painter.drawRoundedRect(QRectF(rect.left(), top, width, barHeight), barHeight / 3, barHeight / 3);
    }
    painter.restore();
}

// --- RedactedPreviewText ----------------------------------------------------------------------

RedactedPreviewText::RedactedPreviewText(std::string content, bool isRevealed, RedactedPreviewTextStyle style,
                                         std::optional<std::string> maskedText, UserDefaults& defaults,
                                         QWidget* parent)
    : QWidget(parent), content_(std::move(content)), isRevealed_(isRevealed), style_(style),
      maskedText_(std::move(maskedText)), defaults_(defaults) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setForegroundRole(QPalette::WindowText);
    QPointer<RedactedPreviewText> self(this);
    // A change of the policy may come from any thread; the text is worked out again on this one.
    policyObservation_ = defaults_.observe(secretRedactionPolicyKey, [self](const auto&) {
        // Posted to the application object, because the widget may be gone by the time the change
        // arrives. The pointer is tested when the posted call runs, not when it is queued.
        QMetaObject::invokeMethod(
            qApp, [self] { if (self) self->refresh(); }, Qt::QueuedConnection);
    });
    refresh();
}

RedactedPreviewText::~RedactedPreviewText() = default;

void RedactedPreviewText::setContent(std::string content, bool isRevealed, std::optional<std::string> maskedText) {
    content_ = std::move(content);
    isRevealed_ = isRevealed;
    maskedText_ = std::move(maskedText);
    refresh();
}

void RedactedPreviewText::setPrivacyMark(PrivacyMark mark) {
    mark_ = mark;
    refresh();
}

bool RedactedPreviewText::showsPlaceholder() const {
    // Looked up at every call rather than stored; where the environment holds no such value,
    // nothing is redacted on its account.
    const QVariant applies = DesignStyle::environmentValue(this, privacyRedactionKey);
    return SecretRedactionModifier::showsPlaceholder(mark_, applies.isValid() && applies.toBool());
}

QStringList RedactedPreviewText::shownLines() const {
    if (showsPlaceholder()) return {};
    return RedactedPreviewTextLayout::lines(presentation_, textFont(), width(), style_.lineLimit, style_.truncation);
}

// The presentation is worked out even while the placeholder shows, since the size and the number
// of bars come from it. The accessible name has to follow the placeholder as well, or a screen
// reader would still be given the text.
void RedactedPreviewText::refresh() {
    presentation_ = RedactedPreviewRule::presentation(content_, isRevealed_, defaults_, maskedText_);
    const QString name = showsPlaceholder()
                             ? QString::fromUtf8(SecretRedactionModifier::placeholderAccessibilityLabel.data(),
                                                 static_cast<qsizetype>(
                                                     SecretRedactionModifier::placeholderAccessibilityLabel.size()))
                             : QString::fromStdString(presentation_.text);
    setAccessibleName(name);
    updateGeometry();
    update();
}

QFont RedactedPreviewText::textFont() const { return DesignStyle::font(style_.font); }

int RedactedPreviewText::lineCountAt(int width) const {
    const auto shown = RedactedPreviewTextLayout::lines(presentation_, textFont(), width, style_.lineLimit,
                                                        style_.truncation);
    // An empty text has no lines but still takes the height of one, so the widget does not
    // collapse.
    return std::max<int>(1, static_cast<int>(shown.size()));
}

QSize RedactedPreviewText::sizeHint() const {
    const QFont font = textFont();
    const QFontMetricsF metrics(font);
    // Rounded up, so that a text of 99.2 gets 100 and does not wrap for want of a fraction.
    const int natural = static_cast<int>(std::ceil(
        previewNaturalWidth(QString::fromStdString(presentation_.text), presentation_.isMasked, font)));
    // Longer texts wrap at 480 and grow in height instead; the height is then asked for that same
    // width.
    const int width = std::min(natural, 480);
    return {std::max(width, 1), heightForWidth(std::max(width, 1))};
}

QSize RedactedPreviewText::minimumSizeHint() const {
    const QFontMetricsF metrics(textFont());
    return {static_cast<int>(std::ceil(metrics.horizontalAdvance(QStringLiteral("W\u2026")))),
            static_cast<int>(std::ceil(metrics.lineSpacing()))};
}

int RedactedPreviewText::heightForWidth(int width) const {
    const QFontMetricsF metrics(textFont());
    // The total is rounded once, not line by line, so fractions of the spacing do not add up over
    // many lines.
    return static_cast<int>(std::ceil(metrics.lineSpacing() * lineCountAt(width)));
}

void RedactedPreviewText::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QFont font = textFont();
    if (showsPlaceholder()) {
        QColor bar = palette().color(QPalette::WindowText);
        bar.setAlphaF(0.18F);
        RedactedPreviewTextLayout::paintPlaceholder(painter, rect(), font, lineCountAt(width()), bar);
        return;
    }
    // The role is read from the widget, so a caller can recolour the text with setForegroundRole.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole()));
    RedactedPreviewTextLayout::paint(painter, rect(), presentation_, font, style_.lineLimit, style_.truncation, false);
}

bool RedactedPreviewText::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A new parent can bring another environment and so switch the placeholder, which changes the
    // accessible name too; a restyle touches only measures and colours, so the presentation is
    // left alone.
    if (event->type() == DesignStyle::environmentChangeEvent() || event->type() == QEvent::ParentChange) {
        refresh();
    } else if (DesignStyle::isRestyleEvent(event)) {
        updateGeometry();
        update();
    }
    return handled;
}

// --- RedactedPreviewTextDelegate --------------------------------------------------------------

RedactedPreviewTextDelegate::RedactedPreviewTextDelegate(RedactedPreviewTextStyle style, QObject* parent)
    : QStyledItemDelegate(parent), style_(style) {}

void RedactedPreviewTextDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The text has to be taken before it is cleared below. A model without the role gives an
    // invalid variant, which reads as false.
    const RedactedPreviewPresentation shown{cell.text.toStdString(), index.data(maskedRole).toBool()};
    // The cell's background, selection and focus as the style draws them, without its text.
    cell.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget);
    // The pen and the clip set from here on are undone at the end, so they do not reach the next
    // cell the view paints.
    painter->save();
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    // Disabled wins over active, and an enabled cell in a window without focus takes the inactive
    // colours.
    const QPalette::ColorGroup group = (option.state & QStyle::State_Enabled) == 0 ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) != 0 ? QPalette::Active
                                                                                    : QPalette::Inactive;
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setClipRect(textRect);
    RedactedPreviewTextLayout::paint(*painter, textRect, shown, DesignStyle::font(style_.font), style_.lineLimit,
                                     style_.truncation, true);
    painter->restore();
}

QSize RedactedPreviewTextDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QFontMetricsF metrics(DesignStyle::font(style_.font));
    // A style without a line limit is given the height of one line here. Two lines at a spacing of
    // 17.5 make 35, and 39 with the margin, unless the ordinary hint is taller.
    const int lines = style_.lineLimit ? std::max(1, *style_.lineLimit) : 1;
    size.setHeight(std::max(size.height(), static_cast<int>(std::ceil(metrics.lineSpacing() * lines)) + 4));
    return size;
}

} // namespace velmora
