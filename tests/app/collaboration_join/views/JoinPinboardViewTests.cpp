/*
 * Drives the join view as a user would, with key, paste and mouse events, and checks what its
 * screens, alert and overlay show in return. A test stores an invitation for a pinboard, enters
 * its signed token or opens its card, and follows the view from the token screen to the invitation
 * screen and on to the join. settle() lets started work finish, while a bare processEvents() is
 * used where the busy state itself is under test. Results are read from the widgets, the view's
 * model and the fixture's records, such as the joined ids, the audit count and the stored
 * pinboard.
 */
#include "app/collaboration/JoinPinboardModel.hpp"
#include "app/collaboration/views/InvitationCardView.hpp"
#include "app/collaboration/views/JoinPinboardView.hpp"
#include "app/collaboration/views/PermissionsPreviewView.hpp"
#include "app/collaboration/views/ProcessingOverlayView.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "tests/app/collaboration_join/views/JoinViewsFixture.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace join_pinboard_view_tests {

class JoinView : public join_views_support::JoinViewsFixture {
protected:
    // Shows the view and settles before returning it, so a prefilled link has already been
    // submitted by the time the test gets the view. Without an argument the view starts on an
    // empty field.
    std::unique_ptr<JoinPinboardView> makeView(std::optional<std::string> prefilled = std::nullopt) {
        auto view = std::make_unique<JoinPinboardView>(makeModel(std::move(prefilled)), main, clock);
        view->resize(view->sizeHint());
        view->show();
        settle();
        return view;
    }

    // Types as the keyboard does, one character at a time.
    static void type(QLineEdit* field, const std::string& text) {
        // The events carry key code 0 and just the text, which is enough for a QLineEdit to insert
        // it. Going through events rather than setText makes the field report user edits. The loop
        // walks UTF-16 units, so the two bytes C3 A9 arrive as one typed character.
        field->setFocus();
        for (const QChar c : QString::fromStdString(text)) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
        }
    }
    // visualRect() gives viewport coordinates, so both events go to the viewport and not to the
    // list itself. The release names the left button as its cause but lists no button as still
    // held, as Qt expects. The row must exist, otherwise the rectangle is empty and the click
    // lands elsewhere.
    static void clickRow(InvitationCardView* list, int row) {
        const QPoint at = list->visualRect(list->model()->index(row, 0)).center();
        QMouseEvent press(QEvent::MouseButtonPress, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &press);
        QMouseEvent release(QEvent::MouseButtonRelease, at, list->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list->viewport(), &release);
    }
    // A label that is not found yields "<missing>", so a wrong object name shows up as a failed
    // comparison instead of a null dereference. Visibility is not checked: the text of a hidden
    // label is returned too.
    static std::string text(const JoinPinboardView& view, const char* name) {
        auto* label = view.findChild<QLabel*>(name);
        return label ? label->text().toStdString() : std::string("<missing>");
    }
    // The alert's message, or nothing while none is up.
    static std::optional<std::string> alertText(const JoinPinboardView& view) {
        // A message box object may outlive its dismissal, so one that exists but is hidden counts
        // as no alert.
        if (!view.errorAlert() || !view.errorAlert()->isVisible()) return std::nullopt;
        return view.errorAlert()->text().toStdString();
    }
    // Any token validation the invitation manager counted (its attempt limit keeps one per token).
    bool anyTokenValidationRecorded() const {
        for (const auto& [key, value] : defaults->dictionaryRepresentation()) {
            // rfind with position 0 can match just at the start of the key, which makes this a
            // prefix test: "token_validation_x" counts, "old_token_validation_x" does not.
            if (key.rfind("token_validation_", 0) == 0) return true;
        }
        return false;
    }
    SharedPinboard unprotectedBoard() {
        SharedPinboard board = pinboardBy(ada, "Reading List");
        board.description = "Articles for the weekend";
        board.icon = "lightbulb";
        board.color = FolderColor::orange;
        return holdPinboard(board);
    }
    // Sets the protection flag as well as the password; the tests use this board where the join
    // has to ask for one.
    SharedPinboard protectedBoard() {
        SharedPinboard board = pinboardBy(ada, "Recipes");
        board.icon = "leaf";
        board.color = FolderColor::green;
        board.shareSettings.passwordProtected = true;
        board.shareSettings.setSharePassword("open sesame");
        return holdPinboard(board);
    }
};

// However the code arrives — typed or pasted, bare or in a link, with blanks around it — the
// same invitation is described; the field keeps what was entered.
TEST_F(JoinView, TypedAndPastedCodesAndLinksOpenTheInvitation) {
    const SharedPinboard board = unprotectedBoard();
    const PinboardInvitation invitation = storeInvitation(board, PinboardRole::contributor);
    const std::string token = signedToken(invitation);
    struct Case {
        const char* name;
        std::string entered;
        bool paste;
    };
    const std::vector<Case> cases = {
        {"typed bare code", token, false},
        {"pasted bare code with blanks", "  " + token + "\n", true},
        {"pasted app link", "velmora://invitation?token=" + token, true},
        {"typed web link", "https://velmora.app/join?from=mail&token=" + token, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one token, so the clock moves on before each of them; otherwise the
        // second case would run into the limit set off by the first.
        advance(61); // past the attempt limit of one token
        auto view = makeView();
        EXPECT_FALSE(view->continueButton()->isEnabled()) << "an empty field cannot be sent";
        if (c.paste) {
            QGuiApplication::clipboard()->setText(QString::fromStdString(c.entered));
            view->codeField()->setFocus();
            view->codeField()->paste();
        } else {
            type(view->codeField(), c.entered);
        }
        settle();
        // Compared with the raw entry, blanks and line break included: the model keeps what was
        // entered, and finding the token inside it is left to the submission.
        EXPECT_EQ(view->model().invitationToken(), c.entered);
        ASSERT_TRUE(view->continueButton()->isEnabled());
        view->continueButton()->click();
        settle();
        ASSERT_TRUE(view->invitationScreen()->isVisible());
        EXPECT_FALSE(view->tokenScreen()->isVisible());
        EXPECT_EQ(text(*view, "collaboration.join-pinboard.name"), "Reading List");
        EXPECT_EQ(view->codeField()->text().toStdString(), c.entered);
        EXPECT_FALSE(alertText(*view));
    }
}

// A text that is not a well-formed code or link is refused with one message before anything of
// it reaches the invitation manager: no validation is counted, nothing is audited.
TEST_F(JoinView, HostileTextIsRefusedBeforeTheInvitationManagerSeesIt) {
    invitations();
    // Filler of a plausible length. Where it is embedded below, the text around it is what must
    // cause the refusal, for example http in place of https, or an empty token parameter ahead of
    // a filled one. The runs of 31 and 129 letters differ from it in length alone.
    const std::string good(43, 'a');
    const std::vector<std::string> hostile = {
        std::string(31, 'a'),
        std::string(129, 'a'),
        "' OR 1=1; DROP TABLE invitations; --",
        "..\\..\\etc\\passwd" + good,
        good.substr(0, 40) + "%2F..",
        "http://velmora.app/join?token=" + good,
        "velmora://invitation?token=&token=" + good,
        "velmora://invitation?token=" + good.substr(0, 20) + "<script>" + good,
        "javascript:alert(1)//" + good,
        good + "\xC3\xA9",
    };
    auto view = makeView();
    for (const auto& entered : hostile) {
        SCOPED_TRACE(entered);
        // One view serves all entries, so the field is emptied first; typing would otherwise
        // append to the previous text and test a mixture.
        view->codeField()->clear();
        type(view->codeField(), entered);
        settle();
        view->continueButton()->click();
        settle();
        EXPECT_EQ(alertText(*view),
                  std::optional<std::string>("That doesn't look like a valid invitation code or link."));
        EXPECT_FALSE(view->overlay()->isVisible());
        EXPECT_TRUE(view->tokenScreen()->isVisible());
        ASSERT_NE(view->errorAlert(), nullptr);
        // Dismisses the alert through its button, as a user would, so that the model's error is
        // cleared along with the box. The next entry then has to raise an alert of its own.
        view->errorAlert()->buttons().front()->click();
        settle();
        EXPECT_FALSE(alertText(*view)) << "OK takes the alert down";
        EXPECT_FALSE(view->model().errorMessage());
    }
    // Checked once after the loop, so a single entry that got through would be enough to fail it.
    EXPECT_FALSE(anyTokenValidationRecorded());
    EXPECT_EQ(auditCount("process_invitation_token"), 0u);
}

TEST_F(JoinView, AValidTokenShowsThePinboardTheInviterTheRoleAndThePermissions) {
    const SharedPinboard board = unprotectedBoard();
    const PinboardInvitation invitation = storeInvitation(board, PinboardRole::editor);
    auto view = makeView();
    type(view->codeField(), signedToken(invitation));
    settle();
    view->continueButton()->click();
    // While the invitation manager works the overlay covers the screen and takes the clicks.
    QApplication::processEvents();
    // One processEvents() pass starts the work without waiting for its end, which makes the
    // overlay observable; settle() here would already show the result.
    ASSERT_TRUE(view->overlay()->isVisible());
    EXPECT_EQ(view->overlay()->message().toStdString(), "Validating invitation...");
    EXPECT_FALSE(view->continueButton()->isEnabled());
    // Translates the button's centre into the view's coordinates, because childAt() expects a
    // point relative to the view and reports the widget on top there. That may be the overlay or
    // something inside it, such as its message, so both are accepted below.
    const QPoint continueAt = view->continueButton()->mapTo(view.get(), view->continueButton()->rect().center());
    QWidget* hit = view->childAt(continueAt);
    ASSERT_NE(hit, nullptr);
    EXPECT_TRUE(hit == view->overlay() || view->overlay()->isAncestorOf(hit)) << "the overlay lies over the buttons";
    settle();

    EXPECT_FALSE(view->overlay()->isVisible());
    ASSERT_TRUE(view->invitationScreen()->isVisible());
    EXPECT_EQ(text(*view, "collaboration.join-pinboard.name"), "Reading List");
    EXPECT_EQ(text(*view, "collaboration.join-pinboard.description"), "Articles for the weekend");
    EXPECT_EQ(text(*view, "collaboration.join-pinboard.invited-by"), "Invited by Unknown User");
    EXPECT_EQ(text(*view, "collaboration.join-pinboard.member-count"),
              std::to_string(board.members.size()) + " members");
    EXPECT_EQ(text(*view, "collaboration.join-pinboard.role"), "Role: Editor");
    // QStringList equality includes order, so this fixes the sequence of the tags as well as the
    // set. The widget count after it checks that each of the four labels has a tag of its own.
    EXPECT_EQ(view->permissions()->tagLabels(),
              (QStringList{"View Content", "Add/Edit Content", "Delete Content", "Export Data"}));
    EXPECT_EQ(view->findChildren<QWidget*>("collaboration.permission-tag").size(), 4);
    EXPECT_FALSE(view->passwordSection()->isVisible()) << "an unprotected pinboard asks for no password";
    EXPECT_FALSE(view->findChild<QLabel*>("collaboration.join-pinboard.already-member")->isVisible());
    EXPECT_TRUE(view->joinButton()->isEnabled());

    // Going back must work without joining: the token screen replaces the invitation, and nothing
    // has to be confirmed.
    view->backButton()->click();
    settle();
    EXPECT_TRUE(view->tokenScreen()->isVisible());
    EXPECT_FALSE(view->invitationScreen()->isVisible());
}

// The join window looks the invitation's pinboard up among those the collaboration manager
// holds: an invitee who holds none of it yet is told so.
TEST_F(JoinView, APinboardTheManagerDoesNotHoldIsNotFound) {
    SharedPinboard elsewhere = pinboardBy(bo, "Bo's Board");
    run(manager->savePinboardToCloudKit(elsewhere)); // in the cloud, never loaded
    // The invitation is stored and its token properly signed, so the lookup of the pinboard is the
    // step left to fail.
    const PinboardInvitation invitation = storeInvitation(elsewhere);
    auto view = makeView();
    type(view->codeField(), signedToken(invitation));
    settle();
    view->continueButton()->click();
    settle();
    EXPECT_EQ(alertText(*view), std::optional<std::string>("Invalid invitation: Pinboard not found"));
    EXPECT_TRUE(view->tokenScreen()->isVisible());
}

TEST_F(JoinView, APasswordIsAskedForShownOnRequestAndSentWithTheJoin) {
    const SharedPinboard board = protectedBoard();
    const PinboardInvitation invitation = storeInvitation(board, PinboardRole::viewer);
    auto view = makeView("velmora://invitation?token=" + signedToken(invitation));
    ASSERT_TRUE(view->invitationScreen()->isVisible()) << "a prefilled link is submitted when the window shows";
    ASSERT_TRUE(view->passwordSection()->isVisible());
    EXPECT_EQ(view->passwordField()->placeholderText().toStdString(), "Enter password");
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Password);
    EXPECT_FALSE(view->joinButton()->isEnabled()) << "no password yet";

    view->passwordToggle()->click();
    settle();
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Normal);
    // The accessible name tells what the next click will do, so it reads "Hide password" while the
    // text is visible.
    EXPECT_EQ(view->passwordToggle()->accessibleName().toStdString(), "Hide password");
    view->passwordToggle()->click();
    settle();
    EXPECT_EQ(view->passwordField()->echoMode(), QLineEdit::Password);

    // A wrong password must leave the user where they were: the invitation stays open, the typed
    // text stays in the field for correction, and no join is reported. The refusal reaches the
    // user under the message "User not authenticated".
    type(view->passwordField(), "wrong");
    settle();
    ASSERT_TRUE(view->joinButton()->isEnabled());
    view->joinButton()->click();
    settle();
    EXPECT_EQ(alertText(*view), std::optional<std::string>("Failed to join pinboard: User not authenticated"));
    EXPECT_TRUE(view->invitationScreen()->isVisible());
    EXPECT_EQ(view->passwordField()->text().toStdString(), "wrong");
    EXPECT_TRUE(joined.empty());
    view->errorAlert()->buttons().front()->click();
    settle();

    // The refused password is still in the field, so without this the second attempt would send
    // "wrong" and "open sesame" run together.
    view->passwordField()->clear();
    type(view->passwordField(), "open sesame");
    settle();
    view->joinButton()->click();
    QApplication::processEvents();
    EXPECT_EQ(view->overlay()->message().toStdString(), "Joining pinboard...");
    settle();
    // Exactly one id is expected, which also shows that the refused attempt added nothing.
    EXPECT_EQ(joined, std::vector<Uuid>{board.id});
    EXPECT_FALSE(alertText(*view));
    // Reads the stored pinboard rather than the view, to show that the membership was saved. User
    // and role are matched on the same member, so ada listed under another role would not satisfy
    // the check.
    const auto stored = storedPinboard(board.id);
    ASSERT_TRUE(stored);
    EXPECT_TRUE(std::ranges::any_of(stored->members, [&](const PinboardMember& m) {
        return m.userId == ada.id && m.role == PinboardRole::viewer;
    }));
}

TEST_F(JoinView, PendingInvitationCardsOpenTheirOwnInvitation) {
    const SharedPinboard board = unprotectedBoard();
    PinboardInvitation open = storeInvitation(board, PinboardRole::admin);
    open.token = signedToken(open);
    // Copied after signing, so both invitations carry the same token and differ in id and expiry.
    // The new id keeps them apart as list entries, and the expiry lies 60 seconds in the past.
    PinboardInvitation lapsed = open;
    lapsed.id = Uuid::random();
    lapsed.expiresAt = now().addingTimeInterval(-60);
    // The lapsed invitation comes first, so a list that just took the first entry would show the
    // wrong one; row 0 being the open one proves the filtering.
    invitations().setReceivedInvitations({lapsed, open});
    auto view = makeView();
    // Unrelated text that could not open an invitation. It shows further down that a card uses its
    // own token and neither reads nor overwrites the field.
    type(view->codeField(), "something else");
    settle();

    ASSERT_TRUE(view->pendingSection()->isVisible());
    auto* list = view->pendingInvitations();
    ASSERT_EQ(list->model()->rowCount(), 1) << "only open invitations are listed";
    const QModelIndex row = list->model()->index(0, 0);
    EXPECT_EQ(row.data(Qt::DisplayRole).toString().toStdString(), "Invitation from ada@example.org");
    EXPECT_EQ(row.data(InvitationCardView::roleTextRole).toString().toStdString(), "Role: Administrator");
    EXPECT_EQ(row.data(InvitationCardView::expiresTextRole).toString().toStdString(), "Expires next week");

    clickRow(list, 0);
    settle();
    ASSERT_TRUE(view->invitationScreen()->isVisible());
    EXPECT_EQ(text(*view, "collaboration.join-pinboard.role"), "Role: Administrator");
    EXPECT_EQ(view->codeField()->text().toStdString(), "something else") << "the field is left as it was";

    view->backButton()->click();
    // The heading follows the received invitations, the rows follow the open ones. One lapsed
    // invitation gives 0 rows under a visible heading; an empty set hides the heading as well.
    // Both changes must reach a view that is already on screen.
    invitations().setReceivedInvitations({lapsed});
    settle();
    EXPECT_TRUE(view->pendingSection()->isVisible()) << "the heading stays over an empty list";
    EXPECT_EQ(list->model()->rowCount(), 0);
    invitations().setReceivedInvitations({});
    settle();
    EXPECT_FALSE(view->pendingSection()->isVisible());
}

TEST_F(JoinView, CancelAsksTheHostToClose) {
    auto view = makeView();
    view->cancelButton()->click();
    // Read straight after the click with no settle(), so the request has to reach the host within
    // the click itself.
    EXPECT_EQ(closes, 1);
}

} // namespace join_pinboard_view_tests
} // namespace velmora
