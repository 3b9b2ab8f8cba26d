#include "app/shell/views/QtShellHost.hpp"

#include "app/shell/views/FirstLaunchWindow.hpp"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyle>
#include <QPixmap>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QTimer>

#include <X11/Xlib.h>

namespace velmora {

namespace {

QPalette darkPalette() {
    QPalette palette;
    const QColor window(37, 38, 43), base(28, 29, 33), text(232, 232, 236), mid(70, 72, 80);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(52, 54, 61));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::ToolTipBase, base);
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, QColor(150, 152, 160));
    palette.setColor(QPalette::Highlight, QColor(96, 122, 220));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(140, 165, 255));
    palette.setColor(QPalette::Mid, mid);
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 122, 130));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 122, 130));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 122, 130));
    return palette;
}

} // namespace

QtShellHost::QtShellHost(QObject* parent) : QObject(parent), icon_(makeTrayIcon(false)) {}

QtShellHost::~QtShellHost() { closeWindows(); }

QIcon QtShellHost::makeTrayIcon(bool dark) {
    QPixmap pixmap(64, 64);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = dark ? QColor(235, 235, 240) : QColor(40, 40, 48);
    painter.setPen(QPen(ink, 4));
    painter.setBrush(dark ? QColor(60, 62, 70) : QColor(245, 245, 250));
    painter.drawRoundedRect(QRectF(12, 10, 40, 48), 6, 6);
    painter.setBrush(QColor(90, 110, 200));
    painter.drawRoundedRect(QRectF(22, 4, 20, 12), 3, 3);
    painter.setPen(QPen(QColor(90, 110, 200), 4, Qt::SolidLine, Qt::RoundCap));
    for (int y : {28, 38, 48}) painter.drawLine(20, y, 44, y);
    painter.end();
    return QIcon(pixmap);
}

void QtShellHost::applyAppearance(const std::string& appearance) {
    if (appearance == "system") return;
    QApplication::setStyle(QStyleFactory::create("Fusion"));
    QApplication::setPalette(appearance == "dark" ? darkPalette() : QApplication::style()->standardPalette());
}

void QtShellHost::setupStatusItem(std::function<void()> quit) {
    menu_ = std::make_unique<QMenu>();
    auto* quitAction = menu_->addAction(tr("Quit Velmora"));
    connect(quitAction, &QAction::triggered, this, [quit = std::move(quit)] { quit(); });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logger_.notice("No system tray is available; running without a tray icon");
        return;
    }
    trayIcon_ = std::make_unique<QSystemTrayIcon>(icon_);
    trayIcon_->setContextMenu(menu_.get());
    trayIcon_->setToolTip(QString::fromStdString(toolTip_.empty() ? "Velmora" : toolTip_));
    trayIcon_->show();
}

void QtShellHost::setStatusToolTip(const std::string& text) {
    toolTip_ = text;
    if (trayIcon_) trayIcon_->setToolTip(QString::fromStdString(text));
}

void QtShellHost::flashStatusItem(bool success) {
    if (!trayIcon_) return;
    if (flashTimer_ && flashTimer_->isActive()) return;
    QPixmap pixmap = icon_.pixmap(64, 64);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(success ? QColor(52, 168, 83) : QColor(217, 48, 37));
    painter.drawEllipse(QRectF(34, 34, 28, 28));
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    if (success) {
        painter.drawPolyline(QPolygonF({QPointF(41, 48), QPointF(46, 54), QPointF(55, 42)}));
    } else {
        painter.drawLine(42, 42, 54, 54);
        painter.drawLine(54, 42, 42, 54);
    }
    painter.end();
    trayIcon_->setIcon(QIcon(pixmap));
    if (!flashTimer_) {
        flashTimer_ = std::make_unique<QTimer>();
        flashTimer_->setSingleShot(true);
        connect(flashTimer_.get(), &QTimer::timeout, this, [this] {
            if (trayIcon_) trayIcon_->setIcon(icon_);
        });
    }
    flashTimer_->start(600);
}

void QtShellHost::showNotice(const std::string& title, const std::string& message) {
    if (trayIcon_ && QSystemTrayIcon::supportsMessages()) {
        trayIcon_->showMessage(QString::fromStdString(title), QString::fromStdString(message),
                               QSystemTrayIcon::Warning, 15000);
        return;
    }
    auto call = QDBusMessage::createMethodCall("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                                               "org.freedesktop.Notifications", "Notify");
    call << QString("Velmora") << quint32(0) << QString("dialog-warning") << QString::fromStdString(title)
         << QString::fromStdString(message) << QStringList() << QVariantMap() << qint32(15000);
    const auto reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        logger_.notice("No desktop notification service answered; the notice stays in the log and the tray tooltip");
    }
}

void QtShellHost::showFirstLaunchWindow(bool termsAccepted, std::function<void()> onTermsAccepted,
                                        std::function<void()> onComplete) {
    if (firstLaunchWindow_) return;
    firstLaunchWindow_ = new FirstLaunchWindow(termsAccepted, std::move(onTermsAccepted), std::move(onComplete));
    firstLaunchWindow_->show();
    firstLaunchWindow_->raise();
    firstLaunchWindow_->activateWindow();
}

bool QtShellHost::hasFirstLaunchWindow() const { return !firstLaunchWindow_.isNull(); }

void QtShellHost::closeWindows() {
    if (firstLaunchWindow_) {
        firstLaunchWindow_->hide();
        firstLaunchWindow_->deleteLater();
        firstLaunchWindow_.clear();
    }
}

void QtShellHost::activate() {
    if (!firstLaunchWindow_) return;
    firstLaunchWindow_->show();
    firstLaunchWindow_->raise();
    firstLaunchWindow_->activateWindow();
}

void QtShellHost::notAvailable(const char* what) { logger_.notice("{} is not available in this build yet", {pub(what)}); }

void QtShellHost::showPopup() { notAvailable("The history popup"); }

void QtShellHost::hidePopup(HideRoute) {}

void QtShellHost::openSettings() { notAvailable("The settings window"); }

bool QtShellHost::confirmClearHistory() {
    QMessageBox box(QMessageBox::Warning, tr("Clear clipboard history?"),
                    tr("Clear clipboard history?"), QMessageBox::NoButton);
    box.setInformativeText(tr("Every clip except pinned clips and snippets is moved to Recently Deleted."));
    auto* clear = box.addButton(tr("Clear History"), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == clear;
}

bool QtShellHost::askWhetherBankingWasIntended() {
    QMessageBox box(QMessageBox::Warning, tr("Velmora"), tr("Keep password-protected exports required?"),
                    QMessageBox::NoButton);
    box.setInformativeText(
        tr("Banking mode was on for this computer, which requires a password when exporting clipboard history.\n\n"
           "An earlier version of Velmora could switch Banking mode on without asking. If you did not turn it on "
           "yourself, you can turn it off now. Either way you can change Only allow password-protected exports any "
           "time in Settings › History & Storage."));
    auto* keep = box.addButton(tr("Keep It On"), QMessageBox::AcceptRole);
    box.addButton(tr("Turn It Off"), QMessageBox::RejectRole);
    box.setDefaultButton(keep);
    box.exec();
    return box.clickedButton() == keep;
}

bool QtShellHost::isAccessibilityTrusted() {
    // Synthetic keystrokes need the display's XTEST extension; the display keeps it for its life.
    if (!xtestPresent_) {
        Display* display = XOpenDisplay(nullptr);
        int opcode = 0, event = 0, error = 0;
        xtestPresent_ = display && XQueryExtension(display, "XTEST", &opcode, &event, &error);
        if (display) XCloseDisplay(display);
    }
    return *xtestPresent_;
}

void QtShellHost::exitEventLoop(int status) { QCoreApplication::exit(status); }

} // namespace velmora
