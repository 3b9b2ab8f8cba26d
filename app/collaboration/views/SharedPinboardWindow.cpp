/*
 * Builds the browser as a parentless top-level widget, centres it on a screen and brings it to the
 * front. Closing the window deletes the view, so the returned pointer must not be used after that.
 */
#include "app/collaboration/views/SharedPinboardWindow.hpp"

#include "app/design/views/DesignStyle.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace velmora::SharedPinboardWindow {

SharedPinboardView* show(SharedPinboardModel::Sources sources, std::optional<Uuid> initialPinboardID,
                         SharedPinboardViewHooks hooks, const QWidget* near) {
    auto* view = new SharedPinboardView(std::move(sources), initialPinboardID, std::move(hooks), nullptr);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowFlag(Qt::Window);
    view->setWindowTitle(QString::fromUtf8(title));
    view->setMinimumSize(DesignStyle::points(640), DesignStyle::points(420));
    view->resize(DesignStyle::points(width), DesignStyle::points(height));
    QScreen* screen = near && near->screen() ? near->screen() : QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        // Subtracts half the view's current size, so the resize has to come first: a 900 × 600
        // pixel view starts 450 left of and 300 above the centre.
        view->move(area.center() - QPoint(view->width() / 2, view->height() / 2));
    }
    view->show();
    view->raise();
    view->activateWindow();
    return view;
}

} // namespace velmora::SharedPinboardWindow
