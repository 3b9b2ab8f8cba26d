/*
 * Exercises the collaboration settings sheet over two kinds of container: a live manager whose
 * records and signed-in user the test controls, and an inert one for which the sheet gets a
 * manager of its own. One helper builds the settings from the fixture's executor, clock, store and
 * factory, and the tests compare the small value structs it returns. Preferences are checked in
 * the raw store as well as through the getters, which pins the key names. The presenter tests at
 * the end call static functions with tables of inputs and need no fixture.
 */
#include "app/collaboration/AccountDetailsModel.hpp"
#include "app/collaboration/CollaborationSettingsModel.hpp"
#include "app/collaboration/EncryptionSettingsModel.hpp"
#include "tests/app/collaboration_intro/SettingsTestSupport.hpp"

#include <array>
#include <string>
#include <vector>

namespace velmora::testing::collaboration_manager {
namespace collaboration_settings_tests {

using Settings = CollaborationSettingsModel;

class CollaborationSettingsTest : public CollaborationWindowFixture {
protected:
    // The container decides which manager the settings end up with, so passing *manager or inert
    // picks the case under test. Everything is handed over by address and has to stay alive as
    // long as the settings object.
    std::unique_ptr<Settings> settingsOver(CollaborationManagerProtocol& container) {
        return std::make_unique<Settings>(Settings::Sources{&main, &clock, defaults.get(), &container, &factory});
    }
    // Writes straight into the database without going through a manager, so a manager has to fetch
    // the record before it can show it.
    void put(const SharedPinboard& pinboard) { database->putRecord(PinboardCloudRecords::toCloudKitRecord(pinboard)); }
};

TEST_F(CollaborationSettingsTest, TheContainersFullManagerIsUsedAndAnInertOneIsReplacedByAFreshOneEachTime) {
    auto overLive = settingsOver(*manager);
    // Compares pointers: the settings must use this very object, not an equal copy.
    EXPECT_EQ(overLive->manager(), manager);

    auto first = settingsOver(inert);
    auto second = settingsOver(inert);
    ASSERT_NE(first->manager(), nullptr);
    EXPECT_NE(first->manager(), manager);
    // Both settings objects are still alive here, so different addresses really mean different
    // managers; a freed one could have had its address reused.
    EXPECT_NE(first->manager(), second->manager());

    // The account sheet chooses by the same rule and never shares the settings' own manager.
    AccountDetailsModel details({&inert, &factory, {}, {}});
    EXPECT_NE(details.manager(), first->manager());
    AccountDetailsModel detailsOverLive({manager.get(), &factory, {}, {}});
    EXPECT_EQ(detailsOverLive.manager(), manager);
}

TEST_F(CollaborationSettingsTest, AFreshManagerShowsTheEmptyStateAndItsManualSyncOnlyLogs) {
    auto settings = settingsOver(inert);
    const CollaborationManager& own = *settings->manager();

    EXPECT_EQ(settings->accountSection(),
              (Settings::AccountSection{false, "", "", "", "", {"Set Up Collaboration Account", "person.badge.plus"}}));
    EXPECT_EQ(settings->dataManagement(), (Settings::DataManagement{"0", "0"}));
    // Sync Now starts disabled because collaboration is off in a fresh manager; switching it on
    // below is enough to enable it.
    EXPECT_EQ(settings->syncStatus(), (Settings::SyncStatus{"Never", false, false, std::nullopt}));

    // Even with collaboration switched on, a manager without a container reaches nothing.
    settings->manager()->setCollaborationEnabled(true);
    EXPECT_TRUE(settings->syncStatus().syncNowEnabled);
    // Created before the sync runs so that it is in place when the error is logged.
    LevelledLog log("Collaboration");
    run(settings->performManualSync());
    EXPECT_EQ(log.count(LogLevel::error, "Failed to instantiate CloudKit container for sync"), 1u);
    EXPECT_FALSE(own.isSyncing());
    // The failed attempt shows up in the log alone. No date is set and no sync error is recorded,
    // so the sheet would still say "Never" and offer no errors link.
    EXPECT_FALSE(own.lastSyncDate().has_value());
    EXPECT_TRUE(own.syncErrors().empty());
}

TEST_F(CollaborationSettingsTest, TheSectionsFollowTheLiveManager) {
    put(pinboardBy(ada, "Mine"));
    SharedPinboard theirs = pinboardBy(bo, "Theirs");
    // Ada does not own this pinboard and is connected to it only as a member. It still counts, so
    // the total further down is 1 owned + 1 shared = 2.
    theirs.members.push_back(memberFor(ada, PinboardRole::editor));
    put(theirs);
    auto settings = settingsOver(*manager);
    int announced = 0;
    auto watch = settings->observeChanges([&] { ++announced; });

    signIn(ada);
    // A lower bound on purpose: how many announcements one sign-in causes is left open.
    EXPECT_GT(announced, 0);
    EXPECT_EQ(
        settings->accountSection(),
        (Settings::AccountSection{
            true, "Ada", "ada@example.org", "checkmark.circle.fill", "green", {"Account Details", "person.circle"}}));

    auto handle = spawn(main, settings->performManualSync());
    // One turn takes the pass to a point where it has begun but not finished, the only time the
    // syncing row shows. Sync Now is disabled for as long as it does.
    main.runOne();
    EXPECT_TRUE(settings->syncStatus().showsSyncingRow);
    EXPECT_FALSE(settings->syncStatus().syncNowEnabled);
    drain();
    ASSERT_TRUE(handle.isDone());

    const Settings::SyncStatus synced = settings->syncStatus();
    EXPECT_FALSE(synced.showsSyncingRow);
    EXPECT_TRUE(synced.syncNowEnabled);
    // The wording of a real date is not pinned, only that the text has left its initial state.
    EXPECT_NE(synced.lastSync, "Never");
    EXPECT_FALSE(synced.syncErrorsLink.has_value());
    EXPECT_EQ(settings->dataManagement().totalSharedPinboards, "2");

    // A pass too soon fails each of its three steps.
    advance(1);
    run(settings->performManualSync());
    const Settings::SyncStatus failed = settings->syncStatus();
    ASSERT_TRUE(failed.syncErrorsLink.has_value());
    // The number comes from the manager's error list: three failed steps give "(3)", and the page
    // behind the link has one row for each.
    EXPECT_EQ(failed.syncErrorsLink->label, "View Sync Errors (3)");
    EXPECT_EQ(failed.syncErrorsLink->page, Settings::Page::syncErrors);
    EXPECT_EQ(settings->syncErrorsPage().errors(), manager->syncErrors());
    EXPECT_EQ(settings->syncErrorsPage().rows().size(), 3u);

    // The user stays signed in, so the section keeps its status and only swaps the check mark for
    // the warning triangle. Sync Now goes off although no pass is running.
    manager->setCollaborationEnabled(false);
    EXPECT_EQ(settings->accountSection().statusSymbol, "exclamationmark.triangle.fill");
    EXPECT_EQ(settings->accountSection().statusColor, "orange");
    EXPECT_FALSE(settings->syncStatus().syncNowEnabled);
}

TEST_F(CollaborationSettingsTest, AccountDetailsOpenOnlyWithACurrentUserAndTheConfirmationDeletesNothing) {
    put(pinboardBy(ada, "Mine"));
    auto settings = settingsOver(*manager);
    // Without a current user the request is dropped, not remembered: the sheet stays closed.
    settings->showAccountDetails();
    EXPECT_FALSE(settings->showingAccountDetails());

    signIn(ada);
    // Brings Ada's pinboard into the manager, so that the counts at the end have something to
    // lose.
    run(manager->syncCollaborationData());
    settings->showAccountDetails();
    EXPECT_TRUE(settings->showingAccountDetails());
    settings->accountDetailsClosed();
    EXPECT_FALSE(settings->showingAccountDetails());

    settings->askToDeleteAll();
    EXPECT_TRUE(settings->showingDeleteConfirmation());
    settings->deleteConfirmationClosed();
    EXPECT_FALSE(settings->showingDeleteConfirmation());
    // Opening and closing the confirmation must leave both the manager's copy and the database
    // record in place, one of each.
    EXPECT_EQ(manager->ownedPinboards().size(), 1u);
    EXPECT_EQ(database->recordCount(PinboardCloudRecords::pinboardZoneName), 1u);
}

TEST_F(CollaborationSettingsTest, NothingStoredReadsAsTheDefaults) {
    auto settings = settingsOver(inert);
    EXPECT_TRUE(settings->notificationsEnabled());
    EXPECT_FALSE(settings->autoAcceptInvites());
    EXPECT_EQ(settings->defaultRole(), "viewer");
    EXPECT_EQ(settings->selectedDefaultRole(), PinboardRole::viewer);
    EXPECT_FALSE(settings->shareByDefault());
    // The list is filled because notifications as a whole default to on, while each of the six
    // kinds defaults to off.
    const auto toggles = settings->notificationToggles();
    ASSERT_EQ(toggles.size(), 6u);
    for (const auto& toggle : toggles) EXPECT_FALSE(toggle.isOn) << toggle.key;
    EXPECT_EQ(Settings::memberLimitField(), (Settings::MemberLimitField{"", "50"}));
    // Reading a default must not write it: after all the getters above the store is still empty.
    EXPECT_TRUE(defaults->dictionaryRepresentation().empty());
}

TEST_F(CollaborationSettingsTest, EachPreferenceIsWrittenUnderItsOwnKey) {
    auto settings = settingsOver(inert);
    settings->setNotificationsEnabled(false);
    settings->setAutoAcceptInvites(true);
    settings->setShareByDefault(true);
    settings->setDefaultRole(PinboardRole::contributor);
    settings->setNotification(NotificationPreference::mentions, true);

    // The whole dictionary is compared, so a stray extra key fails as surely as a missing one:
    // five setters, five entries. The names are spelled out because renaming a key would cut users
    // off from values already stored under it.
    const DefaultsValue::Dictionary expected{
        {"collaborationNotificationsEnabled", false},
        {"collaborationAutoAcceptInvites", true},
        {"collaborationShareByDefault", true},
        {"collaborationDefaultRole", "contributor"},
        {"notification_mentions", true},
    };
    EXPECT_EQ(defaults->dictionaryRepresentation(), expected);

    // A second sheet reads what the first stored.
    auto again = settingsOver(inert);
    EXPECT_FALSE(again->notificationsEnabled());
    EXPECT_TRUE(again->autoAcceptInvites());
    EXPECT_TRUE(again->shareByDefault());
    EXPECT_EQ(again->selectedDefaultRole(), PinboardRole::contributor);
    EXPECT_TRUE(again->isNotificationOn(NotificationPreference::mentions));

    // Roles that are not offered are refused rather than stored.
    EXPECT_THROW(settings->setDefaultRole(PinboardRole::owner), std::invalid_argument);
    EXPECT_EQ(defaults->stringForKey("collaborationDefaultRole"), "contributor");
}

TEST_F(CollaborationSettingsTest, TurningNotificationsOffHidesTheKindsAndKeepsTheirValues) {
    auto settings = settingsOver(inert);
    settings->setNotification(NotificationPreference::comments, true);
    settings->setNotification(NotificationPreference::securityAlerts, true);

    // Hiding works by returning an empty list; the per-kind values in the store are not touched.
    settings->setNotificationsEnabled(false);
    EXPECT_TRUE(settings->notificationToggles().empty());
    EXPECT_TRUE(defaults->boolForKey("notification_comments"));

    settings->setNotificationsEnabled(true);
    // Collecting just the keys that are on, in list order, shows both that the two choices came
    // back and that the other four kinds stayed off.
    std::vector<std::string> on;
    for (const auto& toggle : settings->notificationToggles()) {
        if (toggle.isOn) on.push_back(toggle.key);
    }
    EXPECT_EQ(on, (std::vector<std::string>{"notification_comments", "notification_securityAlerts"}));
}

TEST_F(CollaborationSettingsTest, AStoredRoleThatIsNotOfferedSelectsNothingUntilOneIsPicked) {
    // Stored text has to match an offered role exactly, so a capital letter is enough to miss.
    // Selecting nothing is different from having no stored value, which reads as viewer.
    const std::vector<std::pair<std::string, std::optional<PinboardRole>>> cases{
        {"viewer", PinboardRole::viewer},
        {"contributor", PinboardRole::contributor},
        {"editor", PinboardRole::editor},
        {"owner", std::nullopt},
        {"admin", std::nullopt},
        {"Viewer", std::nullopt},
        {"", std::nullopt},
    };
    auto settings = settingsOver(inert);
    for (const auto& [stored, selected] : cases) {
        // Written behind the back of one long-lived settings object. Its next read must follow, so
        // the selection cannot be cached when the object is built.
        defaults->set("collaborationDefaultRole", stored);
        EXPECT_EQ(settings->selectedDefaultRole(), selected) << stored;
    }
    settings->setDefaultRole(PinboardRole::editor);
    EXPECT_EQ(settings->selectedDefaultRole(), PinboardRole::editor);
}

TEST(CollaborationSettingsPresenters, NotificationTogglesListTheSixKindsInOrder) {
    // Matched to the kinds by position: indexes 0, 3 and 5 are on, which turns on New Members,
    // Mentions and Security Alerts. Reordering the kinds would silently attach values to the wrong
    // ones.
    const std::array<bool, 6> stored{true, false, false, true, false, true};
    const auto toggles = Settings::notificationToggles(true, stored);
    const std::vector<Settings::NotificationToggle> expected{
        {NotificationPreference::newMembers, "New Members", "notification_newMembers", true},
        {NotificationPreference::contentChanges, "Content Changes", "notification_contentChanges", false},
        {NotificationPreference::comments, "Comments", "notification_comments", false},
        {NotificationPreference::mentions, "Mentions", "notification_mentions", true},
        {NotificationPreference::invitations, "Invitations", "notification_invitations", false},
        {NotificationPreference::securityAlerts, "Security Alerts", "notification_securityAlerts", true},
    };
    EXPECT_EQ(toggles, expected);
    // The overall switch wins: three stored values are on, yet nothing is listed.
    EXPECT_TRUE(Settings::notificationToggles(false, stored).empty());

    for (const auto& toggle : expected) {
        EXPECT_EQ(fromRawValue<NotificationPreference>(rawValue(toggle.preference)), toggle.preference);
    }
    // Parsing is exact about case and trailing blanks. The "notification_" prefix belongs to the
    // store key and not to the raw value, so the full key is refused too.
    for (const char* raw : {"NewMembers", "newmembers", "newMembers ", "", "notification_comments"}) {
        EXPECT_FALSE(fromRawValue<NotificationPreference>(raw).has_value()) << raw;
    }
}

TEST(CollaborationSettingsPresenters, SyncStatusTable) {
    // Passed in as an argument, so the results do not depend on the real clock. The last sync used
    // in the table lies 1000 before it.
    const Date now(800000000);
    const Settings::Link threeErrors{Settings::Page::syncErrors, "View Sync Errors (3)", "exclamationmark.triangle"};
    struct Case {
        bool syncing;
        bool enabled;
        std::optional<Date> last;
        std::size_t errors;
        bool showsSyncingRow;
        bool syncNowEnabled;
        bool never;
        std::optional<Settings::Link> link;
    };
    // Sync Now needs collaboration enabled and no pass running: the second row has both, the third
    // loses it to a running pass. The fourth still shows the syncing row with collaboration off.
    // The link depends on the error count, absent at 0 and present at 3.
    const std::vector<Case> cases{
        {false, false, std::nullopt, 0, false, false, true, std::nullopt},
        {false, true, std::nullopt, 0, false, true, true, std::nullopt},
        {true, true, std::nullopt, 0, true, false, true, std::nullopt},
        {true, false, Date(799999000), 0, true, false, false, std::nullopt},
        {false, true, Date(799999000), 3, false, true, false, threeErrors},
    };
    for (const Case& c : cases) {
        const auto status = Settings::syncStatus(c.syncing, c.enabled, c.last, c.errors, now);
        EXPECT_EQ(status.showsSyncingRow, c.showsSyncingRow);
        EXPECT_EQ(status.syncNowEnabled, c.syncNowEnabled);
        EXPECT_EQ(status.lastSync == "Never", c.never) << status.lastSync;
        EXPECT_EQ(status.syncErrorsLink, c.link);
    }
}

TEST(CollaborationSettingsPresenters, CountsAndAccountSectionTable) {
    // The first figure adds the first two counts, 2 + 3 = 5, and the third count passes through as
    // 7.
    EXPECT_EQ(Settings::dataManagement(2, 3, 7), (Settings::DataManagement{"5", "7"}));
    EXPECT_EQ(Settings::dataManagement(0, 0, 0), (Settings::DataManagement{"0", "0"}));

    // Name and address are left empty to show that having a user decides what the section
    // displays, not whether the user has anything to print.
    User user;
    user.name = "";
    user.email = "";
    struct Case {
        std::optional<User> user;
        bool enabled;
        std::string symbol;
        std::string button;
    };
    // Without a user the enabled flag changes nothing. With one it chooses the symbol, while the
    // button stays the same.
    const std::vector<Case> cases{
        {std::nullopt, true, "", "Set Up Collaboration Account"},
        {std::nullopt, false, "", "Set Up Collaboration Account"},
        {user, true, "checkmark.circle.fill", "Account Details"},
        {user, false, "exclamationmark.triangle.fill", "Account Details"},
    };
    for (const Case& c : cases) {
        const auto section = Settings::accountSection(c.user, c.enabled);
        EXPECT_EQ(section.showsUser, c.user.has_value());
        EXPECT_EQ(section.statusSymbol, c.symbol);
        EXPECT_EQ(section.button.title, c.button);
    }

    std::vector<std::string> labels;
    // Joined into one string so that a single comparison covers the label, the symbol and the
    // order.
    for (const auto& link : Settings::privacyAndSecurityLinks()) labels.push_back(link.label + " " + link.symbol);
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Privacy Settings lock.shield", "Security Audit Log doc.text.magnifyingglass",
                                        "Encryption Settings lock.circle"}));
}

TEST(CollaborationSettingsPresenters, EachControlWithNothingBehindItSaysSoInItsOwnWords) {
    using Action = Settings::UnavailableAction;
    const std::vector<std::pair<Action, std::string>> cases{
        {Action::setUpAccount, "Setting up a collaboration account is not available in this version."},
        {Action::exportData, "Exporting collaboration data is not available in this version."},
        {Action::deleteAllData, "Deleting collaboration data is not available in this version. Nothing was deleted."},
        {Action::securityAuditLog, "The security audit log cannot be opened from here in this version."},
    };
    for (const auto& [action, text] : cases) EXPECT_EQ(Settings::unavailableNotice(action), text);
    // Wrapped in std::string so the text is compared; two plain C strings would be compared by
    // address.
    EXPECT_EQ(std::string(EncryptionSettingsModel::rotateKeysNotice),
              "Key rotation is not available in this version. No keys were changed.");
}

} // namespace collaboration_settings_tests
} // namespace velmora::testing::collaboration_manager
