/*
 * Assembles the settings window from a sidebar, a toolbar and one pane at a time, and keeps them
 * in step with a window model. A change in the model arrives through onChange at update(), which
 * swaps the pane when the selected tab differs and then rewrites title, mark, scroll target and
 * button states. Sizing runs on its own path: the screen observer calls refit(), which measures
 * the screen, stores the result in contentSize_ and moves the frame if needed. The models are held
 * by unique_ptr while the widgets hang in Qt's parent tree, so the destructor has to take the
 * widgets down first.
 */
#include "app/settings/views/VelmoraSettingsWindow.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/desktop/LocalPairingCapability.hpp"
#include "app/desktop/WebDAVCapability.hpp"
#include "app/settings/SettingsWindowModel.hpp"
#include "app/settings/views/SettingsHistoryButtons.hpp"
#include "app/settings/views/SettingsSidebar.hpp"
#include "app/settings/views/SettingsWindowScreenObserver.hpp"
#include "app/settings/views/SettingsFocusLog.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "app/security/protection/ScreenCaptureProtection.hpp"
#include "core/account/AccountCapability.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWindow>

#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

// Built on first use and shared afterwards, so it does not depend on the order in which static
// objects are initialised.
const Logger& settingsWindowViewLog() {
    static const Logger logger("SettingsWindow");
    return logger;
}

} // namespace

namespace {

// fromUtf8() gets a bare pointer and reads up to the terminating zero, so the case names have to
// be zero-terminated.
QString paneIdentifier(SettingsTab tab) {
    return QStringLiteral("settings.%1-pane").arg(QString::fromUtf8(SettingsTabs::caseName(tab).data()));
}

} // namespace

AdvancedSyncSectionModel::Switches VelmoraSettingsWindow::switchesOfThisRun() {
    AdvancedSyncSectionModel::Switches switches;
    switches.localPairing = LocalPairingCapability::isEnabled();
    switches.webDAV = WebDAVCapability::isEnabled();
    return switches;
}

// Fills the gaps in the sources first, builds the models from them and the widgets from the
// models, and draws last, when the pointers update() follows are set.
VelmoraSettingsWindow::VelmoraSettingsWindow(Sources sources, QWidget* parent)
    : QWidget(parent, Qt::Window), sources_(std::move(sources)) {
    // Checked before anything else because the executor is dereferenced here and again in
    // showPane().
    if (!sources_.main) throw std::invalid_argument("The settings window needs the main executor");
    // The gaps are noted before the fallbacks below fill them; afterwards the switches and the
    // settings would look supplied.
    MissingCollaborators missing;
    missing.note(static_cast<bool>(sources_.switches), "the sync switches", "read from the environment");
    missing.note(sources_.defaults != nullptr, "the settings", "the selected pane is kept for this window only");
    missing.note(static_cast<bool>(sources_.makePane), "the panes", "every pane says it is not available");
    missing.report(Logger("SettingsWindow"), "The settings window");
    if (!sources_.switches) sources_.switches = &VelmoraSettingsWindow::switchesOfThisRun;
    logKeyboardFocusWithin(this);
    // sources_.defaults stays a plain pointer in both cases. The fallback is owned by
    // ownDefaults_, which is declared before model_ and therefore destroyed after it.
    if (!sources_.defaults) {
        ownDefaults_ = UserDefaults::makeInMemory();
        sources_.defaults = ownDefaults_.get();
    }
    auto availability = sources_.availability;
    // The fallback captures a copy of the switch source rather than the window, so it does not
    // depend on the window's lifetime. The switches are asked again at each call, not frozen here.
    if (!availability) {
        // What is known here: the Enterprise pane is always listed, the sync switches are the window's.
        availability = [switches = sources_.switches] {
            SettingsSearchAvailability known;
            known.showsEnterprise = true;
            known.isAccountEnabled = AccountCapability::isEnabled();
            const auto on = switches();
            known.isWebDAVEnabled = on.webDAV;
            known.isLocalPairingEnabled = on.localPairing;
            return known;
        };
        Logger("SettingsWindow").notice("The settings search runs without the live availability of optional "
                                        "settings: it finds only those known without the services");
    }

    setObjectName("settings.window");
    advancedModel_ =
        std::make_unique<AdvancedSyncSectionModel>(*sources_.main, sources_.switches, sources_.pairingController);
    model_ = std::make_unique<SettingsWindowModel>(*sources_.defaults, std::move(availability),
                                                   sources_.recordTelemetry);

    // One child holds all the visible parts, so the destructor can remove them with a single
    // delete.
    content_ = new QWidget(this);
    content_->setObjectName("settings.content");
    sidebar_ = new SettingsSidebar(*model_);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setObjectName("settings.divider");

    auto* detail = new QWidget;
    detail->setObjectName("settings.detail");
    // The buttons only talk to the model. The pane and the buttons' own enabled states are changed
    // in update().
    historyButtons_ = new SettingsHistoryButtons([this] { model_->goBack(); }, [this] { model_->goForward(); });
    paneTitle_ = new DesignLabel(QString(), FontSpec::style(TextStyle::headline));
    paneTitle_->setObjectName("settings.pane-title");
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 8, 12, 8);
    toolbar->setSpacing(8);
    toolbar->addWidget(historyButtons_);
    toolbar->addWidget(paneTitle_, 1);
    paneHolder_ = new QVBoxLayout;
    paneHolder_->setContentsMargins(0, 0, 0, 0);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    detailLayout->setSpacing(0);
    detailLayout->addLayout(toolbar);
    detailLayout->addLayout(paneHolder_, 1);

    auto* columns = new QHBoxLayout(content_);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(sidebar_);
    columns->addWidget(divider);
    columns->addWidget(detail, 1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content_);

    // Gives the window its default fixed size before any screen has been measured.
    applySize(contentSize_);
    screenObserver_ = new SettingsWindowScreenObserver(*this, [this] { refit(); });
    // Connected only now, since update() dereferences the title, the history buttons and the
    // sidebar without checking them.
    model_->onChange = [this] { update(); };
    update();
}

// The callback is cleared first, so a model change during the teardown cannot reach update() while
// the widgets are going.
VelmoraSettingsWindow::~VelmoraSettingsWindow() {
    model_->onChange = nullptr;
    // The panes read the models to the end: they go first.
    delete content_;
    content_ = nullptr;
}

// Can be called for any model change: while the tab stays the same the pane is kept, with whatever
// the user has entered in it, and only its surroundings are rewritten.
void VelmoraSettingsWindow::update() {
    if (!content_) return;
    const SettingsTab tab = model_->selectedTab();
    // The null check matters on the first call: paneTab_ starts as general, so with general
    // selected a comparison of tabs alone would build no pane at all.
    if (!pane_ || tab != paneTab_) showPane(tab);
    const QString title = QString::fromStdString(model_->title());
    setWindowTitle(title);
    paneTitle_->setText(title);
    pane_->setAccessibleName(title + " pane");
    pane_->setMarkedRow(markedRowTitle());
    // An unchanged target is not set again, so an update made for another reason leaves the pane's
    // target alone.
    if (pane_->scrollTarget() != model_->scrollTarget()) pane_->setScrollTarget(model_->scrollTarget());
    historyButtons_->setStates(model_->canGoBack(), model_->canGoForward());
    sidebar_->showSelectedTab();
}

// Replaces the pane. pane_ is null from the removal until the new pane is complete, and never null
// on return, because a missing pane becomes a placeholder.
void VelmoraSettingsWindow::showPane(SettingsTab tab) {
    if (pane_) {
        // Deleted later: the change may come from a control of the pane itself.
        paneHolder_->removeWidget(pane_);
        // Taking a widget out of a layout neither hides nor deletes it; without this the old pane
        // would stay visible until the event loop deletes it.
        pane_->hide();
        pane_->deleteLater();
        pane_ = nullptr;
    }
    // The section was added to the pane being given up, so the pointer must not outlive the
    // switch.
    advanced_ = nullptr;
    SettingsForm* pane = sources_.makePane ? sources_.makePane(tab) : nullptr;
    if (!pane) pane = placeholderPane(tab);
    // A name given by the factory wins; the identifier made from the tab is only the default.
    if (pane->objectName().isEmpty()) pane->setObjectName(paneIdentifier(tab));
    // Decided while the pane is being built; the section goes in after whatever the factory has
    // put there.
    if (tab == SettingsTab::accountSync && advancedModel_->isShown()) {
        advanced_ = new AdvancedSyncSectionView(*advancedModel_, *sources_.main, sources_.webDAV);
        pane->addSection(advanced_);
        advanced_->refresh();
    }
    pane_ = pane;
    paneTab_ = tab;
    settingsWindowViewLog().info("Settings window shows {}", {pub(SettingsTabs::title(tab))});
    paneHolder_->addWidget(pane_);
    pane_->setMarkedRow(markedRowTitle());
    pane_->setScrollTarget(model_->scrollTarget());
    // A child added to a window already on screen does not appear at once by itself. In a hidden
    // window, showing the window shows the pane too.
    if (isVisible()) pane_->show();
}

// The form is returned without a parent; showPane() puts it into the holder's layout, which gives
// it one.
SettingsForm* VelmoraSettingsWindow::placeholderPane(SettingsTab tab) const {
    auto* form = new SettingsForm;
    auto* state = new SettingsEmptyState(QString::fromUtf8(SettingsTabs::symbol(tab).data()),
                                         QString::fromStdString(SettingsTabs::title(tab)),
                                         QString::fromUtf8(unavailablePaneText));
    state->setObjectName("settings.pane-unavailable");
    form->addWidget(state);
    return form;
}

namespace {

// Passes position and size rather than corners, since QRect::right() is one less than x plus
// width.
SettingsWindowFit::Rect settingsWindowRect(const QRect& rect) {
    return SettingsWindowFit::Rect{rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

// Empty when no row was searched for, and passing that on to the pane replaces an earlier mark.
std::optional<QString> VelmoraSettingsWindow::markedRowTitle() const {
    if (const auto& row = model_->searchedRow()) return QString::fromStdString(*row);
    return std::nullopt;
}

void VelmoraSettingsWindow::present() {
    if (advanced_) advanced_->refresh();
    // Read before show(), after which the window would count as visible and the opening could no
    // longer be told apart.
    const bool opening = !isVisible();
    if (opening && !placed_) {
        // The first opening: centred on the usable area of the screen the pointer is on. Later
        // openings come back where the user left the window.
        placed_ = true;
        // screenAt() gives null when the pointer is on no known screen. Without a primary screen
        // either, the window is shown unmoved and still counts as placed.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) {
            const auto at = SettingsWindowFit::centred(settingsWindowRect(frameGeometry()),
                                                       settingsWindowRect(screen->availableGeometry()));
            move(at.x, at.y);
        }
    }
    // show() delivers showEvent() before it returns, so the model and the sidebar are up to date
    // when the section gets the keyboard below.
    show();
    raise();
    activateWindow();
    // Only for an opening: bringing an open window to the front leaves the keyboard focus inside
    // it where it was.
    if (opening && advanced_) advanced_->focusInitialItem();
}

void VelmoraSettingsWindow::refit() {
    // There is no window handle until the native window exists, so an early call measures the
    // primary screen.
    QScreen* screen = windowHandle() ? windowHandle()->screen() : nullptr;
    if (!screen) screen = QGuiApplication::primaryScreen();
    std::optional<SettingsWindowFit::Screen> measured;
    if (screen) {
        const QRect usable = screen->availableGeometry();
        const QRect frame = frameGeometry();
        const QRect inner = geometry();
        // The decoration is the difference between frame and content: a frame of 908 by 640 around
        // 900 by 600 gives 8 and 40. Negative differences count as zero.
        measured = SettingsWindowFit::Screen{usable.width(), usable.height(),
                                             std::max(0, frame.width() - inner.width()),
                                             std::max(0, frame.height() - inner.height())};
    }
    // An empty result means the present size stays.
    if (const auto next = SettingsWindowFit::refit(measured, contentSize_)) applySize(*next);
    // Framed now by the window manager, which may have put it elsewhere: all of it on the screen.
    if (screen) {
        // Built from the size just asked for plus the decoration, so it does not rely on the
        // resize having taken effect. With contentSize_ at 900 by 700 and a decoration of 8 and
        // 40, the frame checked is 908 by 740.
        const QRect frame(frameGeometry().topLeft(), QSize(contentSize_.width, contentSize_.height) +
                                                         (frameGeometry().size() - geometry().size()));
        if (const auto at = SettingsWindowFit::keptOnScreen(settingsWindowRect(frame),
                                                            settingsWindowRect(screen->availableGeometry()))) {
            move(at->x, at->y);
        }
    }
}

// The one place that writes contentSize_, which keeps it equal to the fixed size. Fixing minimum
// and maximum together also stops the user from resizing the window.
void VelmoraSettingsWindow::applySize(const SettingsWindowFit::Size& size) {
    contentSize_ = size;
    setFixedSize(size.width, size.height);
}

void VelmoraSettingsWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; they are not a new appearance for the model.
    if (event->spontaneous()) return;
    if (!askedForCaptureExclusion_) {
        // Refused on this desktop, which says so in the log; nothing is claimed to the user.
        askedForCaptureExclusion_ = true;
        ScreenCaptureProtection::excludeFromScreenCapture();
    }
    // The model goes first, so that the sidebar redraws from what it has just brought up to date.
    model_->appeared();
    sidebar_->refresh();
}

void VelmoraSettingsWindow::closeEvent(QCloseEvent* event) {
    event->accept();
    // Told directly, while the owner's onClosed waits for the event loop.
    advancedModel_->windowClosed();
    // Told once the window is gone from the screen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Looked up on delivery, so a handler set or cleared in the meantime counts. The
            // queued call has the window as its context, and Qt drops it if the window is
            // destroyed first.
            if (onClosed) onClosed();
        },
        Qt::QueuedConnection);
}

} // namespace velmora
