/*
 * Paints a clip's row straight onto a painter and answers where its parts lie, without any widget
 * or stored state. Row height, drawing, the pin button, the title area and the tooltips rest on
 * the same measuring helpers, so a change to a width or gap there reaches them all. A row goes
 * through three stages: rowPainterLayout() splits its rectangle into columns,
 * rowPainterPlaceMetadata() fits the second line into its width, and the drawing helpers paint
 * each part. Sizes are in points and become pixels through one unit that follows the base font.
 */
#include "app/popup/views/ClipboardPopupItemRowPainter.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/list/ClipboardPopupItemRow.hpp"
#include "app/popup/list/SourceMetadataLine.hpp"
#include "app/popup/views/PopupStylesPainting.hpp"
#include "app/security/views/RedactedPreviewText.hpp"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Texts longer than this are cut before measuring: a row line never shows more.
constexpr int rowPainterLongestMeasured = 600;

QFont rowPainterFont(const FontSpec& spec, const QFont& base) { return DesignStyle::font(spec, base); }

// One mac point in pixels, from the body font the desktop size gives.
double rowPainterUnit(const QFont& base) {
    // QFontInfo reports the font that was really matched, so the unit follows the size in use and
    // not the one asked for.
    const int pixels = QFontInfo(rowPainterFont(FontSpec::style(TextStyle::body), base)).pixelSize();
    // A body font of 13 pixels gives a unit of 1 and one of 26 pixels gives 2. Small fonts stop at
    // 0.75: 8 pixels would give about 0.62. A font that reports no pixel size counts as 1.
    return pixels > 0 ? std::max(0.75, pixels / 13.0) : 1.0;
}

// Turns the rows' abstract inks into colours for one paint call. The primary colour is the
// palette's window text, set in paint(), and the inks without a fixed colour of their own are
// derived from it.
struct RowPainterColors {
    ColorScheme scheme;
    ColorSchemeContrast contrast;
    RGBAColor primary;

    QColor ink(const PopupRowInk& ink) const {
        RGBAColor color = primary;
        switch (ink.role) {
        case PopupRowInk::Role::primary: break;
        case PopupRowInk::Role::secondary: color = SystemColor::secondaryLabel.resolve(scheme); break;
        // This ink depends on the contrast and transparency settings as well as on the scheme, so
        // an environment is put together for it. Left at its defaults, the environment would
        // ignore those settings.
        case PopupRowInk::Role::glassSecondary: {
            DesignEnvironment environment;
            environment.colorScheme = scheme;
            environment.contrast = contrast;
            environment.reduceTransparency = DesignStyle::systemReduceTransparency();
            color = VLGlassSecondaryText{false}.resolve(environment).resolve(scheme, primary);
            break;
        }
        case PopupRowInk::Role::quaternaryFill:
            color = ColorMath::withOpacity(primary, ForegroundStyle::levelOpacity(HierarchyLevel::quaternary));
            break;
        case PopupRowInk::Role::token: color = ink.token.resolve(scheme); break;
        }
        // The ink's opacity is multiplied into the alpha the role already has. A role colour with
        // alpha 0.5 and an ink opacity of 0.3 ends at 0.15.
        color.alpha *= ink.opacity;
        return DesignStyle::toQColor(color);
    }
    QColor style(const ForegroundStyle& style) const { return DesignStyle::toQColor(style.resolve(scheme, primary)); }
};

// Prepares a text for drawing on one line. Long texts are cut before they are measured, but only
// when they are elided at the end; a middle ellipsis shows the text's tail, which an early cut
// would lose.
QString rowPainterSingleLine(const std::string& text, PopupRowTruncation truncation) {
    QString line = QString::fromStdString(text);
    if (truncation == PopupRowTruncation::end && line.size() > rowPainterLongestMeasured) {
        int cut = rowPainterLongestMeasured;
        // Cutting between the two halves of a surrogate pair would leave a broken character at the
        // end, so the cut moves back by one unit, from 600 to 599.
        if (line.at(cut - 1).isHighSurrogate()) --cut;
        line.truncate(cut);
    }
    // Each break or tab becomes one space, so the length stays the same and a line feed after a
    // carriage return gives two spaces.
    for (QChar& c : line) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator) {
            c = u' ';
        }
    }
    return line;
}

QString rowPainterElided(const QString& text, const QFont& font, PopupRowTruncation truncation, double width) {
    const QFontMetricsF metrics(font);
    // A column with no room can come out with a negative width; it is treated as zero.
    return metrics.elidedText(text, truncation == PopupRowTruncation::middle ? Qt::ElideMiddle : Qt::ElideRight,
                              std::max(0.0, width), Qt::TextSingleLine);
}

double rowPainterTextWidth(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text);
}

// --- layout --------------------------------------------------------------------------

struct RowPainterLayout {
    // Pixels per point for this row. The rectangles below are already in pixels, so the unit must
    // not be applied to them again.
    double unit = 1;
    QRectF content;
    QRectF art;
    QRectF trailing;
    QRectF pinButton;
    QRectF preview;
    QRectF metadata;
};

// The title line's height, with a floor for small fonts. Both rowHeight() and rowPainterLayout()
// take it from here; if they measured differently, the two text lines would no longer fit the
// row's height.
double rowPainterPreviewHeight(const QFont& base, double unit) {
    const QFontMetricsF body(rowPainterFont(FontSpec::style(TextStyle::body, FontWeight::medium), base));
    return std::max(std::ceil(body.height()), PopupRowMetrics::codeMinimumHeight * unit);
}

// The second line is at least as tall as the source icon, so a small font does not clip the icon.
double rowPainterMetadataHeight(const QFont& base, double unit) {
    const QFontMetricsF subheadline(rowPainterFont(FontSpec::style(TextStyle::subheadline), base));
    return std::max(std::ceil(subheadline.height()), PopupRowMetrics::sourceIconSide * unit);
}

// Measures the indicator whether or not it is visible at the moment. The trailing column therefore
// keeps its width when the indicator is hidden, and the title beside it does not move.
double rowPainterIndicatorWidth(const PopupRowTrailing& trailing, const QFont& base, double unit) {
    switch (trailing.indicator) {
    case PopupRowTrailing::Indicator::none: return 0;
    case PopupRowTrailing::Indicator::slotChip: {
        const QFont font = rowPainterFont(FontSpec{std::nullopt, PopupStyles::chipFontSize, FontWeight::semibold, false}, base);
        // The 8 points are the chip's padding, 4 on each side of the centred text.
        return std::ceil(rowPainterTextWidth(QString::fromStdString(trailing.indicatorText), font) + 8 * unit);
    }
    case PopupRowTrailing::Indicator::numberBadge: {
        const QFont font = rowPainterFont(FontSpec{std::nullopt, PopupStyles::badgeFontSize, FontWeight::medium, false}, base);
        const double text = rowPainterTextWidth(QString::fromStdString(trailing.indicatorText), font);
        // A short number gets the full badge size, which makes the badge round, while a longer one
        // widens it into a capsule. With a badge size of 18 and padding of 4, a text of 7 gives
        // max(18, 15) = 18 and one of 14 gives 22.
        return std::ceil(std::max(PopupStyles::badgeSize * unit, text + 2 * PopupStyles::badgePadding * unit));
    }
    }
    return 0;
}

// Splits the row into an art column on the left, a trailing column on the right and two text lines
// between them. The caller passes the indicator's width, because a wide indicator pushes the right
// edge of the text inwards.
RowPainterLayout rowPainterLayout(const QRect& rowRect, const QFont& base, double indicatorWidth) {
    RowPainterLayout layout;
    const double u = rowPainterUnit(base);
    layout.unit = u;
    const QRectF row(rowRect);
    layout.content = row.adjusted(PopupRowMetrics::horizontalPadding * u, PopupRowMetrics::verticalPadding * u,
                                  -PopupRowMetrics::horizontalPadding * u, -PopupRowMetrics::verticalPadding * u);
    const QRectF& content = layout.content;
    // The key column's width is the minimum, so titles in rows with short or no indicators end at
    // the same place.
    const double trailingWidth = std::max(PopupRowMetrics::keyColumnWidth * u, indicatorWidth);
    layout.trailing = QRectF(content.right() - trailingWidth, content.top(), trailingWidth, content.height());
    const double pinSide = PopupRowMetrics::pinButtonSide * u;
    // The pin button is placed from the content's right edge and not from the trailing column, so
    // its position does not depend on the indicator's width.
    layout.pinButton = QRectF(content.right() - pinSide, content.center().y() - pinSide / 2, pinSide, pinSide);
    const double artWidth = PopupRowMetrics::artColumnWidth * u;
    layout.art = QRectF(content.left(), content.top(), artWidth, content.height());
    const double spacing = PopupRowMetrics::columnSpacing * u;
    const double mainLeft = layout.art.right() + spacing;
    const double mainRight = layout.trailing.left() - spacing;
    const double previewHeight = rowPainterPreviewHeight(base, u);
    const double metadataHeight = rowPainterMetadataHeight(base, u);
    const double block = previewHeight + PopupRowMetrics::previewToMetadataSpacing * u + metadataHeight;
    // Centres the two lines as one block: with a content height of 40 and a block of 34, the title
    // starts 3 below the content's top. When the block is taller than the content it starts at the
    // top and runs over at the bottom only.
    const double top = content.top() + std::max(0.0, (content.height() - block) / 2);
    // In a very narrow row the columns can overlap; the text width is then zero, not negative.
    layout.preview = QRectF(mainLeft, top, std::max(0.0, mainRight - mainLeft), previewHeight);
    layout.metadata = QRectF(mainLeft, layout.preview.bottom() + PopupRowMetrics::previewToMetadataSpacing * u,
                             layout.preview.width(), metadataHeight);
    return layout;
}

// --- metadata line ---------------------------------------------------------------------

struct RowPainterSourceParts {
    // Holds the time, if the line has one. It comes first in the source element, before the
    // snippet label or the source name.
    std::optional<QString> timestamp;
    std::optional<QString> snippetLabel;
    std::optional<QString> sourceName; // "from …"
    bool hasIcon = false;
};

// One metadata element with the place it was given. The pointer refers to an entry of the vector
// passed to rowPainterPlaceMetadata(), so that vector has to stay alive and unchanged while the
// placed items are in use.
struct RowPainterPlaced {
    const PopupRowMetadataElement* element = nullptr;
    QRectF rect;
    // The width the element would like to have; the next field is the width it gets after
    // shrinking.
    double natural = 0;
    double width = 0;
    bool iconOnly = false;   // the source keeps its icon and drops its name
    bool hidden = false;
};

// The fonts and the symbol size of the second line, gathered once so that measuring and drawing
// work with the same values. The symbol side comes from the font and is already in pixels.
struct RowPainterMetadataFonts {
    QFont subheadline;
    QFont subheadlineMedium;
    QFont subheadlineSemibold;
    QFont tag;
    double symbolSide = 12;
};

RowPainterMetadataFonts rowPainterMetadataFonts(const QFont& base) {
    RowPainterMetadataFonts fonts;
    fonts.subheadline = rowPainterFont(FontSpec::style(TextStyle::subheadline), base);
    fonts.subheadlineMedium = rowPainterFont(FontSpec::style(TextStyle::subheadline, FontWeight::medium), base);
    fonts.subheadlineSemibold = rowPainterFont(FontSpec::style(TextStyle::subheadline, FontWeight::semibold), base);
    fonts.tag = rowPainterFont(FontSpec::style(TextStyle::caption2, FontWeight::semibold), base);
    // Symbols at the small image scale beside subheadline text.
    fonts.symbolSide = SymbolIcons::symbolSize(fonts.subheadline, 0.8);
    return fonts;
}

RowPainterSourceParts rowPainterSourceParts(const SourceMetadataLine& line, bool hasIcon) {
    RowPainterSourceParts parts;
    if (auto time = line.timestampText()) parts.timestamp = QString::fromStdString(*time);
    // A snippet label takes the place of the source application, so the two are never both set.
    // With neither, the element consists of the time alone, if there is one.
    if (line.showsSnippetLabel()) {
        const std::string_view mark = SourceMetadataLine::snippetLabelText;
        parts.snippetLabel = QString::fromUtf8(mark.data(), static_cast<qsizetype>(mark.size()));
    } else if (line.sourceApplication()) {
        parts.sourceName = QString::fromStdString(line.sourceLabelText());
        parts.hasIcon = hasIcon;
    }
    return parts;
}

// Adds up the source element as rowPainterMetadataLine() draws it, so the gaps in the two
// functions must stay equal. A nameWidth below zero means that the name is measured; zero or more
// stands in for it, which lets the caller ask for the width of everything except the name.
double rowPainterSourceWidth(const RowPainterSourceParts& parts, const RowPainterMetadataFonts& fonts, double unit,
                             bool iconOnly, double nameWidth = -1) {
    double width = 0;
    // The gap goes in front of a part only when something precedes it. At a unit of 1, a time of
    // 30, an icon of 12 and a name of 50 come to 30 + 8 + (12 + 3 + 50) = 103.
    auto add = [&](double part) { width += (width > 0 ? PopupRowMetrics::metadataSpacing * unit : 0) + part; };
    if (parts.timestamp) add(rowPainterTextWidth(*parts.timestamp, fonts.subheadline));
    if (parts.snippetLabel) add(rowPainterTextWidth(*parts.snippetLabel, fonts.subheadline));
    if (parts.sourceName) {
        double label = 0;
        if (parts.hasIcon) label += PopupRowMetrics::sourceIconSide * unit;
        if (!iconOnly) {
            const double name = nameWidth >= 0 ? nameWidth : rowPainterTextWidth(*parts.sourceName, fonts.subheadline);
            label += (parts.hasIcon ? 3 * unit : 0) + name;
        }
        add(label);
    }
    return width;
}

// Gives the width an element needs when nothing is cut. The extra points here are drawn again in
// rowPainterMetadataLine(): 1 or 2 between a badge's symbol and its words, and 10 for the type
// tag's capsule, 5 on each side.
double rowPainterNaturalWidth(const PopupRowMetadataElement& element, const RowPainterSourceParts& source,
                              const RowPainterMetadataFonts& fonts, double unit) {
    using Kind = PopupRowMetadataElement::Kind;
    const QString text = QString::fromStdString(element.text);
    switch (element.kind) {
    case Kind::detail:
    // The text goes through the same line clean-up as in drawing; measuring the raw text could
    // give another width than the one drawn.
    case Kind::separator: return rowPainterTextWidth(rowPainterSingleLine(element.text, element.truncation), fonts.subheadline);
    case Kind::source: return rowPainterSourceWidth(source, fonts, unit, false);
    case Kind::pinMark:
    case Kind::editMark:
    case Kind::noteMark: return fonts.symbolSide;
    case Kind::pasteStackBadge: return fonts.symbolSide + 1 * unit + rowPainterTextWidth(text, fonts.subheadlineSemibold);
    case Kind::securityBadge: return fonts.symbolSide + 2 * unit + rowPainterTextWidth(text, fonts.subheadlineMedium);
    case Kind::typeTag: return rowPainterTextWidth(text, fonts.tag) + 10 * unit;
    }
    return 0;
}

// Lays the line out from the leading edge, 8 points apart. When it is too long the detail
// shrinks first (and goes with its dot when next to nothing is left of it), then the source
// keeps only its icon when it has one, else its name shrinks.
std::vector<RowPainterPlaced> rowPainterPlaceMetadata(const std::vector<PopupRowMetadataElement>& elements,
                                                      const RowPainterSourceParts& source,
                                                      const RowPainterMetadataFonts& fonts, const QRectF& line,
                                                      double unit) {
    using Kind = PopupRowMetadataElement::Kind;
    std::vector<RowPainterPlaced> placed;
    for (const auto& element : elements) {
        RowPainterPlaced item;
        // Points into the caller's vector, which works because the loop variable is a reference
        // and not a copy.
        item.element = &element;
        item.natural = rowPainterNaturalWidth(element, source, fonts, unit);
        item.width = item.natural;
        placed.push_back(item);
    }
    const double spacing = PopupRowMetrics::metadataSpacing * unit;
    // The spacer at the end keeps at least 4 points.
    const double available = line.width() - 4 * unit;
    // Sums the shown elements with gaps between them only. It is called again after each change,
    // since hiding an element also frees its gap.
    auto total = [&] {
        double sum = 0;
        int shown = 0;
        for (const auto& item : placed) {
            if (item.hidden) continue;
            sum += item.width;
            ++shown;
        }
        return sum + spacing * std::max(0, shown - 1);
    };
    double excess = total() - available;
    // Shrinks a detail by what the line is too long. With a detail of 120 and an excess of 30 it
    // gets 90; with an excess of 100 only 20 would be left, which is below 24 points, so it is
    // hidden.
    for (std::size_t i = 0; excess > 0 && i < placed.size(); ++i) {
        if (placed[i].element->kind != Kind::detail) continue;
        placed[i].width = std::max(0.0, placed[i].natural - excess);
        if (placed[i].width < 24 * unit) {
            placed[i].hidden = true;
            // The separator after a hidden detail goes too, otherwise the line would show a dot
            // with nothing in front of it.
            if (i + 1 < placed.size() && placed[i + 1].element->kind == Kind::separator) placed[i + 1].hidden = true;
        }
        excess = total() - available;
    }
    for (auto& item : placed) {
        if (excess <= 0) break;
        // A source without an application name, showing just the time or the snippet label, is
        // left at its full width.
        if (item.element->kind != Kind::source || !source.sourceName) continue;
        if (source.hasIcon) {
            item.iconOnly = true;
            item.width = rowPainterSourceWidth(source, fonts, unit, true);
        } else {
            const double fixed = rowPainterSourceWidth(source, fonts, unit, false, 0);
            const double name = rowPainterTextWidth(*source.sourceName, fonts.subheadline);
            // The time and gaps stay whole and the name gives way, down to 24 points. A name of 80
            // with an excess of 30 gets 50; with an excess of 70 it gets 24, and whatever still
            // runs over is clipped when the line is drawn.
            item.width = fixed + std::max(24 * unit, name - excess);
        }
        excess = total() - available;
    }
    double x = line.left();
    for (auto& item : placed) {
        // Hidden elements keep an empty rectangle and use no room, so both drawing and hit testing
        // have to skip them.
        if (item.hidden) continue;
        item.rect = QRectF(x, line.top(), item.width, line.height());
        x += item.width + spacing;
    }
    return placed;
}

// --- drawing helpers ----------------------------------------------------------------------

void rowPainterSymbol(QPainter& painter, const std::string& name, const QRectF& square, const QColor& tint) {
    // The symbol is drawn at a whole number of pixels, at least 1, and takes its size from the
    // square's width. Without a paint device the pixel ratio counts as 1.
    const int side = std::max(1, static_cast<int>(std::lround(square.width())));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPixmap pixmap = SymbolIcons::pixmap(name, QSize(side, side), tint, ratio);
    // The target is in logical units and the source is the pixmap's full pixel rectangle, so a
    // pixmap made for a denser screen is shown at the same size, only sharper.
    painter.drawPixmap(QRectF(square.center().x() - side / 2.0, square.center().y() - side / 2.0, side, side), pixmap,
                       QRectF(pixmap.rect()));
}

// A width or height larger than the given rectangle is allowed and overhangs equally on both
// sides, which rowPainterImageFill() relies on.
QRectF rowPainterCentred(const QRectF& within, double width, double height) {
    return QRectF(within.center().x() - width / 2, within.center().y() - height / 2, width, height);
}

// The skeleton look: a rounded grey bar where text would be.
void rowPainterPlaceholderBar(QPainter& painter, const QRectF& rect, const QColor& color) {
    // The radius is half the height, so a wide rectangle becomes a bar with round ends and a
    // square becomes a dot.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
}

// Draws an image into a rounded tile without distorting it. With fill it covers the tile and the
// clip cuts the overhang; without, it fits inside. An image of 200 by 100 in a tile of 28 by 28 is
// drawn at 56 by 28 or at 28 by 14.
void rowPainterImageFill(QPainter& painter, const QImage& image, const QRectF& tile, double radius, bool fill) {
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(tile, radius, radius);
    // Intersecting keeps the row's own clip in force; replacing it would let the image paint
    // outside the row.
    painter.setClipPath(clip, Qt::IntersectClip);
    const QSizeF source = image.size();
    // An image without an area has no proportions to scale by, so nothing is drawn for it.
    if (source.width() > 0 && source.height() > 0) {
        QSizeF drawn = source.scaled(tile.size(), fill ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(rowPainterCentred(tile, drawn.width(), drawn.height()), image);
    }
    painter.restore();
}

// Paints the leading art for its kind. Loaded pictures come in through the images argument, while
// the art itself says what to draw when there is none.
void rowPainterArt(QPainter& painter, const RowPainterLayout& layout, const PopupRowArt& art,
                   const PopupRowPaintImages& images, const RowPainterColors& colors, const QFont& base) {
    const double u = layout.unit;
    // The column is 28 points wide with the art at its leading edge, centred vertically.
    const QRectF column = layout.art;
    auto leadingSquare = [&](double side) {
        return QRectF(column.left(), column.center().y() - side / 2, side, side);
    };
    const QFont callout = rowPainterFont(FontSpec::style(TextStyle::callout, FontWeight::semibold), base);
    const double calloutSymbol = SymbolIcons::symbolSize(callout);
    painter.setPen(Qt::NoPen);
    switch (art.kind) {
    case PopupRowArt::Kind::colorSwatch: {
        const double side = PopupRowMetrics::swatchSide * u;
        // The swatch is smaller than a tile, so it is shifted to share the tile's centre line with
        // the other rows' art. A swatch of 20 in a tile of 28 moves by (28 - 20) / 2 = 4.
        const QRectF swatch = leadingSquare(side).translated((PopupRowMetrics::tileSide * u - side) / 2, 0);
        const double radius = PopupRowMetrics::swatchCornerRadius * u;
        // Without a colour the swatch is filled with clear, and just its outline shows.
        painter.setBrush(DesignStyle::toQColor(art.swatchColor.value_or(RGBAColor::clearColor())));
        painter.drawRoundedRect(swatch, radius, radius);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colors.ink(PopupRowInk::secondary().withOpacity(0.3)), 0.5 * u));
        // Moving the outline in by half its 0.5 point width keeps the stroke within the swatch's
        // edge.
        painter.drawRoundedRect(swatch.adjusted(0.25 * u, 0.25 * u, -0.25 * u, -0.25 * u), radius, radius);
        break;
    }
    case PopupRowArt::Kind::circleGlyph: {
        const double diameter = PopupRowMetrics::circleGlyphDiameter * u;
        const QRectF circle = leadingSquare(diameter).translated((PopupRowMetrics::tileSide * u - diameter) / 2, 0);
        const QFont iconFont =
            rowPainterFont(FontSpec{std::nullopt, PopupRowMetrics::iconSize, FontWeight::medium, false}, base);
        const double symbolSide = SymbolIcons::symbolSize(iconFont);
        if (art.placeholder) {
            const QColor grey = colors.ink(PopupRowInk::quaternaryFill());
            painter.setBrush(grey);
            painter.drawEllipse(circle);
            // The bar is given a square and so comes out as a dot in place of the symbol. Its grey
            // is translucent and lies over the same grey, which is why it stands out from the
            // circle.
            rowPainterPlaceholderBar(painter, rowPainterCentred(circle, symbolSide * 0.7, symbolSide * 0.7), grey);
            break;
        }
        painter.setBrush(colors.ink(art.tint.withOpacity(art.circleOpacity)));
        painter.drawEllipse(circle);
        rowPainterSymbol(painter, art.symbol, rowPainterCentred(circle, symbolSide, symbolSide), colors.ink(art.tint));
        break;
    }
    case PopupRowArt::Kind::lockedImageTile: {
        const double radius = PopupRowMetrics::tileCornerRadius * u;
        const QRectF tile = leadingSquare(PopupRowMetrics::tileSide * u);
        painter.setBrush(colors.ink(PopupRowInk::quaternaryFill()));
        painter.drawRoundedRect(tile, radius, radius);
        rowPainterSymbol(painter, art.symbol, rowPainterCentred(tile, calloutSymbol, calloutSymbol), colors.ink(art.tint));
        break;
    }
    case PopupRowArt::Kind::image: {
        const double radius = PopupRowMetrics::tileCornerRadius * u;
        const QRectF tile = leadingSquare(PopupRowMetrics::tileSide * u);
        // A thumbnail that is there is drawn whatever the image state says; the state matters only
        // while there is no picture.
        if (!images.thumbnail.isNull()) {
            rowPainterImageFill(painter, images.thumbnail, tile, radius, true);
            break;
        }
        switch (art.imageState) {
        case PopupRowArt::ImageState::loading: {
            painter.setBrush(colors.ink(PopupRowInk::quaternaryFill()));
            painter.drawRoundedRect(tile, radius, radius);
            // A small indeterminate spinner: an open arc.
            const double side = 8 * u;
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(colors.ink(PopupRowInk::secondary()), 1.5 * u, Qt::SolidLine, Qt::RoundCap));
            // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
            // The arc starts at the top and runs 270 degrees round to the right side, leaving the
            // upper right quarter open.
            painter.drawArc(rowPainterCentred(tile, side, side), 90 * 16, 270 * 16);
            break;
        }
        case PopupRowArt::ImageState::failed:
            painter.setBrush(colors.ink(art.tint.withOpacity(0.15)));
            painter.drawRoundedRect(tile, radius, radius);
            rowPainterSymbol(painter, art.symbol, rowPainterCentred(tile, calloutSymbol, calloutSymbol), colors.ink(art.tint));
            break;
        // A state that promises a thumbnail arrives here when no picture was handed over, so it
        // gets the same tile as the placeholder.
        case PopupRowArt::ImageState::thumbnail:
        case PopupRowArt::ImageState::placeholder: {
            const PopupRowInk pink = PopupRowInk::of(SystemColor::pink);
            painter.setBrush(colors.ink(pink.withOpacity(0.15)));
            painter.drawRoundedRect(tile, radius, radius);
            rowPainterSymbol(painter, "photo.fill", rowPainterCentred(tile, calloutSymbol, calloutSymbol), colors.ink(pink));
            break;
        }
        }
        break;
    }
    case PopupRowArt::Kind::file: {
        const QRectF tile = leadingSquare(PopupRowMetrics::tileSide * u);
        // File thumbnails are fitted whole into the tile, unlike image clips, which fill it and
        // lose their edges.
        if (!images.fileThumbnail.isNull()) {
            rowPainterImageFill(painter, images.fileThumbnail, tile, PopupRowMetrics::fileThumbnailCornerRadius * u, false);
        } else {
            rowPainterSymbol(painter, art.symbol, rowPainterCentred(tile, calloutSymbol, calloutSymbol), colors.ink(art.tint));
        }
        break;
    }
    }
}

// Draws the title line, which can hold several texts side by side. It measures them all, hands out
// the width by priority and then draws them in their given order.
void rowPainterPreview(QPainter& painter, const RowPainterLayout& layout, const PopupRowPreview& preview,
                       const RowPainterColors& colors, const QFont& base) {
    // During a rename the title is left blank. The check for an empty list is also needed further
    // down, where the first text is read and the number of gaps is the count minus one.
    if (preview.hiddenForRename || preview.texts.empty()) return;
    const double u = layout.unit;
    const QRectF area = layout.preview;
    const QFont lead = rowPainterFont(preview.texts.front().font, base);
    const QFontMetricsF leadMetrics(lead);
    // Texts side by side share the first text's baseline.
    const double baseline = area.top() + (area.height() - leadMetrics.height()) / 2 + leadMetrics.ascent();

    struct Piece {
        const PopupRowText* text;
        QFont font;
        QString line;
        double natural = 0;
        double width = 0;
    };
    std::vector<Piece> pieces;
    for (const auto& text : preview.texts) {
        Piece piece{&text, rowPainterFont(text.font, base), rowPainterSingleLine(text.text, text.truncation)};
        // Masked texts are measured by the class that also paints them, since their bullets are
        // set differently from plain text.
        piece.natural = text.maskedRuns ? RedactedPreviewTextLayout::naturalWidth(piece.line, true, piece.font)
                                        : rowPainterTextWidth(piece.line, piece.font);
        pieces.push_back(std::move(piece));
    }
    const double spacing = PopupRowMetrics::columnSpacing * u;
    double remaining = area.width() - spacing * static_cast<double>(pieces.size() - 1);
    // The higher priority takes its width first; a lower one keeps at least a little room.
    std::vector<std::size_t> order(pieces.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted and not the pieces, because drawing still needs the order from left to
    // right. The stable sort lets the earlier text go first when priorities are equal.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return pieces[a].text->layoutPriority > pieces[b].text->layoutPriority;
    });
    for (std::size_t rank = 0; rank < order.size(); ++rank) {
        Piece& piece = pieces[order[rank]];
        // Sets aside up to 48 points for each text still waiting, or less if it needs less. With
        // 300 to share at a unit of 1, a first text of 400 beside a second of 100 gets 300 - 48 =
        // 252 and the second gets 48; if the second needs just 30, they get 270 and 30.
        double reserve = 0;
        for (std::size_t later = rank + 1; later < order.size(); ++later) {
            reserve += std::min(pieces[order[later]].natural, 48 * u);
        }
        // The remaining width can be below zero in a narrow row. The inner maximum keeps the upper
        // bound from falling under the lower one, which std::clamp does not allow, and the text
        // then gets no width.
        piece.width = std::clamp(std::min(piece.natural, remaining - reserve), 0.0, std::max(0.0, remaining));
        remaining -= piece.width;
    }
    double x = area.left();
    for (const Piece& piece : pieces) {
        const QColor color = colors.ink(piece.text->ink);
        if (piece.text->placeholder) {
            // The bar is a little over half as tall as the line, so it looks like lowercase text:
            // a font height of 16 gives 8.8, rounded to 9. It is centred near half the ascent
            // above the baseline.
            const double height = std::round(QFontMetricsF(piece.font).height() * 0.55);
            rowPainterPlaceholderBar(painter, QRectF(x, baseline - QFontMetricsF(piece.font).ascent() * 0.5 - height / 2 + 1,
                                                     piece.width, height),
                                     colors.ink(PopupRowInk::quaternaryFill()));
        } else if (piece.text->maskedRuns) {
            // A masked secret: the mask's bullets monospaced, cut on one line like the others.
            const QFontMetricsF metrics(piece.font);
            painter.setPen(color);
            const auto truncation = piece.text->truncation == PopupRowTruncation::middle ? PreviewTruncation::middle
                                                                                         : PreviewTruncation::tail;
            // The extra half pixel keeps a text that fits exactly from being cut because of
            // rounding. The rectangle starts one ascent above the shared baseline, which lines the
            // bullets up with plain text next to them.
            RedactedPreviewTextLayout::paint(painter, QRectF(x, baseline - metrics.ascent(), piece.width + 0.5,
                                                             metrics.lineSpacing()),
                                             {piece.line.toStdString(), true}, piece.font, 1, truncation, false);
        } else {
            painter.setFont(piece.font);
            painter.setPen(color);
            const QString shown = rowPainterElided(piece.line, piece.font, piece.text->truncation, piece.width);
            painter.drawText(QPointF(x, baseline), shown);
        }
        x += piece.width + spacing;
    }
}

// Draws the second line from the places worked out by rowPainterPlaceMetadata(). Each element is
// painted from its rectangle's left edge with the gaps that the measuring functions assumed.
void rowPainterMetadataLine(QPainter& painter, const RowPainterLayout& layout, const ClipboardPopupItemRow& row,
                            const std::vector<PopupRowMetadataElement>& elements, const PopupRowPaintImages& images,
                            const RowPainterColors& colors, const QFont& base) {
    using Kind = PopupRowMetadataElement::Kind;
    const double u = layout.unit;
    const RowPainterMetadataFonts fonts = rowPainterMetadataFonts(base);
    const SourceMetadataLine source = row.sourceLine();
    // The icon counts as present only if it was handed in for this paint, so a row without one
    // reserves no room for it.
    const RowPainterSourceParts parts = rowPainterSourceParts(source, !images.sourceAppIcon.isNull());
    const auto placed = rowPainterPlaceMetadata(elements, parts, fonts, layout.metadata, u);
    const QColor secondary = colors.ink(PopupRowInk::glassSecondary());
    auto text = [&](const QRectF& rect, const QString& line, const QFont& font, const QColor& color,
                    PopupRowTruncation truncation = PopupRowTruncation::end) {
        painter.setFont(font);
        painter.setPen(color);
        // Elides to the rectangle plus half a pixel, so rounding does not put an ellipsis on a
        // text that was given its full width.
        painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         rowPainterElided(line, font, truncation, rect.width() + 0.5));
    };
    auto symbolAt = [&](double x, const QRectF& rect, const std::string& name, const QColor& tint) {
        rowPainterSymbol(painter, name, QRectF(x, rect.center().y() - fonts.symbolSide / 2, fonts.symbolSide, fonts.symbolSide),
                         tint);
    };
    painter.save();
    // Elements that could not shrink enough may reach past the line's end; the clip stops them
    // before the trailing column.
    painter.setClipRect(layout.metadata, Qt::IntersectClip);
    for (const auto& item : placed) {
        if (item.hidden) continue;
        const PopupRowMetadataElement& element = *item.element;
        const QRectF& rect = item.rect;
        switch (element.kind) {
        case Kind::detail:
        case Kind::separator:
            text(rect, rowPainterSingleLine(element.text, element.truncation), fonts.subheadline, colors.ink(element.ink),
                 element.truncation);
            break;
        case Kind::source: {
            double x = rect.left();
            const double spacing = PopupRowMetrics::metadataSpacing * u;
            if (parts.timestamp) {
                const double width = rowPainterTextWidth(*parts.timestamp, fonts.subheadline);
                text(QRectF(x, rect.top(), width + 1, rect.height()), *parts.timestamp, fonts.subheadline, secondary);
                x += width + spacing;
            }
            // The label or name gets all that is left of the element's rectangle, so a name
            // shortened during placing is elided right here.
            if (parts.snippetLabel) {
                text(QRectF(x, rect.top(), std::max(0.0, rect.right() - x), rect.height()), *parts.snippetLabel,
                     fonts.subheadline, secondary);
            } else if (parts.sourceName) {
                if (parts.hasIcon) {
                    const double side = PopupRowMetrics::sourceIconSide * u;
                    const QRectF iconRect(x, rect.center().y() - side / 2, side, side);
                    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
                    // The size is rounded up so that the icon is scaled down into its rectangle,
                    // not stretched.
                    const QPixmap icon = images.sourceAppIcon.pixmap(QSize(int(std::ceil(side)), int(std::ceil(side))), ratio);
                    painter.setRenderHint(QPainter::SmoothPixmapTransform);
                    painter.drawPixmap(iconRect, icon, QRectF(icon.rect()));
                    x += side + 3 * u;
                }
                // When the placing step reduced the source to its icon, the rectangle has no room
                // for a name.
                if (!item.iconOnly) {
                    text(QRectF(x, rect.top(), std::max(0.0, rect.right() - x), rect.height()), *parts.sourceName,
                         fonts.subheadline, secondary);
                }
            }
            break;
        }
        case Kind::pinMark:
        case Kind::editMark:
        case Kind::noteMark: symbolAt(rect.left(), rect, element.symbol, colors.ink(element.ink)); break;
        case Kind::pasteStackBadge:
        case Kind::securityBadge: {
            // A symbol and its words in one tint: the stack's place (1 point apart) or the security level (2).
            const bool stack = element.kind == Kind::pasteStackBadge;
            const QColor tint = colors.ink(element.ink);
            symbolAt(rect.left(), rect, element.symbol, tint);
            // The gap must match the one in rowPainterNaturalWidth(), or the words would be elided
            // or leave a hole before the next element.
            const double x = rect.left() + fonts.symbolSide + (stack ? 1 : 2) * u;
            text(QRectF(x, rect.top(), rect.right() - x + 1, rect.height()), QString::fromStdString(element.text),
                 stack ? fonts.subheadlineSemibold : fonts.subheadlineMedium, tint);
            break;
        }
        case Kind::typeTag: {
            const QFontMetricsF metrics(fonts.tag);
            // The capsule is the text's height plus 1 point above and below, centred on the line.
            // Its width is the whole rectangle, which already includes the tag's padding.
            const double height = std::ceil(metrics.height()) + 2 * u;
            const QRectF capsule(rect.left(), rect.center().y() - height / 2, rect.width(), height);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.ink(element.ink.withOpacity(0.15)));
            painter.drawRoundedRect(capsule, height / 2, height / 2);
            painter.setFont(fonts.tag);
            painter.setPen(colors.ink(element.ink));
            painter.drawText(capsule, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(element.text));
            break;
        }
        }
    }
    painter.restore();
}

// Draws the indicator and the pin button separately, each by its own flag, because the row's state
// decides which of them shows.
void rowPainterTrailing(QPainter& painter, const RowPainterLayout& layout, const PopupRowTrailing& trailing,
                        bool isSelected, const RowPainterColors& colors, const QFont& base) {
    const double u = layout.unit;
    const QRectF column = layout.trailing;
    if (trailing.indicatorVisible) {
        const QString label = QString::fromStdString(trailing.indicatorText);
        const double width = rowPainterIndicatorWidth(trailing, base, u);
        if (trailing.indicator == PopupRowTrailing::Indicator::slotChip) {
            const QFont font =
                rowPainterFont(FontSpec{std::nullopt, PopupStyles::chipFontSize, FontWeight::semibold, false}, base);
            // The chip grows with its font when the text needs more than the usual height.
            const double height = std::max(PopupStyles::chipHeight * u, std::ceil(QFontMetricsF(font).height()));
            // The indicator sits at the column's right edge, so a narrow one leaves its free space
            // towards the text.
            const QRectF chip(column.right() - width, column.center().y() - height / 2, width, height);
            const PopupRowInk pinned = PopupRowInk::of(VLAccent::pinned);
            painter.setPen(Qt::NoPen);
            painter.setBrush(colors.ink(pinned.withOpacity(0.15)));
            painter.drawRoundedRect(chip, 6 * u, 6 * u);
            painter.setFont(font);
            painter.setPen(colors.ink(pinned));
            painter.drawText(chip, Qt::AlignCenter | Qt::TextSingleLine, label);
        } else {
            const QFont font =
                rowPainterFont(FontSpec{std::nullopt, PopupStyles::badgeFontSize, FontWeight::medium, false}, base);
            const double height = PopupStyles::badgeSize * u;
            const QRectF badgeRect(column.right() - width, column.center().y() - height / 2, width, height);
            // Selection, transparency and contrast together decide the badge's fill and digit
            // colour. Both come from one call, so that the digits suit the fill beneath them.
            const auto badge = PopupStyles::numberBadge(isSelected, DesignStyle::systemReduceTransparency(),
                                                        colors.contrast, PopupStyles::resolvedAccent(colors.scheme));
            using Badge = PopupStyles::NumberBadge;
            const double radius = height / 2;
            switch (badge.fill) {
            case Badge::Fill::accent:
                painter.setPen(Qt::NoPen);
                painter.setBrush(DesignStyle::toQColor(PopupStyles::resolvedAccent(colors.scheme)));
                painter.drawRoundedRect(badgeRect, radius, radius);
                break;
            case Badge::Fill::restingOutline:
                painter.setBrush(Qt::NoBrush);
                painter.setPen(QPen(DesignStyle::toQColor(PopupStyles::restingStroke(colors.scheme, colors.contrast)), 1));
                // A pen one pixel wide is centred on its path. Moving the path in by half a pixel
                // keeps the ring inside the badge, and the radius shrinks by the same amount to
                // stay concentric.
                painter.drawRoundedRect(badgeRect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);
                break;
            case Badge::Fill::quaternaryFill:
                painter.setPen(Qt::NoPen);
                painter.setBrush(colors.ink(PopupRowInk::quaternaryFill()));
                painter.drawRoundedRect(badgeRect, radius, radius);
                break;
            }
            QColor digits;
            DesignEnvironment environment;
            environment.colorScheme = colors.scheme;
            environment.contrast = colors.contrast;
            environment.reduceTransparency = DesignStyle::systemReduceTransparency();
            switch (badge.digits) {
            case Badge::Digits::black: digits = Qt::black; break;
            case Badge::Digits::white: digits = Qt::white; break;
            case Badge::Digits::secondaryText: digits = colors.style(VLSecondaryText::resolve(environment)); break;
            // Glass text colours are resolved against the primary text colour, so they go through
            // style() and do not become a QColor directly.
            case Badge::Digits::glassSecondaryText:
                digits = colors.style(VLGlassSecondaryText{true}.resolve(environment));
                break;
            }
            painter.setFont(font);
            painter.setPen(digits);
            painter.drawText(badgeRect, Qt::AlignCenter | Qt::TextSingleLine, label);
        }
    }
    if (trailing.pinButtonActive) {
        const QFont font = rowPainterFont(FontSpec{std::nullopt, PopupRowMetrics::actionIconSize, std::nullopt, false}, base);
        const double side = SymbolIcons::symbolSize(font);
        // The symbol is centred in the same rectangle that pinButtonRect() reports and toolTipAt()
        // tests, so the picture and the active area stay together.
        rowPainterSymbol(painter, trailing.pinSymbol, rowPainterCentred(layout.pinButton, side, side),
                         colors.ink(trailing.pinInk));
    }
}

} // namespace

// Depends on nothing but the font, so all rows drawn with the same base font have the same height.
// The taller of the art tile and the two text lines decides: a tile of 28 and a block of 34 give
// 34 plus the padding above and below.
int ClipboardPopupItemRowPainter::rowHeight(const QFont& base) {
    const double u = rowPainterUnit(base);
    const double block = rowPainterPreviewHeight(base, u) + PopupRowMetrics::previewToMetadataSpacing * u +
                         rowPainterMetadataHeight(base, u);
    const double content = std::max(PopupRowMetrics::tileSide * u, block);
    // Rounded up to a whole pixel, as rounding down could cut off the last line.
    return static_cast<int>(std::ceil(content + 2 * PopupRowMetrics::verticalPadding * u));
}

QRect ClipboardPopupItemRowPainter::pinButtonRect(const QRect& rowRect, const QFont& base) {
    // An indicator width of 0 is enough here, because the button's place does not depend on it.
    // toAlignedRect() rounds outwards, so edges at 10.4 and 32.4 become 10 and 33 and no part of
    // the button is lost.
    return rowPainterLayout(rowRect, base, 0).pinButton.toAlignedRect();
}

// Needs the row and its state because the indicator's width decides where the title ends. It
// measures that width as paint() does, so the result encloses the area in which the title is
// drawn.
QRect ClipboardPopupItemRowPainter::previewRect(const QRect& rowRect, const ClipboardPopupItemRow& row,
                                               const PopupItemRowState& state, const QFont& base) {
    const RowPainterLayout layout =
        rowPainterLayout(rowRect, base, rowPainterIndicatorWidth(row.trailing(state), base, rowPainterUnit(base)));
    return layout.preview.toAlignedRect();
}

// Paints from back to front: background, art, title, second line, trailing column, then the
// selection outline and the copy mark on top. The outer save and restore give the painter back to
// the caller as it came, clip and render hints included.
void ClipboardPopupItemRowPainter::paint(QPainter& painter, const QRect& rowRect, const ClipboardPopupItemRow& row,
                                         const PopupItemRowState& state, const PopupRowPaintImages& images,
                                         const QPalette& palette, ColorScheme scheme, const QFont& base) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The rest of the painting stays inside the row and inside any clip the caller has set.
    painter.setClipRect(rowRect, Qt::IntersectClip);

    const RowPainterColors colors{scheme, DesignStyle::applicationContrast(),
                                  DesignStyle::fromQColor(palette.color(QPalette::WindowText))};
    const PopupItemRowInputs& inputs = row.inputs();
    const PopupRowTrailing trailing = row.trailing(state);
    const RowPainterLayout layout = rowPainterLayout(rowRect, base, rowPainterIndicatorWidth(trailing, base, rowPainterUnit(base)));
    const double u = layout.unit;

    PopupStylesPainting::paintRowBackground(
        painter, QRectF(rowRect),
        PopupStyles::rowBackground(state.isHovering, inputs.isSelected, row.item().isPinned, scheme, colors.contrast, false));

    // The shape is worked out once and passed to each part, so art, title and metadata describe
    // the same kind of clip.
    const PopupRowShape shape = row.rowShape();
    rowPainterArt(painter, layout, row.leadingArt(shape, state), images, colors, base);
    painter.save();
    // Leaves 2 points above and below for glyphs that reach out of the line box, but is exact at
    // the sides, where the neighbouring columns begin.
    painter.setClipRect(layout.preview.adjusted(0, -2 * u, 0, 2 * u), Qt::IntersectClip);
    rowPainterPreview(painter, layout, row.preview(shape, state), colors, base);
    painter.restore();
    rowPainterMetadataLine(painter, layout, row, row.metadataRow(shape, state), images, colors, base);
    rowPainterTrailing(painter, layout, trailing, inputs.isSelected, colors, base);

    if (inputs.isMultiSelected) {
        const double width = PopupRowMetrics::multiSelectionOutlineWidth * u;
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(DesignStyle::toQColor(PopupStyles::resolvedAccent(scheme)), width));
        // Half the outline's width, so that the whole stroke falls inside the row and is not
        // halved by the clip.
        const double inset = width / 2;
        painter.drawRoundedRect(QRectF(rowRect).adjusted(inset, inset, -inset, -inset), PopupStyles::rowCornerRadius * u,
                                PopupStyles::rowCornerRadius * u);
    }
    // Drawn last and centred on the whole row, so it lies over the text.
    if (row.showsCopyCheckmark(state)) {
        const QFont title3 = rowPainterFont(FontSpec::style(TextStyle::title3), base);
        const double side = SymbolIcons::symbolSize(title3, 1.2);
        rowPainterSymbol(painter, "checkmark.circle.fill", rowPainterCentred(QRectF(rowRect), side, side),
                         colors.ink(PopupRowInk::of(VLStatus::positive)));
    }
    painter.restore();
}

// Finds the part under the point with the layout that paint() uses, testing the pin button first,
// then the art and then the second line. An empty result means that there is no tooltip there.
std::optional<QString> ClipboardPopupItemRowPainter::toolTipAt(const QPoint& point, const QRect& rowRect,
                                                               const ClipboardPopupItemRow& row,
                                                               const PopupItemRowState& state, const QFont& base) {
    const PopupRowTrailing trailing = row.trailing(state);
    const double unit = rowPainterUnit(base);
    const RowPainterLayout layout = rowPainterLayout(rowRect, base, rowPainterIndicatorWidth(trailing, base, unit));
    const QPointF at(point);
    // An inactive pin button is not drawn, so it gives no tooltip either.
    if (trailing.pinButtonActive && layout.pinButton.contains(at)) return QString::fromStdString(trailing.pinTooltip);
    const PopupRowShape shape = row.rowShape();
    if (layout.art.contains(at)) {
        const PopupRowArt art = row.leadingArt(shape, state);
        if (art.tooltip) return QString::fromStdString(*art.tooltip);
        // The art column ends the search even without a tooltip, as no other part lies under the
        // point.
        return std::nullopt;
    }
    if (!layout.metadata.contains(at)) return std::nullopt;
    const auto elements = row.metadataRow(shape, state);
    const SourceMetadataLine source = row.sourceLine();
    const RowPainterSourceParts parts = rowPainterSourceParts(source, false);
    const auto placed = rowPainterPlaceMetadata(elements, parts, rowPainterMetadataFonts(base), layout.metadata, unit);
    for (const auto& item : placed) {
        // The gaps between elements belong to none of them, so a point there finds nothing.
        if (item.hidden || !item.rect.contains(at)) continue;
        // A named source application takes its tooltip from the source line; a source element
        // without one falls through to the element's own tooltip.
        if (item.element->kind == PopupRowMetadataElement::Kind::source && parts.sourceName) {
            return QString::fromStdString(source.sourceTooltip());
        }
        if (!item.element->tooltip.empty()) return QString::fromStdString(item.element->tooltip);
    }
    return std::nullopt;
}

} // namespace velmora
