#pragma once

#include "app/popup/hover/LinkHoverCardActions.hpp"
#include "app/popup/hover/PopupHoverSidePanelHost.hpp"
#include "app/popup/hover/SideCalloutBubbleShape.hpp"
#include "app/popup/views/HoverCardParts.hpp"

#include <QWidget>

#include <vector>

class QPainterPath;

namespace velmora {

// The hover card: a bubble whose arrow points back at the hovered row,
// holding an image, a link card or a clip card, each optionally followed by
// the clip's details and actions. Link and clip cards (and an image with
// details) are as wide as they are given and between 52 and 300 points high;
// when their content is taller, the body gives up its room first. The card
// keeps no state: a new one is made for every drawing.
class PopupHoverSideCardView final : public QWidget {
public:
    static constexpr int arrowGutter = 10;
    static constexpr double cornerRadius = 14;
    static constexpr int sectionSpacing = 8;
    static constexpr int cardPadding = 14;
    static constexpr int imageDetailsPadding = 12;
    static constexpr int imageAlonePadding = 8;
    static constexpr int imageAloneMaximum = 300;

    PopupHoverSideCardView(const PopupHoverCardRequest& request, const LinkHoverCardActions& actions,
                           const HoverCardColors& colors, QWidget* parent = nullptr);

    QSize sizeHint() const override { return size_; }
    // The outline in the card's coordinates.
    static QPainterPath bubblePath(const SideCalloutBubbleShape& shape, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void buildImage(const QImage& image);
    void buildLink(const LinkHoverCardModel& card);
    void buildClip(const ClipHoverCardModel& card);
    void addDetails();
    void addClipBody(const ClipHoverCardModel::Body& body);
    QWidget* header(QWidget* badge, const QString& title, const QString& subtitle);
    void layoutColumn(int padding);

    PopupHoverCardRequest request_;
    LinkHoverCardActions actions_;
    HoverCardColors colors_;
    std::vector<HoverCardSection> sections_;
    QSize size_;
};

} // namespace velmora
