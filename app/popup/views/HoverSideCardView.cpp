/*
 * Builds the preview card shown beside a clip and draws the callout bubble behind it. The
 * constructor picks a builder by the kind of content; the builder creates child widgets and
 * appends them, top to bottom, to a shared list of sections. The layout step then measures that
 * list, places each widget and records the card's size, so it has to run after the last section is
 * added. An image without metadata skips the list and places its single picture directly. Painting
 * covers only the bubble, as the children draw themselves on top.
 */
#include "app/popup/views/HoverSideCardView.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/views/HoverCardDetails.hpp"
#include "app/popup/views/LinkHoverCardControls.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The payload carries its picture as an untyped pointer, so whoever fills it must store a QImage.
// The result is borrowed: it is null for an empty payload and valid only while the shared
// pointer's object lives.
const QImage* sideCardImage(const std::shared_ptr<const void>& image) {
    return static_cast<const QImage*>(image.get());
}

// Wrapped text gets taller as the column narrows, so a height that depends on the width is asked
// for first. The size hint of a text widget covers one line only and would measure a paragraph far
// too low.
int sideCardIdealHeight(QWidget* widget, int width) {
    if (widget->hasHeightForWidth()) return widget->heightForWidth(width);
    if (widget->layout() != nullptr && widget->layout()->hasHeightForWidth())
        return widget->layout()->totalHeightForWidth(width);
    return widget->sizeHint().height();
}

// A picture scaled to fit its box, clipped to a rounded rectangle.
void sideCardPaintImage(QPainter& painter, const QRect& box, const QImage& image) {
    if (image.isNull() || box.isEmpty()) return;
    // Scales up as well as down. A picture of 400 by 200 in a box of 200 by 150 becomes 200 by
    // 100, with 25 points free above and below.
    const QSize fitted = image.size().scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.x() + (box.width() - fitted.width()) / 2.0,
                        box.y() + (box.height() - fitted.height()) / 2.0, fitted.width(), fitted.height());
    QPainterPath clip;
    // The clip follows the fitted picture, not the box, so the corners are round even where the
    // picture leaves part of the box free.
    clip.addRoundedRect(target, 6, 6);
    painter.setClipPath(clip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
}

} // namespace

// Translates the shape's own list of elements into a Qt path. Angles are handed on unchanged, so
// they must follow Qt's convention: degrees, counted counter-clockwise from three o'clock.
QPainterPath PopupHoverSideCardView::bubblePath(const SideCalloutBubbleShape& shape, const QRectF& rect) {
    QPainterPath path;
    const auto outline = shape.path(PopupRect{{rect.x(), rect.y()}, {rect.width(), rect.height()}});
    if (outline.isEmpty) return path;
    using Kind = SideCalloutBubbleShape::Element::Kind;
    for (const auto& element : outline.elements) {
        switch (element.kind) {
        case Kind::moveTo:
            path.moveTo(element.point.x, element.point.y);
            break;
        case Kind::lineTo:
            path.lineTo(element.point.x, element.point.y);
            break;
        case Kind::arc:
            // Qt wants the square around the circle: a centre of (10, 10) with radius 4 gives a
            // square from (6, 6) with sides of 8.
            path.arcTo(QRectF(element.center.x - element.radius, element.center.y - element.radius, 2 * element.radius,
                              2 * element.radius),
                       element.startAngle, element.sweepAngle);
            break;
        case Kind::close:
            path.closeSubpath();
            break;
        }
    }
    return path;
}

PopupHoverSideCardView::PopupHoverSideCardView(const PopupHoverCardRequest& request,
                                               const LinkHoverCardActions& actions, const HoverCardColors& colors,
                                               QWidget* parent)
    : QWidget(parent), request_(request), actions_(actions), colors_(colors) {
    setObjectName(QStringLiteral("vavidiruz-popup.hover-preview"));
    setAccessibleName(QStringLiteral("Clip Preview"));
    // The bubble does not fill the widget's rectangle, so the corners and the strip beside the
    // arrow have to stay see-through.
    setAttribute(Qt::WA_TranslucentBackground);
    const auto& content = request_.content;
    switch (content.kind) {
    case PopupHoverPreviewPayload::Kind::image: {
        const QImage* image = sideCardImage(content.image);
        // A missing picture becomes a null image, which buildImage gives a default size instead of
        // failing.
        buildImage(image != nullptr ? *image : QImage());
        break;
    }
    case PopupHoverPreviewPayload::Kind::link:
        // A prepared card is preferred. Without one, a card is built from the bare text, and if
        // that yields nothing no section is added.
        if (content.linkCard) {
            buildLink(*content.linkCard);
        } else if (auto card = LinkHoverCardModel::build(content.text, std::nullopt, std::nullopt, false)) {
            buildLink(*card);
        }
        break;
    case PopupHoverPreviewPayload::Kind::clip:
        if (content.clipCard) {
            buildClip(*content.clipCard);
        } else {
            // Stands in when no card model came with the clip: the shortened text under a plain
            // header. What is not set here keeps the model's defaults.
            ClipHoverCardModel card;
            card.headerTitle = "Text";
            card.body.excerpt = ClipHoverCardModel::boundedExcerpt(content.text).excerpt;
            card.footerIcon = "doc.plaintext";
            buildClip(card);
        }
        break;
    }
    // Still empty when no builder ran, as for a link whose text gave no card. Laying out the empty
    // column then supplies the size that the resize below needs.
    if (size_.isEmpty()) layoutColumn(cardPadding);
    resize(size_);
}

// Takes over the badge, since adding it to the row's layout makes the row its parent. The title is
// shortened at its end, the subtitle in its middle, so that both ends of an address stay readable.
QWidget* PopupHoverSideCardView::header(QWidget* badge, const QString& title, const QString& subtitle) {
    auto* row = new QWidget(this);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addWidget(badge, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(2);
    texts->addWidget(new HoverCardText(title, hoverCardFont(TextStyle::caption, FontWeight::semibold), colors_.primary,
                                       1, Qt::ElideRight, row));
    texts->addWidget(
        new HoverCardText(subtitle, hoverCardFont(TextStyle::caption2), colors_.secondary, 1, Qt::ElideMiddle, row));
    layout->addLayout(texts, 1);
    return row;
}

void PopupHoverSideCardView::addDetails() {
    if (!request_.metadata) return;
    sections_.push_back({HoverCardDetails::section(*request_.metadata, colors_, this), 2, true});
    sections_.push_back({new HoverCardDivider(colors_.divider, this), 2, false});
    sections_.push_back(
        {HoverCardDetails::actionBar(*request_.metadata, request_.itemID, actions_, colors_, this), 2, true});
}

// Works in two ways. Without metadata the card takes its size from the picture; with metadata the
// card's width is given and the picture becomes one section above the details.
void PopupHoverSideCardView::buildImage(const QImage& image) {
    if (!request_.metadata) {
        // The picture alone at its own size, at most 300 points a side.
        const QSize fitted = image.isNull()
                                 ? QSize(120, 80)
                                 : (image.width() > imageAloneMaximum || image.height() > imageAloneMaximum
                                        ? image.size().scaled(imageAloneMaximum, imageAloneMaximum, Qt::KeepAspectRatio)
                                        : image.size());
        // The callback holds its own QImage because it runs long after this call has returned.
        // QImage shares its pixels, so the copy costs little.
        auto* picture = new HoverCardPainted(
            fitted.height(), [image](QPainter& painter, const QRect& box) { sideCardPaintImage(painter, box, image); },
            this);
        // The card is always wider by the arrow's gutter, but its content moves right only when
        // the arrow sits on the leading edge. On the other side the gutter simply stays free at
        // the right.
        const int leading = request_.arrowEdge == PopupHoverSidePlacement::ArrowEdge::leading ? arrowGutter : 0;
        picture->setGeometry(leading + imageAlonePadding, imageAlonePadding, fitted.width(), fitted.height());
        size_ = QSize(fitted.width() + 2 * imageAlonePadding + arrowGutter, fitted.height() + 2 * imageAlonePadding);
        return;
    }
    const int width = static_cast<int>(request_.availableCardWidth) - 2 * imageDetailsPadding;
    // Height at full column width, kept from 68 to 150. With a width of 280, a picture of 800 by
    // 400 gets 140, while one of 1000 by 100 would need 28 and gets 68. A tall one is held at 150
    // and drawn narrower.
    const int ideal = image.isNull() ? 68 : std::clamp(image.height() * width / std::max(1, image.width()), 68, 150);
    auto* picture = new HoverCardPainted(
        ideal, [image](QPainter& painter, const QRect& box) { sideCardPaintImage(painter, box, image); }, this);
    // The least height equals the lower bound above, so the measured height is never below it.
    sections_.push_back({picture, 0, false, 68});
    if (request_.metadata) {
        sections_.push_back({HoverCardDetails::section(*request_.metadata, colors_, this), 2, true});
        sections_.push_back({new HoverCardDivider(colors_.divider, this), 2, false});
        sections_.push_back(
            {HoverCardDetails::actionBar(*request_.metadata, request_.itemID, actions_, colors_, this), 2, true});
    }
    layoutColumn(imageDetailsPadding);
}

// Appends the header and title, then at most one of description, loading bars or offer, then the
// address and any details. The append order is the order on screen.
void PopupHoverSideCardView::buildLink(const LinkHoverCardModel& card) {
    // Details take up room, so with them the description is limited to two lines instead of three
    // and the address gets a lower priority.
    const bool hasDetails = request_.metadata.has_value();
    auto* badge = HoverCardBadge::monogram(QString::fromStdString(card.monogram), colors_.accent, colors_, this);
    sections_.push_back(
        {header(badge, QString::fromStdString(card.siteName), QString::fromStdString(card.breadcrumbURL)), 2, true});
    auto* title = new HoverCardText(QString::fromStdString(card.title), hoverCardFixedFont(14, FontWeight::semibold),
                                    colors_.primary, 2, Qt::ElideRight, this);
    sections_.push_back({title, 1, true});
    // An existing description wins over the loading state, so a card that is still loading shows
    // its text, not bars. An empty description counts as none.
    if (card.descriptionText && !card.descriptionText->empty()) {
        auto* description =
            new HoverCardText(QString::fromStdString(*card.descriptionText), hoverCardFont(TextStyle::subheadline),
                              colors_.secondary, hasDetails ? 2 : 3, Qt::ElideRight, this);
        sections_.push_back({description, 0, false, description->lineHeight()});
    } else if (card.isLoading) {
        QColor bar = colors_.primary;
        bar.setAlphaF(0.1f);
        auto* bars = new HoverCardPainted(
            24,
            [bar](QPainter& painter, const QRect& box) {
                // Two bars of 9 points with a gap of 6 make up the height of 24. The second is at
                // most 196 wide, and shorter in a narrow box.
                painter.setPen(Qt::NoPen);
                painter.setBrush(bar);
                painter.drawRoundedRect(QRectF(0, 0, box.width(), 9), 4, 4);
                painter.drawRoundedRect(QRectF(0, 15, std::min(196, box.width()), 9), 4, 4);
            },
            this);
        bars->setObjectName(QStringLiteral("vavidiruz-popup.hover-preview.loading"));
        sections_.push_back({bars, 0, false, 24});
    } else if (QWidget* offer = LinkHoverCardDetailsOffer::make(card, actions_, colors_, this)) {
        // Reached only when an offer was made; a null result adds no section and leaves the
        // divider right below the title.
        sections_.push_back({offer, 2, true});
    }
    sections_.push_back({new HoverCardDivider(colors_.divider, this), 2, false});
    sections_.push_back({new LinkHoverCardAddressLink(card, actions_, colors_, this), hasDetails ? 1 : 2, true});
    if (hasDetails) {
        sections_.push_back({HoverCardDetails::section(*request_.metadata, colors_, this), 2, true});
        sections_.push_back(
            {HoverCardDetails::actionBar(*request_.metadata, request_.itemID, actions_, colors_, this), 2, true});
    }
    layoutColumn(cardPadding);
}

void PopupHoverSideCardView::buildClip(const ClipHoverCardModel& card) {
    using BadgeKind = ClipHoverCardModel::Badge::Kind;
    const auto& badge = card.badge;
    // The header needs a real badge, so a new badge kind needs its own case in the switch below,
    // or this null would be passed on.
    HoverCardBadge* badgeView = nullptr;
    const QString symbol = QString::fromStdString(badge.symbolName);
    switch (badge.kind) {
    case BadgeKind::symbol:
        badgeView = new HoverCardBadge(
            HoverCardBadge::Shape::disc, symbol,
            hoverCardQColor(
                VLContentTint::forType(badge.contentType, colors_.scheme, colors_.contrast).resolve(colors_.scheme)),
            QImage(), colors_, this);
        break;
    // Ignores the model's symbol name and content type: this kind has a fixed symbol, and its tint
    // changes only with scheme and contrast.
    case BadgeKind::jsonSymbol: {
        const RGBAColor tint = colors_.contrast == ColorSchemeContrast::increased
                                   ? VLAccent::highContrast(VLAccent::data, colors_.scheme)
                                   : VLAccent::data.resolve(colors_.scheme);
        badgeView = new HoverCardBadge(HoverCardBadge::Shape::disc, QStringLiteral("curlybraces"),
                                       hoverCardQColor(tint), QImage(), colors_, this);
        break;
    }
    case BadgeKind::fileExtension:
        // Uses the thumbnail only if it exists and holds pixels; otherwise the file gets a disc
        // tinted by its extension. The badge keeps its own image, so the borrowed pointer is not
        // needed afterwards.
        if (const QImage* thumbnail = sideCardImage(badge.thumbnail); thumbnail != nullptr && !thumbnail->isNull()) {
            badgeView =
                new HoverCardBadge(HoverCardBadge::Shape::thumbnail, symbol, QColor(), *thumbnail, colors_, this);
        } else {
            badgeView = new HoverCardBadge(
                HoverCardBadge::Shape::disc, symbol,
                hoverCardQColor(VLFileTint::forExtension(badge.fileExtension).resolve(colors_.scheme)), QImage(),
                colors_, this);
        }
        break;
    case BadgeKind::colorSwatch:
        badgeView = new HoverCardBadge(HoverCardBadge::Shape::swatch, symbol, hoverCardQColor(badge.color), QImage(),
                                       colors_, this);
        break;
    }
    sections_.push_back(
        {header(badgeView, QString::fromStdString(card.headerTitle), QString::fromStdString(card.headerSubtitle)), 2,
         true});
    addClipBody(card.body);
    sections_.push_back({new HoverCardDivider(colors_.divider, this), 2, false});
    if (request_.metadata) {
        sections_.push_back({HoverCardDetails::section(*request_.metadata, colors_, this), 2, true});
        sections_.push_back(
            {HoverCardDetails::actionBar(*request_.metadata, request_.itemID, actions_, colors_, this), 2, true});
    } else {
        // Without metadata there is no details section, so an icon and a short text close the card
        // instead.
        auto* footer = new QWidget(this);
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        const QFont footerFont = hoverCardFont(TextStyle::caption2, std::nullopt, card.isFooterMonospaced);
        // Name and colour are captured by value, because the model may be a local of the
        // constructor that is gone by the time the icon is painted.
        auto* glyph = new HoverCardPainted(
            12,
            [name = card.footerIcon, color = colors_.secondary](QPainter& painter, const QRect&) {
                painter.drawPixmap(QPoint(0, 2), SymbolIcons::pixmap(hoverCardSymbol(name), QSize(11, 11), color,
                                                                     painter.device()->devicePixelRatioF()));
            },
            footer);
        // The block's size hint has a width of zero, so without a fixed width the row would leave
        // the icon no room.
        glyph->setFixedWidth(12);
        row->addWidget(glyph, 0, Qt::AlignTop);
        row->addWidget(new HoverCardText(QString::fromStdString(card.footerText), footerFont, colors_.secondary, 3,
                                         Qt::ElideMiddle, footer),
                       1);
        sections_.push_back({footer, 2, true});
    }
    layoutColumn(cardPadding);
}

// Adds exactly one section for each kind handled here, with priority 0 and no fixed height, unlike
// the header and footer around it. A new kind without a case would leave the card without a body.
void PopupHoverSideCardView::addClipBody(const ClipHoverCardModel::Body& body) {
    using Kind = ClipHoverCardModel::Body::Kind;
    switch (body.kind) {
    case Kind::prose: {
        auto* text = new HoverCardText(QString::fromStdString(body.excerpt), hoverCardFont(TextStyle::callout),
                                       colors_.primary, 12, Qt::ElideRight, this);
        // One line is the least height asked for; the text widget shows as many of its lines, up
        // to 12, as fit the height it is given.
        sections_.push_back({text, 0, false, text->lineHeight()});
        return;
    }
    case Kind::monospaced: {
        // The code on a faint rounded panel, 8 points in from its edges.
        auto* block = new QWidget(this);
        auto* inner = new QVBoxLayout(block);
        inner->setContentsMargins(8, 8, 8, 8);
        auto* text =
            new HoverCardText(QString::fromStdString(body.excerpt), hoverCardFixedFont(11.5, FontWeight::regular, true),
                              colors_.primary, 12, Qt::ElideRight, block);
        inner->addWidget(text);
        QColor fill = colors_.secondary;
        fill.setAlphaF(0.08f);
        // Kept out of the block's layout, which would otherwise stack it below the text instead of
        // behind it. It therefore has no size until layoutColumn sets one.
        auto* backdrop = new HoverCardPainted(
            0,
            [fill](QPainter& painter, const QRect& box) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(fill);
                painter.drawRoundedRect(QRectF(box), 6, 6);
            },
            block);
        // Created after the text, it would cover it if it were not moved to the bottom.
        backdrop->lower();
        // This is how layoutColumn finds the backdrop, so the property name must be the same in
        // both places.
        block->setProperty("hoverCardBackdrop", QVariant::fromValue(static_cast<QObject*>(backdrop)));
        // The 16 is the margin of 8 above and below: a line height of 15 gives a least height of
        // 31.
        sections_.push_back({block, 0, false, text->lineHeight() + 16});
        return;
    }
    case Kind::color: {
        auto* box = new QWidget(this);
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        QColor stroke = colors_.secondary;
        stroke.setAlphaF(0.28f);
        auto* bar = new HoverCardPainted(
            44,
            [swatch = hoverCardQColor(body.swatch), stroke](QPainter& painter, const QRect& area) {
                const QRectF rect = QRectF(area).adjusted(0.5, 0.5, -0.5, -0.5);
                painter.setPen(QPen(stroke, 1));
                painter.setBrush(swatch);
                painter.drawRoundedRect(rect, 6, 6);
            },
            box);
        // The size hint alone would let the layout stretch or squeeze the swatch when the box gets
        // another height.
        bar->setFixedHeight(44);
        column->addWidget(bar);
        auto* values = new QHBoxLayout();
        values->setSpacing(8);
        auto* hex =
            new HoverCardText(QString::fromStdString(body.hex), hoverCardFixedFont(14, FontWeight::semibold, true),
                              colors_.primary, 1, Qt::ElideRight, box);
        // Measured with the label's own font, so the value is shown whole; the spare 2 points
        // guard against it being shortened. The second label takes the rest of the row.
        hex->setFixedWidth(QFontMetrics(hex->font()).horizontalAdvance(hex->text()) + 2);
        values->addWidget(hex, 0, Qt::AlignBottom);
        values->addWidget(new HoverCardText(QString::fromStdString(body.rgbLabel), hoverCardFont(TextStyle::caption),
                                            colors_.secondary, 1, Qt::ElideRight, box),
                          1, Qt::AlignBottom);
        column->addLayout(values);
        sections_.push_back({box, 0, false, 44});
        return;
    }
    case Kind::files: {
        // A single name gets larger type and two lines. Shortening in the middle keeps the end of
        // the name, and with it the extension, in view.
        if (body.entries.size() == 1) {
            auto* name = new HoverCardText(QString::fromStdString(body.entries.front()),
                                           hoverCardFixedFont(14, FontWeight::semibold), colors_.primary, 2,
                                           Qt::ElideMiddle, this);
            sections_.push_back({name, 0, false, name->lineHeight()});
            return;
        }
        auto* list = new QWidget(this);
        auto* column = new QVBoxLayout(list);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        for (const auto& entry : body.entries) {
            column->addWidget(new HoverCardText(QString::fromStdString(entry), hoverCardFont(TextStyle::subheadline),
                                                colors_.primary, 1, Qt::ElideMiddle, list));
        }
        // The line appears only when names were left out; a count of 3 reads "+3 more".
        if (body.extraCount >= 1) {
            column->addWidget(new HoverCardText(QStringLiteral("+%1 more").arg(body.extraCount),
                                                hoverCardFont(TextStyle::caption), colors_.secondary, 1, Qt::ElideRight,
                                                list));
        }
        sections_.push_back({list, 0, false, 0});
        return;
    }
    }
}

// Measures all sections at the column's width, lets the bounded layout share out the height, then
// places the widgets from top to bottom and records the card's size.
void PopupHoverSideCardView::layoutColumn(int padding) {
    const int cardWidth = static_cast<int>(request_.availableCardWidth);
    // Stays at least 1, since wrapped text yields no lines for a width of zero or less.
    const int columnWidth = std::max(1, cardWidth - 2 * padding);
    std::vector<BoundedCardHeightLayout::Section> measures;
    for (const auto& section : sections_) {
        const int ideal = sideCardIdealHeight(section.widget, columnWidth);
        // The least height never exceeds the ideal one: a section wanting 30 with a minimum of 44
        // is passed on with 30 for both.
        measures.push_back({static_cast<double>(ideal), static_cast<double>(std::min(ideal, section.minimumHeight)),
                            section.priority, section.isFixedHeight});
    }
    const BoundedCardHeightLayout bound{static_cast<double>(cardWidth), 52, 300};
    const auto result = bound.layout(measures, sectionSpacing, padding);
    const int height = static_cast<int>(std::ceil(result.size.height));
    // Padding at both ends plus one gap fewer than there are sections. The count becomes a double
    // before 1 is taken off, so an empty list gives no gaps instead of wrapping round to a huge
    // unsigned number.
    double used = 2.0 * padding + sectionSpacing * std::max<double>(0, static_cast<double>(sections_.size()) - 1);
    for (const double h : result.heights) used += h;
    const int leading = request_.arrowEdge == PopupHoverSidePlacement::ArrowEdge::leading ? arrowGutter : 0;
    // A column shorter than the card is centred in it.
    double y = padding + std::max(0.0, (height - used) / 2);
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        QWidget* widget = sections_[i].widget;
        // Widgets get whole points, but the running position below adds the exact heights, so
        // rounding does not build up down the column.
        const int h = static_cast<int>(std::floor(result.heights[i]));
        widget->setGeometry(leading + padding, static_cast<int>(std::round(y)), columnWidth, h);
        // Laid out now, so the card can be measured and drawn before it is shown.
        if (QLayout* inner = widget->layout()) inner->setGeometry(QRect(QPoint(0, 0), widget->size()));
        // Only the code block has this property; its backdrop is stretched over the whole block,
        // margins included.
        if (auto backdrop = widget->property("hoverCardBackdrop"); backdrop.isValid()) {
            if (auto* painted = qobject_cast<QWidget*>(backdrop.value<QObject*>()))
                painted->setGeometry(0, 0, columnWidth, h);
        }
        y += result.heights[i] + sectionSpacing;
    }
    // Includes the arrow's gutter on either side, matching the shift applied to the widgets above.
    size_ = QSize(cardWidth + arrowGutter, height);
}

// Fills the full bubble first and strokes the outline over it. The path is built from the widget's
// rectangle, so the size recorded by the layout also decides the bubble's size.
void PopupHoverSideCardView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SideCalloutBubbleShape shape{request_.arrowEdge, request_.arrowTipOffsetFromTop, cornerRadius, 10, 8, 0};
    const QRectF area(rect());
    painter.fillPath(bubblePath(shape, area), colors_.background);
    // Mitred joins keep the bubble's corners pointed where straight edges meet; the raised limit
    // keeps sharp angles from being cut off flat.
    QPen border(colors_.border, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // Inset by half the pen's width, so the one-point border lies inside the widget and is not
    // clipped at its edges.
    painter.drawPath(bubblePath(shape.inset(0.5), area));
}

} // namespace velmora
