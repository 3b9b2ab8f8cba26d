#pragma once

#include "app/popup/window/PopupResizeEdge.hpp"

#include <QRect>
#include <QWidget>

#include <optional>

namespace velmora {

// Gives the borderless popup resizable edges and corners: a transparent child laid
// over the whole content that takes the pointer only in 5-wide bands along the edges
// and 14 × 14 corners (its mask), shows the matching resize cursor there and resizes
// the window while the user drags, within the window's minimum size and its screen's
// free area. Everything else passes through to the content.
class PopupResizeOverlayView final : public QWidget {
    Q_OBJECT
public:
    explicit PopupResizeOverlayView(QWidget* container);

    static Qt::CursorShape cursorFor(PopupResizeEdge edge);
    static Qt::Edges edgesFor(PopupResizeEdge edge);
    std::optional<PopupResizeEdge> dragEdge() const { return dragEdge_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void followContainer();
    std::optional<PopupResizeEdge> edgeAt(const QPoint& point) const;

    std::optional<PopupResizeEdge> dragEdge_;
    QRect dragStartFrame_;
    QPointF dragStartMouse_;
};

} // namespace velmora
