#include "app/shell/views/QtShellHost.hpp"
#include "app/shell/views/JoinPinboardWindowHost.hpp"

#include "app/design/views/AppearanceController.hpp"
#include "app/desktop/views/DesktopLinks.hpp"
#include "app/desktop/views/ScreenCoordinates.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/security/protection/ScreenCaptureProtection.hpp"
#include "app/design/AppAppearance.hpp"
#include "app/shell/SoundTheme.hpp"
#include "app/shell/statusitem/StatusMenu.hpp"
#include "app/onboarding/OnboardingFlowModel.hpp"
#include "app/onboarding/views/OnboardingViewSupport.hpp"
#include "app/onboarding/views/OnboardingWindow.hpp"
#include "platform/qt/DesktopAnimationSetting.hpp"
#include "app/shell/views/ModalAlertDialog.hpp"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDesktopServices>
#include <QUrl>
#include <QProcess>
#include <QStandardPaths>
#include <QGuiApplication>
#include <QKeySequence>
#include <QtGui/qguiapplication_platform.h>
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
#include <QWidget>

#include "platform/foundation/ProcessInfo.hpp"
#include "platform/qt/EspeakSpeech.hpp"
#include "platform/qt/QtMenuText.hpp"
#include "platform/qt/X11PointerPressMonitor.hpp"

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace velmora {

namespace {

// The palette of a forced appearance, built from the design tokens.
QPalette paletteFor(const std::string& appearance) {
    return DesignPalette::make(appearance == "dark" ? ColorScheme::dark : ColorScheme::light);
}

// How long a sent notice's answer is waited for, off the main thread, before the log says
// that nobody answered.
constexpr int noticeAnswerTimeoutMs = 25000;

} // namespace

QtShellHost::QtShellHost(QObject* parent)
    : QObject(parent),
      panel_(QGuiApplication::palette().color(QPalette::Window).lightness() < 128 ? MenuBarIconRenderer::Panel::dark
                                                                                 : MenuBarIconRenderer::Panel::light),
      popupHost_(std::make_unique<QtPopupPanelHost>()) {}

QtShellHost::~QtShellHost() {
    if (traySelectionAtom_ != 0 && QCoreApplication::instance()) QCoreApplication::instance()->removeNativeEventFilter(this);
    closeWindows();
    // The pairing settings window reads services that outlive the host: it goes with it.
    delete settingsWindow_.data();
    popupHost_->destroyPopupPanel();
    trayIcon_.reset();
    menu_.reset();
}

void QtShellHost::applyAppearance(const std::string& appearance) {
    // The design system decides light or dark (the choice, else the desktop portal, else the
    // desktop's palette) and sets the palette of its tokens.
    if (!appearance_) appearance_ = AppearanceController::withSessionPortal();
    appearance_->apply(fromRawValue<AppAppearance>(appearance).value_or(AppAppearance::system));
    // The animation setting is read with the appearance, at launch, so that no showing of the
    // popup waits for the portal's answers.
    animationSetting();
}

bool QtShellHost::setupStatusItem(StatusItemEvents events) {
    events_ = std::move(events);
    menu_ = std::make_unique<QMenu>();
    menu_->setToolTipsVisible(true);
    connect(menu_.get(), &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        logger_.notice("No system tray is available; running without a tray icon until one appears");
        return false;
    }
    createTrayIcon();
    return true;
}

void QtShellHost::createTrayIcon() {
    trayIcon_ = std::make_unique<QSystemTrayIcon>(
        flash_ ? MenuBarIconRenderer::flashIcon(*flash_, panel_) : MenuBarIconRenderer::statusItemIcon(badge_, panel_));
    trayIcon_->setContextMenu(menu_.get());
    trayIcon_->setToolTip(QString::fromStdString(toolTip_.empty() ? "Velmora" : toolTip_));
    connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (!events_.clicked) return;
        switch (reason) {
        case QSystemTrayIcon::Trigger: events_.clicked(StatusClick::primary); break;
        case QSystemTrayIcon::MiddleClick: events_.clicked(StatusClick::middle); break;
        case QSystemTrayIcon::Context: events_.clicked(StatusClick::secondary); break;
        case QSystemTrayIcon::DoubleClick:
        case QSystemTrayIcon::Unknown: break;
        }
    });
    internTrayAtoms();
    trayRestarted_ = false;
    trayIcon_->show();
}

bool QtShellHost::hasStatusItem() const {
    return trayIcon_ && trayIcon_->isVisible() && !trayRestarted_ && QSystemTrayIcon::isSystemTrayAvailable();
}

bool QtShellHost::reviveStatusItem() {
    if (!menu_ || !QSystemTrayIcon::isSystemTrayAvailable()) return false;
    trayIcon_.reset();
    createTrayIcon();
    return true;
}

void QtShellHost::internTrayAtoms() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection() || traySelectionAtom_ != 0) return;
    xcb_connection_t* connection = x11->connection();
    const auto intern = [connection](const std::string& name) -> std::uint32_t {
        const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.c_str());
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        if (!reply) return 0;
        const std::uint32_t atom = reply->atom;
        std::free(reply);
        return atom;
    };
    traySelectionAtom_ = intern("_NET_SYSTEM_TRAY_S" + std::to_string(DefaultScreen(x11->display())));
    managerAtom_ = intern("MANAGER");
    QCoreApplication::instance()->installNativeEventFilter(this);
}

bool QtShellHost::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) {
    if (eventType != "xcb_generic_event_t" || !trayIcon_) return false;
    auto* event = static_cast<xcb_generic_event_t*>(message);
    if ((event->response_type & ~0x80) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
    if (client->type == managerAtom_ && client->format == 32 && client->data.data32[1] == traySelectionAtom_) {
        trayRestarted_ = true;
    }
    return false; // Qt's own tray tracking sees it too
}

void QtShellHost::setStatusImage(StatusBadge badge) {
    const bool changed = badge != badge_ || flash_;
    badge_ = badge;
    flash_.reset();
    if (trayIcon_ && changed) trayIcon_->setIcon(MenuBarIconRenderer::statusItemIcon(badge, panel_));
}

void QtShellHost::setStatusFlashImage(StatusFlash flash) {
    flash_ = flash;
    if (trayIcon_) trayIcon_->setIcon(MenuBarIconRenderer::flashIcon(flash, panel_));
}

void QtShellHost::setStatusToolTip(const std::string& text) {
    toolTip_ = text;
    if (trayIcon_) trayIcon_->setToolTip(QString::fromStdString(text));
}

void QtShellHost::rebuildMenu() {
    if (!events_.menuRequested) return;
    populateMenu(*menu_, events_.menuRequested());
    logger_.debug("Status menu shown with {} item(s)", {pub(menu_->actions().size())});
}

namespace {

QIcon countBadge(int count, const QPalette& palette) {
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.color(QPalette::Highlight));
    painter.drawEllipse(QRectF(3, 3, 26, 26));
    painter.setPen(palette.color(QPalette::HighlightedText));
    QFont font = painter.font();
    font.setPixelSize(18);
    font.setBold(true);
    painter.setFont(font);
    painter.drawText(QRectF(3, 3, 26, 26), Qt::AlignCenter, QString::number(count));
    painter.end();
    return QIcon(pixmap);
}

// The menu's look for an appearance: separators that show on dark menus too,
// and disabled lines without the etched highlight (white on a dark menu).
void styleMenu(QMenu& menu, const QPalette& base, bool dark) {
    const QColor separator = DesignPalette::separator(dark ? ColorScheme::dark : ColorScheme::light);
    menu.setStyleSheet(QStringLiteral("QMenu::separator { height: 1px; background: rgba(%1, %2, %3, %4); margin: 4px 10px; }")
                           .arg(separator.red())
                           .arg(separator.green())
                           .arg(separator.blue())
                           .arg(separator.alpha()));
    // After the style sheet: polishing a widget for its style sheet puts back the palette the widget had
    // when it was first given one, which for the tray's one menu is that of an earlier opening.
    QPalette palette = base;
    palette.setColor(QPalette::Disabled, QPalette::Light, QColor(0, 0, 0, 0));
    menu.setPalette(palette);
}

void addItems(QMenu& menu, const std::vector<StatusMenuItem>& items, bool dark) {
    for (const auto& item : items) {
        const QString title = menuItemText(item.title);
        switch (item.kind) {
        case StatusMenuItem::Kind::separator:
            menu.addSeparator();
            break;
        case StatusMenuItem::Kind::submenu: {
            auto* submenu = menu.addMenu(title);
            submenu->setToolTipsVisible(true);
            styleMenu(*submenu, menu.palette(), dark);
            addItems(*submenu, item.submenu, dark);
            break;
        }
        case StatusMenuItem::Kind::information:
        case StatusMenuItem::Kind::command: {
            auto* action = menu.addAction(title);
            action->setEnabled(item.isEnabled());
            if (!item.toolTip.empty()) action->setToolTip(QString::fromStdString(item.toolTip));
            if (!item.shortcut.empty()) action->setShortcut(QKeySequence(QString::fromStdString(item.shortcut)));
            if (item.badgeCount > 0) action->setIcon(countBadge(item.badgeCount, menu.palette()));
            if (item.action) {
                // After the menu has closed: an action may open a dialog.
                QObject::connect(action, &QAction::triggered, &menu, [run = item.action] {
                    QTimer::singleShot(0, qApp, run);
                });
            }
            if (!item.subtitle.empty()) {
                auto* subtitle = menu.addAction(menuItemText(item.subtitle));
                subtitle->setEnabled(false);
                QFont font = menu.font();
                font.setPointSizeF(font.pointSizeF() * 0.88);
                subtitle->setFont(font);
            }
            break;
        }
        }
    }
}

} // namespace

void QtShellHost::populateMenu(QMenu& menu, const StatusMenu& model) {
    // Submenus of the previous opening go once their signals have returned.
    for (auto* old : menu.findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) old->deleteLater();
    menu.clear();
    const QPalette base = model.appearance == "dark" || model.appearance == "light" ? paletteFor(model.appearance)
                                                                                  : QApplication::palette();
    const bool dark = base.color(QPalette::Window).lightness() < 128;
    styleMenu(menu, base, dark);
    addItems(menu, model.items, dark);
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
    // Sent without waiting: a notification service that is slow, or a placeholder that never
    // answers, must not hold up the launch or a popup that is open.
    auto* watcher =
        new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, noticeAnswerTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* finished) {
        finished->deleteLater();
        if (finished->isError()) {
            logger_.notice("No desktop notification service answered; the notice stays in the log and the tray tooltip");
        }
    });
}

void QtShellHost::showOnboardingWindow(std::unique_ptr<OnboardingFlowModel> model, ChordKeyRelay& chordKeys) {
    if (onboardingWindow_) return;
    onboardingWindow_ = new OnboardingWindow(std::move(model), &chordKeys);
    onboardingWindow_->setAttribute(Qt::WA_DeleteOnClose);
    // Kept out of screen captures where the desktop allows it (the request logs when it cannot).
    ScreenCaptureProtection::excludeFromScreenCapture();
    onboardingWindow_->setCloseGuard([this] {
        return !windowEvents_.shouldClose || windowEvents_.shouldClose(WindowKind::onboarding);
    });
    // Reduce motion follows the desktop's animation setting.
    OnboardingViewSupport::followDesktopAnimationSetting(onboardingWindow_, animationSetting());
    connect(onboardingWindow_, &QObject::destroyed, this, [this, title = onboardingWindow_->windowTitle().toStdString()] {
        if (windowEvents_.didClose) windowEvents_.didClose(WindowKind::onboarding, title);
    });
    onboardingWindow_->show();
    onboardingWindow_->raise();
    onboardingWindow_->activateWindow();
}

DesktopAnimationSetting& QtShellHost::animationSetting() const {
    if (!animationSetting_) {
        animationSetting_ = std::make_unique<DesktopAnimationSetting>();
    }
    return *animationSetting_;
}

bool QtShellHost::prefersReducedMotion() const { return animationSetting().reducesMotion(); }

bool QtShellHost::hasOnboardingWindow() const { return !onboardingWindow_.isNull(); }

OnboardingWindow* QtShellHost::onboardingWindow() const { return onboardingWindow_.data(); }

void QtShellHost::closeOnboardingWindow() {
    if (onboardingWindow_) onboardingWindow_->closeCompleted();
}

bool QtShellHost::openExternalURL(const std::string& url) {
    // The opener tells a failure itself, once the desktop's opener has answered.
    DesktopLinks::open(url);
    return true;
}

bool QtShellHost::isApplicationActive() const {
    return QGuiApplication::applicationState() == Qt::ApplicationActive;
}

int QtShellHost::regularWindowCount() const {
    int count = 0;
    for (auto* widget : QApplication::topLevelWidgets()) {
        const auto type = widget->windowType();
        if (!widget->isVisible() || type == Qt::Popup || type == Qt::Tool || type == Qt::ToolTip) continue;
        ++count;
    }
    return count;
}

void QtShellHost::setActivationPolicy(bool regular) {
    // Windows of this desktop show in the taskbar by themselves: a tray-only
    // application is one without open windows, which is what the rule leaves.
    logger_.debug("Activation policy: {}", {pub(regular ? "regular" : "tray only")});
}

void QtShellHost::closeWindows() {
    popupHost_->removePopupDismissalMonitors();
    popupHost_->hidePopup(HideRoute::keepFocus);
    // The pairing settings window.
    if (settingsWindow_) settingsWindow_->hide();
    // The onboarding window goes at once: its flow refers to the delegate's shortcuts and key
    // relay, which do not outlive the teardown.
    if (onboardingWindow_) {
        onboardingWindow_->hide();
        delete onboardingWindow_.data();
    }
}

void QtShellHost::activate() {
    if (!onboardingWindow_) return;
    onboardingWindow_->show();
    onboardingWindow_->raise();
    onboardingWindow_->activateWindow();
}

void QtShellHost::notAvailable(const char* what) { logger_.notice("{} is not available in this build yet", {pub(what)}); }

// The settings window: made at its first opening, then shown and hidden.
void QtShellHost::destroySettingsWindow() {
    if (!settingsWindow_) return;
    settingsWindow_->hide();
    delete settingsWindow_.data();
}

bool QtShellHost::openSettings() {
    if (!settingsSources_) {
        logger_.error("The settings window was not given what it is built from");
        notAvailable("The settings window");
        return false;
    }
    if (!settingsWindow_) {
        settingsWindow_ = new VelmoraSettingsWindow(*settingsSources_);
        settingsWindow_->onClosed = [this, title = settingsWindow_->windowTitle().toStdString()] {
            if (windowEvents_.didClose) windowEvents_.didClose(WindowKind::other, title);
        };
    }
    settingsWindow_->present();
    return true;
}

void QtShellHost::setJoinPinboardWindows(std::unique_ptr<JoinPinboardWindowHost> windows) {
    joinPinboardWindows_ = std::move(windows);
}

JoinPinboardWindows* QtShellHost::joinPinboardWindows() const { return joinPinboardWindows_.get(); }

bool QtShellHost::confirmClearHistory(const std::string& message) {
    QMessageBox box(QMessageBox::Warning, tr("Clear clipboard history?"),
                    tr("Clear clipboard history?"), QMessageBox::NoButton);
    box.setInformativeText(QString::fromStdString(message));
    // In front of the popup, which stays on top of other windows.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    auto* clear = box.addButton(tr("Clear History"), QMessageBox::DestructiveRole);
    auto* cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setEscapeButton(cancel);
    box.setDefaultButton(cancel);
    box.exec();
    return box.clickedButton() == clear;
}

ModalAlertResponse QtShellHost::runModalAlert(const ModalAlert& alert) {
    // Said once where the desktop cannot keep a window out of captures.
    if (alert.excludedFromScreenCapture) ScreenCaptureProtection::excludeFromScreenCapture();
    ModalAlertDialog dialog(alert);
    return dialog.run();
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

namespace {

QDBusMessage screenReaderQuestion() {
    auto call = QDBusMessage::createMethodCall("org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties", "Get");
    call << QString("org.a11y.Status") << QString("ScreenReaderEnabled");
    return call;
}

bool screenReaderAnswer(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant().toBool();
}

// Short: nothing must wait long on a bus that does not answer.
constexpr int screenReaderTimeoutMs = 250;

} // namespace

std::optional<ShellHost::Rect> QtShellHost::statusItemFrame() const {
    if (!trayIcon_ || !trayIcon_->isVisible()) return std::nullopt;
    const QRect geometry = trayIcon_->geometry();
    if (geometry.isEmpty()) return std::nullopt;
    return ScreenCoordinates::toGlobal(geometry, ScreenCoordinates::primaryGeometry());
}

bool QtShellHost::isScreenReaderEnabled() {
    return screenReaderAnswer(QDBusConnection::sessionBus().call(screenReaderQuestion(), QDBus::Block,
                                                                 screenReaderTimeoutMs));
}

void QtShellHost::askScreenReaderRunning(std::function<void(bool)> answer) const {
    auto* watcher = new QDBusPendingCallWatcher(
        QDBusConnection::sessionBus().asyncCall(screenReaderQuestion(), screenReaderTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [answer = std::move(answer)](QDBusPendingCallWatcher* finished) {
                         finished->deleteLater();
                         answer(screenReaderAnswer(finished->reply()));
                     });
}

void QtShellHost::announce(const std::string& text, int priority) {
    // Qt offers no announcement event here, so the text is spoken whether or not Velmora is in front.
    // Whether a screen reader runs is asked without waiting: an accessibility bus that does not
    // answer must not hold up the copy or the popup that announces.
    askScreenReaderRunning([text, priority](bool running) {
        if (running) EspeakSpeech::shared().speak(text, priority);
    });
}

void QtShellHost::playSound(const std::string& name) {
    const auto themeName = SoundTheme::themeName(name);
    if (!themeName) return;
    const auto file = SoundTheme::findFile(*themeName, SoundTheme::dataDirectories(ProcessInfo::environment()));
    if (!file) return;
    const auto player = SoundTheme::player(*file, [](const std::string& program) -> std::optional<std::string> {
        const QString path = QStandardPaths::findExecutable(QString::fromStdString(program));
        if (path.isEmpty()) return std::nullopt;
        return path.toStdString();
    });
    if (!player) {
        logger_.debug("No sound player is installed (paplay, pw-play or aplay): feedback stays silent");
        return;
    }
    QStringList arguments;
    for (const auto& argument : player->arguments) arguments << QString::fromStdString(argument);
    QProcess::startDetached(QString::fromStdString(player->program), arguments);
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
