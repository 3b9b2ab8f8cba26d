/*
 * Turns left-button presses on the popup's drag areas into moves of its window. A press that
 * `regions_` accepts sets `claimed_` and starts `session_`; later moves give the session screen
 * positions and apply the origin it returns, and the release ends both. While a press is claimed,
 * its mouse events are consumed, so the control under the pointer does not see half of a drag.
 */
#include "app/popup/views/PopupWindowDragOverlay.hpp"

#include "app/desktop/views/ScreenCoordinates.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace velmora {

namespace {

// Matching the prefix also covers platform names such as "wayland-egl".
bool dragOverlayCompositorPlacesWindows() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

} // namespace

PopupWindowDragOverlay::PopupWindowDragOverlay(QWidget* content, PopupWindowDragRegions& regions)
    : QObject(content), content_(content), regions_(regions) {
    // On the first movement: closing the detail pane no longer returns to an origin from before the drag.
    session_.onDragStarted = [this] {
        if (auto* panel = qobject_cast<ClipboardPopupPanel*>(content_ ? content_->window() : nullptr)) {
            panel->clearSavedOriginBeforeDetailPane();
        }
        if (onDragStarted_) onDragStarted_();
    };
    // The filter sits on the application because a filter on the content widget alone would miss
    // presses that its child widgets receive.
    qApp->installEventFilter(this);
}

PopupWindowDragOverlay::~PopupWindowDragOverlay() { qApp->removeEventFilter(this); }

void PopupWindowDragOverlay::setOnDragStarted(std::function<void()> onDragStarted) {
    onDragStarted_ = std::move(onDragStarted);
}

PopupWindowDragRegions::Area PopupWindowDragOverlay::areaOf(QWidget* content, QWidget* widget) {
    // Guarded pointers let the returned function outlive both widgets; it then answers with no
    // area.
    QPointer<QWidget> root(content);
    QPointer<QWidget> view(widget);
    return [root, view]() -> std::optional<WindowPositioner::Rect> {
        if (root == nullptr || view == nullptr || view->window() != root->window()) return std::nullopt;
        if (!view->isVisibleTo(root->window()) || !view->isVisible()) return std::nullopt;
        // Both origins are taken in the window and subtracted, which gives content coordinates: a
        // widget at (30, 50) with the content at (10, 10) yields (20, 40). This is worked out at
        // each call, so it follows layout changes.
        const QPoint origin = view->mapTo(root->window(), QPoint(0, 0)) - root->mapTo(root->window(), QPoint(0, 0));
        return WindowPositioner::Rect{static_cast<double>(origin.x()), static_cast<double>(origin.y()),
                                      static_cast<double>(view->width()), static_cast<double>(view->height())};
    };
}

bool PopupWindowDragOverlay::eventFilter(QObject* watched, QEvent* event) {
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    // An application filter also sees other windows and objects that are not widgets; those events
    // pass through.
    if (content_ == nullptr || widget == nullptr || widget->window() != content_->window()) return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    QWidget* window = content_->window();
    const QPointF global = mouse->globalPosition();
    // Screen positions are used because widget coordinates would shift as the window moves under
    // the pointer.
    const WindowPositioner::Point screen{global.x(), global.y()};

    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton) return false;
        const QPointF local = content_->mapFromGlobal(global);
        if (!regions_.claimsPress({local.x(), local.y()}, window->width(), window->height(), isEnabled())) return false;
        claimed_ = true;
        session_.press(screen, {static_cast<double>(window->x()), static_cast<double>(window->y())});
        return true;
    }
    if (!claimed_) return false;
    if (type == QEvent::MouseMove) {
        const auto origin = session_.drag(screen);
        // No origin means there is nothing to move yet; the event still belongs to the claimed
        // press.
        if (!origin) return true;
        if (dragOverlayCompositorPlacesWindows()) {
            // Only the compositor may move the window: it takes the rest of the drag.
            claimed_ = false;
            session_.release();
            if (QWindow* handle = window->windowHandle()) handle->startSystemMove();
            return true;
        }
        window->move(static_cast<int>(std::lround(origin->x)), static_cast<int>(std::lround(origin->y)));
        return true;
    }
    // The release: a window that moved is brought back inside a screen near the pointer.
    claimed_ = false;
    const bool moved = session_.release();
    if (moved) {
        if (auto* panel = qobject_cast<ClipboardPopupPanel*>(window)) {
            panel->keepOnScreen(ScreenCoordinates::toGlobal(global, ScreenCoordinates::primaryGeometry()));
        }
    }
    return true;
}

} // namespace velmora
