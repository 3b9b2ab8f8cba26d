/*
 * Turns the mouse events that reach the sheet into callbacks, each of which may be left unset. A
 * right press starts tracking, moves are reported while it lasts, and a right release or a press
 * of another button ends it. Every handler accepts its event, so none travels on to the parent
 * widget.
 */
#include "app/popup/views/MenuOutsideClickCatcher.hpp"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace velmora {

MenuOutsideClickCatcher::MenuOutsideClickCatcher(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("popup.context-menu.outside"));
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

PopupPoint MenuOutsideClickCatcher::windowPoint(const QPointF& local) const {
    const QPointF inWindow = mapTo(window(), local.toPoint());
    return {inWindow.x(), inWindow.y()};
}

void MenuOutsideClickCatcher::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (event->button() == Qt::RightButton) {
        // Set before the callbacks run, so isTrackingSecondaryPress() already answers true inside
        // them.
        trackingSecondary_ = true;
        // Mapped before onClose, so nothing that closing does to this widget can shift the point.
        const PopupPoint point = windowPoint(event->position());
        if (onClose) onClose();
        if (onSecondaryPressBeneath) onSecondaryPressBeneath(point);
        return;
    }
    trackingSecondary_ = false;
    if (onClose) onClose();
}

void MenuOutsideClickCatcher::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    if (trackingSecondary_ && onSpringDrag) onSpringDrag(windowPoint(event->position()));
}

void MenuOutsideClickCatcher::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    // Releasing another button during a tracked right press is not reported and leaves the
    // tracking on.
    if (event->button() != Qt::RightButton || !trackingSecondary_) return;
    trackingSecondary_ = false;
    if (onSpringRelease) onSpringRelease(windowPoint(event->position()));
}

void MenuOutsideClickCatcher::mouseDoubleClickEvent(QMouseEvent* event) {
    // A second press closes like the first; nothing opens twice.
    mousePressEvent(event);
}

void MenuOutsideClickCatcher::wheelEvent(QWheelEvent* event) { event->accept(); }

void MenuOutsideClickCatcher::contextMenuEvent(QContextMenuEvent* event) {
    // The right press already did what a context-menu request would.
    event->accept();
}

} // namespace velmora
