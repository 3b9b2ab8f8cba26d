#pragma once

#include "app/popup/PopupGeometry.hpp"

#include <QWidget>

#include <functional>

namespace velmora {

// A transparent sheet behind an open menu that takes every press the menu's
// card leaves: a left press closes the menu; a right press closes it too and
// at once offers the point to what lies beneath (a clip row opens its own
// menu there), and the drags and the release of that right press are
// reported for the menu's press-drag-release choice. Scrolling over it is
// swallowed, so the list beneath stays put while the menu is open. A left
// press with Ctrl held is an ordinary click on this desktop. Points are in
// the window's coordinates, origin at its top-left corner.
class MenuOutsideClickCatcher final : public QWidget {
    Q_OBJECT
public:
    explicit MenuOutsideClickCatcher(QWidget* parent = nullptr);

    std::function<void()> onClose;
    std::function<void(PopupPoint)> onSpringDrag;
    std::function<void(PopupPoint)> onSpringRelease;
    // Asked, after the close, to open the menu of what lies under a right
    // press (in window coordinates) as if the press had landed there.
    std::function<void(PopupPoint)> onSecondaryPressBeneath;

    bool isTrackingSecondaryPress() const { return trackingSecondary_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    PopupPoint windowPoint(const QPointF& local) const;

    bool trackingSecondary_ = false;
};

} // namespace velmora
