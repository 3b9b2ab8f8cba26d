/*
 * Opens the member management sheet over a stored pinboard and operates it through clicks, typing
 * and emitted picker signals. Tests find rows by their displayed text, turn them into rectangles
 * of the list's viewport and click there, then call settle() before looking at labels, menus,
 * alerts or child sheets. Changes are checked both on screen and in what the manager or the
 * storage holds afterwards. The fixture signs in the owner and stores the pinboard and two
 * invitations before a sheet is opened; a test that needs another user or manager switches before
 * calling open().
 */
#include "app/collaboration/MemberManagementModel.hpp"
#include "app/collaboration/views/InviteMemberSheet.hpp"
#include "app/collaboration/views/MemberBadge.hpp"
#include "app/collaboration/views/MemberDetailSheet.hpp"
#include "app/collaboration/views/MemberListModel.hpp"
#include "app/collaboration/views/MemberManagementSheet.hpp"
#include "app/collaboration/views/MemberRowDelegate.hpp"
#include "app/collaboration/views/MemberStatView.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "tests/app/collaboration_members/views/MemberViewsFixture.hpp"

#include <QComboBox>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>

#include <algorithm>

namespace velmora::testing::collaboration_members {
namespace member_management_sheet_view_tests {

// The shared pinboard has three active members (ada as owner, bo as editor, cy as viewer) and one
// inactive administrator. The inactive one must stay out of the list and the member count, which
// is why tests expect three members where four are stored.
class MemberManagementSheetViewTest : public MemberViewsFixture {
protected:
    MemberManagementSheetViewTest() {
        owner = memberFor(ada, PinboardRole::owner);
        editor = memberFor(bo, PinboardRole::editor);
        editor.joinedAt = Date(790000100);
        viewer = memberFor(cy, PinboardRole::viewer);
        viewer.joinedAt = Date(790000200);
        PinboardMember gone = memberFor(makeUser("dee@example.org"), PinboardRole::admin, false);
        pinboard = pinboardBy(ada);
        // Stored in a different order from the one displayed. The list is expected to read owner,
        // editor, viewer, so a sheet that simply kept the stored order would fail.
        pinboard.members = {viewer, editor, owner, gone};
        // Signed in first: a sign-in starts the manager's lists afresh.
        signIn(ada);
        hold(pinboard);
        // Finn is stored before Eve but expected after her in the list, so the displayed order
        // can't come from the order of storing either.
        storedInvitation(pinboard, ada, "finn@example.org", 3000);
        storedInvitation(pinboard, ada, "eve@example.org", 60);
    }
    // Deletes the sheets while the managers, the clock and the other fixture parts they point to
    // still exist, since the body of this destructor runs before base members are destroyed.
    // Sheets that closed themselves have become null pointers here, and deleting null does
    // nothing.
    ~MemberManagementSheetViewTest() override {
        for (auto& sheet : sheets) delete sheet.data();
        settle();
    }

    // Passing no manager means the fixture's own, so this helper can't open a sheet without a
    // service. The sheet has no parent and is released by the destructor through sheets. The
    // returned plain pointer isn't cleared when the sheet goes away.
    MemberManagementSheet* open(CollaborationManager* over = nullptr) {
        MemberManagementSheet::Sources sources{&main, over ? over : manager.get(), invitations.get(), &clock};
        auto* sheet = new MemberManagementSheet(sources, pinboard);
        sheets.push_back(sheet);
        sheet->show();
        settle();
        return sheet;
    }

    // Section headings count as rows too. With the full list, "Members" is row 0, ada, bo and cy
    // are rows 1 to 3, "Pending Invitations" is row 4, and the invitations are rows 5 and 6.
    static std::vector<std::string> shownRows(const MemberManagementSheet& sheet) {
        std::vector<std::string> rows;
        for (int row = 0; row < sheet.listModel()->rowCount(); ++row) {
            rows.push_back(sheet.listModel()->index(row).data().toString().toStdString());
        }
        return rows;
    }
    // Rows name a member by the first eight characters of the user id, not by address or display
    // name, so the expected text is built from the same id.
    static std::string nameOf(const User& user) { return "User " + user.id.uuidString().substr(0, 8); }
    // Returns the first row whose text matches exactly, or -1 when there is none. Tests use -1 to
    // show that a row is gone; a click on row -1 would have no rectangle to aim at.
    static int rowNamed(const MemberManagementSheet& sheet, const std::string& shown) {
        const auto rows = shownRows(sheet);
        const auto found = std::find(rows.begin(), rows.end(), shown);
        return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
    }
    // The rectangle is in viewport coordinates, so clicks based on it must be sent to
    // list()->viewport() and not to the list itself.
    static QRect rowRect(const MemberManagementSheet& sheet, int row) {
        return sheet.list()->visualRect(sheet.listModel()->index(row));
    }
    // Asks the delegate where the menu button lies within the row. On a row that shows no menu,
    // the same click counts as a tap on the row and opens the detail sheet instead.
    static void openMenuOf(MemberManagementSheet& sheet, int row) {
        click(sheet.list()->viewport(), MemberRowDelegate::menuRect(rowRect(sheet, row)).center());
    }
    // Returns straight after triggering, so the menu isn't touched again once its action has run.
    // The fatal assertions need a void function and end only this helper, not the test that called
    // it.
    static void choose(QMenu* menu, const QString& title) {
        ASSERT_NE(menu, nullptr);
        for (auto* action : menu->actions()) {
            if (action->text() == title) {
                action->trigger();
                return;
            }
        }
        FAIL() << "no menu item " << title.toStdString();
    }
    // Reads the active members from storage, in stored order, so a test can tell a change that was
    // saved from one that is merely displayed. Gives an empty list when the pinboard isn't stored.
    std::vector<Uuid> storedMemberIds() const {
        std::vector<Uuid> ids;
        const auto stored = storedPinboard(pinboard.id);
        if (!stored) return ids;
        for (const auto& member : stored->members) {
            if (member.isActive) ids.push_back(member.userId);
        }
        return ids;
    }

    // Initialized here because the constructor body already uses cy to build the viewer.
    User cy = makeUser("cy@example.org", "Cy");
    PinboardMember owner, editor, viewer;
    SharedPinboard pinboard;
    // QPointer turns null when its sheet is deleted elsewhere, which keeps the destructor from
    // deleting a sheet twice.
    std::vector<QPointer<QWidget>> sheets;
};

TEST_F(MemberManagementSheetViewTest, ListsMembersAndInvitationsAndTheSearchNarrowsBoth) {
    auto* sheet = open();

    EXPECT_EQ(shownRows(*sheet),
              (std::vector<std::string>{"Members", nameOf(ada), nameOf(bo), nameOf(cy), "Pending Invitations",
                                        "eve@example.org", "finn@example.org"}));
    EXPECT_EQ(sheet->nameLabel()->text(), "Recipes");
    EXPECT_EQ(sheet->memberCountLabel()->text(), "3 members");
    EXPECT_EQ(sheet->accessBadge()->text(), "Owner");
    EXPECT_TRUE(sheet->inviteButton()->isEnabled());
    // Tile 0 reads 4, which matches all four member records, while the label above counts the
    // three active ones. Tile 2 counts the two pending invitations.
    const std::vector<std::pair<int, std::string>> tiles{{0, "4"}, {1, "0"}, {2, "2"}};
    for (const auto& [tile, value] : tiles) EXPECT_EQ(sheet->statTile(tile)->valueLabel()->text().toStdString(), value);
    EXPECT_EQ(sheet->statTile(2)->titleLabel()->text(), "Pending");
    const auto* rows = sheet->listModel();
    EXPECT_FALSE(rows->memberFace(rowNamed(*sheet, nameOf(ada)))->showsMenu) << "never on the owner's row";
    EXPECT_TRUE(rows->memberFace(rowNamed(*sheet, nameOf(ada)))->showsCrown);
    EXPECT_TRUE(rows->memberFace(rowNamed(*sheet, nameOf(bo)))->showsMenu);
    EXPECT_TRUE(rows->invitationFace(rowNamed(*sheet, "eve@example.org"))->showsCancel);

    // The capitals show that the search ignores case. No member matches, so the "Members" heading
    // disappears along with its rows, and the count label follows the search down to 0.
    type(sheet->searchField(), "EVE");
    settle();
    EXPECT_EQ(shownRows(*sheet), (std::vector<std::string>{"Pending Invitations", "eve@example.org"}));
    EXPECT_EQ(sheet->memberCountLabel()->text(), "0 members");
    EXPECT_EQ(sheet->statTile(2)->valueLabel()->text(), "2") << "the search does not narrow the tiles";

    sheet->searchField()->clear();
    type(sheet->searchField(), "zzz");
    settle();
    // isVisibleTo() asks whether the widget would show if the sheet does, so the result doesn't
    // depend on the state of the window on the screen.
    EXPECT_FALSE(sheet->list()->isVisibleTo(sheet));
    EXPECT_TRUE(sheet->emptyState()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->emptyTitle()->text(), "No matching members");
    EXPECT_FALSE(sheet->emptyInviteButton()->isVisibleTo(sheet));
}

TEST_F(MemberManagementSheetViewTest, AViewerManagesNothingYetOpensADetailWhoseRoleChangeIsRefused) {
    // Switches the user before the sheet is opened, so the sheet works out its access for the
    // viewer from the start.
    signIn(cy);
    auto* sheet = open();

    EXPECT_EQ(sheet->accessBadge()->text(), "Viewer");
    EXPECT_FALSE(sheet->inviteButton()->isEnabled());
    EXPECT_EQ(rowNamed(*sheet, "Pending Invitations"), -1) << "only the viewer's own invitations are listed";
    const int row = rowNamed(*sheet, nameOf(bo));
    ASSERT_GE(row, 0);
    EXPECT_FALSE(sheet->listModel()->memberFace(row)->showsMenu);

    openMenuOf(*sheet, row);
    settle();
    EXPECT_EQ(sheet->rowMenu(), nullptr) << "without the menu the click is a tap";
    ASSERT_NE(sheet->detailSheet(), nullptr);
    auto* detail = sheet->detailSheet();
    EXPECT_EQ(detail->userIdLabel()->text().toStdString(), bo.id.uuidString());
    EXPECT_EQ(detail->statusLabel()->text(), "Active");
    EXPECT_EQ(detail->rolePicker()->currentText(), "Editor");
    EXPECT_FALSE(detail->saveSection()->isVisibleTo(detail));

    // Emitting activated() stands for a user's choice but doesn't move the combo box by itself;
    // the sheet has to do that. Index 1 is Administrator and index 2, used further down, is
    // Editor.
    emit detail->rolePicker()->activated(1);
    settle();
    EXPECT_EQ(detail->roleDescriptionLabel()->text(), "Can manage members and all content");
    EXPECT_EQ(detail->permissionLabels(), (QStringList{"Delete Content", "Export Data", "Manage Members",
                                                       "Manage Settings", "View Content", "Add/Edit Content"}));
    ASSERT_TRUE(detail->saveSection()->isVisibleTo(detail));
    // The viewer can pick a role and press save. The refusal comes from the service at that point,
    // and the detail sheet stays open.
    detail->saveButton()->click();
    settle();
    EXPECT_EQ(alertText(detail->alert()), "Unable to Update Role | Insufficient permissions");
    answer(detail->alert(), "OK");
    settle();
    EXPECT_EQ(detail->alert(), nullptr);
    EXPECT_EQ(detail->rolePicker()->currentText(), "Administrator") << "the picked role stays for another try";
    EXPECT_NE(sheet->detailSheet(), nullptr);
}

TEST_F(MemberManagementSheetViewTest, TheOwnersDetailOffersNoRoleChangeAndAnotherRoleIsSavedAndCloses) {
    auto* sheet = open();

    click(sheet->list()->viewport(), rowRect(*sheet, rowNamed(*sheet, nameOf(ada))).center());
    settle();
    ASSERT_NE(sheet->detailSheet(), nullptr);
    EXPECT_FALSE(sheet->detailSheet()->rolePicker()->isEnabled());
    EXPECT_FALSE(sheet->detailSheet()->saveSection()->isVisibleTo(sheet->detailSheet()));
    sheet->detailSheet()->closeButton()->click();
    settle();
    EXPECT_EQ(sheet->detailSheet(), nullptr);

    openMenuOf(*sheet, rowNamed(*sheet, nameOf(cy)));
    choose(sheet->rowMenu(), "Change Role");
    settle();
    ASSERT_NE(sheet->detailSheet(), nullptr);
    EXPECT_EQ(sheet->detailSheet()->userIdLabel()->text().toStdString(), cy.id.uuidString());
    emit sheet->detailSheet()->rolePicker()->activated(2);
    settle();
    sheet->detailSheet()->saveButton()->click();
    settle();
    EXPECT_EQ(sheet->detailSheet(), nullptr) << "a saved role closes the sheet";
    // Taken from storage rather than from the sheet, which has closed by now, to show that the new
    // role was really saved.
    const auto stored = storedPinboard(pinboard.id);
    const auto found = std::find_if(stored->members.begin(), stored->members.end(),
                                    [&](const PinboardMember& m) { return m.userId == cy.id; });
    ASSERT_NE(found, stored->members.end());
    EXPECT_EQ(found->role, PinboardRole::editor);
}

TEST_F(MemberManagementSheetViewTest, RemovingAsksFirstAndOnlyRemoveCallsThrough) {
    auto* sheet = open();
    const int row = rowNamed(*sheet, nameOf(bo));

    openMenuOf(*sheet, row);
    ASSERT_NE(sheet->rowMenu(), nullptr);
    QStringList items;
    // Separators carry no text, so they are written as "-" to make their position part of the
    // comparison.
    for (auto* action : sheet->rowMenu()->actions()) items << (action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(items, (QStringList{"Change Role", "-", "Remove"}));
    choose(sheet->rowMenu(), "Remove");
    settle();
    EXPECT_EQ(alertText(sheet->confirmation()),
              "Remove Member | Are you sure you want to remove this member? They will lose access to the pinboard "
              "immediately.");
    answer(sheet->confirmation(), "Cancel");
    settle();
    EXPECT_EQ(sheet->confirmation(), nullptr);
    EXPECT_NE(rowNamed(*sheet, nameOf(bo)), -1);
    // Cancelling must leave the stored members alone too, not just the visible row.
    EXPECT_EQ(storedMemberIds().size(), 3u);

    // The row is looked up again, because the answered confirmation may have led the list to be
    // rebuilt.
    openMenuOf(*sheet, rowNamed(*sheet, nameOf(bo)));
    choose(sheet->rowMenu(), "Remove");
    settle();
    answer(sheet->confirmation(), "Remove");
    settle();
    EXPECT_EQ(sheet->confirmation(), nullptr);
    EXPECT_EQ(sheet->errorAlert(), nullptr);
    EXPECT_EQ(rowNamed(*sheet, nameOf(bo)), -1);
    // The stored order was viewer, editor, owner. With the editor out of the active members, cy
    // and ada remain in that order.
    EXPECT_EQ(storedMemberIds(), (std::vector<Uuid>{cy.id, ada.id}));
    EXPECT_EQ(sheet->memberCountLabel()->text(), "2 members");
}

TEST_F(MemberManagementSheetViewTest, ARefusedRemovalOrCancellationShowsTheServicesReason) {
    auto withoutCloud = make(std::nullopt);
    withoutCloud->setCurrentUser(ada);
    auto* sheet = open(withoutCloud.get());

    openMenuOf(*sheet, rowNamed(*sheet, nameOf(bo)));
    choose(sheet->rowMenu(), "Remove");
    settle();
    answer(sheet->confirmation(), "Remove");
    settle();
    EXPECT_EQ(alertText(sheet->errorAlert()), "Error | Failed to remove member: CloudKit is not available");
    answer(sheet->errorAlert(), "OK");
    settle();
    EXPECT_EQ(sheet->errorAlert(), nullptr) << "OK clears the message and the alert stays away";
    EXPECT_NE(rowNamed(*sheet, nameOf(bo)), -1);

    auto* mine = open();
    // Switched off only after the sheet is open, so that Eve's row is already there to be clicked
    // and the refusal meets the cancellation itself.
    variables["ENABLE_CLOUDKIT"] = "0";
    click(mine->list()->viewport(),
          MemberRowDelegate::cancelRect(rowRect(*mine, rowNamed(*mine, "eve@example.org"))).center());
    settle();
    EXPECT_EQ(alertText(mine->errorAlert()),
              "Error | Failed to cancel invitation: Collaboration features are disabled");
}

TEST_F(MemberManagementSheetViewTest, CancelOnAnInvitationRowCancelsItAtOnce) {
    auto* sheet = open();

    const QRect row = rowRect(*sheet, rowNamed(*sheet, "eve@example.org"));
    // Aims a quarter of the row's width left of its centre, away from the cancel button. In a row
    // 400 wide that is about 100 from the left edge.
    click(sheet->list()->viewport(), row.center() - QPoint(row.width() / 4, 0));
    settle();
    EXPECT_NE(rowNamed(*sheet, "eve@example.org"), -1) << "the row itself has no action";

    // The rectangle measured before the first click still holds, since that click changed nothing
    // in the list.
    click(sheet->list()->viewport(), MemberRowDelegate::cancelRect(row).center());
    settle();
    EXPECT_EQ(rowNamed(*sheet, "eve@example.org"), -1);
    EXPECT_EQ(sheet->statTile(2)->valueLabel()->text(), "1");
    // Tests for a pending invitation to Eve and not for a missing one, so a cancelled record may
    // stay in the sent list.
    const auto sent = invitations->sentInvitations();
    EXPECT_TRUE(std::none_of(sent.begin(), sent.end(), [](const PinboardInvitation& invitation) {
        return invitation.email == "eve@example.org" && invitation.status == InvitationStatus::pending;
    }));
}

TEST_F(MemberManagementSheetViewTest, TheInviteSheetChecksTheAddressSendsAndReportsTheOutcome) {
    auto* sheet = open();
    sheet->inviteButton()->click();
    settle();
    ASSERT_NE(sheet->inviteSheet(), nullptr);
    // A guarded pointer, because the sheet is expected to delete itself at the end and the test
    // has to notice that.
    QPointer<InviteMemberSheet> invite = sheet->inviteSheet();

    EXPECT_EQ(invite->rolePicker()->currentText(), "Viewer");
    EXPECT_EQ(invite->rolePermissionsLabel()->text(), "Can view content but not make changes");
    EXPECT_FALSE(invite->sendButton()->isEnabled());
    type(invite->emailField(), "   ");
    settle();
    EXPECT_FALSE(invite->sendButton()->isEnabled()) << "a blank address cannot be sent";

    invite->emailField()->clear();
    // The send button only asks for text that isn't blank. Whether it is an address is decided on
    // sending, so this input enables the button and then brings up the alert.
    type(invite->emailField(), "not an address");
    settle();
    ASSERT_TRUE(invite->sendButton()->isEnabled());
    invite->sendButton()->click();
    settle();
    EXPECT_EQ(alertText(invite->alert()), "Unable to Send Invitation | Invalid input: Invalid email address");
    answer(invite->alert(), "OK");
    settle();
    EXPECT_EQ(invite->emailField()->text(), "not an address") << "the input stays for another try";

    invite->emailField()->clear();
    type(invite->emailField(), "  gus@example.org ");
    emit invite->rolePicker()->activated(2);
    type(invite->messageField(), "Welcome");
    settle();
    EXPECT_EQ(invite->rolePermissionsLabel()->text(), "Can add, edit, and delete content");
    invite->sendButton()->click();
    settle();
    EXPECT_EQ(alertText(invite->alert()), "Invitation Sent | The invitation was sent successfully.");
    ASSERT_FALSE(manager->sentInvitations().empty());
    const auto& sent = manager->sentInvitations().back();
    EXPECT_EQ(sent.email, "gus@example.org");
    EXPECT_EQ(sent.role, PinboardRole::editor);
    EXPECT_EQ(sent.message, "Welcome");
    answer(invite->alert(), "OK");
    settle();
    EXPECT_TRUE(invite.isNull()) << "the success alert's OK closes the sheet";
    EXPECT_EQ(sheet->inviteSheet(), nullptr);
}

TEST_F(MemberManagementSheetViewTest, TheFactoriesOpenOnlyAPinboardTheManagerHolds) {
    QWidget host;
    MemberManagementSheet::Sources sources{&main, manager.get(), invitations.get(), &clock};
    QPointer<MemberManagementSheet> opened = openMemberManagementSheet(&host, sources, pinboard.id.uuidString());
    ASSERT_FALSE(opened.isNull());
    // Tracked like the sheets from open(). The guarded pointer makes it irrelevant whether the
    // host or the destructor deletes it first.
    sheets.push_back(opened.data());
    settle();
    EXPECT_EQ(opened->nameLabel()->text(), "Recipes");

    struct Case {
        const char* name;
        CollaborationManager* over;
        std::string id;
    };
    // A well-formed but unknown id, a text that is no id and a missing manager must all end in the
    // same message, with a null result from both factories.
    const std::vector<Case> cases{{"unknown id", manager.get(), Uuid::random().uuidString()},
                                  {"not an id", manager.get(), "../recipes"},
                                  {"no service", nullptr, pinboard.id.uuidString()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sources.collaborationManager = c.over;
        EXPECT_EQ(openMemberManagementSheet(&host, sources, c.id), nullptr);
        EXPECT_EQ(openInviteMemberSheet(&host, main, c.over, c.id), nullptr);
        settle();
        const auto alerts = host.findChildren<QMessageBox*>("collaboration.alert");
        ASSERT_FALSE(alerts.isEmpty());
        EXPECT_EQ(alertText(alerts.back()), "Error | Pinboard not found");
        // Removes this round's alerts so that the next case can't pass by finding an old one under
        // the host.
        for (auto* alert : alerts) delete alert;
    }
    QPointer<InviteMemberSheet> invite = openInviteMemberSheet(&host, main, manager.get(), pinboard.id.uuidString());
    ASSERT_FALSE(invite.isNull());
    delete invite.data();
}

} // namespace member_management_sheet_view_tests
} // namespace velmora::testing::collaboration_members
