#pragma once

#include "app/shell/JoinPinboardWindows.hpp"
#include "platform/foundation/Logger.hpp"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QWidget;

namespace velmora {

class Clock;
class CollaborationManagerProtocol;
class Executor;
class InvitationManager;
class JoinPinboardLockBoundary;
class JoinPinboardView;
class LockBoundarySource;

// The join-pinboard window on the desktop. An invitation link opens it only
// with the collaboration gate on and a live collaboration manager (the policy
// decides; otherwise its reason is logged and nothing opens). The window is
// made once, kept when closed and reused; every link gives it new content
// with the link's token. While the computer is locked or asleep it is put
// away, keeping what was typed, and it comes back afterwards. A join that
// succeeded turns the same window into the shared pinboards' browser, opened
// on the joined pinboard.
class JoinPinboardWindowHost final : public QObject, public JoinPinboardWindows {
public:
    // Makes the shared pinboards' browser opened on a pinboard, inside `parent`.
    using MakeBrowser = std::function<QWidget*(QWidget* parent, const std::string& pinboardID)>;

    struct Inputs {
        Executor* main = nullptr;                                     // required
        const Clock* clock = nullptr;                                 // required
        CollaborationManagerProtocol* collaborationManager = nullptr; // required
        InvitationManager* invitationManager = nullptr;               // required
        // Sleep, lock and session signals; none: only the application's activation brings the window back.
        LockBoundarySource* lockBoundaries = nullptr;
        // Whether the collaboration gate is on; none: the invitation manager's switch.
        std::function<bool()> collaborationGateOn{};
        // None: after a join the window says the browser is not available.
        MakeBrowser makeBrowser{};
    };

    static constexpr const char* browserUnavailableText =
        "The shared pinboards browser is not available in this build.";

    // Throws std::invalid_argument without a required input.
    explicit JoinPinboardWindowHost(Inputs inputs);
    ~JoinPinboardWindowHost() override;

    bool showJoinPinboardWindow(const std::string& prefilledToken) override;
    void presentJoinedPinboard(const Uuid& pinboardID) override;

    // The window once made (it stays made when closed); none before the first link.
    QWidget* window() const;
    // Whether the window is open: made and not closed since it was last shown.
    bool isWindowOpen() const { return windowOpen_; }
    // The join content while the window shows it.
    JoinPinboardView* joinView() const;
    // What the window holds now (the join view or the browser).
    QWidget* content() const { return content_.data(); }
    JoinPinboardLockBoundary* lockBoundary() const { return lockBoundary_.get(); }

private:
    class Window;
    class GuardedWindow;
    void makeWindow();
    void replaceContent(QWidget* content);
    void windowClosed();

    const Logger logger_{"Shell"};
    Inputs inputs_;
    std::unique_ptr<Window> window_;
    std::unique_ptr<GuardedWindow> guarded_;
    std::unique_ptr<JoinPinboardLockBoundary> lockBoundary_;
    QPointer<QWidget> content_;
    QPointer<JoinPinboardView> joinView_;
    bool windowOpen_ = false;
};

} // namespace velmora
