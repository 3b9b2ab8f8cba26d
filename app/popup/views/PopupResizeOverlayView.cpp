/*
 * Keeps a masked child widget stretched over its container and turns pointer input on the
 * container's margins into window resizing. An event filter on the container re-fits the overlay
 * whenever the container is resized or gains a child. A press either hands the drag to the
 * compositor on Wayland or records the edge, the window frame and the pointer position. Later
 * moves compute the new frame from that record, and the release clears it. While no edge is
 * recorded, moves only choose the cursor.
 */
#include "app/popup/views/PopupResizeOverlayView.hpp"

#include "app/popup/views/ClipboardPopupPanel.hpp"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QRegion>
#include <QScreen>
#include <QWindow>

#include <cmath>
#include <limits>

namespace velmora {

namespace {

// Builds the union of four bands and four corner squares in the overlay's own coordinates;
// overlaps do no harm in a region. With a corner of 14, a 400 × 300 overlay gets its bottom-right
// square at x 386 to 399 and y 286 to 299.
QRegion resizeMarginRegion(const QSize& size) {
    const int w = size.width();
    const int h = size.height();
    const int band = static_cast<int>(PopupResizeGeometry::edgeBand);
    const int corner = static_cast<int>(PopupResizeGeometry::cornerSize);
    QRegion region;
    region += QRect(0, 0, w, band);
    region += QRect(0, h - band, w, band);
    region += QRect(0, 0, band, h);
    region += QRect(w - band, 0, band, h);
    region += QRect(0, 0, corner, corner);
    region += QRect(w - corner, 0, corner, corner);
    region += QRect(0, h - corner, corner, corner);
    region += QRect(w - corner, h - corner, corner, corner);
    return region;
}

} // namespace

PopupResizeOverlayView::PopupResizeOverlayView(QWidget* container) : QWidget(container) {
    setObjectName(QStringLiteral("velmora-popup.resize-overlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt sends moves only while a button is held, and the cursor would not
    // change on hover.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    // The container must not be null: it is used here without a check.
    container->installEventFilter(this);
    followContainer();
    raise();
}

Qt::CursorShape PopupResizeOverlayView::cursorFor(PopupResizeEdge edge) {
    switch (edge) {
    case PopupResizeEdge::top:
    case PopupResizeEdge::bottom: return Qt::SizeVerCursor;
    case PopupResizeEdge::left:
    case PopupResizeEdge::right: return Qt::SizeHorCursor;
    // The F cursor runs from top left to bottom right, the B cursor from top right to bottom left,
    // so opposite corners share a shape.
    case PopupResizeEdge::topLeft:
    case PopupResizeEdge::bottomRight: return Qt::SizeFDiagCursor;
    case PopupResizeEdge::topRight:
    case PopupResizeEdge::bottomLeft: return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

Qt::Edges PopupResizeOverlayView::edgesFor(PopupResizeEdge edge) {
    switch (edge) {
    case PopupResizeEdge::top: return Qt::TopEdge;
    case PopupResizeEdge::bottom: return Qt::BottomEdge;
    case PopupResizeEdge::left: return Qt::LeftEdge;
    case PopupResizeEdge::right: return Qt::RightEdge;
    case PopupResizeEdge::topLeft: return Qt::TopEdge | Qt::LeftEdge;
    case PopupResizeEdge::topRight: return Qt::TopEdge | Qt::RightEdge;
    case PopupResizeEdge::bottomLeft: return Qt::BottomEdge | Qt::LeftEdge;
    case PopupResizeEdge::bottomRight: return Qt::BottomEdge | Qt::RightEdge;
    }
    return {};
}

bool PopupResizeOverlayView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        // A child added later is stacked above the overlay and would cover its margins, so the
        // overlay is raised again.
        followContainer();
    }
    // False lets the container handle the event as usual.
    return false;
}

void PopupResizeOverlayView::followContainer() {
    if (parentWidget() == nullptr) return;
    // The geometry comes first because the mask is built from the overlay's new size.
    setGeometry(parentWidget()->rect());
    setMask(resizeMarginRegion(size()));
    raise();
}

std::optional<PopupResizeEdge> PopupResizeOverlayView::edgeAt(const QPoint& point) const {
    // Tests the pixel's centre, which treats opposite sides alike: in a width of 400, the first
    // pixel (0.5) and the last (399.5) are equally far from their edges.
    return PopupResizeGeometry::edgeAt({point.x() + 0.5, point.y() + 0.5}, width(), height());
}

void PopupResizeOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (dragEdge_) {
        QWidget* window = this->window();
        // Measured from the press in global coordinates, so rounding does not add up over many
        // moves and the window's own movement under the pointer does not distort the distance.
        const QPointF delta = event->globalPosition() - dragStartMouse_;
        PopupResizeGeometry::Limits limits;
        limits.minWidth = window->minimumWidth();
        limits.minHeight = window->minimumHeight();
        // Without a screen the maximum limits keep their defaults.
        if (QScreen* screen = window->screen()) {
            limits.maxWidth = screen->availableGeometry().width();
            limits.maxHeight = screen->availableGeometry().height();
        }
        if (auto* panel = qobject_cast<ClipboardPopupPanel*>(window)) panel->clearSavedOriginBeforeDetailPane();
        const QRect& s = dragStartFrame_;
        const auto frame = PopupResizeGeometry::resized(
            *dragEdge_, {double(s.x()), double(s.y()), double(s.width()), double(s.height())}, delta.x(), delta.y(),
            limits);
        // Rounds to the nearest pixel, where a bare cast would cut toward zero: -10.6 becomes -11
        // rather than -10.
        window->setGeometry(static_cast<int>(std::lround(frame.x)), static_cast<int>(std::lround(frame.y)),
                            static_cast<int>(std::lround(frame.width)), static_cast<int>(std::lround(frame.height)));
        return;
    }
    if (const auto edge = edgeAt(event->position().toPoint())) {
        setCursor(cursorFor(*edge));
    } else {
        unsetCursor();
    }
}

void PopupResizeOverlayView::mousePressEvent(QMouseEvent* event) {
    const auto edge = edgeAt(event->position().toPoint());
    if (!edge || event->button() != Qt::LeftButton) {
        // Leaves the press to the parent widget.
        event->ignore();
        return;
    }
    QWidget* window = this->window();
    // The window handle is null until a native window exists. If the system resize is refused,
    // control falls through to the overlay's own drag.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && window->windowHandle() != nullptr &&
        window->windowHandle()->startSystemResize(edgesFor(*edge))) {
        // Only the compositor may resize the window there: it takes the drag.
        if (auto* panel = qobject_cast<ClipboardPopupPanel*>(window)) {
            panel->clearSavedOriginBeforeDetailPane();
            panel->noteUserResize();
        }
        // dragEdge_ stays empty here, so moves that still arrive do not resize the window a second
        // time.
        return;
    }
    dragEdge_ = edge;
    // geometry() leaves out any window frame, as setGeometry does, so the two can be combined.
    dragStartFrame_ = window->geometry();
    dragStartMouse_ = event->globalPosition();
}

void PopupResizeOverlayView::mouseReleaseEvent(QMouseEvent*) {
    dragEdge_.reset();
    dragStartFrame_ = {};
    dragStartMouse_ = {};
}

void PopupResizeOverlayView::leaveEvent(QEvent*) {
    // During a drag the pointer may leave the narrow margins; the resize cursor stays until the
    // drag is over.
    if (!dragEdge_) unsetCursor();
}

} // namespace velmora
