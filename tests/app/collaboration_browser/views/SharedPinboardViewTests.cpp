/*
 * Drives the pinboard browser widget as a user would, by clicking rows, typing, picking from combo
 * boxes and triggering menu entries, then checks the list rows, the model and the managers behind
 * it. A typical test fills the managers, builds a view with makeView, shows it with open, and
 * calls settle after a change before reading results. Expected rows are flat strings: "# " marks a
 * section header, "@ " an invitation, and a pinboard has its bare name. Hooks stand in for the
 * sheets and the detail widget; their lambdas capture locals by reference, so those locals are
 * declared before the view.
 */
#include "tests/app/collaboration_browser/views/BrowserViewFixture.hpp"

#include "app/collaboration/views/PinboardWelcomeView.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

#include <map>

namespace velmora {
namespace shared_pinboard_view_tests {

using testing::collaboration_browser_views::BrowserViewTest;
using AnswerArea = InvitationRowModel::AnswerArea;

class SharedPinboardViewTest : public BrowserViewTest {
protected:
    // Ada's own board, two of Bo's shared with her, and an invitation waiting for her answer.
    void fillLists() {
        signIn(ada);
        auto mine = pinboardBy(ada, "Mine");
        mine.description = "Kitchen notes";
        auto alpha = sharedWithAda("alpha");
        auto beta = sharedWithAda("Beta");
        // This date makes Beta the more recently modified of the two shared boards, so Last
        // Modified lists Beta, alpha while Name lists alpha, Beta. Without the difference the sort
        // cases could not tell the two orders apart.
        beta.modifiedAt = Date(790000500);
        advance(10); // past the sync actor's 5-second spacing, before and after
        seed({mine, alpha, beta});
        advance(10);
        invitations->setReceivedInvitations({invitationFor(ada, pinboardBy(bo, "Garden"))});
    }

    static std::string text(const QLabel* label) { return label->text().toStdString(); }
    // Separators become "-", so an expected list pins the grouping of the entries as well as their
    // titles and order.
    static std::vector<std::string> actionTitles(const QMenu& menu) {
        std::vector<std::string> titles;
        for (auto* action : menu.actions())
            titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
        return titles;
    }
    // Matches the whole title, case included, and gives null when nothing matches. Callers trigger
    // the result at once, so the title passed must be one the menu really has.
    static QAction* actionNamed(const QMenu& menu, const std::string& title) {
        for (auto* action : menu.actions()) {
            if (action->text().toStdString() == title) return action;
        }
        return nullptr;
    }
};

TEST_F(SharedPinboardViewTest, TheInertManagersBrowserIsEmptyAndWelcomes) {
    // The manager the shipped app gives a window: no container, no user, collaboration off.
    auto inert = make(std::nullopt);
    auto view = makeView(std::nullopt, {}, inert);
    open(*view);

    EXPECT_EQ(view->listModel()->rowCount(), 0) << "no section headers at all";
    EXPECT_TRUE(view->showsWelcome());
    EXPECT_EQ(text(view->statusText()), "Offline");
    // Qt reports a child as not visible while its window is hidden, so visibility checks like this
    // one only say something about the label itself after open has shown the view.
    EXPECT_FALSE(view->lastSyncText()->isVisible());
    EXPECT_EQ(view->filterPicker()->currentText().toStdString(), "All");
    EXPECT_EQ(view->sortPicker()->currentText().toStdString(), "Last Modified");
    // The placeholder ends in the single ellipsis character U+2026; three separate dots would not
    // compare equal.
    EXPECT_EQ(view->searchField()->placeholderText().toStdString(), "Search pinboards\u2026");
    // With collaboration off the introduction is asked for; no hook gives it here, so it says so.
    EXPECT_TRUE(view->notice()->isVisible());
    EXPECT_EQ(text(view->notice()), "The collaboration introduction isn't available in this build.");
    // A sheet that could not be opened must not stay marked as showing, because the browser does
    // not open a sheet that it believes is already up.
    EXPECT_FALSE(view->model().isShowing(PinboardBrowserSheet::collaborationOnboarding));
}

TEST_F(SharedPinboardViewTest, TheIntroductionOpensEachTimeTheBrowserComesOnScreen) {
    int opened = 0;
    SharedPinboardViewHooks hooks;
    // Calls closed before returning, so the sheet counts as shut again by the time the hook ends.
    // A hook that kept it open would leave the introduction marked as showing when the browser is
    // next shown.
    hooks.openCollaborationOnboarding = [&](QWidget* parent, SharedPinboardViewHooks::Closed closed) {
        EXPECT_NE(parent, nullptr);
        ++opened;
        closed();
    };
    auto view = makeView(std::nullopt, std::move(hooks), make(std::nullopt));
    open(*view);
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(view->notice()->isVisible());
    // The same view is hidden and shown again, so a count of 2 ties the introduction to each
    // showing and not to the construction of the view.
    view->hide();
    open(*view);
    EXPECT_EQ(opened, 2);
}

TEST_F(SharedPinboardViewTest, OneListHoldsTheThreeSectionsOfTheLiveManagers) {
    fillLists();
    // Two invitations are received but the expected rows hold a single "@" entry, the one that
    // reads "Expires 1 day": a lapsed invitation stays in the manager's list and gets no row.
    auto lapsed = invitationFor(ada, pinboardBy(bo, "Old"), -60);
    invitations->setReceivedInvitations({invitationFor(ada, pinboardBy(bo, "Garden")), lapsed});
    auto view = makeView();
    open(*view);

    // Last Modified is the sort a new view starts with, which is why Beta stands before alpha
    // here.
    EXPECT_EQ(rows(*view), (std::vector<std::string>{"# My Pinboards", "Mine", "# Shared with Me", "Beta", "alpha",
                                                     "# Pending Invitations", "@ Role: Editor"}));
    // Rows are found by their text, not by fixed numbers. rowNamed gives -1 for a missing row,
    // which makes an invalid index whose data is empty, so the badge check would then fail.
    const auto mine = view->listModel()->index(rowNamed(*view, "Mine"));
    EXPECT_EQ(mine.data(PinboardSidebarListModel::badgeRole).toString().toStdString(), "Owner");
    const auto beta = view->listModel()->index(rowNamed(*view, "Beta"));
    EXPECT_EQ(beta.data(PinboardSidebarListModel::badgeRole).toString().toStdString(), "Editor");
    EXPECT_EQ(beta.data(PinboardSidebarListModel::sharedSymbolRole).toString().toStdString(), "person.2");
    const auto invitation = view->listModel()->index(rowNamed(*view, "@ Role: Editor"));
    EXPECT_EQ(invitation.data(PinboardSidebarListModel::expiryTextRole).toString().toStdString(), "Expires 1 day");
    EXPECT_EQ(static_cast<AnswerArea>(invitation.data(PinboardSidebarListModel::answerAreaRole).toInt()),
              AnswerArea::buttons);
    // Headers and invitations are never selected; pinboards are.
    EXPECT_FALSE(view->listModel()->flags(view->listModel()->index(0)) & Qt::ItemIsSelectable);
    EXPECT_FALSE(view->listModel()->flags(invitation) & Qt::ItemIsSelectable);
    EXPECT_TRUE(view->listModel()->flags(mine) & Qt::ItemIsSelectable);

    // The lists change under the window: the rows follow.
    invitations->setReceivedInvitations({});
    settle();
    // The invitations' header goes together with its last row. The two pinboard sections behave
    // differently: they keep their headers even when a search or filter leaves them empty.
    EXPECT_EQ(rows(*view), (std::vector<std::string>{"# My Pinboards", "Mine", "# Shared with Me", "Beta", "alpha"}));
}

TEST_F(SharedPinboardViewTest, SearchFilterAndSortChangeTheRows) {
    fillLists();
    auto view = makeView();
    open(*view);
    // The counters the Items order reads live in the manager's records, not in the cloud.
    for (const auto& [name, items] : std::map<std::string, std::int64_t>{{"alpha", 7}, {"Beta", 2}}) {
        // The loop variable is a copy, so setting its counter changes nothing until
        // applyLocalPinboardEdit hands the edited pinboard back to the manager.
        for (auto pinboard : manager->sharedPinboards()) {
            if (pinboard.name != name) continue;
            pinboard.statistics.totalItems = items;
            manager->applyLocalPinboardEdit(pinboard);
        }
    }
    settle();

    // "Mine" matches only through its description, "Kitchen notes", and only if case is ignored.
    // The model still keeps the text exactly as typed.
    type(view->searchField(), QStringLiteral("KITCHEN"));
    settle();
    EXPECT_EQ(view->model().searchText(), "KITCHEN");
    EXPECT_EQ(rows(*view), (std::vector<std::string>{"# My Pinboards", "Mine", "# Shared with Me",
                                                     "# Pending Invitations", "@ Role: Editor"}))
        << "a description matches, headers stay, invitations are not searched";
    // The search has to go before the cases below, since they expect pinboards that do not match
    // "KITCHEN".
    view->searchField()->clear();
    settle();

    struct Case {
        int filter;
        int sort;
        std::vector<std::string> rows;
    };
    // The numbers are positions in the pickers and also indexes into allPinboardFilters and
    // allPinboardSortOptions, so reordering either list means changing them here. Name ignores
    // case: by code points "Beta" would come before "alpha". Items puts the larger count first,
    // alpha with 7 before Beta with 2, which happens to equal the Name order; the sortOption check
    // in the loop is what tells those two cases apart.
    const std::vector<Case> cases{
        {0, 0, {"# My Pinboards", "Mine", "# Shared with Me", "alpha", "Beta"}}, // All, Name
        {0, 4, {"# My Pinboards", "Mine", "# Shared with Me", "alpha", "Beta"}}, // All, Items
        {0, 1, {"# My Pinboards", "Mine", "# Shared with Me", "Beta", "alpha"}}, // All, Last Modified
        {3, 1, {"# My Pinboards", "Mine", "# Shared with Me"}},                  // My Pinboards
        {4, 0, {"# My Pinboards", "# Shared with Me", "alpha", "Beta"}},         // Shared with Me
        {1, 1, {"# My Pinboards", "# Shared with Me"}},                          // Active: no activity yet
    };
    for (const auto& c : cases) {
        view->filterPicker()->setCurrentIndex(c.filter);
        view->sortPicker()->setCurrentIndex(c.sort);
        settle();
        // The invitations' section is the same under every choice.
        auto shown = rows(*view);
        // Confirms the tail before it is cut off. In the first case 7 rows are shown, and dropping
        // the invitations' header and its one row leaves the 5 that the case lists.
        ASSERT_EQ(shown.back(), "@ Role: Editor");
        shown.resize(shown.size() - 2);
        EXPECT_EQ(shown, c.rows) << c.filter << "/" << c.sort;
        EXPECT_EQ(view->model().filterOption(), allPinboardFilters[static_cast<std::size_t>(c.filter)]);
        EXPECT_EQ(view->model().sortOption(), allPinboardSortOptions[static_cast<std::size_t>(c.sort)]);
    }
}

TEST_F(SharedPinboardViewTest, TheSelectionDrivesOneDetailWidgetThatIsReboundNotRemade) {
    fillLists();
    std::vector<std::string> made;
    std::vector<std::string> rebound;
    QWidget* madeWidget = nullptr;
    SharedPinboardViewHooks hooks;
    // Records each call by pinboard name, so the test can tell a widget being built from one being
    // pointed at another pinboard.
    hooks.makeDetail = [&](QWidget* parent, PinboardBinding binding) -> QWidget* {
        made.push_back(binding.get().name);
        // The label is a child of the widget the view passes in, so Qt deletes it along with that
        // parent; madeWidget only borrows the pointer.
        madeWidget = new QLabel(QString::fromStdString(binding.get().name), parent);
        return madeWidget;
    };
    hooks.rebindDetail = [&](QWidget* detail, PinboardBinding binding) {
        EXPECT_EQ(detail, madeWidget);
        rebound.push_back(binding.get().name);
    };
    auto view = makeView(std::nullopt, std::move(hooks));
    open(*view);
    EXPECT_TRUE(view->showsWelcome());

    clickRow(*view, rowNamed(*view, "Mine"));
    settle();
    // An ASSERT, because the next line dereferences the optional.
    ASSERT_TRUE(view->model().selectedPinboard());
    EXPECT_EQ(view->model().selectedPinboard()->name, "Mine");
    EXPECT_FALSE(view->showsWelcome());
    EXPECT_EQ(view->detailWidget(), madeWidget);
    EXPECT_TRUE(madeWidget->isVisible());

    clickRow(*view, rowNamed(*view, "Beta"));
    settle();
    // The move from Mine to Beta went through rebindDetail alone: makeDetail ran once, for the
    // first selection, and the widget it made was kept.
    EXPECT_EQ(made, (std::vector<std::string>{"Mine"}));
    EXPECT_EQ(rebound, (std::vector<std::string>{"Beta"}));
    EXPECT_EQ(view->list()->selectionModel()->selectedIndexes().front().row(), rowNamed(*view, "Beta"));

    // Pressing a header or an invitation row keeps the pinboard shown.
    for (const char* other : {"# My Pinboards", "@ Role: Editor"}) {
        // Its top corner: away from the invitation's buttons.
        click(*view,
              view->list()->visualRect(view->listModel()->index(rowNamed(*view, other))).topLeft() + QPoint(4, 4));
        settle();
        ASSERT_TRUE(view->model().selectedPinboard()) << other;
        EXPECT_EQ(view->model().selectedPinboard()->name, "Beta") << other;
        // The count is asserted before front is read, since front on an empty list is undefined.
        // Model and list are checked separately because a press on an unselectable row could clear
        // the highlight while the model still held Beta.
        ASSERT_EQ(view->list()->selectionModel()->selectedIndexes().size(), 1) << other;
        EXPECT_EQ(view->list()->selectionModel()->selectedIndexes().front().row(), rowNamed(*view, "Beta"));
    }

    // An edit written through the binding reaches the manager and keeps the row selected.
    auto binding = view->model().detailBinding();
    ASSERT_TRUE(binding);
    auto edited = binding->get();
    edited.name = "Beta renamed";
    binding->set(edited);
    settle();
    // The row is looked up by its new name, as an edit may change its place in the list. The lower
    // bound matters because rowNamed answers -1 for a name that is not there.
    EXPECT_GE(rowNamed(*view, "Beta renamed"), 0);
    EXPECT_EQ(view->list()->selectionModel()->selectedIndexes().front().row(), rowNamed(*view, "Beta renamed"));
    EXPECT_EQ(rebound.size(), 1u) << "the same pinboard edited is not a move";

    // Runs the other way from a click: the change starts in the model, and the list has to drop
    // its highlight to follow.
    view->model().setSelectedPinboard(std::nullopt);
    settle();
    EXPECT_TRUE(view->showsWelcome());
    EXPECT_TRUE(view->list()->selectionModel()->selectedIndexes().isEmpty());
}

TEST_F(SharedPinboardViewTest, WithoutARebindHookTheDetailIsMadeAnewAndWithoutAnyItSaysSo) {
    fillLists();
    std::vector<std::string> made;
    SharedPinboardViewHooks hooks;
    // With no rebindDetail set, selecting another pinboard has to call this again, so two
    // selections leave two names in made.
    hooks.makeDetail = [&](QWidget* parent, PinboardBinding binding) -> QWidget* {
        made.push_back(binding.get().name);
        return new QLabel(parent);
    };
    auto remade = makeView(std::nullopt, std::move(hooks));
    open(*remade);
    clickRow(*remade, rowNamed(*remade, "Mine"));
    settle();
    clickRow(*remade, rowNamed(*remade, "alpha"));
    settle();
    EXPECT_EQ(made, (std::vector<std::string>{"Mine", "alpha"}));

    // A second view over the same managers, with no hooks at all. A selection still ends the
    // welcome page, and a label takes the place of the detail widget.
    auto bare = makeView();
    open(*bare);
    clickRow(*bare, rowNamed(*bare, "Mine"));
    settle();
    EXPECT_FALSE(bare->showsWelcome());
    EXPECT_EQ(bare->detailWidget(), nullptr);
    // findChild goes by object name and type and gives null when either differs, so renaming the
    // label in the view breaks this lookup.
    auto* missing = bare->findChild<QLabel*>("pinboards.detailMissing");
    ASSERT_NE(missing, nullptr);
    EXPECT_TRUE(missing->isVisible());
    EXPECT_EQ(text(missing), "The pinboard's detail view isn't available in this build.");
}

TEST_F(SharedPinboardViewTest, TheInitialPinboardIsSelectedAfterTheFirstSync) {
    fillLists();
    // Takes whichever shared pinboard the manager lists first and compares against its id and
    // name, so the test does not depend on the manager's order.
    const auto theirs = manager->sharedPinboards().front();
    auto view = makeView(theirs.id);
    open(*view);
    ASSERT_TRUE(view->model().selectedPinboard());
    EXPECT_EQ(view->model().selectedPinboard()->id, theirs.id);
    EXPECT_FALSE(view->showsWelcome());
    // Checks the highlighted row as well as the model, because an initial selection is made
    // without any click on the list.
    const auto selected = view->list()->selectionModel()->selectedIndexes();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().data(Qt::DisplayRole).toString().toStdString(), theirs.name);
    EXPECT_EQ(text(view->statusText()), "Connected");
    // rfind with position 0 can match only at the very start, which makes this a prefix test; the
    // text after "Last sync: " is left unchecked.
    EXPECT_EQ(text(view->lastSyncText()).rfind("Last sync: ", 0), 0u);
}

TEST_F(SharedPinboardViewTest, AFailedAnswerShowsTheErrorAndBringsTheButtonsBack) {
    fillLists(); // the invitation manager's switch is off: every answer fails
    auto view = makeView();
    open(*view);
    // The row number is read once and reused in both passes, which works because a failed answer
    // leaves the invitation where it was.
    const int row = rowNamed(*view, "@ Role: Editor");
    ASSERT_GE(row, 0);

    // Accept and decline are tried in turn on the same row, so the second pass also proves that
    // the first failure really gave the buttons back.
    for (const bool accept : {true, false}) {
        click(*view, answerButton(*view, row, accept));
        QApplication::processEvents(); // the redraw, but not the call
        // This has to be read before settle: by then the answer has failed and the row is back to
        // its buttons, so the progress state would be missed.
        EXPECT_EQ(static_cast<AnswerArea>(
                      view->listModel()->index(row).data(PinboardSidebarListModel::answerAreaRole).toInt()),
                  AnswerArea::progress);
        settle();
        ASSERT_NE(view->errorAlert(), nullptr);
        EXPECT_EQ(view->errorAlert()->windowTitle().toStdString(), "Error");
        EXPECT_EQ(view->errorAlert()->text().toStdString(),
                  std::string(accept ? "Could not accept" : "Could not decline") +
                      " the invitation: Collaboration features are disabled");
        EXPECT_EQ(static_cast<AnswerArea>(
                      view->listModel()->index(row).data(PinboardSidebarListModel::answerAreaRole).toInt()),
                  AnswerArea::buttons);
        ASSERT_EQ(view->errorAlert()->buttons().size(), 1);
        EXPECT_EQ(view->errorAlert()->buttons().front()->text().toStdString(), "OK");
        // Pressing OK must do two things: remove the alert, so errorAlert is null again, and clear
        // the failure message held by the row. The decline pass then starts without anything left
        // from the accept.
        view->errorAlert()->buttons().front()->click();
        settle();
        EXPECT_EQ(view->errorAlert(), nullptr);
        EXPECT_FALSE(view->listModel()->rowAt(row)->invitation->failureMessage());
    }
    EXPECT_EQ(invitations->receivedInvitations().size(), 1u);
}

TEST_F(SharedPinboardViewTest, ADeclineTheManagerTakesRemovesTheRow) {
    signIn(ada);
    switchInvitationsOn();
    // Replaces the fixture's invitation manager, so it must come before setReceivedInvitations; a
    // list set on the earlier object would be lost.
    invitations = makeInvitations(true);
    const auto pinboard = sharedWithAda("Theirs");
    const auto invitation = invitationFor(ada, pinboard);
    // The same invitation is saved to the cloud and put in the received list, so the decline acts
    // on one that exists in both places.
    run(manager->saveInvitationToCloudKit(invitation));
    invitations->setReceivedInvitations({invitation});
    auto view = makeView();
    open(*view);
    const int row = rowNamed(*view, "@ Role: Editor");
    ASSERT_GE(row, 0);

    click(*view, answerButton(*view, row, false));
    settle();
    EXPECT_TRUE(invitations->receivedInvitations().empty());
    // -1 means no such row. Both the manager's list and the view are checked, since the row has to
    // follow the manager.
    EXPECT_EQ(rowNamed(*view, "@ Role: Editor"), -1);
    EXPECT_EQ(view->errorAlert(), nullptr);
}

TEST_F(SharedPinboardViewTest, TheMenuAndTheWelcomeOpenTheirSheetsOrSayTheyCannot) {
    signIn(ada); // collaboration on: the introduction stays shut
    auto bare = makeView();
    open(*bare);
    EXPECT_EQ(actionTitles(*bare->toolbarMenu()),
              (std::vector<std::string>{"Create Pinboard", "Join by Invitation", "-", "Collaboration Settings"}));
    EXPECT_FALSE(bare->notice()->isVisible());
    struct Unwired {
        std::string entry;
        std::string notice;
    };
    for (const auto& c :
         {Unwired{"Create Pinboard", "Creating a pinboard isn't available in this build."},
          Unwired{"Join by Invitation", "Joining a pinboard isn't available in this build."},
          Unwired{"Collaboration Settings", "The collaboration settings window isn't available in this build."}}) {
        actionNamed(*bare->toolbarMenu(), c.entry)->trigger();
        settle();
        EXPECT_TRUE(bare->notice()->isVisible()) << c.entry;
        // The three texts differ, so a notice left over from the entry before would fail here.
        EXPECT_EQ(text(bare->notice()), c.notice);
    }
    // An entry with no hook shows its notice and leaves its sheet marked as not showing; otherwise
    // the mark would block a later attempt to open it.
    for (auto sheet : {PinboardBrowserSheet::createPinboard, PinboardBrowserSheet::joinPinboard,
                       PinboardBrowserSheet::collaborationSettings}) {
        EXPECT_FALSE(bare->model().isShowing(sheet));
    }

    // Seeds the shared pinboards that the join step below picks from; up to here only the sign-in
    // was needed.
    fillLists();
    std::vector<std::string> opened;
    SharedPinboardViewHooks::Closed closeSettings;
    std::function<void(const Uuid&)> joined;
    SharedPinboardViewHooks hooks;
    // Never calls its Closed argument, so the create sheet stays up for the rest of the test.
    hooks.openCreatePinboard = [&](QWidget*, SharedPinboardViewHooks::Closed) { opened.push_back("create"); };
    hooks.openJoinPinboard = [&](QWidget*, std::function<void(const Uuid&)> onJoined, SharedPinboardViewHooks::Closed) {
        opened.push_back("join");
        joined = std::move(onJoined);
    };
    hooks.openCollaborationSettings = [&](QWidget* parent, SharedPinboardViewHooks::Closed closed) {
        EXPECT_NE(parent, nullptr);
        opened.push_back("settings");
        // Keeps the callback so the test decides when the settings sheet closes. Until
        // closeSettings runs, a second press of the same entry must not reach this hook.
        closeSettings = std::move(closed);
    };
    auto view = makeView(std::nullopt, std::move(hooks));
    open(*view);

    actionNamed(*view->toolbarMenu(), "Collaboration Settings")->trigger();
    settle();
    EXPECT_TRUE(view->model().isShowing(PinboardBrowserSheet::collaborationSettings));
    actionNamed(*view->toolbarMenu(), "Collaboration Settings")->trigger();
    settle();
    EXPECT_EQ(opened, (std::vector<std::string>{"settings"})) << "a sheet up is not opened twice";
    closeSettings();
    settle();
    EXPECT_FALSE(view->model().isShowing(PinboardBrowserSheet::collaborationSettings));

    // Create is still up when the second button is pressed, yet join opens: the guard against
    // opening twice applies to the same sheet, not to sheets in general.
    view->welcomeView()->button(0)->click();
    settle();
    view->welcomeView()->button(1)->click();
    settle();
    EXPECT_EQ(opened, (std::vector<std::string>{"settings", "create", "join"}));
    EXPECT_EQ(view->welcomeView()->button(0)->text().toStdString(), "Create Pinboard");
    EXPECT_EQ(view->welcomeView()->button(1)->text().toStdString(), "Join Pinboard");

    // The join sheet reports the pinboard it joined: the sheet closes and the pinboard is shown.
    const auto theirs = manager->sharedPinboards().front();
    // Calling an empty std::function throws, so the hook must have stored its callback before the
    // next line uses it.
    ASSERT_TRUE(joined);
    // Only the joined callback is called, never the join sheet's Closed, so reporting the pinboard
    // is enough to close the sheet and select what was joined.
    joined(theirs.id);
    settle();
    EXPECT_FALSE(view->model().isShowing(PinboardBrowserSheet::joinPinboard));
    ASSERT_TRUE(view->model().selectedPinboard());
    EXPECT_EQ(view->model().selectedPinboard()->id, theirs.id);
    EXPECT_FALSE(view->notice()->isVisible());
}

TEST_F(SharedPinboardViewTest, RowMenusFollowTheAccessLevelAndNoEntryDoesNothing) {
    fillLists();
    std::vector<std::pair<std::string, Uuid>> opened;
    SharedPinboardViewHooks hooks;
    hooks.openShare = [&](QWidget*, const Uuid& id) { opened.emplace_back("share", id); };
    auto view = makeView(std::nullopt, std::move(hooks));
    open(*view);

    const int mineRow = rowNamed(*view, "Mine");
    // makeRowMenu returns a raw pointer that the caller owns, hence the unique_ptr. A row without
    // a menu gives null.
    std::unique_ptr<QMenu> mine(view->makeRowMenu(mineRow));
    ASSERT_TRUE(mine);
    EXPECT_EQ(actionTitles(*mine),
              (std::vector<std::string>{"Open", "Share", "Manage Members", "-", "Copy Link", "-", "Delete"}));
    std::unique_ptr<QMenu> beta(view->makeRowMenu(rowNamed(*view, "Beta")));
    // Beta is shared with Ada as an editor, so Manage Members and Delete are missing, and the
    // separator before Delete goes too, leaving no line at the end of the menu.
    EXPECT_EQ(actionTitles(*beta), (std::vector<std::string>{"Open", "Share", "-", "Copy Link"}));
    EXPECT_EQ(view->makeRowMenu(0), nullptr) << "a header has no menu";

    const auto mineId = view->listModel()->rowAt(mineRow)->pinboard->pinboard.id;
    actionNamed(*mine, "Share")->trigger();
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, Uuid>>{{"share", mineId}}));

    struct Noticed {
        std::string entry;
        std::string notice;
    };
    for (const auto& c : {Noticed{"Manage Members", "Managing members isn't available in this build."},
                          Noticed{"Copy Link", PinboardRowContent::copyLinkUnavailableText},
                          Noticed{"Delete", PinboardRowContent::deleteFromDetailText}}) {
        // The notice is emptied first, so the text checked below must come from this entry and not
        // from the one before.
        view->notice()->clear();
        actionNamed(*mine, c.entry)->trigger();
        settle();
        EXPECT_TRUE(view->notice()->isVisible()) << c.entry;
        EXPECT_EQ(text(view->notice()), c.notice);
    }
    EXPECT_EQ(manager->ownedPinboards().size(), 1u) << "Delete from the row deletes nothing";

    // Open has the same effect as clicking the row. mineRow is still valid because none of the
    // entries triggered above changed the list.
    actionNamed(*mine, "Open")->trigger();
    settle();
    ASSERT_TRUE(view->model().selectedPinboard());
    EXPECT_EQ(view->model().selectedPinboard()->id, mineId);
    EXPECT_EQ(view->list()->selectionModel()->selectedIndexes().front().row(), mineRow);
}

} // namespace shared_pinboard_view_tests
} // namespace velmora
