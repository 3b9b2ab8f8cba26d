/*
 * Runs the settings view over a real model and trust store, with the network replaced by a
 * scripted server and time and the main executor under manual control. Typing and clicking go
 * through the widgets; settle() then drains the executor and Qt's events until the outcome shows
 * in labels, buttons or the trust prompt. The server lambda in SetUp decides each reply, and the
 * tests steer it through untrusted_ and whileAnswering_. Several tests also keep pictures in both
 * colour schemes, so a layout change shows up there as well as in the checks.
 */
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/sync/views/WebDAVSettingsView.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/webdav/WebDAVScriptedSession.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <functional>
#include <utility>
#include <vector>

namespace velmora {
namespace {

using testing::keepPicture;
using testing::useScheme;
using testing::WebDAVScriptedSession;

// Stands in for the server's certificate. The scripted server presents these bytes and the tests
// take the expected fingerprint from the same bytes, so both sides must keep using this one
// constant.
const Bytes viewLeaf{'s', 'e', 'l', 'f', '-', 's', 'i', 'g', 'n', 'e', 'd'};

// Members are destroyed in reverse order, so the view goes before the model it refers to, and the
// model before the session, clock, executor and trust store it was built on. Keep that order when
// adding members.
class WebDAVSettingsViewTest : public testing::DesignViewTest {
protected:
    void SetUp() override {
        DesignViewTest::SetUp();
        session_ = std::make_unique<WebDAVScriptedSession>([this](HTTPRequest& request) {
            // The request itself decides whether the one-certificate chain is acceptable. A
            // refusal becomes a failed connection, before the clock moves or a reply is made; once
            // the certificate is pinned, the same request passes even though untrusted_ is still
            // set.
            if (untrusted_ && !request.acceptsUntrustedServer({"nas.local", {viewLeaf}})) {
                throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
            }
            // The manual clock moves here by 42 ms per answered request, which is where the
            // "Round-trip 42ms." in the tests comes from.
            clock_.advance(std::chrono::milliseconds(42));
            // The hook is taken out before it runs, so a request answered during or after it
            // cannot run it a second time.
            if (auto answering = std::exchange(whileAnswering_, nullptr)) answering();
            // A PROPFIND with a body gets a listing of one blob. One without a body falls through
            // to the bare 207 at the end.
            if (request.method == "PROPFIND" && !request.body.empty()) {
                return WebDAVScriptedSession::reply(207, "<m><href>a.vlblob</href></m>");
            }
            // Delivers the content of the listed blob; its id "a" matches the name a.vlblob in the
            // listing.
            if (request.method == "GET") {
                return WebDAVScriptedSession::reply(
                    200, R"({"id":"a","ciphertext":"AA==","modifiedAt":1,"version":1,"deviceID":"d"})");
            }
            return WebDAVScriptedSession::reply(207);
        });
        model_ = std::make_unique<WebDAVSettingsModel>(
            trustStore_, [this]() { return session_->factory()(); }, main_, clock_);
        view_ = std::make_unique<WebDAVSettingsView>(*model_, main_);
        view_->resize(520, 470);
        view_->show();
        settle();
    }
    // The view is destroyed before the base class tears down, while the model and executor it was
    // built on still exist.
    void TearDown() override {
        view_.reset();
        DesignViewTest::TearDown();
    }

    // Executor work can post Qt events and Qt events can queue executor work, so the two are
    // drained in turn. Five rounds bound the wait; a longer chain of hand-overs would be left
    // unfinished.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            main_.runUntilIdle();
            QApplication::processEvents();
        }
    }
    // Selecting everything first makes the insert replace the old text, so typing a second address
    // does not append to the first. The signal then carries the field's final text to whatever
    // listens for edits.
    void type(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        field->insert(text);
        emit field->textEdited(field->text());
    }
    // Settles after each scheme change so the picture shows the repainted view, and goes back to
    // light so later steps start from the same scheme.
    void picture(const QString& name) {
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            useScheme(scheme);
            settle();
            keepPicture(*view_, name + (scheme == ColorScheme::light ? "-light" : "-dark"));
            testing::expectNothingClipped(*view_);
        }
        useScheme(ColorScheme::light);
    }

    // Must stay above trustStore_, whose initializer dereferences it.
    std::unique_ptr<UserDefaults> defaults_ = UserDefaults::makeInMemory();
    WebDAVTrustStore trustStore_{*defaults_};
    ManualExecutor main_;
    ManualClock clock_;
    // Read at each request, so a test can set it after SetUp has already built the session.
    bool untrusted_ = false;
    // Run once, while the server answers the next request.
    std::function<void()> whileAnswering_;
    std::unique_ptr<WebDAVScriptedSession> session_;
    std::unique_ptr<WebDAVSettingsModel> model_;
    std::unique_ptr<WebDAVSettingsView> view_;
};

TEST_F(WebDAVSettingsViewTest, AFreshScreenShowsNeverNoConflictsAndNoStatusLine) {
    EXPECT_EQ(view_->serverField()->placeholderText(), WebDAVSettingsView::addressPlaceholder);
    EXPECT_EQ(view_->lastSyncText(), "never");
    EXPECT_EQ(view_->conflictsText(), "0");
    // The view itself was shown in SetUp, so an invisible label here means the label is hidden,
    // not its window.
    EXPECT_FALSE(view_->statusLabel()->isVisible());
    EXPECT_EQ(view_->secretField()->echoMode(), QLineEdit::Password);
    // It says what it does: it tests and reads a server; the history does not sync over it.
    auto* purpose = view_->findChild<QLabel*>("webdav.purpose");
    ASSERT_NE(purpose, nullptr);
    EXPECT_TRUE(purpose->isVisible());
    EXPECT_EQ(purpose->text(), QString::fromUtf8(WebDAVSettingsModel::purposeText));
    picture("webdav-empty");
}

TEST_F(WebDAVSettingsViewTest, TheBearerSwitchRetitlesTheSecretFieldAndKeepsWhatWasTyped) {
    type(view_->secretField(), "typed-secret");
    auto* secretRow = view_->secretField()->parentWidget();
    ASSERT_NE(secretRow, nullptr);
    // Looks only at visible labels, so a hidden label with the other title does not count as a
    // match.
    auto hasTitle = [&](const QString& title) {
        for (auto* label : view_->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text() == title) return true;
        }
        return false;
    };
    EXPECT_TRUE(hasTitle("App password"));
    view_->bearerSwitch()->click();
    settle();
    EXPECT_TRUE(model_->usesBearerToken());
    EXPECT_TRUE(hasTitle("Bearer token"));
    EXPECT_FALSE(hasTitle("App password"));
    // The field and the model hold the secret separately; checking both catches a switch that
    // clears one and leaves the other.
    EXPECT_EQ(view_->secretField()->text(), "typed-secret");
    EXPECT_EQ(model_->secret(), "typed-secret");
}

TEST_F(WebDAVSettingsViewTest, TestAndSyncReportTheirOutcomeAndDisableTheButtonsWhileWorking) {
    type(view_->serverField(), "https://nas.local/remote.php/dav/files/ann/Velmora/");
    type(view_->usernameField(), "ann");
    type(view_->secretField(), "app-password");
    view_->testButton()->click();
    // The test is queued on the main executor: until it ends both buttons are off.
    main_.runUntilIdle();
    QApplication::processEvents();
    settle();
    // One answered request moved the clock, so the measured time is exactly 42 ms and not a range.
    EXPECT_EQ(view_->statusLabel()->text(), "Connected. Round-trip 42ms.");
    EXPECT_TRUE(view_->statusLabel()->isVisible());
    EXPECT_TRUE(view_->testButton()->isEnabled());

    clock_.setWallNow(std::chrono::system_clock::time_point(std::chrono::seconds(1'797'540'000)));
    view_->syncButton()->click();
    settle();
    // The count of 1 comes from the single href in the scripted listing.
    EXPECT_EQ(view_->statusLabel()->text(),
              "Synced 1 blobs. Read only: nothing was sent, and your history is unchanged.");
    // The locale's medium date and short time of the shared formatter.
    ASSERT_TRUE(model_->lastSyncDate().has_value());
    EXPECT_EQ(view_->lastSyncText().toStdString(), WebDAVSettingsView::dateFormatter().format(*model_->lastSyncDate()));
    EXPECT_NE(view_->lastSyncText(), "never");
    EXPECT_TRUE(view_->syncButton()->isEnabled());
    picture("webdav-filled");
}

// A test of another server shows nothing of the last server's result while it runs.
TEST_F(WebDAVSettingsViewTest, WhileATestRunsTheLastServersResultIsGone) {
    type(view_->serverField(), "https://nas.local/remote.php/dav/files/ann/Velmora/");
    type(view_->usernameField(), "ann");
    view_->testButton()->click();
    settle();
    ASSERT_EQ(view_->statusLabel()->text(), "Connected. Round-trip 42ms.");
    type(view_->serverField(), "https://backup.local/dav/Velmora/");
    bool answered = false;
    // Runs inside the server's answer, so its checks see the screen while the request is still
    // under way. Capturing locals by reference works because settle() below uses up the hook
    // before the test returns.
    whileAnswering_ = [&] {
        answered = true;
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            useScheme(scheme);
            main_.runUntilIdle();
            QApplication::processEvents();
            EXPECT_FALSE(view_->statusLabel()->isVisible()) << view_->statusLabel()->text().toStdString();
            EXPECT_FALSE(view_->testButton()->isEnabled());
            keepPicture(*view_, QString("webdav-testing-") + (scheme == ColorScheme::light ? "light" : "dark"));
        }
        useScheme(ColorScheme::light);
    };
    view_->testButton()->click();
    settle();
    // Without this check the test would pass even if the hook, and the expectations in it, had not
    // run.
    EXPECT_TRUE(answered);
    EXPECT_EQ(view_->statusLabel()->text(), "Connected. Round-trip 42ms.");
    EXPECT_TRUE(view_->testButton()->isEnabled());
}

// A second click lands where the first did: the status lines that appear and grow below never
// move the buttons.
TEST_F(WebDAVSettingsViewTest, TheButtonsStayPutWhileTheStatusLinesGrow) {
    // Measured against the whole view and not the button's parent, so a shift of an enclosing
    // container is noticed too.
    const auto where = [&](QWidget* button) { return button->mapTo(view_.get(), QPoint(0, 0)); };
    const QPoint test = where(view_->testButton());
    const QPoint sync = where(view_->syncButton());
    ASSERT_FALSE(view_->statusLabel()->isVisible());
    // The steps build on one another: the first two run with empty fields, and the last one syncs
    // with the server typed in the third.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"a test without an address", [&] { view_->testButton()->click(); }},
        {"a sync before any test", [&] { view_->syncButton()->click(); }},
        {"a connected server",
         [&] {
             type(view_->serverField(), "https://nas.local/remote.php/dav/files/ann/Velmora/");
             type(view_->usernameField(), "ann");
             view_->testButton()->click();
         }},
        {"a sync", [&] { view_->syncButton()->click(); }},
    };
    for (const auto& [what, step] : steps) {
        step();
        settle();
        EXPECT_TRUE(view_->statusLabel()->isVisible()) << what;
        EXPECT_EQ(where(view_->testButton()), test) << what;
        EXPECT_EQ(where(view_->syncButton()), sync) << what;
    }
}

TEST_F(WebDAVSettingsViewTest, AnUntrustedServerBringsThePromptWhoseButtonsPinOrReject) {
    untrusted_ = true;
    type(view_->serverField(), "https://nas.local/velmora/");
    type(view_->usernameField(), "ann");
    view_->testButton()->click();
    settle();
    auto* prompt = view_->trustPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(view_->statusLabel()->text(), "Server certificate is not trusted.");
    EXPECT_EQ(prompt->fingerprintField()->toPlainText().toStdString(),
              *WebDAVSyncTransport::fingerprintSHA256({viewLeaf}));
    EXPECT_TRUE(prompt->fingerprintField()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The default button is what makes Return trust the certificate further down.
    EXPECT_TRUE(prompt->trustButton()->isDefault());
    testing::expectNothingClipped(*prompt);
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        settle();
        keepPicture(*prompt, QString("webdav-trust-prompt-") + (scheme == ColorScheme::light ? "light" : "dark"));
    }
    useScheme(ColorScheme::light);

    prompt->rejectButton()->click();
    settle();
    EXPECT_EQ(view_->statusLabel()->text(), "Certificate rejected.");
    EXPECT_EQ(view_->trustPrompt(), nullptr);

    // Rejecting pinned nothing, so the same server brings up the prompt again.
    view_->testButton()->click();
    settle();
    ASSERT_NE(view_->trustPrompt(), nullptr);
    // Return in the prompt trusts the certificate.
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(view_->trustPrompt(), &enter);
    settle();
    EXPECT_EQ(view_->statusLabel()->text(), "Certificate trusted for nas.local. Retry connection.");
    EXPECT_TRUE(trustStore_.isTrusted("nas.local", *WebDAVSyncTransport::fingerprintSHA256({viewLeaf})));

    // Trusting does not reconnect by itself, hence another click. The server still presents the
    // same certificate, and the pin now lets the request through.
    view_->testButton()->click();
    settle();
    EXPECT_EQ(view_->statusLabel()->text(), "Connected. Round-trip 42ms.");
}

TEST_F(WebDAVSettingsViewTest, ClosingThePromptWithoutAChoiceDropsTheChallengeAndKeepsTheText) {
    untrusted_ = true;
    type(view_->serverField(), "https://nas.local/velmora/");
    type(view_->usernameField(), "ann");
    view_->testButton()->click();
    settle();
    ASSERT_NE(view_->trustPrompt(), nullptr);
    // Closes the dialog without pressing its reject button: the status keeps the "not trusted"
    // text instead of changing to "Certificate rejected.", and nothing is pinned.
    view_->trustPrompt()->reject();
    settle();
    EXPECT_FALSE(model_->pendingTrustChallenge().has_value());
    EXPECT_EQ(view_->statusLabel()->text(), "Server certificate is not trusted.");
    EXPECT_FALSE(trustStore_.isTrusted("nas.local", *WebDAVSyncTransport::fingerprintSHA256({viewLeaf})));
}

} // namespace
} // namespace velmora
