/*
 * Keeps a frameless, always-on-top tool window placed, sized and remembered between uses, and
 * decides which widget inside it holds the keyboard. Frames are read and set in y-up coordinates
 * through frameYUp and setFrameYUp; setting one brings Qt's move and resize events, and those
 * handlers pull the panel back on screen, inform the width keeper and start a delayed save. Focus
 * requests go through makeFirstResponder, which asks the ownership rules in keyboard_ before
 * touching Qt focus. When nobody holds the keyboard, a deferred call sends it home. The
 * constructor builds the keeper and its window adapter first, and the destructor takes down
 * arbiter, claim and keeper in that order.
 */
#include "app/popup/views/ClipboardPopupPanel.hpp"

#include "app/desktop/views/ScreenCoordinates.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupInlineEditing.hpp"
#include "app/popup/views/FocusArbiter.hpp"
#include "app/popup/views/PopupUptime.hpp"
#include "app/popup/window/PaneWidthKeeper.hpp"
#include "app/popup/window/PopupSizeStep.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <cmath>

namespace velmora {

namespace {

// The panel's frames cross into the geometry rules' coordinates only through ScreenCoordinates.
WindowPositioner::Rect toYUp(const QRect& rect) {
    return ScreenCoordinates::toGlobal(rect, ScreenCoordinates::primaryGeometry());
}

QRect fromYUp(const WindowPositioner::Rect& rect) {
    return ScreenCoordinates::toQt(rect, ScreenCoordinates::primaryGeometry());
}

std::optional<WindowPositioner::ScreenGeometry> panelScreenGeometry(const QScreen* screen) {
    // A widget may have no screen; callers then get nothing and skip their screen-dependent step.
    if (screen == nullptr) return std::nullopt;
    return WindowPositioner::ScreenGeometry{toYUp(screen->geometry()), toYUp(screen->availableGeometry())};
}

// Each move or resize restarts this wait, so a drag with events at 0, 100 and 200 ms leads to one
// write at about 600 ms rather than three.
constexpr int panelFrameSaveDelayMs = 400;

} // namespace

// The panel as the width keeper sees it.
class ClipboardPopupPanel::KeeperWindow final : public PaneWidthKeeperWindow {
public:
    explicit KeeperWindow(ClipboardPopupPanel& panel) : panel_(panel) {}
    WindowPositioner::Rect frame() const override { return panel_.frameYUp(); }
    // The larger of the panel's own floor and what the content needs: 300 and 420 give 420. A
    // widget without a layout may hint -1, which the 0 in the list absorbs.
    double minimumWidth() const override {
        const QWidget* content = panel_.content_;
        const int contentMinimum = content != nullptr ? content->minimumSizeHint().width() : 0;
        return std::max({panel_.minimumWidth(), contentMinimum, 0});
    }
    // Qt normally defers layout work to the event loop; activating it here makes the sizes read
    // next current.
    void layoutIfNeeded() override {
        if (auto* layout = panel_.layout()) layout->activate();
    }
    // A hidden panel reports no screen, so the keeper gets no bounds to fit a frame into.
    std::optional<WindowPositioner::Rect> screenVisibleFrame() const override {
        if (!panel_.isVisible()) return std::nullopt;
        if (const auto screen = panelScreenGeometry(panel_.screen())) return screen->visibleFrame;
        return std::nullopt;
    }
    void setFrame(const WindowPositioner::Rect& frame) override { panel_.setFrameYUp(frame); }
    PopupPanelGeometry* panelGeometry() override { return &panel_.geometry_; }

private:
    // A plain reference: the panel owns this adapter, so the adapter must not be handed to
    // anything that outlives the panel.
    ClipboardPopupPanel& panel_;
};

ClipboardPopupPanel::ClipboardPopupPanel(Executor& main, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Closing only hides the panel, so the same object can be shown again; the next attribute
    // keeps that close from counting as the last window closing and ending the application.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_MouseTracking);
    setAccessibleName(QString::fromUtf8(accessibilityTitle));
    // The panel itself takes no focus by click or Tab; the keyboard goes to widgets inside it.
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    resize(static_cast<int>(PopupPanelGeometry::defaultWidth), static_cast<int>(PopupPanelGeometry::defaultHeight));

    arbiter_ = new FocusArbiter(*this, *this);
    const PopupContainerMetrics metrics;
    // The keeper is attached to this object by bare pointer, so the adapter has to exist first and
    // stay until the keeper is gone.
    keeperWindow_ = std::make_unique<KeeperWindow>(*this);
    keeper_ = std::make_unique<PaneWidthKeeper>(main, false, metrics.openFloor());
    keeper_->attach(keeperWindow_.get());
    applyDetailMinimumWidth();

    frameSaveTimer_ = new QTimer(this);
    frameSaveTimer_->setSingleShot(true);
    frameSaveTimer_->setInterval(panelFrameSaveDelayMs);
    connect(frameSaveTimer_, &QTimer::timeout, this, &ClipboardPopupPanel::saveFrameNow);
}

ClipboardPopupPanel::~ClipboardPopupPanel() {
    // The widgets below are destroyed after this body; the focus changes that brings must not
    // reach the rules of a panel that is going away.
    delete arbiter_;
    // The focus code tests this pointer before use, so it must read null once the arbiter is
    // deleted.
    arbiter_ = nullptr;
    // The claim goes before the keyboard state it lives in: the claimant, a widget below, is
    // destroyed after that state, and its `destroyed` would reach a claim already freed.
    if (claimOwner_ != nullptr) disconnect(claimOwner_, &QObject::destroyed, this, nullptr);
    keyboard_.releaseKeyboardClaim(keyboard_.keyboardClaimantOwner());
    claimOwner_ = nullptr;
    // The keeper's deferred steps find no keeper once it is gone.
    keeper_.reset();
}

// Swaps the single content widget. The former one is left without a parent, so the panel no longer
// deletes it and whoever set it must; the new one becomes the panel's child through the layout.
// Passing the current widget again does nothing, and null leaves the panel empty.
void ClipboardPopupPanel::setContentWidget(QWidget* content) {
    if (content_ == content) return;
    if (content_ != nullptr) {
        layout()->removeWidget(content_);
        content_->setParent(nullptr);
    }
    content_ = content;
    if (content_ != nullptr) layout()->addWidget(content_);
}

// --- frame memory -------------------------------------------------------------------------------

bool ClipboardPopupPanel::enableFrameMemory(const std::string& name, UserDefaults& defaults) {
    if (name.empty()) return false;
    // Runs before the saved frame is read below, so that a frame it moves is the one restored.
    PopupPanelGeometry::moveSavedFrameToNarrowDefault(name, defaults);
    // Kept as a bare pointer and used by later saves, so `defaults` must stay alive as long as the
    // panel may save.
    frameDefaults_ = &defaults;
    frameName_ = name;
    // With nothing saved, or a descriptor that does not parse, the panel keeps its present frame
    // and memory is still enabled. A restored frame is checked against the screens, which may have
    // changed since it was stored.
    if (const auto saved = defaults.stringForKey(PopupPanelGeometry::savedFrameKey(name))) {
        if (const auto frame = PopupPanelGeometry::parseSavedFrameDescriptor(*saved)) {
            setFrameYUp(*frame);
            keepOnScreen();
        }
    }
    return true;
}

void ClipboardPopupPanel::saveFrameNow() {
    // hideEvent calls this ahead of the timer; stopping it prevents a second write of the same
    // frame.
    frameSaveTimer_->stop();
    if (frameDefaults_ == nullptr || frameName_.empty()) return;
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    const Rect screenFrame = screen != nullptr ? toYUp(screen->geometry()) : Rect{};
    frameDefaults_->set(PopupPanelGeometry::savedFrameKey(frameName_),
                        DefaultsValue(PopupPanelGeometry::savedFrameDescriptor(frameYUp(), screenFrame)));
}

void ClipboardPopupPanel::scheduleFrameSave() {
    if (frameDefaults_ == nullptr) return;
    // Where the compositor places and sizes windows (Wayland), a size it gives the panel, such as a
    // tiling compositor's whole screen, is not the user's choice and is not kept for the next time;
    // only a resize the user started is. Positions there are the compositor's alone.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")) && !userResizedThisShowing_) return;
    // Starting a running timer begins its wait anew, so the save follows the last change.
    frameSaveTimer_->start();
}

// --- geometry -----------------------------------------------------------------------------------

ClipboardPopupPanel::Rect ClipboardPopupPanel::frameYUp() const { return toYUp(geometry()); }

void ClipboardPopupPanel::setFrameYUp(const Rect& frame) { setGeometry(fromYUp(frame)); }

std::vector<ClipboardPopupPanel::ScreenGeometry> ClipboardPopupPanel::screensYUp() {
    return ScreenCoordinates::screens();
}

// Moves the panel to the origin the geometry rules propose and leaves its size alone. No proposal,
// or one equal to the present origin, changes nothing. The flag stops re-entry, since setting the
// frame can bring back a resizeEvent that calls this again.
void ClipboardPopupPanel::keepOnScreen(std::optional<Point> pointer) {
    if (keepingOnScreen_) return;
    const Rect frame = frameYUp();
    const auto origin = PopupPanelGeometry::onScreenOriginAfterDrag(
        frame, pointer, screensYUp(), isVisible() ? panelScreenGeometry(screen()) : std::nullopt);
    if (!origin || (origin->x == frame.x && origin->y == frame.y)) return;
    keepingOnScreen_ = true;
    setFrameYUp({origin->x, origin->y, frame.width, frame.height});
    keepingOnScreen_ = false;
}

void ClipboardPopupPanel::updateClosedAnchorOriginOnPresentation(QWidget* panel, Point anchor, bool anchorIsExplicit,
                                                                 const std::vector<ScreenGeometry>& screens) {
    // Any other widget, or null, is ignored here, so the caller need not know the panel's type.
    auto* popup = qobject_cast<ClipboardPopupPanel*>(panel);
    if (popup == nullptr) return;
    popup->geometry_.updateClosedAnchorOriginOnPresentation(popup->frameYUp(), anchor, anchorIsExplicit, screens);
}

// --- size steps -------------------------------------------------------------------------------

void ClipboardPopupPanel::resizePopup(bool growing) {
    // Only the first visible panel found takes the step; the loop ends there even if that panel
    // has no screen to size against.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        auto* panel = qobject_cast<ClipboardPopupPanel*>(window);
        if (panel == nullptr || !panel->isVisible()) continue;
        if (const auto screen = panelScreenGeometry(panel->screen())) panel->resizeOneStep(growing, screen->visibleFrame);
        return;
    }
}

void ClipboardPopupPanel::resizeOneStep(bool growing, const Rect& visibleFrame) {
    geometry_.clearSavedOriginBeforeDetailPane();
    // Noted before the frame changes, because that change leads to scheduleFrameSave, which on
    // Wayland saves only a resize the user started.
    noteUserResize();
    setFrameYUp(PopupSizeStep::resize(frameYUp(), minimumWidth(), minimumHeight(), growing, visibleFrame));
}

// --- the detail pane's width --------------------------------------------------------------------

void ClipboardPopupPanel::applyDetailMinimumWidth() {
    const PopupContainerMetrics metrics;
    // Qt enlarges a window at once if it is smaller than a new minimum, so this call can itself
    // cause a resizeEvent.
    setMinimumSize(static_cast<int>(metrics.floorWidth(detailVisible_)), static_cast<int>(metrics.minHeight));
}

// The order differs by direction. On opening, the keeper acts before the minimum rises; otherwise
// Qt would widen the window first and the keeper would start from that width. On closing, the
// minimum drops first, because Qt would refuse a narrower frame from the keeper while the old
// floor stood.
void ClipboardPopupPanel::setDetailVisible(bool visible) {
    if (visible == detailVisible_) return;
    const PopupContainerMetrics metrics;
    if (visible) keeper_->update(true, metrics.openFloor());
    detailVisible_ = visible;
    applyDetailMinimumWidth();
    if (!visible) keeper_->update(false, metrics.openFloor());
}

// --- keyboard ownership -------------------------------------------------------------------------

QWidget* ClipboardPopupPanel::firstResponder() const {
    // Qt remembers a window's focus child even while the window is inactive, so this answers for a
    // panel without activation too. A focus widget belonging to another window counts as none.
    QWidget* focused = focusWidget();
    return focused != nullptr && focused->window() == this ? focused : nullptr;
}

bool ClipboardPopupPanel::allowsKeyboardChange(QWidget* from, QWidget* to) {
    PopupKeyboardOwnership::CurrentHolder current;
    current.kind = FocusArbiter::responderKind(from, this);
    // Asking for the widget that already holds the keyboard is marked as such; no holder at all
    // never counts as the target, even when `to` is null as well.
    current.isTarget = from != nullptr && from == to;
    const PopupResponderKind toKind = FocusArbiter::responderKind(to, this);
    // A holder that implements this interface gets its own say in leaving; for others, or for
    // null, `letsGo` stays empty.
    if (const auto* holder = dynamic_cast<const PopupKeyboardHolder*>(from)) {
        current.letsGo = [holder, toKind](bool intentional) { return holder->allowsKeyboardToLeave(toKind, intentional); };
    }
    const auto event = arbiter_ != nullptr ? arbiter_->lastUserEvent() : std::nullopt;
    return keyboard_.allowsFirstResponderChange(toKind, current, event, popupUptime());
}

bool ClipboardPopupPanel::makeFirstResponder(QWidget* responder) {
    if (responder != nullptr && responder->window() != this) return false;
    QWidget* current = firstResponder();
    if (!allowsKeyboardChange(current, responder)) return false;
    // The two setGating calls bracket the focus change and must stay paired: a return added
    // between them would leave gating on.
    if (arbiter_ != nullptr) arbiter_->setGating(true);
    // Null and the panel itself both mean that no inner widget should hold the keyboard, so the
    // current one merely loses focus.
    if (responder != nullptr && responder != this) {
        responder->setFocus(Qt::OtherFocusReason);
    } else if (current != nullptr) {
        current->clearFocus();
    }
    if (arbiter_ != nullptr) arbiter_->setGating(false);
    // setFocus can have no effect, for instance on a disabled widget, so success is read back from
    // the actual holder.
    const bool accepted = responder == nullptr || responder == this || firstResponder() == responder;
    if (accepted) sendUnclaimedKeyboardHome();
    return accepted;
}

bool ClipboardPopupPanel::isSearchFieldSessionHoldActive() const {
    return keyboard_.isSearchFieldSessionHoldActive(popupUptime());
}

// The hold starts from popupUptime, the same clock the other checks pass in; mixing clocks would
// make it end at the wrong moment.
void ClipboardPopupPanel::holdSearchFieldOnSessionOpen(double duration) {
    keyboard_.holdSearchFieldOnSessionOpen(duration, popupUptime());
}

void ClipboardPopupPanel::focusSearchFieldOnKeyboardSessionOpen(const PopupPanes* panes,
                                                                bool onlyWhileHoldActive) {
    PopupKeyboardOwnership::SessionOpenFacts facts;
    if (panes != nullptr) {
        facts.isRenaming = panes->edits.rename().get().itemID.has_value();
        facts.isEditingInline = panes->edits.inlineEditing().isEditingInline();
    }
    facts.onlyWhileHoldActive = onlyWhileHoldActive;
    facts.panelVisible = isVisible();
    const auto plan = keyboard_.focusSearchFieldOnKeyboardSessionOpen(facts, popupUptime());
    if (plan.sendKeyboardHome) keyboard_.returnKeyboardHome();
    if (plan.raiseSearchFocusRequest && panes != nullptr) {
        panes->list.requestSearchFocus();
    }
}

void ClipboardPopupPanel::claimKeyboard(QObject* owner, std::function<bool()> take) {
    // A new claim replaces the old one, whose owner must no longer reach the panel when destroyed.
    // The null slot cuts the lambda connection, which has no name to disconnect by.
    if (claimOwner_ != nullptr) disconnect(claimOwner_, &QObject::destroyed, this, nullptr);
    claimOwner_ = owner;
    // The claim holds its owner weakly: once the owner is gone its take finds no view.
    QPointer<QObject> weakOwner(owner);
    keyboard_.claimKeyboard(owner, [weakOwner, take = std::move(take)] { return weakOwner != nullptr && take && take(); });
    if (owner != nullptr) {
        // By the time `destroyed` is emitted a weak pointer is already empty, so the raw address
        // is captured, serving to identify the claim.
        connect(owner, &QObject::destroyed, this, [this, owner] { keyboard_.releaseKeyboardClaim(owner); });
    }
}

void ClipboardPopupPanel::releaseKeyboardClaim(QObject* owner) {
    // Only the present claimant can release. If A claims, then B, a late release from A leaves B's
    // claim in place.
    if (owner == nullptr || owner != keyboard_.keyboardClaimantOwner()) return;
    disconnect(owner, &QObject::destroyed, this, nullptr);
    keyboard_.releaseKeyboardClaim(owner);
    claimOwner_ = nullptr;
}

void ClipboardPopupPanel::sendUnclaimedKeyboardHome() {
    if (firstResponder() != nullptr || !keyboard_.returnKeyboardHome) return;
    QPointer<ClipboardPopupPanel> weakPanel(this);
    // Waits for the event loop, since another widget may take the keyboard or the panel may hide
    // meanwhile; each condition is therefore tested again when the call runs.
    QTimer::singleShot(0, this, [weakPanel] {
        if (weakPanel == nullptr || weakPanel->firstResponder() != nullptr || !weakPanel->isVisible()) return;
        if (weakPanel->keyboard_.returnKeyboardHome) weakPanel->keyboard_.returnKeyboardHome();
    });
}

// --- window behaviour ---------------------------------------------------------------------------

void ClipboardPopupPanel::keyPressEvent(QKeyEvent* event) {
    // A key no view took ends here, quietly.
    event->accept();
}

void ClipboardPopupPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    keepOnScreen();
    // The keeper is absent before the constructor makes it and after the destructor drops it, so
    // the handlers test for it.
    if (keeper_) keeper_->windowDidResize();
    scheduleFrameSave();
}

// Unlike a resize, a move is not corrected here, so keepOnScreen does not work against a drag in
// progress.
void ClipboardPopupPanel::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (keeper_) keeper_->windowDidMove();
    scheduleFrameSave();
}

void ClipboardPopupPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    // A panel shown without activating leaves it to whoever showed it (the shell asks the window
    // manager for it).
    if (!testAttribute(Qt::WA_ShowWithoutActivating)) activateWindow();
    sendUnclaimedKeyboardHome();
}

void ClipboardPopupPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // A change made, say, 100 ms before hiding is still waiting on its 400 ms timer; it is written
    // now instead of after the panel is gone from view.
    if (frameSaveTimer_->isActive()) saveFrameNow();
    // Each showing starts afresh, so an earlier user resize does not make a later compositor-given
    // size count as chosen.
    userResizedThisShowing_ = false;
}

} // namespace velmora
