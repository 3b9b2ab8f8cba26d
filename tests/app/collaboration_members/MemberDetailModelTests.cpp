/*
 * Exercises the model behind the sheet for one member of a pinboard: picking a role, previewing
 * what it allows, and saving it through the manager. The picked role lives in the model's state,
 * and the role, permission and save sections are worked out from it before anything is stored.
 * saveRoleChange() either stores the new role and closes the sheet, or leaves it open with an
 * alert and the picked role. Tests that expect a save must sign in a user with the right to manage
 * and hold the pinboard first.
 */
#include "app/collaboration/MemberDetailModel.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "tests/app/collaboration_members/MembersFixture.hpp"

#include <functional>

namespace velmora::testing::collaboration_members {
namespace member_detail_model_tests {

class MemberDetailModelTest : public MembersFixture {
protected:
    // The member is passed apart from the pinboard, and the manager may be null: tests that just
    // read the sheet need no service.
    std::shared_ptr<MemberDetailModel> sheet(const PinboardMember& member, const SharedPinboard& pinboard,
                                             CollaborationManager* over) {
        return MemberDetailModel::make(member, pinboard, over, [this] { ++dismissals; });
    }
    int dismissals = 0;
};

TEST_F(MemberDetailModelTest, TheOwnersRoleCannotBePickedAwayNorSaved) {
    const PinboardMember owner = memberFor(ada, PinboardRole::owner);
    auto model = sheet(owner, pinboardBy(ada), manager.get());
    EXPECT_FALSE(model->roleSection().pickerEnabled);
    // setSelectedRole() works even though the picker is disabled, so the rule can't rest on the
    // picker alone: canSave() has to refuse whatever role is set, the owner's own included.
    for (const PinboardRole role : allPinboardRoles) {
        model->setSelectedRole(role);
        EXPECT_FALSE(model->canSave()) << rawValue(role);
        EXPECT_FALSE(model->saveSection().isShown) << rawValue(role);
    }
}

TEST_F(MemberDetailModelTest, PickingAnotherRoleShowsTheSaveAndWhatTheRoleMayDoAtOnce) {
    const PinboardMember member = memberFor(bo, PinboardRole::editor);
    auto model = sheet(member, pinboardBy(ada), manager.get());
    const auto section = model->roleSection();
    EXPECT_TRUE(section.pickerEnabled);
    ASSERT_EQ(section.options.size(), 6u);
    EXPECT_EQ(section.options.front().title, "Owner");
    EXPECT_EQ(section.options[1].title, "Administrator");
    EXPECT_EQ(section.description, "Can add, edit, and delete content");
    EXPECT_FALSE(model->saveSection().isShown);

    model->setSelectedRole(PinboardRole::guest);
    EXPECT_EQ(model->roleSection().description, "Limited access to specific content");
    // The entries follow the picked role and not the saved one: a guest has one permission, an
    // editor four.
    const auto entries = model->permissionEntries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].label, "View Content");
    EXPECT_EQ(entries[0].description, "Can view pinboard content");
    const auto save = model->saveSection();
    EXPECT_TRUE(save.isShown);
    EXPECT_TRUE(save.isEnabled);
    EXPECT_EQ(save.title, "Save Role");

    // Picking the original role again leaves nothing to save, so the section disappears.
    model->setSelectedRole(PinboardRole::editor);
    EXPECT_FALSE(model->saveSection().isShown);
    EXPECT_EQ(model->permissionEntries().size(), 4u);
}

TEST_F(MemberDetailModelTest, ShowsWhoTheMemberIs) {
    PinboardMember member = memberFor(bo, PinboardRole::viewer, false);
    // Parsed from small letters but shown in capitals, the form in which ids are printed.
    member.userId = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-0123456789ab");
    auto model = sheet(member, pinboardBy(ada), nullptr);
    const auto shown = model->memberSection("en_US", "UTC");
    EXPECT_EQ(shown.userId, "0A1B2C3D-4E5F-4A6B-8C7D-0123456789AB");
    EXPECT_EQ(shown.statusText, "Inactive");
    // The expected text comes from a formatter with the same styles, locale and time zone, so the
    // check depends neither on the machine's settings nor on the exact wording of the date.
    const DateFormatter expected(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle, "en_US", "UTC");
    EXPECT_EQ(shown.joinedText, expected.format(member.joinedAt));
    member.isActive = true;
    EXPECT_EQ(sheet(member, pinboardBy(ada), nullptr)->memberSection().statusText, "Active");
}

TEST_F(MemberDetailModelTest, ASavedRoleReachesTheCloudAndClosesTheSheet) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    const PinboardMember member = memberFor(bo, PinboardRole::viewer);
    // The list is replaced, not extended, so that the member is the sole entry and can be checked
    // by index, and this happens before hold() is given the pinboard.
    pinboard.members = {member};
    hold(pinboard);
    auto model = sheet(member, pinboard, manager.get());
    model->setSelectedRole(PinboardRole::editor);

    run(model->saveRoleChange());

    EXPECT_EQ(dismissals, 1);
    EXPECT_FALSE(model->state().isSaving);
    EXPECT_FALSE(model->errorAlert().isShown);
    const auto stored = storedPinboard(pinboard.id);
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->members.size(), 1u);
    EXPECT_EQ(stored->members[0].role, PinboardRole::editor);
    // Saving a role also replaces the member's permissions with that role's defaults. Changing the
    // role alone would leave an editor with a viewer's rights.
    EXPECT_EQ(stored->members[0].permissions, defaultPermissions(PinboardRole::editor));
}

TEST_F(MemberDetailModelTest, ARoleSavedByAnAdministratorShowsInTheManagersCopy) {
    // bo manages a pinboard ada created: it is one shared with bo, not one of bo's own.
    SharedPinboard pinboard = pinboardBy(ada);
    const PinboardMember admin = memberFor(bo, PinboardRole::admin);
    const PinboardMember member = memberFor(makeUser("cy@example.org"), PinboardRole::viewer);
    // The administrator comes first, so the member being changed is at index 1 in the checks
    // below.
    pinboard.members = {admin, member};
    signIn(bo);
    hold(pinboard);
    // Makes sure that the pinboard isn't among bo's own, so the later lookup has to find it among
    // those shared with him.
    ASSERT_TRUE(manager->ownedPinboards().empty());
    auto model = sheet(member, pinboard, manager.get());
    model->setSelectedRole(PinboardRole::contributor);

    run(model->saveRoleChange());

    ASSERT_FALSE(model->errorAlert().isShown);
    EXPECT_EQ(storedPinboard(pinboard.id)->members[1].role, PinboardRole::contributor);
    // The cloud record and the manager's copy are checked apart, because a save that updated just
    // the record would leave the old role on show until the next sync.
    const auto held = manager->getPinboard(pinboard.id);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(held->members[1].role, PinboardRole::contributor);
    EXPECT_EQ(held->members[1].permissions, defaultPermissions(PinboardRole::contributor));
}

TEST_F(MemberDetailModelTest, TheServicesRefusalsKeepTheSheetOpenWithThePickedRole) {
    struct Case {
        const char* name;
        std::function<CollaborationManager*()> arrange;
        PinboardRole picked;
        std::string message;
    };
    // Kept outside the loop so that the manager outlives the plain pointer which its case hands to
    // the model.
    std::shared_ptr<CollaborationManager> withoutCloud;
    const std::vector<Case> cases{
        {"made owner", [&] { return manager.get(); }, PinboardRole::owner, "Cannot change owner role"},
        {"no right to manage",
         [&] {
             // bo is the viewer whose role is being changed, which gives him no right to manage
             // members.
             signIn(bo);
             return manager.get();
         },
         PinboardRole::guest, "Insufficient permissions"},
        {"nobody signed in",
         [&] {
             manager->setCurrentUser(std::nullopt);
             return manager.get();
         },
         PinboardRole::guest, "User not initialized"},
        {"no cloud container",
         [&] {
             withoutCloud = make(std::nullopt);
             withoutCloud->setCurrentUser(ada);
             return withoutCloud.get();
         },
         PinboardRole::guest, "CloudKit is not available"},
        {"no collaboration service", [] { return nullptr; }, PinboardRole::guest, "CloudKit is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Signing in again at the start of each round undoes the cases that switch or remove the
        // user. It has to come before arrange(), which would otherwise have its own choice of user
        // overwritten.
        signIn(ada);
        SharedPinboard pinboard = pinboardBy(ada);
        const PinboardMember member = memberFor(bo, PinboardRole::viewer);
        pinboard.members = {member};
        auto model = sheet(member, pinboard, c.arrange());
        model->setSelectedRole(c.picked);

        run(model->saveRoleChange());

        // Never reset in this loop, so the count also covers the earlier cases.
        EXPECT_EQ(dismissals, 0);
        EXPECT_FALSE(model->state().isSaving);
        const auto alert = model->errorAlert();
        EXPECT_TRUE(alert.isShown);
        EXPECT_EQ(alert.title, "Unable to Update Role");
        EXPECT_EQ(alert.message, c.message);
        model->acknowledgeError();
        EXPECT_FALSE(model->errorAlert().isShown);
        EXPECT_FALSE(model->state().errorMessage.has_value());
        EXPECT_EQ(model->state().selectedRole, c.picked);
        // The picked role still differs from the member's viewer role, so the save is offered
        // again and the user can retry without picking anew.
        EXPECT_TRUE(model->saveSection().isShown);
    }
}

} // namespace member_detail_model_tests
} // namespace velmora::testing::collaboration_members
