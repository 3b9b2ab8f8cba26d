#include "platform/foundation/Logger.hpp"
#include "platform/qt/QtMainExecutor.hpp"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <memory>

namespace {

// The tray icon: a clipboard, drawn so the shell needs no image files.
QIcon makeTrayIcon() {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 48), 4));
    painter.setBrush(QColor(245, 245, 250));
    painter.drawRoundedRect(QRectF(12, 10, 40, 48), 6, 6);
    painter.setBrush(QColor(90, 110, 200));
    painter.drawRoundedRect(QRectF(22, 4, 20, 12), 3, 3);
    painter.setPen(QPen(QColor(90, 110, 200), 4, Qt::SolidLine, Qt::RoundCap));
    for (int y : {28, 38, 48}) painter.drawLine(20, y, 44, y);
    painter.end();
    return QIcon(pixmap);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Velmora");
    QApplication::setQuitOnLastWindowClosed(false);

    velmora::Logger log("VelmoraApp");
    velmora::QtMainExecutor main;

    QMenu menu;
    QObject::connect(menu.addAction(QObject::tr("Quit Velmora")), &QAction::triggered, &app, &QApplication::quit);

    std::unique_ptr<QSystemTrayIcon> trayIcon;
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        trayIcon = std::make_unique<QSystemTrayIcon>(makeTrayIcon());
        trayIcon->setToolTip("Velmora");
        trayIcon->setContextMenu(&menu);
        trayIcon->show();
    } else {
        log.notice("No system tray is available; running without a tray icon");
    }

    return QApplication::exec();
}
