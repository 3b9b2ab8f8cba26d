/*
 * Checks the contents of the settings pages as plain data, without building a widget. The sync
 * error, privacy, encryption and account content tests call the models with fixed values and
 * compare whole rows, so a changed word, order or count fails them. The two fixture tests put the
 * account model over a manager instead: one signs a user in, syncs a stored pinboard and takes the
 * user away again, the other starts from the inert manager.
 */
#include "app/collaboration/AccountDetailsModel.hpp"
#include "app/collaboration/CollaborationPrivacySettingsModel.hpp"
#include "app/collaboration/EncryptionSettingsModel.hpp"
#include "app/collaboration/SyncErrorsModel.hpp"
#include "tests/app/collaboration_intro/SettingsTestSupport.hpp"

#include <string>
#include <vector>

namespace velmora::testing::collaboration_manager {
namespace collaboration_settings_pages_tests {

using Rows = std::vector<CollaborationLabelValueRow>;

TEST(CollaborationSyncErrorsPage, EachErrorIsARowTitledByItsDescription) {
    // Each error is paired with its complete title. An argument normally follows a fixed prefix,
    // so "5 GB" becomes "Quota exceeded: 5 GB", while policyRestricted shows its text bare:
    // "Blocked by policy" comes back unchanged.
    const std::vector<std::pair<CollaborationError, std::string>> cases{
        {CollaborationError::quotaExceeded("5 GB"), "Quota exceeded: 5 GB"},
        {CollaborationError::invalidInput("name"), "Invalid input: name"},
        {CollaborationError::syncFailed("timeout"), "Sync failed: timeout"},
        {CollaborationError::policyRestricted(""), ""},
        {CollaborationError::policyRestricted("Blocked by policy"), "Blocked by policy"},
        {CollaborationError::userNotInitialized(), "User not initialized"},
        {CollaborationError::insufficientPermissions(), "Insufficient permissions"},
        {CollaborationError::pinboardNotFound(), "Pinboard not found"},
        {CollaborationError::userAlreadyMember(), "User is already a member"},
        {CollaborationError::invitationExpired(), "Invitation has expired"},
        {CollaborationError::invalidInvitation(), "Invalid invitation"},
        {CollaborationError::rateLimitExceeded(), "Rate limit exceeded"},
        {CollaborationError::cannotRemoveOwner(), "Cannot remove owner"},
        {CollaborationError::cannotChangeOwnerRole(), "Cannot change owner role"},
        {CollaborationError::collaborationUnavailable(), "Collaboration features are not available"},
        {CollaborationError::cloudKitUnavailable(), "CloudKit is not available"},
    };
    std::vector<CollaborationError> errors;
    for (const auto& [error, title] : cases) errors.push_back(error);
    const auto rows = SyncErrorsModel(errors).rows();
    // The sizes must agree before the loop, which uses the row index to read `cases`.
    ASSERT_EQ(rows.size(), cases.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // A row's id is its position in the list, and the detail sentence is the same whatever the
        // error.
        EXPECT_EQ(rows[i], (SyncErrorsModel::Row{i, cases[i].second, "Error details would be shown here"}));
    }
    EXPECT_TRUE(SyncErrorsModel({}).rows().empty());
}

TEST(CollaborationSyncErrorsPage, TheSameFailureRecordedTwiceGivesTwoRows) {
    const auto rows =
        SyncErrorsModel({CollaborationError::syncFailed("x"), CollaborationError::syncFailed("x")}).rows();
    ASSERT_EQ(rows.size(), 2u);
    // Equal errors still get different ids, here 0 and 1, because the id comes from the position
    // and not from the error.
    EXPECT_NE(rows[0].id, rows[1].id);
    EXPECT_EQ(rows[0].title, rows[1].title);
}

TEST(CollaborationFixedPages, PrivacyAndEncryptionShowTheirFixedContent) {
    EXPECT_EQ(CollaborationPrivacySettingsModel::switches(),
              (std::vector<CollaborationPrivacySettingsModel::Switch>{{"Show Online Status", true},
                                                                      {"Show Activity Status", true}}));
    // The order of the sections and of the rows inside them is part of the comparison, not just
    // their text.
    const auto sections = EncryptionSettingsModel::sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0], (EncryptionSettingsModel::Section{"Encryption",
                                                             {{"Encryption Method", "AES-256-GCM"},
                                                              {"Key Derivation", "HKDF-SHA256 (per-item keys)"}},
                                                             ""}));
    EXPECT_EQ(sections[1],
              (EncryptionSettingsModel::Section{"Key Rotation", {{"Last Rotation", "Never"}}, "Rotate Keys Now"}));
}

TEST(CollaborationAccountDetailsContent, ProfileAndCountsTable) {
    // The date given here returns as "Member Since". `blank` is copied from this user, so both
    // share one id and differ only in name and email.
    User user = User::fallback(Date(790000000));
    user.name = "Ada";
    user.email = "ada@example.org";
    User blank = user;
    blank.name.clear();
    blank.email.clear();
    // Passing the formatter in keeps the expected text free of locale and time zone: the seconds
    // are cut to a whole number, so 790000000 reads "at 790000000".
    const auto format = [](Date date) {
        return "at " + std::to_string(static_cast<long long>(date.timeIntervalSinceReferenceDate()));
    };

    struct Case {
        std::optional<User> user;
        std::size_t owned;
        std::size_t shared;
        std::optional<AccountDetailsModel::Content> expected;
    };
    const std::string id = user.id.uuidString();
    // Without a user there is no content at all, even with counts of 3 and 4. A user whose name
    // and email were cleared still gets both tables, with the rows kept and their values blank.
    const std::vector<Case> cases{
        {std::nullopt, 3, 4, std::nullopt},
        {user, 0, 0,
         AccountDetailsModel::Content{
             Rows{{"Name", "Ada"}, {"Email", "ada@example.org"}, {"User ID", id}},
             Rows{{"Member Since", "at 790000000"}, {"Owned Pinboards", "0"}, {"Shared With Me", "0"}}}},
        {blank, 12, 1,
         AccountDetailsModel::Content{
             Rows{{"Name", ""}, {"Email", ""}, {"User ID", id}},
             Rows{{"Member Since", "at 790000000"}, {"Owned Pinboards", "12"}, {"Shared With Me", "1"}}}},
    };
    for (const Case& c : cases) EXPECT_EQ(AccountDetailsModel::content(c.user, c.owned, c.shared, format), c.expected);

    // The user id is the standard 36-character upper-case text.
    ASSERT_EQ(id.size(), 36u);
    // With groups of 8, 4, 4, 4 and 12 characters the hyphens fall at 8, 8+1+4=13, 18 and 23.
    for (std::size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(id[i], '-');
    EXPECT_EQ(id.find_first_of("abcdef"), std::string::npos);
}

class AccountDetailsTest : public CollaborationWindowFixture {
protected:
    // Writes the record straight into the fixture's database, past the manager, so a test follows
    // it with a sync.
    void put(const SharedPinboard& pinboard) { database->putRecord(PinboardCloudRecords::toCloudKitRecord(pinboard)); }
};

TEST_F(AccountDetailsTest, TheSheetFollowsTheLiveManagersUserAndLists) {
    int dismissed = 0;
    // The third member, the date formatter, is left empty; the check of `statistics[0]` below
    // shows that dates then appear as ISO 8601 text.
    AccountDetailsModel details({manager.get(), &factory, {}, [&] { ++dismissed; }});
    int announced = 0;
    auto watch = details.observeChanges([&] { ++announced; });
    EXPECT_FALSE(details.content().has_value());

    signIn(ada);
    ASSERT_TRUE(details.content().has_value());
    // Index 1 is "Owned Pinboards" and index 0 "Member Since", the order fixed by the table test
    // above.
    EXPECT_EQ(details.content()->statistics[1], (CollaborationLabelValueRow{"Owned Pinboards", "0"}));
    EXPECT_EQ(details.content()->statistics[0].value, ada.joinedAt.iso8601String());

    put(pinboardBy(ada, "Mine"));
    // The count goes from 0 to 1 in the same model object, so the content has to follow the
    // manager and not a copy taken at construction.
    run(manager->syncCollaborationData());
    EXPECT_EQ(details.content()->statistics[1], (CollaborationLabelValueRow{"Owned Pinboards", "1"}));
    // Only that a change was announced matters; how many announcements a sign-in and a sync cause
    // is left open.
    EXPECT_GT(announced, 0);

    manager->setCurrentUser(std::nullopt);
    EXPECT_FALSE(details.content().has_value());
    // Closing works with the user already gone, and runs the dismiss callback exactly once.
    details.done();
    EXPECT_EQ(dismissed, 1);
}

TEST_F(AccountDetailsTest, OverTheInertManagerTheSheetOwnsAnEmptyManager) {
    AccountDetailsModel details({&inert, &factory, {}, {}});
    EXPECT_FALSE(details.content().has_value());
    EXPECT_FALSE(details.manager()->currentUser().has_value());
    EXPECT_TRUE(details.manager()->ownedPinboards().empty());
    // Over the inert manager the model needs the factory to get a manager of its own, so a null
    // factory is refused at construction.
    EXPECT_THROW(AccountDetailsModel({&inert, nullptr, {}, {}}), std::invalid_argument);
}

} // namespace collaboration_settings_pages_tests
} // namespace velmora::testing::collaboration_manager
