/*
 * Checks which parts of the identity section appear for a given state and what its controls report
 * when pressed. Each test fills a state, passes it through Section::present and displays the
 * result, often several times on the same widget, so that leftovers from an earlier state would be
 * noticed. Presses arrive through onAction as an action and a switch position and are only
 * recorded. Nothing feeds them back, so the section changes only when a test edits the state and
 * displays it again.
 */
#include "app/account/AccountMasterPasswordModel.hpp"
#include "app/account/views/AccountIdentitySectionView.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace IdentitySectionViewTests {

using Section = AccountIdentitySection;
using Action = Section::Action;
using Phase = AccountPhase;

constexpr double deletionDate = 738936000.0; // 2024-06-01 12:00 UTC, seconds since 2001-01-01

// The locale and time zone are fixed so that any formatted date is the same on every machine; the
// other fields keep their defaults, which the tests take as "nothing to report".
Section::State stateIn(Phase phase) {
    Section::State s;
    s.phase = std::move(phase);
    s.locale = "en_US";
    s.timeZone = "UTC";
    return s;
}

// A plain account with a master password and a readable Secret Key. Tests switch on only the
// condition they are about, so an unexpected row can be traced to that change.
Section::State unlockedState() {
    Section::State s = stateIn(Phase::unlocked());
    s.email = "ada@velmora.test";
    s.hasMasterPassword = true;
    s.canShowSecretKey = true;
    return s;
}

// One report from the section. switchOn carries the requested position for a switch and is false
// for ordinary buttons. The defaulted comparison lets whole vectors be compared, so a test also
// fails on an extra press or a wrong order.
struct Press {
    Action action;
    bool switchOn;
    friend bool operator==(const Press&, const Press&) = default;
};

class IdentitySectionViewTest : public ::testing::Test {
protected:
    // The application has to exist before the fixture constructs its section, because a widget
    // cannot be created without one.
    static void SetUpTestSuite() { testing::ensureTestApplication(); }

    void SetUp() override {
        section.onAction = [this](Action action, bool on) { presses.push_back({action, on}); };
    }

    void show(const Section::State& state) { section.display(Section::present(state)); }
    // The control standing for `action`, which must be shown.
    QAbstractButton& control(Action action) {
        // The section returns null for an action that has no shown control, and the tests also use
        // that directly to check that a control is absent.
        QAbstractButton* found = section.control(action);
        // EXPECT is used because gtest's fatal ASSERT macros only work in functions returning
        // void. After a failure the caller still gets a valid button, and the test goes on to its
        // next check instead of crashing.
        EXPECT_NE(found, nullptr) << "no control shown for action " << static_cast<int>(action);
        static QPushButton* none = new QPushButton; // stands in after a failure; never shown
        return found ? *found : *none;
    }
    // The section is not opened as a window, so visibility is asked relative to it. There is no
    // null check here, so callers first make sure that a looked-up widget exists.
    bool shows(QWidget* widget) const { return widget->isVisibleTo(&section); }
    QString textOf(const char* objectName) const {
        auto* label = section.findChild<QLabel*>(QString::fromUtf8(objectName));
        // A missing label gives a text of its own, so a comparison with the expected words fails
        // readably instead of dereferencing null.
        return label ? label->text() : QString("<none>");
    }

    AccountIdentitySectionView section;
    std::vector<Press> presses;
};

TEST_F(IdentitySectionViewTest, EachPhaseShowsItsParts) {
    // The flags follow the order of the checks in the loop, so a new column has to be added in the
    // same place in the declaration and in every row.
    struct Case {
        const char* name;
        Section::State state;
        bool hero, signOut, locked, signedOut, masterPassword, emergencyKit, deleteAccount;
    };
    Section::State lockedNoPassword = stateIn(Phase::locked("ada@velmora.test"));
    Section::State lockedWithPassword = lockedNoPassword;
    lockedWithPassword.hasMasterPassword = true;
    Section::State working = stateIn(Phase::working());
    // The loop expects no error line in any case, so this message checks that the working phase,
    // which shows the signed-out block, keeps an error back.
    working.errorMessage = "hidden while signed out";
    const Case cases[] = {
        {"signed out", stateIn(Phase::signedOut()), false, false, false, true, false, false, false},
        {"working", working, false, false, false, true, false, false, false},
        {"finish setup", stateIn(Phase::needsMasterPassword("lee@velmora.test")), true, false, true, false, false,
         false, false},
        {"locked without password", lockedNoPassword, true, true, true, false, false, false, true},
        {"locked with password", lockedWithPassword, true, true, true, false, true, false, true},
        {"needs vault key", stateIn(Phase::needsVaultKey()), true, true, true, false, false, false, true},
        {"unlocked", unlockedState(), true, true, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one section, so each display must also hide what the previous phase
        // showed; "locked with password" leaves a master password row, for example, that "needs
        // vault key" has to remove.
        show(c.state);
        EXPECT_EQ(shows(section.heroRow()), c.hero);
        // Sign-out is checked through the control lookup, which gives null when it is not offered.
        // Finishing setup is the case that has the hero but no sign-out.
        EXPECT_EQ(section.control(Action::confirmSignOut) != nullptr, c.signOut);
        EXPECT_EQ(shows(section.lockedBlockRow()), c.locked);
        EXPECT_EQ(shows(section.signedOutBlockRow()), c.signedOut);
        EXPECT_EQ(shows(section.masterPasswordRow()), c.masterPassword);
        EXPECT_EQ(shows(section.emergencyKitRow()), c.emergencyKit);
        EXPECT_EQ(shows(section.deleteAccountRow()), c.deleteAccount);
        EXPECT_FALSE(shows(section.errorLineRow()));
        EXPECT_FALSE(shows(section.deletionBannerRow()));
    }
}

TEST_F(IdentitySectionViewTest, TheHeroNamesTheAccountAndSignsOutThroughTheConfirmation) {
    // An empty address stands for an account whose name is not known. The hero then shows a dash,
    // and its accessible name has to say the same, so that it is never blank.
    Section::State s = stateIn(Phase::locked(""));
    show(s);
    EXPECT_EQ(section.accountNameLabel()->text(), QString::fromUtf8("\u2014"));
    auto* lockup = section.findChild<QWidget*>("settings.account.identity-hero");
    ASSERT_NE(lockup, nullptr);
    EXPECT_EQ(lockup->accessibleName(), QString::fromUtf8("\u2014"));

    s.phase = Phase::locked("ada@velmora.test");
    show(s);
    EXPECT_EQ(section.accountNameLabel()->text(), "ada@velmora.test");
    QAbstractButton& signOut = control(Action::confirmSignOut);
    EXPECT_EQ(signOut.objectName(), "settings.account.sign-out");
    EXPECT_EQ(signOut.text(), QString::fromUtf8("Sign Out\u2026"));
    EXPECT_EQ(signOut.accessibleName(), signOut.text());
    EXPECT_FALSE(signOut.toolTip().isEmpty());
    signOut.click();
    // Exactly one press is expected, and it is the confirmation request: the button asks first and
    // does not sign out by itself.
    EXPECT_EQ(presses, (std::vector<Press>{{Action::confirmSignOut, false}}));
}

TEST_F(IdentitySectionViewTest, TheStateBlocksButtonsAskForTheirActions) {
    struct Case {
        const char* name;
        Section::State state;
        QString expectedTitle;
        Action action;
    };
    // The signed-out state appears twice because it offers two buttons. The title of the create
    // button is left empty, which makes the loop skip the title check for it.
    const Case cases[] = {
        {"unlock", stateIn(Phase::locked("a@velmora.test")), "Unlock", Action::openSignIn},
        {"continue", stateIn(Phase::needsMasterPassword("a@velmora.test")), "Continue", Action::openSignIn},
        {"sign in", stateIn(Phase::signedOut()), "Sign In", Action::openSignIn},
        {"create", stateIn(Phase::signedOut()), "", Action::createAccount},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's list collects presses across the whole test, so it is emptied to compare
        // each case with a single press.
        presses.clear();
        show(c.state);
        QAbstractButton& button = control(c.action);
        if (!c.expectedTitle.isEmpty()) {
            EXPECT_EQ(button.text(), c.expectedTitle);
        }
        button.click();
        EXPECT_EQ(presses, (std::vector<Press>{{c.action, false}}));
    }
}

TEST_F(IdentitySectionViewTest, AConfirmedAddressIsSaidAboveTheSignInButton) {
    Section::State s = stateIn(Phase::signedOut());
    show(s);
    // The label is checked as hidden first, so that its later appearance can only come from
    // emailConfirmed.
    EXPECT_FALSE(shows(section.emailConfirmedLabel()));
    s.emailConfirmed = true;
    show(s);
    ASSERT_TRUE(shows(section.emailConfirmedLabel()));
    EXPECT_EQ(section.emailConfirmedLabel()->text().toStdString(), Section::emailConfirmedText);
    EXPECT_EQ(section.emailConfirmedLabel()->accessibleName().toStdString(), Section::emailConfirmedText);
    EXPECT_EQ(control(Action::openSignIn).text(), "Sign In");
}

TEST_F(IdentitySectionViewTest, TheSignedOutNoticeShowsSelectableWithItsDismiss) {
    Section::State s = stateIn(Phase::signedOut());
    show(s);
    auto* notice = section.findChild<QWidget*>("account.signed-out-notice");
    // Both a notice that was never built and one that is built but hidden are accepted, so the
    // section is free to create it when it is first needed.
    EXPECT_TRUE(notice == nullptr || !shows(notice));
    EXPECT_EQ(section.control(Action::dismissSignedOutNotice), nullptr);

    s.signedOutNotice = "Your session on this computer ended. Sign in again to keep syncing.";
    show(s);
    // The lookup is repeated after the display, because the earlier result may have been null.
    notice = section.findChild<QWidget*>("account.signed-out-notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(shows(notice));
    auto* text = notice->findChild<QLabel*>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), *s.signedOutNotice);
    // The interaction flags are a bit set, so only the mouse-selection bit is tested and others
    // may be set beside it.
    EXPECT_TRUE(text->textInteractionFlags() & Qt::TextSelectableByMouse);
    control(Action::dismissSignedOutNotice).click();
    EXPECT_EQ(presses, (std::vector<Press>{{Action::dismissSignedOutNotice, false}}));
}

TEST_F(IdentitySectionViewTest, TheDeletionBannerOffersTheWebWhileLockedAndTheButtonWhileUnlocked) {
    Section::State locked = stateIn(Phase::locked("ada@velmora.test"));
    // The date alone brings up the banner; the phase then decides which way of cancelling it
    // offers.
    locked.pendingDeletionDate = Date(deletionDate);
    show(locked);
    ASSERT_TRUE(shows(section.deletionBannerRow()));
    auto* banner = section.findChild<QWidget*>("settings.account.pending-deletion-banner");
    ASSERT_NE(banner, nullptr);
    const auto labels = banner->findChildren<QLabel*>();
    bool titled = false;
    bool unlockText = false;
    // The labels are searched by how they begin, because the title goes on with a formatted date
    // and neither label's place in the banner is fixed by this test.
    for (const QLabel* label : labels) {
        titled = titled || label->text().startsWith("Account deletion scheduled for ");
        unlockText = unlockText || label->text().startsWith("Unlock Velmora on this");
    }
    EXPECT_TRUE(titled);
    EXPECT_TRUE(unlockText);
    EXPECT_EQ(section.control(Action::cancelScheduledDeletion), nullptr);
    // This press is the first of the three compared further down; the list is not cleared between
    // the locked and unlocked parts.
    control(Action::openDeletionCancelPage).click();

    Section::State unlocked = unlockedState();
    unlocked.pendingDeletionDate = Date(deletionDate);
    unlocked.pendingDeletionBusy = true;
    unlocked.pendingDeletionError = "The deletion couldn't be canceled. Try again.";
    show(unlocked);
    // Unlocking swaps the web page for the direct button. The page returns only when
    // pendingDeletionShowsWebFallback is set, as it is further down.
    EXPECT_EQ(section.control(Action::openDeletionCancelPage), nullptr);
    QAbstractButton& cancel = control(Action::cancelScheduledDeletion);
    EXPECT_EQ(cancel.text(), "Cancel Deletion");
    EXPECT_FALSE(cancel.isEnabled());
    bool errorShown = false;
    // The banner found while locked is used again, so this also relies on the section keeping that
    // widget when the phase changes. The error must be visible in it, not merely present as a
    // hidden label.
    for (const QLabel* label : banner->findChildren<QLabel*>()) {
        errorShown =
            errorShown || (label->text().toStdString() == *unlocked.pendingDeletionError && label->isVisibleTo(banner));
    }
    EXPECT_TRUE(errorShown);

    // The button has to be enabled again before it is pressed, since click() on a disabled one
    // would report nothing.
    unlocked.pendingDeletionBusy = false;
    unlocked.pendingDeletionShowsWebFallback = true;
    show(unlocked);
    control(Action::cancelScheduledDeletion).click();
    control(Action::openDeletionCancelPage).click();
    EXPECT_EQ(presses, (std::vector<Press>{{Action::openDeletionCancelPage, false},
                                           {Action::cancelScheduledDeletion, false},
                                           {Action::openDeletionCancelPage, false}}));
    EXPECT_FALSE(section.deletionCancelledLabel()->isVisibleTo(&section));

    // Cancelled: the banner goes and the word of success stands where it was, above the rest.
    Section::State cancelled = unlockedState();
    cancelled.pendingDeletionNotice = "Account deletion canceled.";
    show(cancelled);
    EXPECT_FALSE(shows(section.deletionBannerRow()));
    ASSERT_TRUE(section.deletionCancelledLabel()->isVisibleTo(&section));
    EXPECT_EQ(section.deletionCancelledLabel()->text(), "Account deletion canceled.");
    // The success text is wrapped in a row of its own, so its parent is looked up. That row must
    // come directly after the banner's: if the banner is at index 1, the text's row is at 2.
    const QList<QWidget*> rows = section.rows();
    EXPECT_EQ(rows.indexOf(section.deletionCancelledLabel()->parentWidget()),
              rows.indexOf(section.deletionBannerRow()) + 1);
    // The notice is still set in the state, so its disappearance here comes from the phase alone.
    cancelled.phase = Phase::locked("ada@velmora.test");
    show(cancelled);
    EXPECT_FALSE(section.deletionCancelledLabel()->isVisibleTo(&section));
}

TEST_F(IdentitySectionViewTest, CredentialRowsFollowTheirConditionsAndReportTheirButtons) {
    Section::State s = unlockedState();
    s.hasMasterPassword = false;
    s.canShowSecretKey = false;
    // An account that needs the upgrade gets an Add button for the Secret Key instead of Reveal,
    // and no row for the iCloud copy, as there is no key to show yet.
    s.needsSecretKeyUpgrade = true;
    show(s);
    EXPECT_EQ(control(Action::editMasterPassword).text(), QString::fromUtf8("Add\u2026"));
    EXPECT_EQ(control(Action::addSecretKey).text(), QString::fromUtf8("Add\u2026"));
    EXPECT_EQ(section.control(Action::revealSecretKey), nullptr);
    EXPECT_FALSE(shows(section.secretKeyCopyRow()));

    s.hasMasterPassword = true;
    s.needsSecretKeyUpgrade = false;
    s.canShowSecretKey = true;
    s.secretKeyRevealBusy = true;
    s.secretKeyRevealError = "The Secret Key couldn't be read on this computer.";
    show(s);
    // The same action serves both titles: "Add…" while there is no master password and "Change…"
    // once there is one.
    EXPECT_EQ(control(Action::editMasterPassword).text(), QString::fromUtf8("Change\u2026"));
    QAbstractButton& reveal = control(Action::revealSecretKey);
    EXPECT_EQ(reveal.objectName(), "account.settings.show-secret-key");
    EXPECT_FALSE(reveal.isEnabled());
    // The error is shown while the reveal is still busy, so the two conditions do not exclude each
    // other.
    EXPECT_EQ(textOf("account.settings.secret-key-error").toStdString(), *s.secretKeyRevealError);

    s.secretKeyRevealBusy = false;
    s.secretKeyRevealError.reset();
    s.recoveryBusy = false;
    show(s);
    auto* error = section.findChild<QLabel*>("account.settings.secret-key-error");
    // As with the signed-out notice, the label may be gone or just hidden once the error has been
    // cleared.
    EXPECT_TRUE(error == nullptr || !shows(error));
    // The order of this list is the order expected in presses. The delete action is the web page
    // one, because isConfirmedPasswordless was not set.
    for (const Action action : {Action::editMasterPassword, Action::revealSecretKey, Action::confirmKitRegeneration,
                                Action::openDeleteAccountPage}) {
        control(action).click();
    }
    EXPECT_EQ(presses, (std::vector<Press>{{Action::editMasterPassword, false},
                                           {Action::revealSecretKey, false},
                                           {Action::confirmKitRegeneration, false},
                                           {Action::openDeleteAccountPage, false}}));
}

TEST_F(IdentitySectionViewTest, TheDeleteControlFollowsHowTheAccountSignsIn) {
    Section::State s = stateIn(Phase::locked("ada@velmora.test"));
    show(s);
    QAbstractButton& link = control(Action::openDeleteAccountPage);
    EXPECT_EQ(link.objectName(), "settings.account.delete-account-link");
    EXPECT_EQ(link.text(), QString::fromUtf8("Delete Account \u2197"));
    EXPECT_TRUE(link.toolTip().startsWith("Opens "));

    s.isConfirmedPasswordless = true;
    show(s);
    QAbstractButton& sheet = control(Action::openDeleteAccountSheet);
    // Comparing addresses shows that the button was not replaced. The object name, title and
    // tooltip read below must therefore have been updated on the existing widget, which is also
    // the one link refers to.
    EXPECT_EQ(&sheet, &link) << "one control, changed in place";
    EXPECT_EQ(sheet.objectName(), "settings.account.delete-account");
    EXPECT_EQ(sheet.text(), QString::fromUtf8("Delete Account\u2026"));
    EXPECT_EQ(sheet.toolTip(), "Permanently deletes your Velmora Account.");
    sheet.click();
    // A single press also shows that the control no longer reports its former action after the
    // change; a connection left from the link would add a second entry.
    EXPECT_EQ(presses, (std::vector<Press>{{Action::openDeleteAccountSheet, false}}));
}

TEST_F(IdentitySectionViewTest, SwitchesReportTheNewPositionAndStayPutUntilTheModelMoves) {
    Section::State s = unlockedState();
    s.showsICloudKeyBackupSwitch = true;
    // The flag marks a note as a failure. It does not change the place of the note, only its
    // colour, as checked below.
    s.iCloudKeyBackupNotes = {{"Backed up on 1 June.", false}, {"The backup couldn't be removed.", true}};
    s.iCloudKeyBackupOffersRetry = true;
    s.iCloudKeyBackupEnabled = true;
    s.secretKeyICloudSyncInteractive = true;
    s.secretKeyICloudSyncNote = "iCloud Keychain is off on this computer.";
    // The text of this error is not looked for; its presence is enough to turn the separate iCloud
    // note critical.
    s.secretKeyICloudSyncError = "off";
    show(s);
    ASSERT_TRUE(shows(section.backupRow()));
    auto* backup = qobject_cast<VLSwitch*>(&control(Action::setICloudKeyBackup));
    auto* copy = qobject_cast<VLSwitch*>(&control(Action::setSecretKeyICloudSync));
    ASSERT_NE(backup, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->objectName(), "account.settings.icloud-secret-key-sync");
    EXPECT_EQ(copy->accessibleName(), "Save Secret Key in iCloud Keychain");
    EXPECT_TRUE(copy->toolTip().startsWith("Requires iCloud Keychain on in "));
    EXPECT_TRUE(backup->isChecked());
    EXPECT_FALSE(copy->isChecked());

    backup->click();
    copy->click();
    // The reported value is the position asked for, the opposite of the shown one: backup was on
    // and reports false, copy was off and reports true.
    EXPECT_EQ(presses,
              (std::vector<Press>{{Action::setICloudKeyBackup, false}, {Action::setSecretKeyICloudSync, true}}));
    // No state has been displayed since the clicks, so the switches must still stand where the
    // last one put them. A switch that kept its own flip would disagree with the model if the
    // request failed.
    EXPECT_TRUE(backup->isChecked()) << "the switch shows the model's position, not the request";
    EXPECT_FALSE(copy->isChecked());

    // The notes in the model's order, the failure in the critical colour.
    const QList<DesignLabel*> notes = section.backupNoteLabels();
    ASSERT_EQ(notes.size(), 2);
    EXPECT_EQ(notes[0]->text(), "Backed up on 1 June.");
    EXPECT_EQ(notes[1]->text(), "The backup couldn't be removed.");
    const std::vector<QColor> colours{notes[0]->textColor(), notes[1]->textColor()};
    // The two colours are compared with each other instead of with fixed values, so the test does
    // not depend on the palette.
    EXPECT_NE(colours[0], colours[1]);
    auto* copyNote = section.findChild<DesignLabel*>("account.settings.icloud-secret-key-note");
    ASSERT_NE(copyNote, nullptr);
    EXPECT_EQ(copyNote->textColor(), colours[1]) << "a note with an error reads in the critical colour";

    presses.clear();
    control(Action::retryICloudKeyBackupOff).click();
    EXPECT_EQ(presses, (std::vector<Press>{{Action::retryICloudKeyBackupOff, false}}));

    // Busy and not interactive: the switches take no flips.
    s.iCloudKeyBackupBusy = true;
    // The two switches are disabled by different conditions, a running backup change for one and a
    // missing interactive flag for the other, so both are set.
    s.secretKeyICloudSyncInteractive = false;
    show(s);
    EXPECT_FALSE(backup->isEnabled());
    EXPECT_FALSE(copy->isEnabled());
    // The retry button waits for the same busy flag as the backup switch, so a second request
    // cannot be started while one is running.
    EXPECT_FALSE(control(Action::retryICloudKeyBackupOff).isEnabled());
    presses.clear();
    // The pointers taken at the start are still used, which relies on the switches being kept and
    // updated in place from one display to the next.
    backup->click();
    copy->click();
    EXPECT_TRUE(presses.empty());
}

TEST_F(IdentitySectionViewTest, TheErrorLineAndTheSetupNoticeShowWithTheirButtons) {
    Section::State s = unlockedState();
    s.errorMessage = "That didn't work. Check your connection and try again.";
    s.setupNotice = "This account was already set up. Generate a new Emergency Kit if you never saved one.";
    // Regenerating the kit can be asked for from two places, the kit row and this notice, and the
    // busy flag has to hold back both.
    s.recoveryBusy = true;
    show(s);
    ASSERT_TRUE(shows(section.errorLineRow()));
    EXPECT_EQ(section.errorLineLabel()->text().toStdString(), *s.errorMessage);
    ASSERT_TRUE(shows(section.setupNoticeRow()));
    EXPECT_FALSE(control(Action::confirmKitRegeneration).isEnabled()) << "both kit buttons wait for the kit";
    s.recoveryBusy = false;
    show(s);
    QAbstractButton* generate = nullptr;
    // control() gives only one button for an action, and two of them share this one. The notice's
    // own button is therefore looked up by its text inside the notice row.
    for (auto* button : section.setupNoticeRow()->findChildren<QAbstractButton*>()) {
        if (button->text() == QString::fromUtf8("Generate Emergency Kit\u2026")) generate = button;
    }
    ASSERT_NE(generate, nullptr);
    generate->click();
    control(Action::dismissSetupNotice).click();
    // The notice's button reports the same confirmation action as the kit row's, so it leads to
    // the same question before a new kit is made.
    EXPECT_EQ(presses,
              (std::vector<Press>{{Action::confirmKitRegeneration, false}, {Action::dismissSetupNotice, false}}));

    // Dismissing only reported an action; the notice leaves when the state no longer has it.
    s.errorMessage.reset();
    s.setupNotice.reset();
    show(s);
    EXPECT_FALSE(shows(section.errorLineRow()));
    EXPECT_FALSE(shows(section.setupNoticeRow()));
}

TEST_F(IdentitySectionViewTest, AChangedMasterPasswordIsSaidWhileTheVaultIsOpen) {
    Section::State s = unlockedState();
    show(s);
    EXPECT_FALSE(shows(section.noticeRow()));
    // The text is taken from the model's own constant, so a change of wording there does not break
    // this test.
    s.masterPasswordNotice = AccountMasterPasswordModel::masterPasswordChangedText;
    show(s);
    ASSERT_TRUE(shows(section.noticeRow()));
    EXPECT_EQ(section.noticeLabel()->text().toStdString(), AccountMasterPasswordModel::masterPasswordChangedText);
    // The notice is left set, which shows that locking is enough to hide it.
    s.phase = AccountPhase::locked("ada@velmora.test");
    show(s);
    EXPECT_FALSE(shows(section.noticeRow())) << "not over the unlock prompt";
}

TEST_F(IdentitySectionViewTest, ANewViewKeepsTheWidgetsAndTheKeyboardFocus) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // The layout hands this section to the window, which deletes it. The test uses its own
    // instance because focus can only be checked inside an active window.
    auto* shown = new AccountIdentitySectionView;
    layout->addWidget(shown);
    Section::State s = unlockedState();
    shown->display(Section::present(s));
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QAbstractButton* change = shown->control(Action::editMasterPassword);
    ASSERT_NE(change, nullptr);
    change->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(change->hasFocus());

    // These changes bring in an error line, a deletion banner and a setup notice around the
    // focused button. Rebuilding the rows to make room for them would destroy the button and drop
    // the focus.
    s.errorMessage = "The master password couldn't be changed.";
    s.pendingDeletionDate = Date(deletionDate);
    s.masterPasswordBusy = false;
    s.setupNotice = "Set up earlier.";
    shown->display(Section::present(s));
    EXPECT_EQ(shown->control(Action::editMasterPassword), change);
    EXPECT_TRUE(change->hasFocus());

    // The same view again changes nothing, not even a text the section drew.
    shown->errorLineLabel()->setText("drawn before");
    shown->display(Section::present(s));
    EXPECT_EQ(shown->errorLineLabel()->text(), "drawn before");
}

TEST_F(IdentitySectionViewTest, EveryShownButtonHasAnAccessibleName) {
    // This state turns on as many optional buttons as an unlocked account can show here. The
    // signed-out one adds those that never appear together with it.
    Section::State full = unlockedState();
    full.pendingDeletionDate = Date(deletionDate);
    full.pendingDeletionShowsWebFallback = true;
    full.showsICloudKeyBackupSwitch = true;
    full.iCloudKeyBackupOffersRetry = true;
    full.secretKeyICloudSyncInteractive = true;
    full.setupNotice = "Set up earlier.";
    Section::State signedOut = stateIn(Phase::signedOut());
    signedOut.signedOutNotice = "Your session ended.";
    for (const Section::State& s : {full, signedOut}) {
        show(s);
        for (auto* button : section.findChildren<QAbstractButton*>()) {
            // Hidden buttons are skipped because the section keeps widgets from the state shown
            // before. Info buttons are left out of this check.
            if (!button->isVisibleTo(&section) || qobject_cast<SettingInfoButton*>(button)) continue;
            EXPECT_FALSE(button->accessibleName().isEmpty()) << button->text().toStdString();
        }
    }
}

} // namespace IdentitySectionViewTests
} // namespace velmora
