/*
 * Tests the collaboration settings window, the pages its links push and the account sheet, mostly
 * through widgets looked up by object name. A view stands either over the inert manager, for the
 * state without an account, or over the fixture's live manager after liveAccount() has signed Ada
 * in and synced. Clicks queue work, so settle() has to run before the result is read, except where
 * a test wants to catch a state in between. The form itself is depth 1; a link pushes a page on
 * it, and the back button or popPage() returns. Preferences lie in the fixture's defaults, so a
 * later view in the same test sees what an earlier one stored.
 */
#include "app/collaboration/AccountDetailsModel.hpp"
#include "app/collaboration/EncryptionSettingsModel.hpp"
#include "app/collaboration/views/AccountDetailsView.hpp"
#include "app/collaboration/views/CollaborationPrivacySettingsView.hpp"
#include "app/collaboration/views/CollaborationSettingsView.hpp"
#include "app/collaboration/views/EncryptionSettingsView.hpp"
#include "app/collaboration/views/SyncErrorListModel.hpp"
#include "app/collaboration/views/SyncErrorsView.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "tests/app/collaboration_intro/views/IntroViewFixture.hpp"

#include <QComboBox>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing::collaboration_manager {
namespace collaboration_settings_view_tests {

// Builds views over a chosen manager and reads or clicks their controls by object name, so the
// tests need no accessor for each control.
class CollaborationSettingsViewTest : public IntroViewFixture {
protected:
    // The view gets plain pointers to the container and to the fixture's members, so these must
    // outlive it. Without hooks, the links that depend on one show a notice instead of a page.
    std::unique_ptr<CollaborationSettingsView> makeView(CollaborationManagerProtocol& container,
                                                        CollaborationSettingsHooks hooks = {}) {
        CollaborationSettingsView::Collaborators collaborators;
        collaborators.main = &main;
        collaborators.clock = &clock;
        collaborators.defaults = defaults.get();
        collaborators.containerManager = &container;
        collaborators.managers = &factory;
        // A fixed format lets tests spell out expected dates; the "at " in front shows that a text
        // came through this function.
        collaborators.formatDateTime = [](Date date) { return "at " + date.iso8601String(); };
        auto view = std::make_unique<CollaborationSettingsView>(std::move(collaborators), std::move(hooks));
        view->resize(560, 640);
        // Lets work queued during construction finish, so a test starts from a view at rest.
        settle();
        return view;
    }
    // Finds a child by both type and name, so a widget of another type under the same name does
    // not count. GoogleTest's ASSERT macros need a void function, so a missing child is reported
    // with its name through EXPECT and null is returned.
    template <typename W>
    static W* named(const QWidget& view, const char* name) {
        W* found = view.findChild<W*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString text(const QWidget& view, const char* name) { return named<QLabel>(view, name)->text(); }
    // Tells whether the widget would be visible if `view` were, which works although makeView()
    // does not show the window.
    static bool shown(const QWidget& view, const char* name) {
        return named<QWidget>(view, name)->isVisibleTo(const_cast<QWidget*>(&view));
    }
    // Looking for the common button base lets the same helper serve switches, links and push
    // buttons.
    void click(const QWidget& view, const char* name) {
        named<QAbstractButton>(view, name)->click();
        settle();
    }
    // Stores the record directly in the database, as another device's upload would appear; the
    // manager is then synced to read it.
    void put(const SharedPinboard& pinboard) { database->putRecord(PinboardCloudRecords::toCloudKitRecord(pinboard)); }
    // Ada signed in, owning one pinboard and a member of Bo's, after a first sync.
    void liveAccount() {
        // Both pinboards are stored before the one sync, which therefore brings in one that Ada
        // owns and one that she was added to. Later checks rest on this: 1 owned, 1 shared, 2 in
        // total.
        put(pinboardBy(ada, "Mine"));
        SharedPinboard theirs = pinboardBy(bo, "Theirs");
        theirs.members.push_back(memberFor(ada, PinboardRole::editor));
        put(theirs);
        signIn(ada);
        run(manager->syncCollaborationData());
    }
};

TEST_F(CollaborationSettingsViewTest, AFreshManagerShowsTheEmptyStateAndTheStoredDefaults) {
    auto view = makeView(inert);
    EXPECT_NE(view->model().manager(), nullptr);
    EXPECT_EQ(view->currentTitle(), QStringLiteral("Collaboration Settings"));
    EXPECT_TRUE(view->doneButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->backButton()->isVisibleTo(view.get()));

    EXPECT_TRUE(shown(*view, "collaboration-settings.set-up-account"));
    EXPECT_FALSE(shown(*view, "collaboration-settings.account-details"));
    EXPECT_FALSE(shown(*view, "collaboration-settings.user"));
    EXPECT_EQ(text(*view, "collaboration-settings.total-shared-pinboards"), QStringLiteral("0"));
    EXPECT_EQ(text(*view, "collaboration-settings.active-invitations"), QStringLiteral("0"));
    EXPECT_EQ(text(*view, "collaboration-settings.last-sync"), QStringLiteral("Never"));
    EXPECT_FALSE(shown(*view, "collaboration-settings.syncing"));
    // With no account there is nothing to sync, so the button is off from the start.
    EXPECT_FALSE(named<QPushButton>(*view, "collaboration-settings.sync-now")->isEnabled());
    EXPECT_FALSE(shown(*view, "collaboration-settings.sync-errors"));
    // No line promises a cloud account this desktop does not have.
    for (QLabel* label : view->findChildren<QLabel*>()) EXPECT_FALSE(label->text().contains("iCloud"));

    EXPECT_TRUE(named<VLSwitch>(*view, "collaboration-settings.notifications-enabled")->isChecked());
    EXPECT_TRUE(shown(*view, "collaboration-settings.notification-kinds"));
    // The object name of each switch is built from its defaults key, as in
    // "collaboration-settings.notification_comments". A renamed key therefore changes the name to
    // look for, too.
    for (NotificationPreference preference : allNotificationPreferences) {
        const std::string name = "collaboration-settings." + defaultsKey(preference);
        EXPECT_FALSE(named<VLSwitch>(*view, name.c_str())->isChecked()) << name;
    }
    auto* role = named<QComboBox>(*view, "collaboration-settings.default-role");
    // Nothing is stored yet, so "Viewer" is the picker's own fallback and not a saved choice.
    EXPECT_EQ(role->currentText(), QStringLiteral("Viewer"));
    EXPECT_EQ(role->count(), 3);
    EXPECT_FALSE(named<VLSwitch>(*view, "collaboration-settings.auto-accept")->isChecked());
    EXPECT_FALSE(named<VLSwitch>(*view, "collaboration-settings.share-by-default")->isChecked());
    auto* limit = named<QLineEdit>(*view, "collaboration-settings.member-limit");
    EXPECT_TRUE(limit->text().isEmpty());
    // The 50 is only a placeholder; the field's text stays empty.
    EXPECT_EQ(limit->placeholderText(), QStringLiteral("50"));
    // Showing the defaults must not store them: building and reading the view leaves no key
    // behind.
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
}

TEST_F(CollaborationSettingsViewTest, TheSwitchesAndThePickerStoreTheirPreferences) {
    auto view = makeView(inert);
    click(*view, "collaboration-settings.notification_comments");
    click(*view, "collaboration-settings.auto-accept");
    click(*view, "collaboration-settings.share-by-default");
    auto* role = named<QComboBox>(*view, "collaboration-settings.default-role");
    role->setCurrentIndex(2);
    // Changing the index from code does not make a QComboBox emit activated(), which reports a
    // user's choice, so the test emits it by hand.
    emit role->activated(2);
    click(*view, "collaboration-settings.notifications-enabled");

    // The whole dictionary is compared, so an extra key would fail too. The role is stored as
    // "editor" although the picker shows "Editor".
    const DefaultsValue::Dictionary expected{
        {"notification_comments", true},
        {"collaborationAutoAcceptInvites", true},
        {"collaborationShareByDefault", true},
        {"collaborationDefaultRole", "editor"},
        {"collaborationNotificationsEnabled", false},
    };
    EXPECT_EQ(defaults->dictionaryRepresentation(), expected);
    // Notifications off hide the six kinds and keep their values.
    EXPECT_FALSE(shown(*view, "collaboration-settings.notification-kinds"));
    // The second click turns notifications on again, and the comments switch must come back with
    // the value it had before the kinds were hidden.
    click(*view, "collaboration-settings.notifications-enabled");
    EXPECT_TRUE(shown(*view, "collaboration-settings.notification-kinds"));
    EXPECT_TRUE(named<VLSwitch>(*view, "collaboration-settings.notification_comments")->isChecked());

    // A member limit typed and committed is not kept.
    auto* limit = named<QLineEdit>(*view, "collaboration-settings.member-limit");
    typeInto(limit, QStringLiteral("12"));
    commit(limit);
    settle();
    EXPECT_TRUE(limit->text().isEmpty());

    // A second sheet shows what the first stored.
    auto again = makeView(inert);
    // This view is new and shares only the defaults with the first, so what it shows must have
    // been read from them.
    EXPECT_TRUE(named<VLSwitch>(*again, "collaboration-settings.notification_comments")->isChecked());
    EXPECT_TRUE(named<VLSwitch>(*again, "collaboration-settings.auto-accept")->isChecked());
    EXPECT_TRUE(named<VLSwitch>(*again, "collaboration-settings.share-by-default")->isChecked());
    EXPECT_EQ(named<QComboBox>(*again, "collaboration-settings.default-role")->currentText(), QStringLiteral("Editor"));

    // A stored role that is not offered selects none.
    defaults->set("collaborationDefaultRole", DefaultsValue(std::string("owner")));
    auto third = makeView(inert);
    // An index of -1 is Qt's "no selection": the unknown role is not replaced by "Viewer", the
    // value shown when nothing is stored.
    EXPECT_EQ(named<QComboBox>(*third, "collaboration-settings.default-role")->currentIndex(), -1);
}

TEST_F(CollaborationSettingsViewTest, ControlsWithNothingBehindThemSaySo) {
    using Action = CollaborationSettingsModel::UnavailableAction;
    struct Case {
        const char* control;
        const char* notice;
        Action action;
    };
    // Each control is paired with the notice of its own section and the action whose text that
    // notice must show.
    const std::vector<Case> cases{
        {"collaboration-settings.set-up-account", "collaboration-settings.account-notice", Action::setUpAccount},
        {"collaboration-settings.export", "collaboration-settings.data-notice", Action::exportData},
        {"collaboration-settings.link.Security Audit Log", "collaboration-settings.privacy-notice",
         Action::securityAuditLog},
    };
    auto view = makeView(inert);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        // One view serves all the cases, so this also shows that the earlier clicks did not open
        // this case's notice.
        EXPECT_FALSE(shown(*view, c.notice));
        click(*view, c.control);
        EXPECT_TRUE(shown(*view, c.notice));
        EXPECT_EQ(text(*view, c.notice),
                  QString::fromStdString(CollaborationSettingsModel::unavailableNotice(c.action)));
        // The notice appears in the form itself; no page is pushed, so the depth stays at 1.
        EXPECT_EQ(view->depth(), 1);
    }

    // The confirmation: "Cancel" closes it; "Delete" closes it and says nothing was deleted.
    auto fresh = makeView(inert);
    // "Cancel" comes first, so the confirmation has to open a second time after being dismissed. A
    // new view is used because the export case has already opened the data notice in the other
    // one.
    for (const char* answer : {"collaboration-settings.delete-cancel", "collaboration-settings.delete-confirm"}) {
        click(*fresh, "collaboration-settings.delete-all");
        QMessageBox* box = fresh->deleteConfirmation();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QStringLiteral("Delete All Collaboration Data"));
        EXPECT_EQ(box->informativeText(), QString::fromUtf8(CollaborationSettingsModel::deleteConfirmationMessage));
        box->findChild<QPushButton*>(QString::fromUtf8(answer))->click();
        settle();
        // Both the dialog and the model's flag must be cleared, or the two would disagree about
        // whether a confirmation is open.
        EXPECT_EQ(fresh->deleteConfirmation(), nullptr);
        EXPECT_FALSE(fresh->model().showingDeleteConfirmation());
    }
    // The data section has one notice label for export and delete, so its text has to be the one
    // for deletion here.
    EXPECT_EQ(text(*fresh, "collaboration-settings.data-notice"),
              QString::fromStdString(CollaborationSettingsModel::unavailableNotice(Action::deleteAllData)));

    // With the audit page given, the link pushes it instead.
    int made = 0;
    // The hook builds the page when the link is followed. Counting the calls shows that one click
    // makes one page, and the title comes from the link, since the page sets only an object name.
    auto withAudit = makeView(inert, {[&made] {
                                  ++made;
                                  auto* page = new QWidget;
                                  page->setObjectName(QStringLiteral("audit-page"));
                                  return page;
                              }});
    click(*withAudit, "collaboration-settings.link.Security Audit Log");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(withAudit->currentPage()->objectName(), QStringLiteral("audit-page"));
    EXPECT_EQ(withAudit->currentTitle(), QStringLiteral("Security Audit Log"));
    EXPECT_FALSE(shown(*withAudit, "collaboration-settings.privacy-notice"));
}

TEST_F(CollaborationSettingsViewTest, TheFixedPagesShowTheirContentAndKeepNothing) {
    auto view = makeView(inert);
    click(*view, "collaboration-settings.link.Privacy Settings");
    EXPECT_EQ(view->currentTitle(), QStringLiteral("Privacy Settings"));
    // On a pushed page "Back" takes the place of "Done"; on the form it is the other way round.
    EXPECT_TRUE(view->backButton()->isVisibleTo(view.get()));
    EXPECT_FALSE(view->doneButton()->isVisibleTo(view.get()));
    auto* privacy = qobject_cast<CollaborationPrivacySettingsView*>(view->currentPage());
    ASSERT_NE(privacy, nullptr);
    ASSERT_EQ(privacy->switches().size(), 2u);
    for (VLSwitch* control : privacy->switches()) {
        control->click();
        settle();
        // Both switches start on, so a click would turn them off. After settle() they must be on
        // again, and the empty defaults below show that the click was not stored either.
        EXPECT_TRUE(control->isChecked()) << control->accessibleName().toStdString();
    }
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
    view->backButton()->click();
    settle();
    // Back at depth 1 the form's title returns, and its links can be used for the next page.
    EXPECT_EQ(view->depth(), 1);
    EXPECT_EQ(view->currentTitle(), QStringLiteral("Collaboration Settings"));

    click(*view, "collaboration-settings.link.Encryption Settings");
    auto* encryption = qobject_cast<EncryptionSettingsView*>(view->currentPage());
    ASSERT_NE(encryption, nullptr);
    EXPECT_EQ(text(*encryption, "collaboration-encryption.Encryption Method"), QStringLiteral("AES-256-GCM"));
    EXPECT_EQ(text(*encryption, "collaboration-encryption.Key Derivation"),
              QStringLiteral("HKDF-SHA256 (per-item keys)"));
    EXPECT_FALSE(encryption->rotateKeysNotice()->isVisibleTo(encryption));
    encryption->rotateKeysButton()->click();
    settle();
    EXPECT_TRUE(encryption->rotateKeysNotice()->isVisibleTo(encryption));
    EXPECT_EQ(encryption->rotateKeysNotice()->text(), QString::fromUtf8(EncryptionSettingsModel::rotateKeysNotice));
    // Pressing the rotate button only brings up the notice; the date of the last rotation does not
    // change.
    EXPECT_EQ(text(*encryption, "collaboration-encryption.Last Rotation"), QStringLiteral("Never"));
}

TEST_F(CollaborationSettingsViewTest, OverALiveManagerTheSheetShowsItsAccountCountsAndSync) {
    liveAccount();
    auto view = makeView(*manager);
    // A live manager is used as it is, so the view and the test look at the same object and later
    // changes to it reach the view.
    EXPECT_EQ(view->model().manager(), manager);
    EXPECT_TRUE(shown(*view, "collaboration-settings.user"));
    EXPECT_EQ(text(*view, "collaboration-settings.user-name"), QStringLiteral("Ada"));
    EXPECT_EQ(text(*view, "collaboration-settings.user-email"), QStringLiteral("ada@example.org"));
    EXPECT_EQ(named<SymbolView>(*view, "collaboration-settings.user-status")->symbolName(),
              QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(shown(*view, "collaboration-settings.account-details"));
    EXPECT_FALSE(shown(*view, "collaboration-settings.set-up-account"));
    // One pinboard of Ada's own and one shared with her make 2.
    EXPECT_EQ(text(*view, "collaboration-settings.total-shared-pinboards"), QStringLiteral("2"));
    EXPECT_NE(text(*view, "collaboration-settings.last-sync"), QStringLiteral("Never"));

    // "Sync Now" runs a pass: the "Syncing..." row while it runs, the button off meanwhile.
    auto* syncNow = named<QPushButton>(*view, "collaboration-settings.sync-now");
    ASSERT_TRUE(syncNow->isEnabled());
    // liveAccount() has just synced, and the clock moves on by only 1, so the pass started below
    // comes too soon. The error checks further down depend on that failure.
    advance(1);
    syncNow->click();
    // Runs a single queued job, enough to start the pass but not to finish it. A settle() here
    // would end it, and the "Syncing..." row could not be seen.
    main.runOne();
    QApplication::processEvents();
    QApplication::processEvents();
    EXPECT_TRUE(shown(*view, "collaboration-settings.syncing"));
    EXPECT_FALSE(syncNow->isEnabled());
    settle();
    EXPECT_FALSE(shown(*view, "collaboration-settings.syncing"));
    // The button comes back on although the pass failed, so the user can try again.
    EXPECT_TRUE(syncNow->isEnabled());

    // A pass too soon fails its three steps: the link counts them and opens them.
    ASSERT_EQ(manager->syncErrors().size(), 3u);
    ASSERT_TRUE(shown(*view, "collaboration-settings.sync-errors"));
    auto* errorsLink = named<QPushButton>(*view, "collaboration-settings.sync-errors");
    EXPECT_EQ(errorsLink->text(), QStringLiteral("View Sync Errors (3)"));
    errorsLink->click();
    settle();
    auto* page = qobject_cast<SyncErrorsView*>(view->currentPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(view->currentTitle(), QStringLiteral("Sync Errors"));
    ASSERT_EQ(page->listModel()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = page->listModel()->index(row);
        // Rows are matched to the manager's errors by position, so the page must keep the
        // manager's order. An error without a description would count as empty text.
        const std::string expected =
            manager->syncErrors()[static_cast<std::size_t>(row)].errorDescription().value_or("");
        EXPECT_EQ(index.data(Qt::DisplayRole).toString().toStdString(), expected);
        EXPECT_TRUE(index.data(Qt::DisplayRole).toString().startsWith("Sync failed: "));
        EXPECT_EQ(index.data(SyncErrorListModel::detailRole).toString(),
                  QStringLiteral("Error details would be shown here"));
    }
    // Returning to the form leaves its widgets alive, which is why `syncNow`, fetched before the
    // page was pushed, can still be used below.
    view->popPage();
    settle();

    // The counts and the account follow the manager.
    manager->setCollaborationEnabled(false);
    settle();
    EXPECT_EQ(named<SymbolView>(*view, "collaboration-settings.user-status")->symbolName(),
              QStringLiteral("exclamationmark.triangle.fill"));
    EXPECT_FALSE(syncNow->isEnabled());
}

TEST_F(CollaborationSettingsViewTest, TheAccountSheetShowsTheProfileAndFollowsTheManager) {
    liveAccount();
    auto view = makeView(*manager);
    click(*view, "collaboration-settings.account-details");
    // The view hands out the open sheet, and null once it is closed, as the check after "Done"
    // shows.
    AccountDetailsView* sheet = view->accountDetails();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(view->model().showingAccountDetails());
    EXPECT_TRUE(sheet->showsForm());
    EXPECT_EQ(sheet->valueOf("Name"), QStringLiteral("Ada"));
    EXPECT_EQ(sheet->valueOf("Email"), QStringLiteral("ada@example.org"));
    const QString id = sheet->valueOf("User ID");
    EXPECT_EQ(id.size(), 36);
    // Text equal to its own upper-case form holds no lower-case letters, which is how the id must
    // be shown.
    EXPECT_EQ(id, id.toUpper());
    EXPECT_EQ(id.toStdString(), ada.id.uuidString());
    // The formatter given to makeView() must be passed on to the sheet; without the "at " the text
    // would come from somewhere else.
    EXPECT_EQ(sheet->valueOf("Member Since"), QString::fromStdString("at " + ada.joinedAt.iso8601String()));
    EXPECT_EQ(sheet->valueOf("Owned Pinboards"), QStringLiteral("1"));
    EXPECT_EQ(sheet->valueOf("Shared With Me"), QStringLiteral("1"));

    // The user going away empties the sheet, its title and "Done" included.
    manager->setCurrentUser(std::nullopt);
    // The sheet stays open while the user is away: the same `sheet` pointer is checked, and its
    // form must return when Ada does.
    settle();
    EXPECT_FALSE(sheet->showsForm());
    EXPECT_FALSE(sheet->doneButton()->isVisibleTo(sheet));
    EXPECT_FALSE(sheet->titleLabel()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->emptyState()->isVisibleTo(sheet));
    manager->setCurrentUser(ada);
    settle();
    ASSERT_TRUE(sheet->showsForm());
    EXPECT_FALSE(sheet->emptyState()->isVisibleTo(sheet));
    sheet->doneButton()->click();
    settle();
    // "Done" must both drop the sheet and reset the model's flag. `sheet` is not used after this
    // point.
    EXPECT_EQ(view->accountDetails(), nullptr);
    EXPECT_FALSE(view->model().showingAccountDetails());

    // Over the inert manager the sheet makes a manager of its own and shows nothing.
    AccountDetailsView empty({&inert, &factory, {}, {}});
    settle();
    EXPECT_FALSE(empty.showsForm());
    // The sheet must not fall back on the fixture's live manager, which has Ada signed in at this
    // moment and would fill the form.
    EXPECT_NE(empty.model().manager(), manager);
}

TEST_F(CollaborationSettingsViewTest, PicturesOfTheSheetAndItsPagesInLightAndDark) {
    if (pictureFolder().empty()) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    liveAccount();
    // The second pass comes too soon after the one in liveAccount() and leaves errors, without
    // which the form would have no sync errors link to follow below.
    advance(1);
    run(manager->syncCollaborationData());
    // Both rounds use the same live manager, so nothing in the loop may change the account or its
    // errors; each round builds its views anew under its own palette.
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        QApplication::setPalette(DesignPalette::make(scheme));
        const std::string prefix = std::string("settings-") + schemeName(scheme) + "-";
        auto fresh = makeView(inert);
        snap(*fresh, prefix + "1-fresh");
        click(*fresh, "collaboration-settings.set-up-account");
        click(*fresh, "collaboration-settings.export");
        snap(*fresh, prefix + "2-fresh-notices");
        // Pictures are taken of the real screen, so a view is closed when its turn is over and
        // cannot show up beside the next.
        fresh->close();

        auto live = makeView(*manager);
        snap(*live, prefix + "3-live");
        auto* form = live->findChild<QScrollArea*>(QStringLiteral("collaboration-settings.form"));
        // The form is longer than the window, so its lower part needs a picture of its own, taken
        // with the bar at its end.
        form->verticalScrollBar()->setValue(form->verticalScrollBar()->maximum());
        snap(*live, prefix + "3-live-lower");
        click(*live, "collaboration-settings.delete-all");
        snap(*live, prefix + "3-live-delete-confirmation");
        // The confirmation is closed without an answer, and the form goes on to the next pictures
        // with its data notice unopened.
        live->deleteConfirmation()->close();
        settle();
        // Puts the form back to the top after the picture of its lower part.
        form->verticalScrollBar()->setValue(0);
        click(*live, "collaboration-settings.sync-errors");
        snap(*live, prefix + "4-sync-errors");
        live->popPage();
        click(*live, "collaboration-settings.link.Privacy Settings");
        snap(*live, prefix + "5-privacy");
        live->popPage();
        click(*live, "collaboration-settings.link.Encryption Settings");
        // The rotate button belongs to the pushed page, so the search starts there; the click
        // brings the notice into the picture.
        click(*live->currentPage(), "collaboration-encryption.rotate-keys");
        snap(*live, prefix + "6-encryption");
        live->popPage();
        settle();
        click(*live, "collaboration-settings.account-details");
        // The account sheet is handed to snap() itself, so that it, and not the settings window,
        // is the one moved and put in front.
        snap(*live->accountDetails(), prefix + "7-account-details");
        live->accountDetails()->close();
        settle();
        live->close();

        // Without a user the sheet shows its empty state, the one view the live account cannot
        // give.
        AccountDetailsView empty({&inert, &factory, {}, {}});
        snap(empty, prefix + "8-account-details-empty");
    }
}

} // namespace collaboration_settings_view_tests
} // namespace velmora::testing::collaboration_manager
