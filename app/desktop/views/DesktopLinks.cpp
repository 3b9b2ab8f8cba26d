/*
 * Builds link openers whose failures come up as a message box, and keeps the one opener the
 * process shares. Work handed to an opener's toMain is queued on the Qt event loop, while
 * showFailure picks a parent window, builds the alert and opens it without waiting for an answer.
 * The alert's copy button reaches back to the same opener through a weak pointer. The shared
 * opener sits in a function-local static, which install() replaces and shared() fills when it is
 * empty.
 */
#include "app/desktop/views/DesktopLinks.hpp"

#include <QApplication>
#include <QClipboard>
#include <QGridLayout>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace velmora {

namespace {

constexpr int linkAlertWidth = 440;

// Returned by reference, so install() and shared() assign the same slot.
std::shared_ptr<DesktopLinkOpener>& installedLinkOpener() {
    static std::shared_ptr<DesktopLinkOpener> opener;
    return opener;
}

// Over the window the link came from; none (a window of its own) when that is the popup or
// another panel that may hide at any moment.
QWidget* linkAlertParent() {
    // A modal window blocks input to the windows behind it, so the alert has to belong to it to be
    // answerable.
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    QWidget* active = QApplication::activeWindow();
    if (!active || !active->isVisible()) return nullptr;
    const Qt::WindowType type = active->windowType();
    // The type is compared whole: Qt::Popup and Qt::Tool contain the Qt::Window bit, but are
    // different values and give null.
    return type == Qt::Window || type == Qt::Dialog ? active : nullptr;
}

} // namespace

QMessageBox* DesktopLinks::makeFailureAlert(std::weak_ptr<DesktopLinkOpener> opener,
                                            const DesktopLinkOpener::Failure& failure, QWidget* parent) {
    auto* alert = new QMessageBox(parent);
    alert->setObjectName(QStringLiteral("link.open-failure-alert"));
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setIcon(QMessageBox::Warning);
    alert->setWindowTitle(QString::fromStdString(failure.title));
    alert->setText(QString::fromStdString(failure.title));
    alert->setInformativeText(QString::fromStdString(failure.message));
    // Wide enough for the title bar to show the whole title and for a link to stay on few lines.
    if (auto* grid = qobject_cast<QGridLayout*>(alert->layout())) {
        grid->addItem(new QSpacerItem(linkAlertWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    QPushButton* copy = alert->addButton(QString::fromUtf8(DesktopLinkOpener::copyLinkTitle), QMessageBox::ActionRole);
    copy->setObjectName(QStringLiteral("link.copy-button"));
    QPushButton* ok = alert->addButton(QMessageBox::Ok);
    alert->setDefaultButton(copy);
    // Return copies the link, while Escape or closing the window counts as OK.
    alert->setEscapeButton(ok);
    const std::string link = failure.link;
    // The weak pointer keeps an open alert from prolonging the opener's life; an opener already
    // gone ends in the same warning as a refused copy. The warning goes over the alert's parent
    // because pressing a button closes the alert itself.
    QObject::connect(copy, &QPushButton::clicked, alert, [opener = std::move(opener), link, alert] {
        const auto held = opener.lock();
        if (held && held->copyLink(link)) return;
        QMessageBox::warning(alert->parentWidget(), QString::fromUtf8(DesktopLinkOpener::failureTitle),
                             QString::fromUtf8(DesktopLinkOpener::copyRefusedText));
    });
    return alert;
}

std::shared_ptr<DesktopLinkOpener> DesktopLinks::make(std::function<bool(const std::string& text)> copyText) {
    DesktopLinkOpener::Environment environment;
    environment.toMain = [](std::function<void()> work) {
        // Queued even when called on the main thread, so the work runs on a later turn of the
        // event loop, never inside the caller.
        QMetaObject::invokeMethod(qApp, std::move(work), Qt::QueuedConnection);
    };
    environment.copyText = std::move(copyText);
    // showFailure needs the opener that is built from it, so it captures a holder filled after
    // construction. The holder is weak inside: a strong pointer would make the opener own itself
    // through its environment.
    auto opener = std::make_shared<std::weak_ptr<DesktopLinkOpener>>();
    environment.showFailure = [opener](const DesktopLinkOpener::Failure& failure) {
        QWidget* parent = linkAlertParent();
        QMessageBox* alert = makeFailureAlert(*opener, failure, parent);
        // A window of its own comes up over the popup, which stays on top of other windows.
        if (!parent) alert->setWindowFlag(Qt::WindowStaysOnTopHint);
        // Comes after the flag is set, since changing window flags hides a widget that is already
        // shown.
        alert->open();
        alert->raise();
        alert->activateWindow();
    };
    auto made = std::make_shared<DesktopLinkOpener>(std::move(environment));
    *opener = made;
    return made;
}

void DesktopLinks::install(std::shared_ptr<DesktopLinkOpener> opener) { installedLinkOpener() = std::move(opener); }

// After install() with a null pointer, the next call makes a Qt clipboard opener again.
std::shared_ptr<DesktopLinkOpener> DesktopLinks::shared() {
    auto& opener = installedLinkOpener();
    if (!opener) {
        opener = make([](const std::string& text) {
            QClipboard* clipboard = QApplication::clipboard();
            if (!clipboard) return false;
            clipboard->setText(QString::fromStdString(text));
            return true;
        });
    }
    return opener;
}

void DesktopLinks::open(const std::string& link) { shared()->open(link); }

} // namespace velmora
