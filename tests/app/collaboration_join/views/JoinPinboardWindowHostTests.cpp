/*
 * Checks the window host that turns an invitation link into a join window and, after a join, turns
 * that same window into the pinboard browser. The host is handed a collaboration manager, a gate,
 * a source of lock events and a browser factory, and the tests swap these to reach each path.
 * showJoinPinboardWindow() has to succeed before presentJoinedPinboard() has a window to work on.
 * Outcomes are read from the window, from the captured log and from the list of browsers made.
 */
#include "app/collaboration/JoinPinboardModel.hpp"
#include "app/collaboration/NoOpCollaborationManager.hpp"
#include "app/collaboration/views/JoinPinboardView.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/shell/JoinPinboardLockBoundary.hpp"
#include "app/shell/views/JoinPinboardWindowHost.hpp"
#include "tests/app/collaboration_join/views/JoinViewsFixture.hpp"
#include "tests/support/ManualLockBoundaries.hpp"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace join_window_host_tests {

using testing::collaboration_manager::LevelledLog;

class JoinWindowHost : public join_views_support::JoinViewsFixture {
protected:
    // The manager is a parameter so that a test can pass the inert one. The host receives raw
    // pointers to fixture members and a lambda that captures the fixture, so it must be destroyed
    // before the fixture; the tests hold it in a local variable for that.
    std::unique_ptr<JoinPinboardWindowHost> makeHost(CollaborationManagerProtocol* collaboration) {
        JoinPinboardWindowHost::Inputs inputs;
        inputs.main = &main;
        inputs.clock = &clock;
        inputs.collaborationManager = collaboration;
        inputs.invitationManager = &invitations();
        inputs.lockBoundaries = &boundaries;
        // Reads gateOn at the time of the call, so a test can switch the gate even after the host
        // is made.
        inputs.collaborationGateOn = [this] { return gateOn; };
        // Copies the factory as it is now. Changing makeBrowser later affects hosts made after
        // that and leaves existing ones with the factory they were given.
        inputs.makeBrowser = makeBrowser;
        return std::make_unique<JoinPinboardWindowHost>(std::move(inputs));
    }
    void send(LockBoundaryEvent event) {
        boundaries.send(event);
        settle();
    }
    // Expected sizes pass through the design system's own conversion, so the checks do not rely on
    // one point being one pixel.
    static QSize points(int width, int height) { return {DesignStyle::points(width), DesignStyle::points(height)}; }

    testing::ManualLockBoundaries boundaries;
    LevelledLog log{"Shell"};
    bool gateOn = true;
    std::vector<std::string> browsersMade;
    // Stands in for the real browser and notes the id it was asked for. The label belongs to its
    // Qt parent, so nobody deletes it by hand, and its object name lets a test find it in the
    // window.
    JoinPinboardWindowHost::MakeBrowser makeBrowser = [this](QWidget* parent, const std::string& pinboardID) {
        browsersMade.push_back(pinboardID);
        auto* browser = new QLabel(QStringLiteral("browser"), parent);
        browser->setObjectName("test.browser");
        return browser;
    };
};

TEST_F(JoinWindowHost, WithoutTheGateOrALiveManagerOnlyTheReasonIsLogged) {
    struct Case {
        const char* name;
        bool gate;
        bool live;
        LogLevel level;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"inert manager", true, false, LogLevel::error,
         "Invitation deep link arrived but no live CollaborationManager is available"},
        {"gate off", false, true, LogLevel::info, "Ignoring invitation deep link — collaboration gate is off"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log is shared by the cases; clearing it lets each one demand exactly one line.
        log.lines.clear();
        gateOn = c.gate;
        // The two arms point to different classes, so one is cast to the common interface to give
        // the conditional a single type.
        auto host = makeHost(c.live ? static_cast<CollaborationManagerProtocol*>(manager.get())
                                    : &NoOpCollaborationManager::shared());
        EXPECT_FALSE(host->showJoinPinboardWindow(std::string(43, 'a')));
        EXPECT_EQ(host->window(), nullptr);
        EXPECT_EQ(log.count(c.level, c.line), 1u);
        // Together with the count above, this shows that the expected reason was logged and
        // nothing else beside it.
        EXPECT_EQ(log.lines.size(), 1u);
        host->presentJoinedPinboard(Uuid::random());
        EXPECT_EQ(host->window(), nullptr) << "no join window, nothing to present";
        EXPECT_TRUE(browsersMade.empty());
    }
}

TEST_F(JoinWindowHost, ALiveManagerShowsOneWindowRefilledByEveryLink) {
    auto host = makeHost(manager.get());
    const std::string first(43, 'f');
    ASSERT_TRUE(host->showJoinPinboardWindow(first));
    settle();
    QWidget* window = host->window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Join Pinboard");
    EXPECT_EQ(window->size(), points(480, 560));
    // Equal minimum and maximum sizes are how Qt expresses a fixed size.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the join window is not resizable";
    ASSERT_NE(host->joinView(), nullptr);
    EXPECT_EQ(host->joinView()->codeField()->text().toStdString(), first);
    EXPECT_TRUE(host->joinView()->model().didAutoSubmitPrefilledToken());
    EXPECT_EQ(log.count(LogLevel::info, "Join-pinboard window shown for invitation deep link"), 1u);
    // The token in a link grants access to the invitation, so every captured line is searched for
    // it, not just the one about the window.
    for (const auto& line : log.lines) EXPECT_EQ(line.second.find(first), std::string::npos) << "no token in the log";

    const std::string second(43, 's');
    // The second link arrives while the window is still open: the window pointer must stay the
    // same while the view inside is replaced. The views are counted after settle(), once the
    // replacement is complete.
    ASSERT_TRUE(host->showJoinPinboardWindow(second));
    settle();
    EXPECT_EQ(host->window(), window) << "the window is reused";
    EXPECT_EQ(host->joinView()->codeField()->text().toStdString(), second);
    EXPECT_EQ(window->findChildren<JoinPinboardView*>().size(), 1) << "the old content went";

    // Closing keeps the window for the next link.
    host->joinView()->cancelButton()->click();
    settle();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(host->isWindowOpen());
    EXPECT_EQ(host->lockBoundary(), nullptr) << "a closed window is not watched";
    host->presentJoinedPinboard(Uuid::random());
    EXPECT_TRUE(browsersMade.empty()) << "a join that ends after the window closed presents nothing";
    ASSERT_TRUE(host->showJoinPinboardWindow(first));
    settle();
    EXPECT_EQ(host->window(), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(JoinWindowHost, ALockHidesTheWindowAndTheUnlockBringsItBackWithItsInput) {
    auto host = makeHost(manager.get());
    // A blank token opens the window with an empty field: after typing, the text is exactly
    // "half-typed", with no space in front.
    ASSERT_TRUE(host->showJoinPinboardWindow(" "));
    settle();
    QWidget* window = host->window();
    auto* field = host->joinView()->codeField();
    field->setFocus();
    for (const QChar c : QStringLiteral("half-typed")) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
    }

    send(LockBoundaryEvent::screenLocked);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(log.count(LogLevel::info, "Join-pinboard window hidden at a security boundary; its input is retained"),
              1u);
    send(LockBoundaryEvent::screenUnlocked);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(log.count(LogLevel::info, "Join-pinboard window restored after the security boundary cleared"), 1u);
    // Must come before the field is used again. Had the unlock rebuilt the content, the saved
    // pointer would refer to a deleted widget, and the assertion stops the test before that.
    ASSERT_EQ(host->joinView()->codeField(), field) << "the same content came back";
    EXPECT_EQ(field->text().toStdString(), "half-typed");
    // The model is checked beside the field, since a restored text that the model had lost could
    // not be submitted.
    EXPECT_EQ(host->joinView()->model().invitationToken(), "half-typed");

    // A window the user closed is never brought back by a boundary.
    window->close();
    settle();
    send(LockBoundaryEvent::screenLocked);
    send(LockBoundaryEvent::screenUnlocked);
    EXPECT_FALSE(window->isVisible());
    // Closing also ends the subscription to lock events, so an unlock has nobody left to reopen
    // the window.
    EXPECT_EQ(boundaries.observers(), 0u);
}

TEST_F(JoinWindowHost, AJoinTurnsTheWindowIntoTheBrowserOnThePinboard) {
    auto host = makeHost(manager.get());
    // No invitation is stored for this token. The join is simulated by calling
    // presentJoinedPinboard() directly, which keeps this test to the change of content.
    ASSERT_TRUE(host->showJoinPinboardWindow(std::string(43, 'a')));
    settle();
    const Uuid pinboardID = Uuid::random();
    host->presentJoinedPinboard(pinboardID);
    settle();
    QWidget* window = host->window();
    EXPECT_EQ(window->windowTitle().toStdString(), "Shared Pinboards");
    EXPECT_EQ(window->size(), points(900, 600));
    // The fixed size of the join window has to be lifted here, or the browser would inherit it.
    EXPECT_NE(window->minimumSize(), window->maximumSize()) << "the browser can be resized";
    EXPECT_EQ(browsersMade, std::vector<std::string>{pinboardID.uuidString()});
    EXPECT_NE(window->findChild<QLabel*>("test.browser"), nullptr);
    EXPECT_TRUE(window->findChildren<JoinPinboardView*>().isEmpty());
    EXPECT_EQ(log.count(LogLevel::info, "Invitation accepted; presenting the joined pinboard"), 1u);

    // The next link makes it an invitation window again.
    ASSERT_TRUE(host->showJoinPinboardWindow(std::string(43, 'b')));
    settle();
    EXPECT_EQ(window->windowTitle().toStdString(), "Join Pinboard");
    // Back from 900 by 600 to the join window's own size: title, size and content all have to be
    // reset when a window is used again.
    EXPECT_EQ(window->size(), points(480, 560));

    // Without a browser to make, the window says so.
    makeBrowser = nullptr;
    // A second host is needed, because the first one still holds its copy of the working factory.
    auto bare = makeHost(manager.get());
    ASSERT_TRUE(bare->showJoinPinboardWindow(std::string(43, 'c')));
    bare->presentJoinedPinboard(pinboardID);
    settle();
    auto* notice = bare->window()->findChild<QLabel*>("collaboration.shared-pinboards.unavailable");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_EQ(notice->text().toStdString(), JoinPinboardWindowHost::browserUnavailableText);
}

// The whole way from an invitation link's token to the joined pinboard's browser.
TEST_F(JoinWindowHost, APrefilledInvitationJoinsAndPresentsItsPinboard) {
    SharedPinboard board = pinboardBy(ada, "Recipes");
    holdPinboard(board);
    // The board has no password, so the join button can be clicked as soon as the prefilled token
    // has been accepted.
    const PinboardInvitation invitation = storeInvitation(board);
    auto host = makeHost(manager.get());
    ASSERT_TRUE(host->showJoinPinboardWindow(signedToken(invitation)));
    settle();
    ASSERT_TRUE(host->joinView()->invitationScreen()->isVisible());
    host->joinView()->joinButton()->click();
    settle();
    // The test does not call presentJoinedPinboard() itself, so the browser's id shows that the
    // view reported the join and the host acted on it.
    EXPECT_EQ(browsersMade, std::vector<std::string>{board.id.uuidString()});
    EXPECT_EQ(host->window()->windowTitle().toStdString(), "Shared Pinboards");
}

} // namespace join_window_host_tests
} // namespace velmora
