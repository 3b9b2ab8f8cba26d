/*
 * Builds the settings window as one tab holding a form and its sync section, and drives that
 * section through showing and closing. The section view works on a model owned by the window, and
 * both draw on the sources stored at construction. Showing refreshes the section first, while
 * closing tells the model at once and the outside listener later.
 */
#include "app/shell/views/VelmoraSettingsWindow.hpp"

#include "app/design/views/SettingsComponents.hpp"
#include "app/shell/LocalPairingCapability.hpp"
#include "app/shell/WebDAVCapability.hpp"
#include "platform/qt/QtMenuText.hpp"

#include <QCloseEvent>
#include <QTabWidget>
#include <QVBoxLayout>

#include <stdexcept>
#include <utility>

namespace velmora {

AdvancedSyncSectionModel::Switches VelmoraSettingsWindow::switchesOfThisRun() {
    AdvancedSyncSectionModel::Switches switches;
    switches.localPairing = LocalPairingCapability::isEnabled();
    switches.webDAV = WebDAVCapability::isEnabled();
    return switches;
}

VelmoraSettingsWindow::VelmoraSettingsWindow(Sources sources, QWidget* parent)
    : QWidget(parent, Qt::Window), sources_(std::move(sources)) {
    // Checked before the body dereferences main for the model and the section.
    if (!sources_.main) throw std::invalid_argument("The settings window needs the main executor");
    if (!sources_.switches) sources_.switches = &VelmoraSettingsWindow::switchesOfThisRun;
    setObjectName("settings.window");
    setWindowTitle(title);
    resize(620, 460);
    setMinimumSize(520, 400);

    model_ = std::make_unique<AdvancedSyncSectionModel>(*sources_.main, sources_.switches, sources_.pairingController);
    tabs_ = new QTabWidget;
    tabs_->setObjectName("settings.tabs");
    tabs_->setDocumentMode(true);
    form_ = new SettingsForm;
    form_->setObjectName("settings.sync");
    advanced_ = new AdvancedSyncSectionView(*model_, *sources_.main, sources_.webDAV);
    form_->addSection(advanced_);
    // The tab bar reads '&' as a mnemonic: the title's ampersand is doubled to show as itself.
    tabs_->addTab(form_, menuItemText(accountSyncTabTitle));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 8, 0, 0);
    layout->addWidget(tabs_);
}

// Members are destroyed before QWidget deletes its children, so left to Qt the tabs would outlive
// model_.
VelmoraSettingsWindow::~VelmoraSettingsWindow() {
    // The section reads the model to the end: it goes first.
    delete tabs_;
}

void VelmoraSettingsWindow::present() {
    advanced_->refresh();
    // Read before show(), which makes it true; a window already on screen keeps its keyboard focus
    // where the user left it.
    const bool opening = !isVisible();
    show();
    raise();
    activateWindow();
    if (opening) advanced_->focusInitialItem();
}

void VelmoraSettingsWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    model_->windowClosed();
    // Told once the window is gone from the screen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Queued on this window, the call is dropped if the window is destroyed first;
            // onClosed is tested on delivery, not at closing.
            if (onClosed) onClosed();
        },
        Qt::QueuedConnection);
}

} // namespace velmora
