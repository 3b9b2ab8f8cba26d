/*
 * Drives the settings window's Account & Sync pane through its real widgets, while the pairing
 * links, pairing runtimes and WebDAV replies come from fakes. A test prepares the store, the
 * switches or the refusals, then calls open(), which builds the window from sources() on the
 * fixture's own executor, clock and defaults. From there it clicks, types or reports a pairing
 * state, calls settle() so that queued work and Qt events reach the widgets, and looks the widgets
 * up by object name. Nothing in a pairing advances by itself: the test has to report each state of
 * the runtime or failure of the link. Many steps also keep a picture in both colour schemes.
 */
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/shell/views/QtShellHost.hpp"
#include "app/settings/SettingsWindowModel.hpp"
#include "app/settings/views/VelmoraSettingsWindow.hpp"
#include "app/sync/views/WebDAVSettingsView.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/settings_pairing/PairingSectionFakes.hpp"
#include "tests/app/webdav/WebDAVScriptedSession.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>

#include <cstdlib>
#include <memory>

namespace velmora {
namespace {

using ItemID = AdvancedSyncSectionModel::ItemID;
using PairingState = MultipeerPairingSession::State;
using testing::keepPicture;
using testing::useScheme;

// Six bytes shown as two lowercase hex digits each, so the label must read 0a1b2c3d4e5f. The first
// byte, 0x0a, checks that a leading zero is kept.
const Bytes shownDigest{0x0a, 0x1b, 0x2c, 0x3d, 0x4e, 0x5f};

// The harness is a base class, so its executor, clock and store are built before the members below
// and destroyed after them. The window depends on that, since it is given plain pointers to some
// of them.
class SettingsWindowTest : public testing::DesignViewTest, protected testing::PairingControllerHarness {
protected:
    // The main executor, clock and defaults go in as raw pointers, so a window made from this must
    // not outlive the fixture.
    VelmoraSettingsWindow::Sources sources() {
        VelmoraSettingsWindow::Sources made;
        made.main = &main;
        // Reads the member at the time of the call, so a test can change the switches after the
        // fixture is built, as long as it does so before open().
        made.switches = [this] { return switches; };
        // Keeps the controller the window asked for, so that tests can read its phase, code and
        // paired peers. Without the pairing switch this is not called and the pointer stays null.
        made.pairingController = [this] {
            controller = makeController();
            return controller;
        };
        made.webDAV.defaults = defaults.get();
        made.webDAV.clock = &clock;
        made.webDAV.sessions = webDAVSession.factory();
        made.defaults = defaults.get();
        return made;
    }
    // Anything the first drawing should show, such as saved peers or refusals, has to be in place
    // before this call.
    void open() {
        // The section lives on the Account & Sync pane.
        defaults->set(SettingsTabs::selectedTabKey, std::string("AccountSync"));
        // Built only after the tab is stored, because the window gets these same defaults and
        // should come up on the pane under test.
        window = std::make_unique<VelmoraSettingsWindow>(sources());
        window->present();
        settle();
    }
    // The window goes first, while all it points to still exists, and before the base class takes
    // down its own part.
    void TearDown() override {
        window.reset();
        DesignViewTest::TearDown();
    }
    // Work hops between two queues: a click may queue a task on the manual executor, whose result
    // may post Qt events, and so on. One round would stop halfway, so both are drained in turn.
    // The count is fixed at five, so a chain with more hops than that would need another call.
    void settle() {
        for (int i = 0; i < 5; ++i) {
            main.runUntilIdle();
            QApplication::processEvents();
        }
    }
    // Gives the first descendant with this object name that is also a T, or null. Callers that use
    // the result unchecked rely on the widget being in the window at that moment.
    template <typename T = QWidget>
    T* named(const char* name) const {
        return window->findChild<T*>(QString::fromUtf8(name));
    }
    // A missing widget and a hidden one both count as not showing, so a false result doesn't tell
    // which it was. Visibility is taken relative to the window, so the window's own state on
    // screen plays no part.
    bool showing(const char* name) const {
        auto* widget = named(name);
        return widget != nullptr && widget->isVisibleTo(window.get());
    }
    // Keeps two pictures, for example "settings-pairing-idle-light" and
    // "settings-pairing-idle-dark", and checks for clipped text in both schemes.
    void picture(const QString& name) {
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            useScheme(scheme);
            // The new scheme has to reach the widgets before the picture is taken.
            settle();
            keepPicture(*window, name + (scheme == ColorScheme::light ? "-light" : "-dark"));
            testing::expectNothingClipped(*window);
        }
        // Ends on light whatever came before, so the next step of the test starts from a known
        // scheme.
        useScheme(ColorScheme::light);
        settle();
    }
    // Sends the events straight to the target, whether or not it has the focus. They carry no
    // text, so this suits keys such as Return but can't type digits.
    void press(QWidget* target, int key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        QApplication::sendEvent(target, &up);
        settle();
    }
    void typeCode(const QString& code) {
        auto* field = named<QLineEdit>(AdvancedSyncSectionModel::joinCodeIdentifier);
        field->setFocus();
        // With everything selected the insert replaces the old code: "042170" typed after "12345"
        // leaves "042170", not eleven digits.
        field->selectAll();
        field->insert(code);
        // Announces the edit as a user's typing would be, with the text the field holds now rather
        // than the argument.
        emit field->textEdited(field->text());
        settle();
    }

    AdvancedSyncSectionModel::Switches switches{true, true};
    std::shared_ptr<LocalPeerPairingController> controller;
    // Kept in memory, so no setting carries over from one test to the next.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    // Every request gets 207 Multi-Status, the reply a WebDAV server gives to a successful
    // property query.
    testing::WebDAVScriptedSession webDAVSession{
        [](HTTPRequest&) { return testing::WebDAVScriptedSession::reply(207); }};
    // Declared last and so destroyed first, should it still exist when the fixture goes.
    std::unique_ptr<VelmoraSettingsWindow> window;
};

// Covers the idle pane as a whole: what it offers, which shortcuts work, where the keyboard is,
// and that presenting the window twice builds nothing twice.
TEST_F(SettingsWindowTest, OpensOnTheAdvancedSectionWithTheCodeEntryFocused) {
    // These two are in the store's index but have no record, so they belong in the repair line and
    // not among the paired computers.
    needRepair({"old-desk", "old-laptop"});
    open();
    EXPECT_EQ(window->windowTitle(), "Account & Sync");
    EXPECT_EQ(window->paneTab(), SettingsTab::accountSync);
    ASSERT_NE(window->advancedSection(), nullptr);
    EXPECT_NE(window->pane()->findChild<SettingsEmptyState*>("settings.pane-unavailable"), nullptr)
        << "the rest of the pane is not in this build yet and says so";
    EXPECT_EQ(window->advancedSection()->header()->text(), "Advanced");

    auto* start = named<QPushButton>("settings.sync.local-pairing-start");
    ASSERT_NE(start, nullptr);
    EXPECT_TRUE(start->isVisibleTo(window.get()));
    EXPECT_EQ(start->text(), "&Show Code");
    EXPECT_EQ(start->shortcut(), QKeySequence(Qt::ALT | Qt::Key_S));
    auto* join = named<QPushButton>(AdvancedSyncSectionModel::joinIdentifier);
    EXPECT_EQ(join->shortcut(), QKeySequence(Qt::ALT | Qt::Key_P));
    EXPECT_EQ(window->focusWidget(), named(AdvancedSyncSectionModel::joinCodeIdentifier))
        << "the code entry takes the keyboard when the window opens idle";
    EXPECT_EQ(named<QLabel>("settings.sync.local-pairing-needs-repair")->text(),
              "These computers must be paired again: old-desk, old-laptop");
    EXPECT_TRUE(showing("settings.sync.webdav-configure-button"));
    // Each of these belongs to a pairing under way or one that failed, so none may show while the
    // section is idle.
    for (const char* absent : {"settings.sync.local-pairing-code", "settings.sync.local-pairing-sas",
                               "settings.sync.local-pairing-stop", "settings.sync.local-pairing-failed"}) {
        EXPECT_FALSE(showing(absent)) << absent;
    }
    picture("settings-pairing-idle-repair");

    // Opening it again raises the same window.
    auto* before = window->advancedSection();
    window->present();
    EXPECT_EQ(window->advancedSection(), before);
    // The count would be 2 if the second present() had built the section's controller anew.
    EXPECT_EQ(controllersMade, 1);
}

// Forget asks first; Cancel keeps the pairing. Once confirmed, the computer is forgotten and
// the keyboard stays in the pairing controls, not on whatever comes first in the window.
TEST_F(SettingsWindowTest, ForgettingAComputerAsksFirstAndKeepsTheKeyboardInThePairingControls) {
    // This peer keeps its record, unlike those made by needRepair(), so it is listed as paired and
    // gets a Forget button.
    store->save(Bytes(32, 5), "desk");
    open();
    const std::string forgetName = std::string(AdvancedSyncSectionModel::forgetIdentifierPrefix) + "desk";
    // The question on screen (one answered may linger until it is deleted).
    const auto question = [&]() -> QMessageBox* {
        for (auto* box : window->findChildren<QMessageBox*>(AdvancedSyncSectionModel::forgetConfirmationIdentifier)) {
            if (box->isVisible()) return box;
        }
        return nullptr;
    };
    // Looks for the exact button text, mnemonic mark included, hence "&Forget" below. An assertion
    // that fails in here leaves only the lambda, not the test.
    const auto answer = [&](const QString& button) {
        auto* box = question();
        ASSERT_NE(box, nullptr);
        for (auto* candidate : box->buttons()) {
            if (candidate->text() == button) {
                candidate->click();
                settle();
                // Leaves at once, since the click may have closed the box that owns the remaining
                // buttons.
                return;
            }
        }
        ADD_FAILURE() << "no button " << button.toStdString();
    };

    // Cancel has to come first: the pairing must survive it, or the second round would find no
    // Forget button to press.
    for (const auto& [button, forgets] : std::vector<std::pair<QString, bool>>{{"Cancel", false}, {"&Forget", true}}) {
        SCOPED_TRACE(button.toStdString());
        // Looked up again in each round, because the list may have been redrawn since the last
        // one.
        auto* forget = named<QPushButton>(forgetName.c_str());
        ASSERT_NE(forget, nullptr);
        // Puts the keyboard on the very button that disappears once the computer is forgotten,
        // which gives the focus check at the end its meaning.
        forget->setFocus();
        forget->click();
        settle();
        ASSERT_NE(question(), nullptr) << "Forget asks first";
        {
            // Its title shows whole in a title bar beside the bar's icon and three buttons, each
            // about as wide as the bar is high.
            QFont bold = question()->font();
            // Bold text usually runs wider, so measuring in bold covers title bars that draw their
            // titles that way.
            bold.setBold(true);
            const int bar = question()->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, question());
            // With a bar 24 pixels high, for example, the box must be at least 96 pixels wider
            // than its title.
            EXPECT_GE(question()->width(), QFontMetrics(bold).horizontalAdvance(question()->windowTitle()) + 4 * bar);
        }
        EXPECT_TRUE(question()->text().contains("\u201Cdesk\u201D")) << question()->text().toStdString();
        EXPECT_TRUE(forgotten.empty()) << "nothing is forgotten before the answer";
        // The question looks the same in both rounds, so it is pictured only in the first.
        // picture() takes the window, not the box, so its steps are repeated here.
        if (!forgets) {
            for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
                useScheme(scheme);
                settle();
                keepPicture(*question(), QString("settings-pairing-forget-question-") +
                                             (scheme == ColorScheme::light ? "light" : "dark"));
            }
            useScheme(ColorScheme::light);
            settle();
        }
        answer(button);
        EXPECT_EQ(question(), nullptr);
        EXPECT_EQ(forgotten, forgets ? std::vector<std::string>{"desk"} : std::vector<std::string>{});
        // The harness only records the name passed to its callback, so the controller's own list
        // is checked as well.
        EXPECT_EQ(controller->pairedPeers.get(),
                  forgets ? std::vector<std::string>{} : std::vector<std::string>{"desk"});
    }
    EXPECT_EQ(window->focusWidget(), named(AdvancedSyncSectionModel::joinCodeIdentifier))
        << "the keyboard is on "
        << (window->focusWidget() ? window->focusWidget()->objectName().toStdString() : "nothing");
}

// A paired computer that forgot this one is listed with what happened, not as "Paired with" it,
// and its Forget button stays; the line follows the sync link's word.
TEST_F(SettingsWindowTest, AComputerThatForgotThisOneSaysSoInTheList) {
    store->save(Bytes(32, 5), "Alpha-desk");
    store->save(Bytes(32, 6), "Charlie-desk");
    // The harness hands this list to the controller through a callback. It is filled before open()
    // so that the first drawing already knows of the refusal.
    refusing = {"Alpha-desk"};
    open();
    const auto lines = [&] {
        // The lines of an earlier drawing go with deleteLater.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        std::vector<std::string> shown;
        auto* list = named(AdvancedSyncSectionModel::pairedComputersIdentifier);
        if (list == nullptr) return shown;
        for (auto* label : list->findChildren<QLabel*>()) {
            if (label->isVisibleTo(window.get())) shown.push_back(label->text().toStdString());
        }
        return shown;
    };
    const std::string forgot = "\u201CAlpha-desk\u201D has forgotten its pairing with this computer and no longer "
                               "syncs with it. Pair the two computers again to sync with it.";
    // Comparing whole vectors also checks the order and that no other label is visible in the
    // list. Only the refusing computer's line differs.
    EXPECT_EQ(lines(), (std::vector<std::string>{forgot, "Paired with Charlie-desk."}));
    const std::string forgetName = std::string(AdvancedSyncSectionModel::forgetIdentifierPrefix) + "Alpha-desk";
    EXPECT_TRUE(showing(forgetName.c_str())) << "it can still be forgotten here";
    picture("settings-pairing-forgotten-by-peer");

    refusing.clear();
    // Emptying the list tells the controller nothing by itself. This call makes it ask again,
    // after which the ordinary line must return.
    controller->noteRefusalsChanged();
    settle();
    EXPECT_EQ(lines(), (std::vector<std::string>{"Paired with Alpha-desk.", "Paired with Charlie-desk."}));
}

// Walks through idle, advertising, verifying, paired, failed and link unavailable in one window,
// so each phase must also clear away what the phase before it showed.
TEST_F(SettingsWindowTest, EveryPhaseOfAPairingByShowingTheCode) {
    open();
    picture("settings-pairing-idle");
    named<QPushButton>("settings.sync.local-pairing-start")->click();
    settle();
    auto* code = named<DesignLabel>("settings.sync.local-pairing-code");
    ASSERT_TRUE(showing("settings.sync.local-pairing-code"));
    EXPECT_EQ(code->text().toStdString(), controller->pairingCode.get());
    auto* intro = window->advancedSection()->widgetFor(ItemID::intro);
    // Compares the fonts really in use, not those asked for. With an introduction at 13 pixels the
    // code must be larger than 26.
    EXPECT_GT(QFontInfo(code->font()).pixelSize(), 2 * QFontInfo(intro->font()).pixelSize())
        << "the code is shown large";
    EXPECT_TRUE(code->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_FALSE(showing("settings.sync.local-pairing-sas"));
    EXPECT_EQ(named<QPushButton>("settings.sync.local-pairing-stop")->shortcut(), QKeySequence(Qt::ALT | Qt::Key_T));
    picture("settings-pairing-advertising");

    // Set before the report, because report() runs the main executor at once and the section may
    // then ask the runtime for its digest.
    runtimes[0]->shownSAS = shownDigest;
    report(PairingState{PairingState::AwaitingRemoteSalt{}});
    // report() drains only the executor; this lets the Qt side catch up too.
    settle();
    ASSERT_TRUE(showing("settings.sync.local-pairing-sas"));
    EXPECT_EQ(named<QLabel>("settings.sync.local-pairing-sas")->text(), "Verification code: 0a1b2c3d4e5f");
    auto* confirm = named<QPushButton>("settings.sync.local-pairing-confirm");
    ASSERT_TRUE(showing("settings.sync.local-pairing-confirm"));
    EXPECT_EQ(confirm->shortcut(), QKeySequence(Qt::ALT | Qt::Key_M));
    picture("settings-pairing-verifying");

    // The fake answers the confirmation with this result, so it has to be there before the click.
    runtimes[0]->confirmResult = pairedWith("studio-computer", shownDigest);
    confirm->click();
    settle();
    EXPECT_EQ(runtimes[0]->confirmations, 1);
    EXPECT_FALSE(showing("settings.sync.local-pairing-confirm"));
    EXPECT_FALSE(showing("settings.sync.local-pairing-code"));
    bool pairedLineShown = false;
    // The line is looked for by its text among all visible labels of the window, not by an object
    // name.
    for (auto* label : window->findChildren<QLabel*>()) {
        if (label->isVisibleTo(window.get()) && label->text() == "Paired with studio-computer.") pairedLineShown = true;
    }
    EXPECT_TRUE(pairedLineShown);
    picture("settings-pairing-paired");

    // Pair another: a new code; a failure then offers to try again.
    auto* another = qobject_cast<QPushButton*>(window->advancedSection()->widgetFor(ItemID::pairAnother));
    ASSERT_NE(another, nullptr);
    another->click();
    settle();
    EXPECT_TRUE(showing("settings.sync.local-pairing-code"));
    // report() speaks for the newest runtime, which is now the second attempt's and no longer
    // runtimes[0].
    report(PairingState::failed(MultipeerPairingFailure::rateLimited));
    settle();
    ASSERT_TRUE(showing("settings.sync.local-pairing-failed"));
    EXPECT_EQ(named<QLabel>("settings.sync.local-pairing-failed")->text(),
              "Too many failed pairing attempts. Wait a minute and try again.");
    EXPECT_TRUE(window->advancedSection()->widgetFor(ItemID::tryAgain)->isVisibleTo(window.get()));
    picture("settings-pairing-failed");

    qobject_cast<QPushButton*>(window->advancedSection()->widgetFor(ItemID::tryAgain))->click();
    settle();
    // Trying again made a new link, so the failure goes to the last one. It comes from the link
    // itself, not from a runtime's state, and must show its own message instead of the one for a
    // failed pairing.
    links.back()->startFailure(MultipeerLinkStartFailure::browser);
    settle();
    EXPECT_TRUE(showing("settings.sync.local-pairing-link-unavailable"));
    EXPECT_FALSE(showing("settings.sync.local-pairing-failed"));
    picture("settings-pairing-link-unavailable");

    // Stop from advertising brings the code entry back, with the keyboard.
    qobject_cast<QPushButton*>(window->advancedSection()->widgetFor(ItemID::tryAgain))->click();
    settle();
    named<QPushButton>("settings.sync.local-pairing-stop")->click();
    settle();
    EXPECT_TRUE(showing(AdvancedSyncSectionModel::joinCodeIdentifier));
    EXPECT_FALSE(showing("settings.sync.local-pairing-stop"));
}

TEST_F(SettingsWindowTest, ReturnInTheCodeEntryPairsWithTheTypedCode) {
    open();
    auto* field = named<QLineEdit>(AdvancedSyncSectionModel::joinCodeIdentifier);
    // One digit short of the six a code needs.
    typeCode("12345");
    press(field, Qt::Key_Return);
    ASSERT_TRUE(showing("settings.sync.local-pairing-join-error"));
    EXPECT_EQ(named<QLabel>("settings.sync.local-pairing-join-error")->text(),
              "Enter the 6-digit code shown on your computer.");
    EXPECT_EQ(field->text(), "12345");
    // A session is recorded whenever a runtime is made, so an empty list shows that the short code
    // was refused before any attempt began.
    EXPECT_TRUE(sessions.empty());
    picture("settings-pairing-join-error");

    // The leading zero matters: the code must travel as text, since as a number it would arrive as
    // 42170.
    typeCode("042170");
    EXPECT_FALSE(showing("settings.sync.local-pairing-join-error")) << "typing clears the refusal";
    press(field, Qt::Key_Return);
    ASSERT_EQ(sessions.size(), 1u);
    // The side that types the code is the browser; the side that shows it is the advertiser.
    EXPECT_EQ(sessions[0].role, MultipeerPairingSession::Role::browser);
    EXPECT_EQ(sessions[0].pairingCode, "042170");
    EXPECT_TRUE(showing("settings.sync.local-pairing-stop"));
    EXPECT_FALSE(showing(AdvancedSyncSectionModel::joinCodeIdentifier));

    // Paired from this side too: one log line naming the peer.
    testing::SyncLogCapture log;
    // The log is captured only from just before this report, so the single line expected must come
    // from the pairing's completion.
    report(pairedWith("desk", shownDigest));
    settle();
    ASSERT_EQ(log.lines.size(), 1u);
    EXPECT_EQ(log.lines[0], "Paired with nearby computer desk");
}

TEST_F(SettingsWindowTest, TheWebDAVSheetOpensAndCloses) {
    // Must come before open(), as the window asks for the switches through sources().
    switches.localPairing = false;
    open();
    EXPECT_FALSE(window->advancedSection()->widgetFor(ItemID::intro)->isVisibleTo(window.get()));
    EXPECT_EQ(controllersMade, 0) << "no pairing controller without the pairing switch";
    picture("settings-webdav-only");

    // Closes the sheet once with its Done button and once with Return in the server field, and
    // expects the same end both times.
    for (const bool byReturn : {false, true}) {
        named<QPushButton>("settings.sync.webdav-configure-button")->click();
        settle();
        // Fetched anew in each round, because the first round's sheet is gone by the second.
        auto* sheet = window->advancedSection()->webDAVSheet();
        ASSERT_NE(sheet, nullptr);
        EXPECT_TRUE(sheet->isVisible());
        EXPECT_GE(sheet->width(), 480);
        EXPECT_GE(sheet->height(), 420);
        EXPECT_TRUE(sheet->settingsView()->isVisibleTo(sheet));
        if (!byReturn) {
            for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
                useScheme(scheme);
                settle();
                keepPicture(*sheet,
                            QString("settings-webdav-sheet-") + (scheme == ColorScheme::light ? "light" : "dark"));
                testing::expectNothingClipped(*sheet);
            }
            useScheme(ColorScheme::light);
            sheet->doneButton()->click();
        } else {
            press(sheet->settingsView()->serverField(), Qt::Key_Return);
        }
        settle();
        EXPECT_FALSE(window->advancedModel().isWebDAVSheetShowing());
        // A closed sheet may already be deleted or merely hidden; either will do.
        EXPECT_TRUE(window->advancedSection()->webDAVSheet() == nullptr ||
                    !window->advancedSection()->webDAVSheet()->isVisible());
        // Deletes what was left to deleteLater, so the next round can't meet the old sheet.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Both a pairing and the sheet are open when the pane is left, so one change of tab has to end the
// two together.
TEST_F(SettingsWindowTest, LeavingTheAccountSyncPaneEndsThePairingAndTheSheet) {
    open();
    named<QPushButton>("settings.sync.local-pairing-start")->click();
    settle();
    ASSERT_TRUE(showing("settings.sync.local-pairing-code"));
    named<QPushButton>("settings.sync.webdav-configure-button")->click();
    settle();
    ASSERT_NE(window->advancedSection()->webDAVSheet(), nullptr);

    window->model().selectTab(SettingsTab::general);
    settle();
    // Carries out the deletions left pending by the change of tab. The settle() after it runs any
    // work they queued in turn.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    settle();
    EXPECT_EQ(window->advancedSection(), nullptr);
    EXPECT_EQ(controller->phase.get(), LocalPeerPairingController::Phase::idle());
    // Exactly one stop: the link must neither be left running nor be stopped twice.
    EXPECT_EQ(links.back()->stops, 1);
    EXPECT_FALSE(window->advancedModel().isWebDAVSheetShowing());

    // Back on the pane: a fresh, idle section and no sheet.
    window->model().selectTab(SettingsTab::accountSync);
    settle();
    ASSERT_NE(window->advancedSection(), nullptr);
    EXPECT_TRUE(showing("settings.sync.local-pairing-start"));
    EXPECT_FALSE(showing("settings.sync.local-pairing-code"));
    EXPECT_EQ(window->advancedSection()->webDAVSheet(), nullptr);
}

TEST_F(SettingsWindowTest, ATestStillRunningWhenTheSheetClosesFinishesOnItsModel) {
    open();
    named<QPushButton>("settings.sync.webdav-configure-button")->click();
    settle();
    auto* sheet = window->advancedSection()->webDAVSheet();
    ASSERT_NE(sheet, nullptr);
    auto* view = sheet->settingsView();
    view->serverField()->setText("https://nas.local/dav/Velmora/");
    // setText() does not emit textEdited, so the signal is sent by hand for whatever listens for a
    // user's edits.
    emit view->serverField()->textEdited(view->serverField()->text());
    view->usernameField()->setText("ann");
    emit view->usernameField()->textEdited(view->usernameField()->text());
    main.runUntilIdle();

    // The test is queued on the main executor when the sheet goes.
    view->testButton()->click();
    sheet->doneButton()->click();
    // Makes sure that the sheet is truly deleted, not just hidden, before the executor runs the
    // test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window->advancedSection()->webDAVSheet(), nullptr);
    main.runUntilIdle();
    EXPECT_EQ(webDAVSession.requests().size(), 1u) << "the test ran to its end on the closed sheet's model";
    settle();
}

TEST_F(SettingsWindowTest, TheShellOffersTheWindowWhateverTheSyncSwitches) {
    const char* pairingBefore = std::getenv("ENABLE_LOCAL_PAIRING");
    const char* webDAVBefore = std::getenv("ENABLE_WEBDAV");
    // Opens its window through the shell instead of open(), so the fixture's own window stays
    // null. As a local, the host goes before the executor and defaults its window was given.
    QtShellHost host;
    EXPECT_FALSE(host.openSettings()) << "a window without what it is built from is refused";
    host.setSettingsSources(sources());
    // Null stands for variables that are not set at all. The cast gives both entries one type,
    // without which the list would not compile.
    for (const char* value : {static_cast<const char*>(nullptr), "1"}) {
        value ? setenv("ENABLE_LOCAL_PAIRING", value, 1) : unsetenv("ENABLE_LOCAL_PAIRING");
        value ? setenv("ENABLE_WEBDAV", value, 1) : unsetenv("ENABLE_WEBDAV");
        EXPECT_TRUE(host.openSettings());
        settle();
        ASSERT_NE(host.settingsWindow(), nullptr);
        EXPECT_TRUE(host.settingsWindow()->isVisible()) << (value ? value : "-");
        // Closed in each round, so the next one has to bring the window up again.
        host.settingsWindow()->close();
        settle();
    }
    pairingBefore ? setenv("ENABLE_LOCAL_PAIRING", pairingBefore, 1) : unsetenv("ENABLE_LOCAL_PAIRING");
    webDAVBefore ? setenv("ENABLE_WEBDAV", webDAVBefore, 1) : unsetenv("ENABLE_WEBDAV");
}

} // namespace
} // namespace velmora
