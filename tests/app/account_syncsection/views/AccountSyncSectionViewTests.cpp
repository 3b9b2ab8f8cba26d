// The "Sync" section and the retirement notice as widgets: what they show for a content, that
// presses reach the right function with the right values, that the issues list is one model
// view whose previews reach the screen masked, and pictures of each state in light and dark.
#include "app/account/views/AccountSyncRetirementNoticeView.hpp"
#include "app/account/views/AccountSyncSectionView.hpp"
#include "app/account/views/SyncIssuesListView.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/design/views/SettingsChoiceRow.hpp"
#include "app/model/ClipboardHistoryMetadata.hpp"
#include "app/security/views/RedactedPreviewText.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtScreenSettles.hpp"
#include "tests/support/TextRecordingPaintDevice.hpp"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace AccountSyncSectionViewTests {

using Content = AccountSyncSectionContent;
using Inputs = Content::Inputs;
using Selection = AccountSyncChoice::Selection;
using Phase = SyncChoiceAccountPhase;
using State = SyncStatusStore::State;
using Row = AccountSyncChoice::Row;
using Action = SyncIssuesDisclosure::RowAction;
using Type = ClipboardContentType;

// The tests fill an Inputs value, turn it into a Content with Content::make and hand that to the
// view's display, then read the widgets. Presses go the other way: the view's callbacks write to a
// Presses record and nothing flows back into the Inputs, so a test that wants the next state edits
// its Inputs and shows them again. Time is this fixed instant, so relative texts don't depend on
// the clock. The picture test at the end builds its own windows from the same inputs and runs only
// when a folder is named in the environment.
const Date now = Date::fromTimeIntervalSince1970(1'800'000'000);

// The masking test compares a later call with the text already stored in History, so each call has
// to give the same string.
std::string token() { return "ghp_" + testing::checksummedBody(11); }

// The size is only a stated number, with no content behind it, so a clip of many megabytes costs
// nothing to make.
VelmoraItem clip(std::string id, std::string preview, ClipboardContentTypeSet types, std::int64_t size) {
    VelmoraItem item;
    item.id = std::move(id);
    item.preview.text = std::move(preview);
    item.contentTypes = types;
    item.size = size;
    return item;
}

// The history the issue rows are resolved from, and the exclusion set.
struct History {
    // The token stands between ordinary words, so a masked preview still has readable text around
    // it. No issue refers to "note".
    ClipHistory::ClipList loaded{clip("secret", "deploy with " + token() + " today", {Type::text}, 80),
                                 clip("note", "Quarterly figures for the board meeting", {Type::text}, 2'400)};
    // "photo" is found only here, as metadata, so its issue row has to be resolved from the
    // unloaded rows and not from the loaded clips.
    HistoryRowList unloaded = std::vector<ClipboardHistoryMetadata>{
        ClipboardHistoryMetadata::fromItem(clip("photo", "", {Type::image}, 14'500'000))};
    // Being in this set is what makes the menu of the "photo" row offer "Include in Sync" where
    // the "secret" row offers "Exclude from Sync".
    std::set<std::string> excluded{"photo"};
};

// The starting point is an unlocked account that is chosen, running and recently synced, with no
// issues. The result keeps pointers into the history it is given, so that history must outlive the
// inputs; the fixture's member does. Tests change only the fields their state depends on.
Inputs baseInputs(const History& history) {
    Inputs inputs;
    inputs.offer = {true, true};
    inputs.selection = Selection::account;
    inputs.accountSyncEnabled = true;
    inputs.backendRaw = "account";
    inputs.phase = Phase::unlocked;
    inputs.availability.isAccountEnabled = true;
    inputs.availability.isCloudSyncAllowedByAdmin = true;
    // Sixty seconds before the same instant that is passed as now, which gives "Synced 1 minute
    // ago" on any day the tests run.
    inputs.shown = State::synced(now.addingTimeInterval(-60));
    inputs.owner = SyncBackend::account;
    inputs.now = now;
    inputs.locale = "en_US";
    inputs.loaded = &history.loaded;
    inputs.unloaded = &history.unloaded;
    inputs.excluded = &history.excluded;
    return inputs;
}

// The three ids cover the three ways a row can be resolved: "secret" is a loaded clip, "photo" is
// known only by its metadata and "gone" is in neither list. The order matters, because the tests
// address the rows by position: 0, 1 and 2 in this order. Issues already in the inputs are
// replaced.
void withThreeIssues(Inputs& inputs) {
    inputs.issues = {
        {"secret", SyncItemIssue::Reason::pushFailed("timeout")},
        {"photo", SyncItemIssue::Reason::oversized(14'500'000, 10'000'000)},
        {"gone", SyncItemIssue::Reason::undecryptableLocal()},
    };
}

// What the presses reported.
struct Presses {
    std::vector<Row> chosen;
    int syncNow = 0;
    int withdraw = 0;
    // Id and action are kept together and in order of arrival, so a comparison also catches an
    // action sent for the wrong row or sent twice.
    std::vector<std::pair<std::string, Action>> issueActions;
    std::vector<bool> toggles;
    int dismiss = 0;
};

class AccountSyncSectionViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Pictures are taken of the real screen; everything else runs offscreen.
        if (std::getenv("VELMORA_SCREENSHOT_DIR")) testing::ensureDesktopTestApplication();
        // The kind of screen is settled when the application object is created, and a process has
        // one such object, so the desktop variant has to be asked for before this call.
        testing::ensureTestApplication();
    }
    // GoogleTest makes a new fixture for each test, so the view and the presses start empty. The
    // callbacks only record; none of them displays anything, which lets the tests see what the
    // view does by itself after a press.
    void SetUp() override {
        // The palette belongs to the whole application and outlasts a test, so it is set again
        // each time; the colour checks resolve their expected values under it.
        QApplication::setPalette(DesignPalette::make(ColorScheme::light));
        view.onChoose = [this](Row row) { presses.chosen.push_back(row); };
        view.onSyncNow = [this] { ++presses.syncNow; };
        view.onWithdrawFirstRunWish = [this] { ++presses.withdraw; };
        view.onIssueAction = [this](const std::string& id, Action action) {
            presses.issueActions.emplace_back(id, action);
        };
        view.onIssuesToggled = [this](bool open) { presses.toggles.push_back(open); };
        view.resize(620, 600);
    }
    // The content is set before the view is shown, and pending events are handled before anything
    // is read. Showing the view is needed even for a check on one label, because isVisible is
    // false for a widget whose window is hidden. On a view that is already shown, the call acts as
    // a redraw with new content.
    void show(const Inputs& inputs) {
        view.display(Content::make(inputs));
        view.show();
        QApplication::processEvents();
    }

    // Inputs made by baseInputs point into this object, so it has to stay in place for the whole
    // test.
    History history;
    AccountSyncSectionView view;
    Presses presses;
};

// The locked phase disables the account row and supplies its reason, which takes the place of the
// subtitle. The nearby row is the one left that is enabled and not yet chosen.
TEST_F(AccountSyncSectionViewTest, TheChoiceIsARadioGroupOfItsRowsWithTheirSubtitlesInfoAndReasons) {
    Inputs inputs = baseInputs(history);
    inputs.selection = Selection::off;
    inputs.accountSyncEnabled = false;
    inputs.phase = Phase::locked;
    show(inputs);

    ASSERT_EQ(view.choiceRows().size(), 3u);
    SettingsChoiceRow* account = view.choiceRow(Row::account);
    SettingsChoiceRow* nearby = view.choiceRow(Row::nearby);
    SettingsChoiceRow* off = view.choiceRow(Row::off);
    // Stops the test here if a row is missing, since each pointer is dereferenced below.
    ASSERT_TRUE(account && nearby && off);
    EXPECT_EQ(account->objectName(), "settings.sync.choice-account");
    EXPECT_EQ(nearby->objectName(), "settings.sync.choice-nearby");
    EXPECT_EQ(off->objectName(), "settings.sync.choice-off");
    EXPECT_EQ(account->accessibleName(), "Velmora Account");

    // The account row is disabled and says why, on the row and in its tooltip.
    EXPECT_FALSE(account->isEnabled());
    EXPECT_EQ(account->secondaryLabel()->text(), "Unlock your account above to turn this on.");
    EXPECT_EQ(account->toolTip(), "Unlock your account above to turn this on.");
    ASSERT_NE(account->infoButton(), nullptr);
    EXPECT_EQ(nearby->infoButton(), nullptr);
    EXPECT_EQ(nearby->secondaryLabel()->text(), QString::fromUtf8(AccountSyncChoice::nearbySubtitle));
    EXPECT_TRUE(off->isChecked());
    EXPECT_FALSE(nearby->isChecked());

    // Three clicks lead to one report: the account row is disabled, "off" is already the chosen
    // row, and only "nearby" is a change.
    account->click();
    off->click();
    nearby->click();
    EXPECT_EQ(presses.chosen, std::vector<Row>{Row::nearby});
}

TEST_F(AccountSyncSectionViewTest, TheAccountRowsInfoButtonShowsItsInfoText) {
    show(baseInputs(history));
    SettingInfoButton* info = view.choiceRow(Row::account)->infoButton();
    ASSERT_NE(info, nullptr);
    info->click();
    QApplication::processEvents();
    ASSERT_TRUE(info->isPresented());
    QStringList texts;
    // The texts of all labels in the popover are joined, so the check doesn't depend on which
    // label holds the sentence.
    for (auto* label : info->popover()->findChildren<QLabel*>()) texts << label->text();
    EXPECT_TRUE(texts.join("\n").contains("only readable by your other signed-in computers"))
        << texts.join(" | ").toStdString();
    // Closes the popover so that it isn't still open when the fixture takes the view down.
    info->setPresented(false);
}

TEST_F(AccountSyncSectionViewTest, ARedrawUpdatesTheRowsInPlaceAndARemadeRowKeepsTheKeyboard) {
    Inputs inputs = baseInputs(history);
    inputs.selection = Selection::off;
    inputs.phase = Phase::signedOut;
    show(inputs);
    // These are pointers, so the comparisons below ask whether the very same widgets are still in
    // use, not whether the rows look alike.
    const std::vector<SettingsChoiceRow*> first = view.choiceRows();
    view.display(Content::make(inputs));
    EXPECT_EQ(view.choiceRows(), first);

    // Only the chosen row moves: the same widgets.
    inputs.selection = Selection::nearby;
    view.display(Content::make(inputs));
    EXPECT_EQ(view.choiceRows(), first);
    EXPECT_TRUE(view.choiceRow(Row::nearby)->isChecked());
    EXPECT_FALSE(view.choiceRow(Row::off)->isChecked());

    // A new reason remakes the rows; the focused row gets the keyboard back.
    QApplication::setActiveWindow(&view);
    // The window is made active first, because QApplication::focusWidget reports a widget only in
    // the active window.
    view.choiceRow(Row::off)->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), view.choiceRow(Row::off));
    // Going from signedOut to needsMasterPassword changes the reason on the account row. From here
    // on the rows are fetched through choiceRow each time, as the pointers in first may belong to
    // widgets that are gone.
    inputs.phase = Phase::needsMasterPassword;
    view.display(Content::make(inputs));
    EXPECT_EQ(view.choiceRow(Row::account)->secondaryLabel()->text(),
              "Create your master password above to turn this on.");
    EXPECT_EQ(QApplication::focusWidget(), view.choiceRow(Row::off));

    // Up and Down walk the enabled rows; the disabled account row is passed over.
    QTest::keyClick(view.choiceRow(Row::off), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), view.choiceRow(Row::nearby));
    QTest::keyClick(view.choiceRow(Row::nearby), Qt::Key_Up);
    // The first Up went from "off" to "nearby". Above that there is only the disabled account row,
    // so the second Up leaves the focus where it is and doesn't wrap round to "off".
    EXPECT_EQ(QApplication::focusWidget(), view.choiceRow(Row::nearby));
    QTest::keyClick(view.choiceRow(Row::nearby), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), view.choiceRow(Row::off));
    // Space chooses the focused row.
    QTest::keyClick(view.choiceRow(Row::off), Qt::Key_Up);
    QTest::keyClick(view.choiceRow(Row::nearby), Qt::Key_Space);
    // The record also being empty after the arrow keys shows that moving the focus doesn't choose
    // a row.
    EXPECT_TRUE(presses.chosen.empty()); // already the chosen row
    view.choiceRow(Row::off)->setFocus();
    // Focus and choice are separate here: the content still names "nearby" as chosen, so Space on
    // "off" is a change and is reported. The view would show the new choice once display receives
    // it.
    QTest::keyClick(view.choiceRow(Row::off), Qt::Key_Space);
    EXPECT_EQ(presses.chosen, std::vector<Row>{Row::off});

    // Unlocked: the account row is enabled and shows its subtitle.
    inputs.phase = Phase::unlocked;
    view.display(Content::make(inputs));
    EXPECT_TRUE(view.choiceRow(Row::account)->isEnabled());
    EXPECT_EQ(view.choiceRow(Row::account)->secondaryLabel()->text(),
              QString::fromUtf8(AccountSyncChoice::accountSubtitle));
}

// A line, the status row and the first-run part exclude one another, and one case has none of
// them. All cases run through the same view, so each also checks that the part shown by the case
// before is hidden again.
TEST_F(AccountSyncSectionViewTest, UnderTheRowsShowsExactlyThePartTheContentNames) {
    struct Case {
        const char* name;
        // A plain function pointer: the arranging lambdas can't capture anything and work only on
        // the Inputs they receive.
        void (*arrange)(Inputs&);
        bool line;
        bool status;
        bool firstRun;
        QString text;
    };
    // Each case is a small departure from baseInputs. For "superseded" the selection stays on the
    // account while the running backend is "multipeer". For "waiting" the synced state is still
    // there, but its owner is another backend, so the old time must not be shown as the account's
    // own.
    const Case cases[] = {
        {"status row", [](Inputs&) {}, false, true, false, "Synced 1 minute ago"},
        {"superseded", [](Inputs& in) { in.backendRaw = "multipeer"; }, true, false, false,
         "Using Local Peer Sync \u2014 only one sync method runs at a time."},
        {"waiting", [](Inputs& in) { in.owner = SyncBackend::iCloud; }, true, false, false,
         "Waiting for the first sync\u2026"},
        {"first run",
         [](Inputs& in) {
             // The wish is shown with sync off and nobody signed in; chosenAtFirstRun is what sets
             // this apart from an ordinary "off".
             in.selection = Selection::off;
             in.accountSyncEnabled = false;
             in.chosenAtFirstRun = true;
             in.phase = Phase::signedOut;
         },
         false, false, true, "Velmora Account sync turns on when you sign in."},
        {"nothing", [](Inputs& in) { in.selection = Selection::iCloud; }, false, false, false, ""},
    };
    for (const Case& c : cases) {
        Inputs inputs = baseInputs(history);
        c.arrange(inputs);
        show(inputs);
        EXPECT_EQ(view.lineView()->isVisible(), c.line) << c.name;
        EXPECT_EQ(view.statusView()->isVisible(), c.status) << c.name;
        EXPECT_EQ(view.firstRunView()->isVisible(), c.firstRun) << c.name;
        // The container around the three parts is visible exactly when one of them is, so the
        // "nothing" case leaves no empty row.
        EXPECT_EQ(view.belowRow()->isVisible(), c.line || c.status || c.firstRun) << c.name;
        // The text is compared only for the part that is visible; a hidden label may keep what an
        // earlier case gave it.
        if (c.line) {
            EXPECT_EQ(view.lineText()->text(), c.text) << c.name;
        }
        if (c.status) {
            EXPECT_EQ(view.statusText()->text(), c.text) << c.name;
        }
        if (c.firstRun) {
            EXPECT_EQ(view.firstRunText()->text(), c.text) << c.name;
        }
    }
}

// One view is taken from failed to running, to update required, to synced. Each step edits the
// same Inputs, so fields that must not carry over, such as isSyncingNow and detail, are reset by
// hand.
TEST_F(AccountSyncSectionViewTest, TheStatusRowDrawsItsColourDetailAndSyncNowButton) {
    Inputs inputs = baseInputs(history);
    inputs.shown = State::failed("The server could not be reached.");
    inputs.detail = "The server could not be reached.";
    show(inputs);
    EXPECT_EQ(view.statusText()->text(), "Sync failed");
    // The expected colour is resolved for the label itself, so both sides of the comparison use
    // the same palette.
    EXPECT_EQ(view.statusText()->textColor(), DesignStyle::resolve(VLStatus::critical, view.statusText()));
    EXPECT_EQ(view.syncNowButton()->text(), "Retry");
    EXPECT_EQ(view.syncNowButton()->objectName(), "settings.sync.sync-now");
    ASSERT_TRUE(view.failureDetail()->isVisible());
    EXPECT_EQ(view.failureDetail()->objectName(), "sync.failure-detail");
    EXPECT_EQ(view.failureDetail()->text(), "The server could not be reached.");
    view.syncNowButton()->click();
    EXPECT_EQ(presses.syncNow, 1);

    // While a pass runs the button says so and cannot be pressed again.
    inputs.isSyncingNow = true;
    // The shown state is still the failed one; isSyncingNow alone changes the button's text and
    // disables it.
    show(inputs);
    EXPECT_EQ(view.syncNowButton()->text(), "Syncing\u2026");
    EXPECT_FALSE(view.syncNowButton()->isEnabled());
    view.syncNowButton()->click();
    // A click on a disabled button does nothing, so the count stays at 1 from the press before.
    EXPECT_EQ(presses.syncNow, 1);

    // Update required: the update path, in the attention colour.
    const std::string upgrade = SyncTransportError::clientUpgradeRequired().what();
    // Compared with the first failure only the message is different, and that turns "Retry" into
    // "Check for Updates…" and critical into attention. The message is taken from
    // SyncTransportError itself, because a copy typed here could drift from the text that is
    // recognised.
    inputs.isSyncingNow = false;
    inputs.shown = State::failed(upgrade);
    inputs.detail = upgrade;
    show(inputs);
    EXPECT_EQ(view.syncNowButton()->text(), "Check for Updates\u2026");
    EXPECT_EQ(view.statusText()->textColor(), DesignStyle::resolve(VLStatus::attention, view.statusText()));
    view.syncNowButton()->click();
    // The update button reports through the same onSyncNow callback as "Retry", so the receiver
    // has to tell the two apart by the state.
    EXPECT_EQ(presses.syncNow, 2);

    // Synced: no detail.
    inputs.shown = State::synced(now.addingTimeInterval(-60));
    inputs.detail = std::nullopt;
    show(inputs);
    EXPECT_FALSE(view.failureDetail()->isVisible());
    EXPECT_EQ(view.statusText()->textColor(), DesignStyle::resolve(VLStatus::positive, view.statusText()));
}

TEST_F(AccountSyncSectionViewTest, WithdrawingTheFirstRunWishIsReported) {
    Inputs inputs = baseInputs(history);
    inputs.selection = Selection::off;
    inputs.accountSyncEnabled = false;
    inputs.chosenAtFirstRun = true;
    inputs.phase = Phase::signedOut;
    show(inputs);
    ASSERT_TRUE(view.withdrawButton()->isVisible());
    EXPECT_EQ(view.withdrawButton()->objectName(), "settings.sync.first-run-choice-withdraw");
    EXPECT_EQ(view.withdrawButton()->text(), "Don't turn it on");
    view.withdrawButton()->click();
    EXPECT_EQ(presses.withdraw, 1);
}

// The toggle sends the state it would like, the opposite of what is displayed, and doesn't open or
// close the list itself. The list follows issuesOpen in the next content.
TEST_F(AccountSyncSectionViewTest, TheIssuesToggleReportsTheWishToOpenOrClose) {
    Inputs inputs = baseInputs(history);
    withThreeIssues(inputs);
    show(inputs);
    SyncIssuesBlock* block = view.issuesBlock();
    ASSERT_TRUE(block->isVisible());
    EXPECT_EQ(block->toggle()->objectName(), "sync.issues-disclosure");
    EXPECT_EQ(block->toggle()->label()->text(), "3 items need attention");
    EXPECT_EQ(block->toggle()->accessibleName(), "3 items need attention");
    EXPECT_FALSE(block->list()->isVisible());
    block->toggle()->click();
    // Opening is the pane's: nothing opens until it says so.
    EXPECT_FALSE(block->list()->isVisible());

    inputs.issuesOpen = true;
    show(inputs);
    EXPECT_TRUE(block->list()->isVisible());
    EXPECT_TRUE(block->footnoteLabel()->isVisible());
    EXPECT_EQ(block->footnoteLabel()->text(), QString::fromUtf8(SyncIssuesDisclosure::footnote));
    // Three issues are within the row limit, so there is nothing left over to announce.
    EXPECT_FALSE(block->remainderLabel()->isVisible());
    block->toggle()->click();
    // The first click came while the list was closed and asked for true; the second came while it
    // was open and asked for false.
    EXPECT_EQ(presses.toggles, (std::vector<bool>{true, false}));
}

TEST_F(AccountSyncSectionViewTest, TheIssuesAreOneListViewWhoseRowsReachTheScreenMasked) {
    Inputs inputs = baseInputs(history);
    withThreeIssues(inputs);
    inputs.issuesOpen = true;
    show(inputs);
    SyncIssuesList* list = view.issuesBlock()->list();
    ASSERT_EQ(list->model()->rowCount(), 3);
    // No widget per row: the list's viewport holds nothing but what it paints.
    EXPECT_TRUE(list->viewport()->findChildren<QWidget*>().isEmpty());

    // Row 0 is "secret", the first entry from withThreeIssues.
    const QModelIndex secret = list->model()->index(0, 0);
    EXPECT_TRUE(secret.data(RedactedPreviewTextDelegate::maskedRole).toBool());
    EXPECT_FALSE(secret.data(Qt::DisplayRole).toString().contains(QString::fromStdString(token())));
    // The accessible text is checked as well as the displayed one, since a screen reader would
    // speak a token that the screen hides.
    EXPECT_FALSE(secret.data(Qt::AccessibleTextRole).toString().contains(QString::fromStdString(token())));
    EXPECT_EQ(secret.data(SyncIssuesListModel::identifierRole).toString(), "sync.issue-row");
    EXPECT_EQ(list->model()->index(2, 0).data(Qt::DisplayRole).toString(), "Item no longer in history");

    // The recording device collects the strings the viewport draws. This covers the delegate's
    // painting, which the roles checked above can't prove.
    testing::TextRecordingDevice device(list->width(), list->height());
    list->viewport()->render(&device);
    const QString painted = device.engine.texts.join(" ");
    EXPECT_FALSE(painted.contains(QString::fromStdString(token()))) << painted.toStdString();
    // Looks for the prefix alone too: a token shortened to fit the row would pass the check for
    // the whole string and still show its beginning.
    EXPECT_FALSE(painted.contains("ghp_")) << painted.toStdString();
    // The bullet proves that a mask was painted, and that the token is not missing merely because
    // the row came out blank.
    EXPECT_TRUE(painted.contains("\u2022")) << painted.toStdString();
    EXPECT_TRUE(painted.contains("Couldn't be uploaded")) << painted.toStdString();
    EXPECT_TRUE(painted.contains("Item no longer in history")) << painted.toStdString();

    // The same ids with other texts change in place.
    const QPersistentModelIndex kept(list->model()->index(1, 0));
    // Only the reason of "photo" changes. A persistent index turns invalid when its row is removed
    // or the model is reset, so its staying valid shows that the model updated the row where it
    // was.
    inputs.issues[1].reason = SyncItemIssue::Reason::rejectedByTransport(10'000'000);
    show(inputs);
    EXPECT_TRUE(kept.isValid());
    EXPECT_TRUE(kept.data(SyncIssuesListModel::captionRole).toString().startsWith("Too large to sync (limit"));
}

// With 27 issues and a limit of 25 rows, 27 - 25 = 2 are left for the line below the list. The ids
// occur in neither history list, so the limit counts unresolved items like any others.
TEST_F(AccountSyncSectionViewTest, PastTheLimitTheListEndsWithTheRemainderLine) {
    Inputs inputs = baseInputs(history);
    for (int i = 0; i < 27; ++i) {
        inputs.issues.push_back({"id-" + std::to_string(i), SyncItemIssue::Reason::undecryptableLocal()});
    }
    inputs.issuesOpen = true;
    show(inputs);
    EXPECT_EQ(view.issuesBlock()->list()->model()->rowCount(), 25);
    // The list is exactly as tall as its 25 rows, so it has no need to scroll inside the section.
    EXPECT_EQ(view.issuesBlock()->list()->height(), 25 * SyncIssueRowDelegate::rowHeight(view.issuesBlock()->list()));
    ASSERT_TRUE(view.issuesBlock()->remainderLabel()->isVisible());
    EXPECT_EQ(view.issuesBlock()->remainderLabel()->text(), "and 2 more");
}

// The menu of a row, opened as the pointer does, and its entries by identifier.
QAction* menuEntry(SyncIssuesList* list, int row, const char* identifier) {
    // Each call opens a menu, and the action returned belongs to it, so it should be triggered
    // before another menu is opened. The result is null if no menu opened or it lacks the entry.
    // Entries are matched by object name because their text varies: "sync.issue-action.exclude"
    // reads "Exclude from Sync" or "Include in Sync".
    list->openMenu(row, QPoint(10, 10));
    QMenu* menu = list->openedMenu();
    if (!menu) return nullptr;
    for (QAction* action : menu->actions()) {
        if (action->objectName() == identifier) return action;
    }
    return nullptr;
}

TEST_F(AccountSyncSectionViewTest, ARowsMenuOffersItsEntriesAndDeletesOnlyAfterTheConfirmation) {
    Inputs inputs = baseInputs(history);
    withThreeIssues(inputs);
    inputs.issuesOpen = true;
    show(inputs);
    SyncIssuesBlock* block = view.issuesBlock();
    SyncIssuesList* list = block->list();

    list->openMenu(0, QPoint(10, 10));
    ASSERT_NE(list->openedMenu(), nullptr);
    QStringList titles;
    for (QAction* action : list->openedMenu()->actions()) {
        // Separators are actions as well and would add empty titles.
        if (!action->isSeparator()) titles << action->text();
    }
    EXPECT_EQ(titles, (QStringList{"Show History", "Exclude from Sync", "Delete\u2026"}));
    list->openedMenu()->close();

    // The excluded clip offers to include it again; the missing one only that entry.
    QAction* include = menuEntry(list, 1, "sync.issue-action.exclude");
    ASSERT_NE(include, nullptr);
    EXPECT_EQ(include->text(), "Include in Sync");
    include->trigger();
    list->openMenu(2, QPoint(10, 10));
    // The count includes separators, so 1 means that the lone entry has no divider beside it.
    EXPECT_EQ(list->openedMenu()->actions().size(), 1);
    list->openedMenu()->close();

    QAction* reveal = menuEntry(list, 0, "sync.issue-action.reveal");
    ASSERT_NE(reveal, nullptr);
    reveal->trigger();
    EXPECT_EQ(presses.issueActions, (std::vector<std::pair<std::string, Action>>{{"photo", Action::toggleExclusion},
                                                                                 {"secret", Action::showHistory}}));
    presses.issueActions.clear();

    // "Delete…" asks first; "Cancel" deletes nothing.
    QAction* remove = menuEntry(list, 0, "sync.issue-action.delete");
    ASSERT_NE(remove, nullptr);
    // trigger returns while the box is still open, so the confirmation can't be one that blocks
    // until it is answered. Until then the id waits in pendingDelete and nothing is reported.
    remove->trigger();
    QMessageBox* box = block->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete this item?");
    EXPECT_EQ(box->informativeText(), QString::fromUtf8(SyncIssuesDisclosure::deleteDialogMessage));
    EXPECT_EQ(block->pendingDelete(), "secret");
    EXPECT_TRUE(presses.issueActions.empty());
    QAbstractButton* cancel = nullptr;
    QAbstractButton* confirm = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == "Cancel") cancel = button;
        if (button->text() == "Delete") confirm = button;
    }
    ASSERT_TRUE(cancel && confirm);
    cancel->click();
    // Lets the closing of the box run its course before the pending id is checked.
    QApplication::processEvents();
    EXPECT_TRUE(presses.issueActions.empty());
    EXPECT_EQ(block->pendingDelete(), std::nullopt);

    // Asks again for the same row, which also shows that a cancelled deletion leaves the way open
    // for another.
    remove = menuEntry(list, 0, "sync.issue-action.delete");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    box = block->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    // The loop walks the list that buttons() returned once, and box isn't used after it, because
    // the click closes the box.
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == "Delete") button->click();
    }
    QApplication::processEvents();
    EXPECT_EQ(presses.issueActions, (std::vector<std::pair<std::string, Action>>{{"secret", Action::deleteItem}}));
    EXPECT_EQ(block->pendingDelete(), std::nullopt);

    // The confirmation goes with the issues: a redraw without them closes it, deleting nothing.
    presses.issueActions.clear();
    remove = menuEntry(list, 0, "sync.issue-action.delete");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    ASSERT_NE(block->deleteConfirmation(), nullptr);
    // The issues vanish while a deletion is waiting for its answer, as they may when a sync pass
    // finishes in the meantime. The closing has to count as "Cancel".
    inputs.issues.clear();
    show(inputs);
    QApplication::processEvents();
    EXPECT_EQ(block->deleteConfirmation(), nullptr);
    EXPECT_TRUE(presses.issueActions.empty());
}

TEST_F(AccountSyncSectionViewTest, TheMenuOpensFromItsSymbolAndFromTheKeyboard) {
    Inputs inputs = baseInputs(history);
    withThreeIssues(inputs);
    inputs.issuesOpen = true;
    show(inputs);
    SyncIssuesList* list = view.issuesBlock()->list();
    // visualRect gives viewport coordinates, so the click below is sent to the viewport and not to
    // the list around it.
    const QRect symbol = SyncIssueRowDelegate::menuRect(list->visualRect(list->model()->index(1, 0)), list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, symbol.center());
    ASSERT_NE(list->openedMenu(), nullptr);
    list->openedMenu()->close();
    QApplication::processEvents();

    list->setFocus();
    // Return opens the menu of the current row, so the current index picks the row. Row 2 is
    // "gone", whose only entry is the exclusion toggle, and that still works by id though the clip
    // itself can't be found.
    list->setCurrentIndex(list->model()->index(2, 0));
    QTest::keyClick(list, Qt::Key_Return);
    ASSERT_NE(list->openedMenu(), nullptr);
    ASSERT_EQ(list->openedMenu()->actions().size(), 1);
    list->openedMenu()->actions().front()->trigger();
    EXPECT_EQ(presses.issueActions, (std::vector<std::pair<std::string, Action>>{{"gone", Action::toggleExclusion}}));
}

// This test doesn't use the fixture, so it has to make sure of the application object itself
// before creating a widget.
TEST(AccountSyncRetirementNoticeView, ShowsTheNoticeAndReportsTheDismissal) {
    testing::ensureTestApplication();
    AccountSyncRetirementNoticeView notice;
    int dismissed = 0;
    notice.onDismiss = [&] { ++dismissed; };
    notice.display(
        {"iCloud sync has been removed", "Your clipboard history on this computer wasn't touched.", "Dismiss"});
    EXPECT_FALSE(notice.header());
    EXPECT_EQ(notice.titleLabel()->text(), "iCloud sync has been removed");
    EXPECT_EQ(notice.titleLabel()->objectName(), "settings.sync.icloud-retirement-notice");
    EXPECT_EQ(notice.messageLabel()->text(), "Your clipboard history on this computer wasn't touched.");
    EXPECT_EQ(notice.dismissButton()->text(), "Dismiss");
    EXPECT_EQ(notice.dismissButton()->objectName(), "settings.sync.icloud-retirement-dismiss");
    EXPECT_EQ(notice.symbol()->symbolName(), "info.circle.fill");
    notice.dismissButton()->click();
    EXPECT_EQ(dismissed, 1);
}

// --- pictures ------------------------------------------------------------------------------

const char* const retirementMessage =
    "Your clipboard history on this computer wasn't touched, and sync is now Off. To sync between your computers, "
    "select Velmora Account. Older encrypted items in iCloud weren't deleted.";

// arrange edits a new copy of the base inputs for each picture, so no picture depends on the one
// before.
struct Picture {
    const char* name;
    void (*arrange)(Inputs&);
    bool withNotice = false;
};

// ASSERT_TRUE leaves only this function, so a window that never appears fails the test but the
// remaining pictures are still taken.
void picturesTake(QWidget& window, const std::string& file) {
    window.show();
    window.raise();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The screen must be at rest before the capture: std::system blocks the event loop, so
    // anything not painted by then would be missing.
    EXPECT_TRUE(testing::pumpQtEventsUntilTheScreenSettles(window.geometry())) << file;
    // The whole screen is captured, which is why the window was raised first. The ImageMagick
    // import command must be on the path. The single quotes keep a folder name with spaces
    // together.
    EXPECT_EQ(std::system(("import -window root '" + file + "'").c_str()), 0) << file;
}

// The variable tested here is the one that makes SetUpTestSuite ask for the desktop application,
// so the pictures can't run against the offscreen one. The fixture's own view stays unused and
// hidden.
TEST_F(AccountSyncSectionViewTest, Pictures) {
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!folder) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
    QDir().mkpath(QString::fromUtf8(folder));
    const Picture pictures[] = {
        {"offer-off",
         [](Inputs& in) {
             in.selection = Selection::off;
             in.accountSyncEnabled = false;
         }},
        {"account-syncing",
         [](Inputs& in) {
             in.shown = State::syncing();
             in.isSyncingNow = true;
         }},
        {"synced-a-minute-ago", [](Inputs&) {}},
        {"failed-with-detail",
         [](Inputs& in) {
             in.shown = State::failed("The server could not be reached.");
             in.detail = "The sync server did not answer within 30 seconds. Check the network connection and try "
                         "again; clips on this computer are still saved.";
         }},
        {"update-required",
         [](Inputs& in) {
             static const std::string text = SyncTransportError::clientUpgradeRequired().what();
             in.shown = State::failed(text);
             in.detail = text;
         }},
        {"nearby-chosen",
         [](Inputs& in) {
             in.selection = Selection::nearby;
             in.accountSyncEnabled = false;
             // Backend and owner move together with the selection. The table test above shows that
             // a mismatch brings up a line of text in place of the status row.
             in.backendRaw = "multipeer";
             in.owner = SyncBackend::multipeer;
             in.shown = State::synced(in.now.addingTimeInterval(-300));
         }},
        {"off-first-run-wish",
         [](Inputs& in) {
             in.selection = Selection::off;
             in.accountSyncEnabled = false;
             in.chosenAtFirstRun = true;
             in.phase = Phase::signedOut;
         }},
        {"account-disabled",
         [](Inputs& in) {
             in.selection = Selection::off;
             in.accountSyncEnabled = false;
             in.phase = Phase::locked;
         }},
        {"issues-open",
         [](Inputs& in) {
             withThreeIssues(in);
             in.shown = State::syncedWithSkipped(in.now.addingTimeInterval(-120), "3 items were skipped");
             in.detail = "3 items were skipped";
             in.issuesOpen = true;
         }},
        {"retirement-notice",
         [](Inputs& in) {
             in.selection = Selection::off;
             in.accountSyncEnabled = false;
         },
         true},
    };
    // Ten pictures in two schemes give twenty files, named like "sync-offer-off-light.png".
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Set before the widgets are created, so that they are built under the palette they are
        // pictured in.
        QApplication::setPalette(DesignPalette::make(scheme));
        for (const Picture& picture : pictures) {
            // Each picture gets its own window, destroyed at the end of the round. Adding the form
            // to the layout makes it a child of the window, so it goes too.
            QWidget window;
            window.resize(660, 700);
            auto* layout = new QVBoxLayout(&window);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* form = new SettingsForm;
            layout->addWidget(form);
            if (picture.withNotice) {
                auto* notice = new AccountSyncRetirementNoticeView;
                notice->display({"iCloud sync has been removed", retirementMessage, "Dismiss"});
                form->addSection(notice);
            }
            auto* section = new AccountSyncSectionView;
            Inputs inputs = baseInputs(history);
            picture.arrange(inputs);
            section->display(Content::make(inputs));
            form->addSection(section);
            picturesTake(window, std::string(folder) + "/sync-" + picture.name + "-" +
                                     (scheme == ColorScheme::light ? "light" : "dark") + ".png");
        }
    }
    // Puts the light palette back for tests that don't go through the fixture's SetUp.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace AccountSyncSectionViewTests
} // namespace velmora
