/*
 * Keeps one top-level window and swaps its content: an invitation view for each opened link, then
 * the joined pinboard's browser. showJoinPinboardWindow asks the policy first, makes the window
 * and lock boundary where they are missing, and hands the model callbacks that close the window or
 * lead to presentJoinedPinboard. The lock boundary lasts from a show until the window is closed,
 * while the window and its guarded wrapper last as long as the host.
 */
#include "app/shell/views/JoinPinboardWindowHost.hpp"

#include "app/collaboration/CollaborationManager.hpp"
#include "app/collaboration/InvitationManager.hpp"
#include "app/collaboration/JoinPinboardModel.hpp"
#include "app/collaboration/views/JoinPinboardView.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/shell/JoinPinboardLockBoundary.hpp"
#include "app/shell/JoinPinboardWindowPolicy.hpp"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include <stdexcept>

namespace velmora {

// The top-level window; it tells the host when the user closes it.
class JoinPinboardWindowHost::Window final : public QWidget {
public:
    explicit Window(std::function<void()> closed) : QWidget(nullptr, Qt::Window), closed_(std::move(closed)) {
        setObjectName("collaboration.join-pinboard-window");
        // With CustomizeWindowHint the window gets only the decorations listed: a title and a
        // close button, with no minimise or maximise button.
        setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

protected:
    // The host is told only when the close goes through. Hiding the window, as the lock boundary
    // does, sends no close event and so does not count as closing.
    void closeEvent(QCloseEvent* event) override {
        QWidget::closeEvent(event);
        if (event->isAccepted() && closed_) closed_();
    }

private:
    std::function<void()> closed_;
};

// The window as the lock boundary puts it away and brings it back.
class JoinPinboardWindowHost::GuardedWindow final : public JoinPinboardLockBoundary::Window {
public:
    explicit GuardedWindow(QWidget& window) : window_(window) {}
    // Qt still reports a minimised window as visible, so that state is ruled out separately.
    bool isVisible() const override { return window_.isVisible() && !window_.isMinimized(); }
    void orderOut() override { window_.hide(); }
    void makeKeyAndOrderFront() override {
        window_.show();
        window_.raise();
        window_.activateWindow();
    }

private:
    // Not owned: the window must outlive this wrapper.
    QWidget& window_;
};

namespace {

// Switches either way between a fixed and a resizable frame on the same window. The limits left by
// an earlier setFixedSize must be lifted before resize, which would otherwise be held to the old
// size.
void applyFrame(QWidget& window, const JoinPinboardWindowPolicy::Frame& frame) {
    window.setWindowTitle(QString::fromUtf8(frame.title));
    const QSize size(DesignStyle::points(frame.width), DesignStyle::points(frame.height));
    if (frame.resizable) {
        window.setMinimumSize(0, 0);
        window.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window.resize(size);
    } else {
        window.setFixedSize(size);
    }
}

// Works on the frame, title bar included, within the area left free by panels. A 600 by 400 frame
// in an available area of 1920 by 1040 at the origin goes to 660, 320. Without a screen the window
// stays where it is.
void centre(QWidget& window) {
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void bringFront(QWidget& window) {
    window.show();
    window.raise();
    window.activateWindow();
}

} // namespace

JoinPinboardWindowHost::JoinPinboardWindowHost(Inputs inputs) : inputs_(std::move(inputs)) {
    // Only these four are required; the gate callback and the browser factory are tested where
    // they are used.
    if (!inputs_.main || !inputs_.clock || !inputs_.collaborationManager || !inputs_.invitationManager)
        throw std::invalid_argument("JoinPinboardWindowHost needs its executor, clock and managers");
    // Does nothing while the window is closed, because closing drops the boundary.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive && lockBoundary_) lockBoundary_->applicationDidBecomeActive();
    });
}

// Taken down against the order of reference: the boundary holds the wrapper, and the wrapper holds
// the window.
JoinPinboardWindowHost::~JoinPinboardWindowHost() {
    lockBoundary_.reset();
    guarded_.reset();
    window_.reset();
}

QWidget* JoinPinboardWindowHost::window() const { return window_.get(); }
JoinPinboardView* JoinPinboardWindowHost::joinView() const { return joinView_.data(); }

// Returns true only when the window was shown. A call while it is already open replaces the
// content with a new view for the new token.
bool JoinPinboardWindowHost::showJoinPinboardWindow(const std::string& prefilledToken) {
    // A gate callback from the owner takes precedence over the invitation manager's own flags.
    const bool gateOn =
        inputs_.collaborationGateOn ? inputs_.collaborationGateOn() : inputs_.invitationManager->featureFlagsEnabled();
    switch (JoinPinboardWindowPolicy::decide(gateOn, *inputs_.collaborationManager)) {
    case JoinPinboardWindowPolicy::Decision::ignoreGateOff:
        logger_.info(JoinPinboardWindowPolicy::gateOffMessage);
        return false;
    case JoinPinboardWindowPolicy::Decision::ignoreNoLiveManager:
        logger_.error(JoinPinboardWindowPolicy::noLiveManagerMessage);
        return false;
    case JoinPinboardWindowPolicy::Decision::show:
        break;
    }
    CollaborationManager* live = JoinPinboardWindowPolicy::liveManager(*inputs_.collaborationManager);
    if (!window_) makeWindow();
    // Made after the window because it refers to the wrapper that makeWindow creates, and made
    // anew on the first show after a close.
    if (!lockBoundary_)
        lockBoundary_ = std::make_unique<JoinPinboardLockBoundary>(*inputs_.main, inputs_.lockBoundaries, *guarded_);
    // A window that became the browser is an invitation window again.
    applyFrame(*window_, JoinPinboardWindowPolicy::joinFrame);

    JoinPinboardModel::Inputs model;
    model.clock = inputs_.clock;
    model.invitationManager = inputs_.invitationManager;
    model.collaborationManager = live->shared_from_this();
    // The callbacks hold a guarded pointer, so one that fires after the host is gone does nothing.
    QPointer<JoinPinboardWindowHost> self(this);
    model.onClose = [self] {
        if (self && self->window_) self->window_->close();
    };
    model.onJoined = [self](Uuid pinboardID) {
        if (self) self->presentJoinedPinboard(pinboardID);
    };
    model.prefilledToken = prefilledToken;
    auto* view = new JoinPinboardView(JoinPinboardModel::make(std::move(model)), *inputs_.main, *inputs_.clock);
    replaceContent(view);
    joinView_ = view;

    // Centred only when opening, so a second link leaves an open window where the user has moved
    // it.
    if (!windowOpen_) centre(*window_);
    windowOpen_ = true;
    bringFront(*window_);
    logger_.info(JoinPinboardWindowPolicy::shownMessage);
    return true;
}

// A join that finishes after the user closed the window is dropped here: window_ still exists
// then, but windowOpen_ is false.
void JoinPinboardWindowHost::presentJoinedPinboard(const Uuid& pinboardID) {
    if (!window_ || !windowOpen_) return;
    applyFrame(*window_, JoinPinboardWindowPolicy::joinedFrame);
    auto* holder = new QWidget;
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    // A missing factory and a factory that returns null both lead to the notice below.
    QWidget* browser = inputs_.makeBrowser ? inputs_.makeBrowser(holder, pinboardID.uuidString()) : nullptr;
    if (browser) {
        layout->addWidget(browser);
    } else {
        auto* notice =
            new DesignLabel(QString::fromUtf8(browserUnavailableText), VLFont::body, secondaryTextStyle(), holder);
        notice->setObjectName("collaboration.shared-pinboards.unavailable");
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        layout->addWidget(notice);
    }
    replaceContent(holder);
    // The old view is only queued for deletion, so the pointer is cleared by hand and joinView()
    // returns null at once.
    joinView_.clear();
    centre(*window_);
    bringFront(*window_);
    logger_.info(JoinPinboardWindowPolicy::presentedMessage);
}

void JoinPinboardWindowHost::makeWindow() {
    QPointer<JoinPinboardWindowHost> self(this);
    window_ = std::make_unique<Window>([self] {
        if (self) self->windowClosed();
    });
    guarded_ = std::make_unique<GuardedWindow>(*window_);
}

void JoinPinboardWindowHost::replaceContent(QWidget* content) {
    if (content_) {
        // The old content may be the sender of what brought us here: it goes once control returns.
        content_->hide();
        window_->layout()->removeWidget(content_);
        content_->deleteLater();
    }
    content->setParent(window_.get());
    window_->layout()->addWidget(content);
    content_ = content;
}

// Closing forgets the lock mark and stops the observation; the window itself is kept for the next link.
void JoinPinboardWindowHost::windowClosed() {
    // Runs inside the window's own closeEvent, so the window must not be destroyed here.
    windowOpen_ = false;
    lockBoundary_.reset();
}

} // namespace velmora
