// The Account & Sync tab as the settings window shows it, over the real account view model
// against the test account service: which sections show, and how its confirmations and sheets
// come and go with what the user does.
#include "tests/app/account_sheets/views/SheetsViewFixture.hpp"

#include "app/account/views/AccountDevicesSectionView.hpp"
#include "app/account/views/AccountIdentitySectionView.hpp"
#include "app/account/views/AccountSyncSectionView.hpp"
#include "app/account/views/AccountSyncSettingsPane.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/sync/SyncChoice.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "app/desktop/AppNotifications.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <QAbstractButton>
#include <QTest>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>

#include <memory>

namespace velmora::testing {
namespace sync_settings_pane_tests {

using Sheet = AccountSyncPaneModel::Sheet;
using Press = AccountIdentitySection::Action;

// Shows the real pane over the account model and service of the base fixture. A test that needs a
// sync status or another window height sets those members before it calls openPane.
class AccountSyncSettingsPaneTest : public KeySheetsOverService {
protected:
    // The pane must go first, because it uses the model, the defaults and the status store. Left
    // to the member order, ownedStatus would be destroyed before the pane that still points to it.
    void TearDown() override {
        pane.reset();
        settle();
        KeySheetsOverService::TearDown();
    }

    // Reads syncStatus and paneHeight at the moment of the call, so changing either afterwards
    // does not reach a pane that is already open.
    void openPane() {
        AccountSyncPaneModel::Sources sources;
        sources.main = &main;
        sources.defaults = defaults.get();
        sources.backendChanges = &backendChanges;
        sources.accountsEnabled = [] { return true; };
        sources.offer = [] { return AccountSyncChoice::Offer{true, false}; };
        // Hands out the fixture's own model, so what a test does to the model directly is what the
        // pane shows.
        sources.makeViewModel = [this] { return model; };
        sources.syncStatus = syncStatus;
        AccountSyncSettingsPane::Widgets widgets;
        widgets.screenMonitor = monitor.get();
        // These two stand in for the clipboard and the browser, so a test run leaves the desktop
        // alone.
        widgets.copySecret = [](const std::string&) { return true; };
        widgets.openExternalURL = [](const std::string&) {};
        pane = std::make_unique<AccountSyncSettingsPane>(std::move(sources), std::move(widgets));
        pane->resize(660, paneHeight);
        pane->show();
        settle();
        // The pane's work is spread over the main executor and Qt's event queue. Both are turned
        // over here, so that tests start from a pane that has finished its first updates.
        drainMain(3, [] { QApplication::processEvents(); });
        settle();
    }

    // Reaches the unlocked phase by restoring a stored session, without going through the sign-in
    // window. A failed ASSERT in here leaves only this helper, so the calling test still goes on.
    void openAccount(const std::string& address) {
        const std::string accountID = passwordAccount(address);
        keepStoredCopy(accountID);
        run(model->checkForRestoredSession());
        ASSERT_EQ(model->phase.get(), AccountViewModel::Phase::unlocked());
    }

    // Looks the button up afresh on each call. The result can be null, so tests check it before
    // the first click.
    QAbstractButton* control(Press press) const { return pane->identitySection()->control(press); }

    std::unique_ptr<AccountSyncSettingsPane> pane;
    std::unique_ptr<SyncStatusStore> ownedStatus;
    // Stays null unless a test supplies a store, and is passed to the pane as it is.
    SyncStatusStore* syncStatus = nullptr;
    int paneHeight = 700;
};

TEST_F(AccountSyncSettingsPaneTest, SignOutAsksFirstAndOnlyItsOwnButtonSignsOut) {
    openAccount("ines@velmora.test");
    openPane();
    // isVisibleTo asks whether the section would show when the pane does, so the answer does not
    // depend on the state of the window around it.
    EXPECT_TRUE(pane->identitySection()->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->devicesSection()->isVisibleTo(pane.get()));
    EXPECT_TRUE(pane->syncSection()->isVisibleTo(pane.get()));

    ASSERT_NE(control(Press::confirmSignOut), nullptr);
    control(Press::confirmSignOut)->click();
    settle();
    QMessageBox* box = pane->confirmationBox();
    ASSERT_NE(box, nullptr);
    EXPECT_NE(box->text().indexOf(QStringLiteral("Sign out on this computer?")), -1);
    // Escape is the dialog's cancel: nothing happens to the account.
    box->reject();
    settle();
    // Gives a sign-out started by mistake the time to come through before the phase is checked.
    // Without this the check could pass too early.
    drainMain(3, [] { QApplication::processEvents(); });
    EXPECT_EQ(pane->confirmationBox(), nullptr);
    EXPECT_EQ(model->phase.get(), AccountViewModel::Phase::unlocked());

    control(Press::confirmSignOut)->click();
    settle();
    // The first box is gone after the cancel, so the pointer has to be fetched again from the
    // pane.
    box = pane->confirmationBox();
    ASSERT_NE(box, nullptr);
    // Found by object name and not by its title, so the test keeps working when the wording
    // changes.
    QPushButton* confirm = box->findChild<QPushButton*>("settings.account.confirmation.confirm");
    ASSERT_NE(confirm, nullptr);
    confirm->click();
    // Signing out goes through the account service and does not end within the click, so the test
    // waits for the phase.
    ASSERT_TRUE(settle([&] { return model->phase.get() == AccountViewModel::Phase::signedOut(); }));
    settle();
    EXPECT_FALSE(pane->devicesSection()->isVisibleTo(pane.get())) << "no session, no devices";
}

// The sign-up's confirmation link reaches the pane that is already on screen.
TEST_F(AccountSyncSettingsPaneTest, TheConfirmationLinkChangesThePaneOnScreen) {
    openPane();
    DesignLabel* confirmed = pane->identitySection()->emailConfirmedLabel();
    EXPECT_FALSE(confirmed->isVisibleTo(pane.get()));
    // Posted after the pane has opened and been seen without the label, so the change has to come
    // from the notification and not from the first drawing.
    center->post(AppNotifications::emailConfirmationDeepLink);
    ASSERT_TRUE(settle([&] { return confirmed->isVisibleTo(pane.get()); }));
    EXPECT_TRUE(confirmed->text().startsWith("Your email address is confirmed."));
    EXPECT_NE(control(Press::openSignIn), nullptr);
}

// The signed-in pane is taller than the window: a failure that comes while it is on screen, and
// one it shows when it opens, are scrolled into view under the status line.
TEST_F(AccountSyncSettingsPaneTest, ASyncFailureIsScrolledIntoView) {
    // The order matters: the defaults are set first, the store is built over them, and openPane
    // comes last because it passes on the store's pointer.
    defaults->set(SyncChoiceKeys::accountSyncEnabled, true);
    ownedStatus = std::make_unique<SyncStatusStore>(main, main.clock(), *defaults);
    SyncStatusStore& status = *ownedStatus;
    syncStatus = &status;
    // Low enough that the failure text falls outside the visible part, without which there would
    // be nothing to scroll.
    paneHeight = 360;
    openAccount("failing@example.com");
    openPane();
    AccountSyncSectionView* section = pane->syncSection();
    // True only when the whole failure text lies inside the viewport; a text cut off at an edge
    // does not count. The position is mapped to viewport coordinates because the widget's own
    // coordinates do not change with scrolling.
    const auto inView = [&] {
        QWidget* detail = section->failureDetail();
        if (!detail->isVisibleTo(pane.get())) return false;
        const QRect shown(detail->mapTo(pane->viewport(), QPoint(0, 0)), detail->size());
        return pane->viewport()->rect().contains(shown);
    };
    // Confirms the starting point. If the text were in view already, the check after the failure
    // would prove nothing.
    ASSERT_FALSE(inView());
    pane->verticalScrollBar()->setValue(0);

    status.apply(SyncPhaseEvent::failed("The sync server is unavailable (HTTP 500). Velmora will try again."),
                 SyncBackend::account);
    ASSERT_TRUE(settle([&] {
        // Layout and scrolling need turns of Qt's event loop, so each try lets pending events run
        // before it measures.
        QApplication::processEvents();
        return inView();
    }));
    EXPECT_EQ(section->failureDetail()->text(), "The sync server is unavailable (HTTP 500). Velmora will try again.");

    // Scrolled back up by the user, the same failure stays where the user put it.
    pane->verticalScrollBar()->setValue(0);
    // A refresh with an unchanged failure must not scroll again, or the user could never stay at
    // the top of the pane.
    pane->refresh();
    QApplication::processEvents();
    EXPECT_EQ(pane->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(inView()) << "the failure sits below the top of the pane";

    // Opened again, the pane shows it at once.
    pane->hide();
    // The failure is the old one; what is new is that the pane is shown, and this alone has to
    // bring the text back into view.
    pane->show();
    ASSERT_TRUE(settle([&] {
        QApplication::processEvents();
        return inView();
    }));
}

TEST_F(AccountSyncSettingsPaneTest, TheAccountWindowClosesWithEscapeUnlessAKitIsOnIt) {
    openPane();
    ASSERT_NE(control(Press::openSignIn), nullptr);
    control(Press::openSignIn)->click();
    settle();
    // The pane returns the window of a sheet while it is up and null once it has closed, so one
    // call serves both checks.
    QWidget* window = pane->sheet(Sheet::signIn);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    QTest::keyClick(window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(pane->sheet(Sheet::signIn), nullptr);
    // The model has to forget the sheet along with the window, or the two would disagree about
    // what is open.
    EXPECT_FALSE(pane->model().isShowing(Sheet::signIn));

    // A kit waiting to be handed over keeps the window up through Escape and the frame's close.
    control(Press::openSignIn)->click();
    settle();
    model->recoveryKit().showRecoveryKit(
        std::string(64, 'c'), AccountRecoveryKitModel::RecoveryKitAddress::of("ines@velmora.test"), std::nullopt);
    settle();
    // This is a second window, opened after the first was closed, so the earlier pointer must not
    // be used for it.
    window = pane->sheet(Sheet::signIn);
    ASSERT_NE(window, nullptr);
    // Escape and close() are two separate ways out of the window, and both have to be refused
    // while the kit is up.
    QTest::keyClick(window, Qt::Key_Escape);
    window->close();
    settle();
    // The same pointer shows that the window stayed open and was not closed and built again.
    EXPECT_EQ(pane->sheet(Sheet::signIn), window);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(AccountSyncSettingsPaneTest, TheReauthenticationSheetFollowsThePendingActionAndItsCancelForgetsIt) {
    openAccount("jo@velmora.test");
    model->screen().setHasMasterPassword(true);
    openPane();
    // The request is made on the model and no button is pressed, so the sheet can only appear
    // because the pane watches the pending action.
    model->reauth().askForMasterPassword(ReauthAction::signOutOtherDevices());
    settle();
    // The cast gives access to reject(), the cancel of a dialog. It yields null for a widget that
    // is no dialog, which the next check catches.
    auto* sheet = qobject_cast<QDialog*>(pane->sheet(Sheet::reauth));
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    sheet->reject();
    settle();
    // Cancelling clears the request in the model too. Were it left there, the sheet would have a
    // reason to show again.
    EXPECT_EQ(model->reauth().pendingReauthAction.get(), std::nullopt);
    EXPECT_EQ(pane->sheet(Sheet::reauth), nullptr);
}

} // namespace sync_settings_pane_tests
} // namespace velmora::testing
