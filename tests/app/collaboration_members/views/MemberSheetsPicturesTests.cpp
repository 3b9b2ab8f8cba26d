/*
 * Produces screenshots of the member, invitation, detail and share sheets in light and dark
 * colours, and is skipped unless VELMORA_SCREENSHOT_DIR names a folder. One long test walks
 * through the sheets, brings each into the wanted state with clicks or text, and hands it to
 * capture(), which saves the whole screen under a name ending in the scheme. The pictures
 * themselves aren't compared with anything; the test fails when a window is missing or the capture
 * command reports an error. Each sheet is deleted before the signed-in user changes.
 */
#include "app/collaboration/views/InviteMemberSheet.hpp"
#include "app/collaboration/views/MemberDetailSheet.hpp"
#include "app/collaboration/views/MemberListModel.hpp"
#include "app/collaboration/views/MemberManagementSheet.hpp"
#include "app/collaboration/views/ShareSheet.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "tests/app/collaboration_members/views/MemberViewsFixture.hpp"

#include "app/design/views/SettingsControls.hpp"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QProcess>
#include <QToolButton>

#include <cstdlib>
#include <functional>

namespace velmora::testing::collaboration_members {
namespace member_sheets_pictures_tests {

// Fills the pinboard with one member of each role used here, and with different activity and
// joining times, so that a single picture shows varied rows. The times are offsets from the
// fixture's clock: 90 seconds, three days and five hours back.
class MemberSheetsPicturesTest : public MemberViewsFixture {
protected:
    MemberSheetsPicturesTest() {
        PinboardMember owner = memberFor(ada, PinboardRole::owner);
        PinboardMember editor = memberFor(bo, PinboardRole::editor);
        editor.lastActivity = now().addingTimeInterval(-90);
        PinboardMember admin = memberFor(makeUser("dee@example.org"), PinboardRole::admin);
        admin.joinedAt = now().addingTimeInterval(-86400 * 3);
        viewer = memberFor(cy, PinboardRole::viewer);
        viewer.lastActivity = now().addingTimeInterval(-3600 * 5);
        PinboardMember guest = memberFor(makeUser("gil@example.org"), PinboardRole::guest);
        pinboard = pinboardBy(ada, "Design Reviews");
        pinboard.icon = "folder";
        pinboard.color = FolderColor::indigo;
        pinboard.description = "Screens and copy for the spring release";
        pinboard.itemIds = {"clip-1", "clip-2", "clip-3"};
        pinboard.members = {owner, editor, admin, viewer, guest};
        signIn(ada);
        hold(pinboard);
        storedInvitation(pinboard, ada, "eve@studio.example.org", 120);
        storedInvitation(pinboard, ada, "finn@studio.example.org", 7200);
        const auto lapsed = storedInvitation(pinboard, ada, "hal@example.org", 86400 * 8);
        (void)lapsed;
    }

    // Shows the window, waits for it to be on the screen and captures the whole screen.
    void capture(QWidget* window, const QString& name) {
        ASSERT_NE(window, nullptr) << name.toStdString();
        // Only a window without a parent is moved. One that belongs to another keeps the place it
        // was given relative to its parent.
        if (!window->parentWidget()) window->move(420, 120);
        window->show();
        window->raise();
        window->activateWindow();
        // The whole screen is captured, so a window that hasn't been drawn yet would simply be
        // absent from the picture without an error.
        waitShown(window);
        const QString folder = QString::fromUtf8(std::getenv("VELMORA_SCREENSHOT_DIR"));
        QDir().mkpath(folder);
        // Runs ImageMagick's import and blocks until it ends. QProcess::execute returns a negative
        // number when the program can't be started or crashes, so a missing tool fails the check
        // below just like a failed capture.
        const int status = QProcess::execute("import", {"-window", "root", folder + "/" + name + ".png"});
        EXPECT_EQ(status, 0) << name.toStdString();
    }

    // The caller owns the sheet and has to delete it; unlike the fixture of the view tests, this
    // one keeps no list for cleaning up.
    MemberManagementSheet* members() {
        MemberManagementSheet::Sources sources{&main, manager.get(), invitations.get(), &clock};
        auto* sheet = new MemberManagementSheet(sources, pinboard);
        sheet->show();
        settle();
        return sheet;
    }

    User cy = makeUser("cy@example.org", "Cy");
    PinboardMember viewer;
    SharedPinboard pinboard;
};

TEST_F(MemberSheetsPicturesTest, PicturesInLightAndDark) {
    if (!std::getenv("VELMORA_SCREENSHOT_DIR")) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        // The palette applies to the whole application and is set before the round's sheets are
        // built, so they all start out in the right colours.
        QApplication::setPalette(DesignPalette::make(scheme));
        const QString suffix = scheme == ColorScheme::light ? "-light" : "-dark";

        QPointer<MemberManagementSheet> owned = members();
        capture(owned, "members-owner" + suffix);

        owned->inviteButton()->click();
        settle();
        QPointer<InviteMemberSheet> invite = owned->inviteSheet();
        capture(invite, "invite-empty" + suffix);
        invite->emailField()->setText("not an address");
        settle();
        invite->sendButton()->click();
        settle();
        ASSERT_NE(invite->alert(), nullptr);
        capture(invite->alert(), "invite-error" + suffix);
        delete invite.data();
        settle();

        // Row 0 is the "Members" heading and row 1 the first member, so row 2 is the second. The
        // assertion makes sure that it really is a member's row before the click.
        const int row = 2;
        ASSERT_NE(owned->listModel()->memberFace(row), nullptr);
        click(owned->list()->viewport(), owned->list()->visualRect(owned->listModel()->index(row)).center());
        settle();
        QPointer<MemberDetailSheet> detail = owned->detailSheet();
        ASSERT_FALSE(detail.isNull());
        capture(detail, "member-detail" + suffix);
        emit detail->rolePicker()->activated(2);
        settle();
        capture(detail, "member-detail-role-picked" + suffix);
        delete detail.data();
        delete owned.data();
        settle();

        signIn(cy);
        QPointer<MemberManagementSheet> viewed = members();
        capture(viewed, "members-viewer" + suffix);
        viewed->searchField()->setText("nobody");
        settle();
        capture(viewed, "members-empty-search" + suffix);
        delete viewed.data();
        settle();

        // A new sign-in empties the manager's lists, so the pinboard has to be held again before
        // the share sheet works with it. It also returns the owner's access for the opening
        // picture of the dark round.
        signIn(ada);
        advance(10); // past the pause the manager keeps between two syncs
        hold(pinboard);
        ShareSheet::Sources sources;
        sources.main = &main;
        sources.collaborationManager = manager.get();
        sources.clock = &clock;
        // Reports success without touching the system clipboard, so no failed-copy notice gets
        // into the pictures.
        sources.copy = [](const std::string&, bool) { return true; };
        QPointer<ShareSheet> empty = new ShareSheet(sources, pinboard);
        empty->show();
        settle();
        capture(empty, "share-empty" + suffix);
        // The first link is made with the initial setting, which allows edits. The switch is then
        // flipped for the second, so the picture shows an "Edit" and a "View" link together.
        empty->shareLinkButton()->click();
        settle();
        empty->allowEditSwitch()->click();
        empty->shareLinkButton()->click();
        settle();
        empty->qrCodeButton()->click();
        settle();
        capture(empty, "share-links" + suffix);
        delete empty.data();
        settle();
    }
    // Puts the light palette back, because tests that run later in the same process would
    // otherwise inherit the dark one.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace member_sheets_pictures_tests
} // namespace velmora::testing::collaboration_members
