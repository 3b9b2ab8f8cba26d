/*
 * Drives the detail view and its settings sheet as a user would, through clicks, key presses and
 * menu actions, and checks the widgets, the view's model, the scripted history and the manager's
 * lists. The fixture holds the pinboard on show and a log of writes; the view reads the first
 * through a binding, and a write through that binding updates both as well as the manager. Work is
 * queued rather than done on the spot, so a test calls settle() after an action and before looking
 * at its result. Widgets are found by object name, which makes those names part of what the tests
 * depend on. The last test takes screenshots and is skipped unless the environment asks for them.
 */
#include "app/collaboration/views/PinboardDetailView.hpp"
#include "app/collaboration/views/PinboardSettingsSheet.hpp"
#include "app/collaboration/views/SharedItemRowView.hpp"
#include "app/design/views/DesignPalette.hpp"
#include "app/security/views/RedactedPreviewText.hpp"
#include "tests/app/collaboration_detail/DetailFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtScreenPicture.hpp"

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QWindow>

#include <cstdlib>

namespace velmora::testing::collaboration_detail {
namespace pinboard_detail_view_tests {

// The real detail view over a live collaboration manager and a scripted history, bound the
// way the browser binds it: reads yield the pinboard shown, writes go to the manager's lists.
class PinboardDetailViewTest : public DetailFixture {
protected:
    static void SetUpTestSuite() {
        // Qt allows one application object per process, so the desktop one has to be asked for
        // before the ordinary one. It is wanted only when pictures are to be taken and there is a
        // display to take them from.
        if (std::getenv("VELMORA_SCREENSHOT_DIR") && std::getenv("DISPLAY")) ensureDesktopTestApplication();
        ensureTestApplication();
    }

    // Hands out pointers to the fixture's own history settings, clock and main queue, so a view
    // made from these must be destroyed before the fixture is.
    PinboardDetailModel::Sources sources() {
        PinboardDetailModel::Sources sources;
        sources.main = &main;
        sources.collaborationManager = manager;
        sources.clipboard = clipboard;
        sources.clock = &clock;
        sources.defaults = defaults.get();
        sources.locale = "en_US";
        return sources;
    }

    // Reads follow the pointer on each call, so a change to the pinboard is seen at the next read
    // and the pinboard must still exist then. A write is logged first, then stored, then passed to
    // the manager, which keeps the log complete even when the manager turns the edit down.
    PinboardBinding bindingTo(SharedPinboard* pinboard) {
        return PinboardBinding{[pinboard] { return *pinboard; },
                               [this, pinboard](SharedPinboard written) {
                                   writes.push_back(written);
                                   *pinboard = written;
                                   manager->applyLocalPinboardEdit(written);
                               }};
    }

    // The view is returned hidden; the test calls show() itself, which lets it look at the state
    // before loading. The pinboard is kept in a single fixture member, so making a second view
    // changes what the first one reads. Let the first go before making another.
    std::unique_ptr<PinboardDetailView> makeView(SharedPinboard pinboard, PinboardDetailHooks hooks = {}) {
        shown = std::move(pinboard);
        auto view = std::make_unique<PinboardDetailView>(sources(), bindingTo(&shown), std::move(hooks));
        view->resize(900, 600);
        return view;
    }

    // Runs the model's tasks and the widgets' turns until both are quiet.
    void settle() {
        // One pass can queue work for the next: a finished task posts a widget update, which may
        // start another task. Four passes are made regardless of what is left, so a longer chain
        // needs a further call.
        for (int i = 0; i < 4; ++i) {
            drain();
            QApplication::processEvents();
            // Processing events by hand outside a running event loop does not carry out
            // deleteLater(). Without this line closed sheets and alerts would linger as children.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Both the type and the object name must match. A miss is recorded with EXPECT, because ASSERT
    // cannot be used in a function that returns a value, so the caller may receive null; the
    // helpers below check for it.
    template <typename T>
    static T* child(const QWidget& widget, const char* name) {
        auto* found = widget.findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString labelText(const QWidget& widget, const char* name) {
        auto* label = child<QLabel>(widget, name);
        return label ? label->text() : QString();
    }
    static bool shows(const QWidget& widget, const char* name) {
        auto* found = child<QWidget>(widget, name);
        // Asks whether the child would be visible if the given widget were shown, so the answer
        // does not depend on the window itself being on screen.
        return found && found->isVisibleTo(&widget);
    }
    // The content area's page on show.
    static std::string page(const QWidget& view) {
        auto* pages = child<QStackedWidget>(view, "pinboard-detail.content");
        return pages ? pages->currentWidget()->objectName().toStdString() : std::string();
    }
    // Returns clip ids in the order of the rows, so comparisons with it check sorting as well as
    // filtering.
    static QStringList listed(const QListView& list) {
        QStringList rows;
        for (int row = 0; row < list.model()->rowCount(); ++row) {
            rows << list.model()->index(row, 0).data(SharedItemListModel::idRole).toString();
        }
        return rows;
    }
    // Gathers the matching rows first and applies them in one step that replaces the old
    // selection. Ids that are not listed are passed over silently.
    static void select(QListView& list, const QStringList& ids) {
        QItemSelection selection;
        for (int row = 0; row < list.model()->rowCount(); ++row) {
            const QModelIndex index = list.model()->index(row, 0);
            if (ids.contains(index.data(SharedItemListModel::idRole).toString())) selection.select(index, index);
        }
        list.selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
    }
    // Types the text as key presses, one character each.
    static void typeInto(QWidget* field, const QString& text) {
        for (const QChar character : text) {
            // The key code is 0 because the field takes its input from the event's text. Sending
            // straight to the widget needs no keyboard focus, and unlike QLineEdit::setText() it
            // counts as an edit by the user and emits textEdited().
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(character));
            QApplication::sendEvent(field, &press);
        }
    }
    // Returns null without failing the test, since several tests expect an entry to be absent.
    // Where the entry is needed, check the result before using it.
    static QAction* action(QMenu& menu, const char* name) {
        for (QAction* entry : menu.actions()) {
            if (entry->objectName() == QString::fromUtf8(name)) return entry;
        }
        return nullptr;
    }

    // The time is counted back from the fixture's clock, so a larger number means an older entry.
    CollaborationActivity entry(double secondsAgo, ActivityAction action) {
        CollaborationActivity activity;
        activity.id = Uuid::random();
        activity.action = action;
        activity.timestamp = now().addingTimeInterval(-secondsAgo);
        return activity;
    }

    // Ada's pinboard naming four clips of which three are loaded (one holding a token), with
    // activity, members active now and stored statistics that differ from what is loaded.
    SharedPinboard adasFilledPinboard() {
        signIn(ada);
        VelmoraItem picture = clip("img", "holiday.png", 50, 2'000'000);
        picture.contentTypes = {ClipboardContentType::image};
        picture.isPinned = true;
        // The figures are chosen so that the sort orders differ. Ages of 30, 20, 50 and 10 give
        // tok, b, a, img by date, while sizes of 120, 5'000, 2'000'000 and 64 give img, b, a, tok.
        // "other" is in the history but not on the pinboard, so it must never be listed there.
        clipboard->items = {clip("a", "apple pie", 30, 120), clip("b", "Banana bread", 20, 5'000), picture,
                            clip("tok", "deploy with " + secret, 10, 64), clip("other", "not on the pinboard", 5)};
        SharedPinboard pinboard = pinboardBy(ada, "Recipes");
        pinboard.description = "Family favourites";
        // "gone" matches no clip in the history. It must not appear in the list, yet it has to
        // survive edits of the pinboard and still counts among its ids.
        pinboard.itemIds = {"a", "b", "img", "tok", "gone"};
        // Seven is neither the five ids nor the four loaded clips, so a tile that counts for
        // itself instead of using the stored number is caught.
        pinboard.statistics.totalItems = 7;
        pinboard.statistics.totalMembers = 5;
        pinboard.statistics.totalSize = 1'500'000;
        // Stored out of order on purpose of the checks: by age they are 600, 60 and 300 seconds,
        // so a feed shown as stored would fail the newest-first test.
        pinboard.activityFeed = {entry(600, ActivityAction::created), entry(60, ActivityAction::itemAdded),
                                 entry(300, ActivityAction::memberAdded)};
        // Four recently active members are one more than the three avatars the header has room
        // for, which brings out the "+1".
        for (const char* address : {"bo@example.org", "cy@example.org", "di@example.org", "ed@example.org"}) {
            PinboardMember member = memberFor(makeUser(address), PinboardRole::editor);
            member.lastActivity = now().addingTimeInterval(-30);
            pinboard.members.push_back(member);
        }
        // The cloud record keeps neither the feed nor the statistics: the manager's list entry,
        // which the browser's binding yields, holds them.
        seed({pinboard});
        EXPECT_TRUE(manager->applyLocalPinboardEdit(pinboard));
        return pinboard;
    }

    // Kept in one place so that the clip's text and the checks that look for it in the rows use
    // the same string.
    const std::string secret = "ghp_" + checksummedBody(11);
};

TEST_F(PinboardDetailViewTest, TheHeaderTilesAndRowsShowThePinboardAndNoSecretInTheClear) {
    auto view = makeView(adasFilledPinboard());
    view->show();
    QApplication::processEvents(); // the widget's turn, before the load's task has run
    EXPECT_EQ(page(*view), "pinboard-detail.loading") << "the load shows at once";
    settle();

    EXPECT_EQ(labelText(*view, "pinboard-detail.name"), "Recipes");
    EXPECT_EQ(view->windowTitle(), "Recipes");
    EXPECT_EQ(view->windowSubtitle(), "7 items \u2022 5 members");
    EXPECT_EQ(labelText(*view, "pinboard-detail.badge.label"), "Owner");
    EXPECT_EQ(labelText(*view, "pinboard-detail.description"), "Family favourites");
    // Texts that depend on dates are compared with the model's header instead of being written
    // out, so these lines check that the view passes them on unchanged.
    const auto header = view->model().header();
    EXPECT_EQ(labelText(*view, "pinboard-detail.modified").toStdString(), header.modifiedText);
    EXPECT_FALSE(shows(*view, "pinboard-detail.synced")) << "no sync has happened";
    for (const auto& tile : header.statistics) {
        // The object name is derived from the label in lower case: the tile "Items" is looked up
        // as "pinboard-detail.stat.items".
        const std::string name = "pinboard-detail.stat." + QString::fromStdString(tile.label).toLower().toStdString();
        EXPECT_EQ(child<QWidget>(*view, name.c_str())->accessibleName().toStdString(), tile.label + ": " + tile.value);
    }
    EXPECT_EQ(child<QWidget>(*view, "pinboard-detail.stat.items")->accessibleName(), "Items: 7")
        << "the stored count, not the clips loaded";

    EXPECT_EQ(labelText(*view, "pinboard-detail.active-members.count"), "4 active now");
    auto* overflow = child<QWidget>(*view, "pinboard-detail.active-members.overflow");
    EXPECT_EQ(overflow->accessibleName(), "+1");
    // Counts direct children alone, since widgets nested inside an avatar would otherwise raise
    // the number.
    EXPECT_EQ(child<QWidget>(*view, "pinboard-detail.active-members.avatars")
                  ->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)
                  .size(),
              4)
        << "three avatars and the overflow";

    auto* list = view->itemList();
    EXPECT_EQ(page(*view), "pinboard-detail.list");
    EXPECT_EQ(listed(*list), (QStringList{"tok", "b", "a", "img"})) << "newest first; unknown ids are not listed";
    const QModelIndex token = list->model()->index(0, 0);
    // The accessible text is checked next to the displayed one because a screen reader is given
    // that role; masking one and not the other would still give the token away.
    EXPECT_FALSE(token.data(Qt::DisplayRole).toString().contains(QString::fromStdString(secret)));
    EXPECT_FALSE(token.data(Qt::AccessibleTextRole).toString().contains(QString::fromStdString(secret)));
    EXPECT_TRUE(token.data(RedactedPreviewTextDelegate::maskedRole).toBool());
    const QModelIndex picture = list->model()->index(3, 0);
    EXPECT_EQ(picture.data(SharedItemListModel::typeSymbolRole).toString(), "photo");
    EXPECT_TRUE(picture.data(SharedItemListModel::pinnedRole).toBool());

    // The sidebar opens from the toolbar and lists the feed newest first.
    EXPECT_FALSE(shows(*view, "pinboard-detail.activity-sidebar"));
    auto* feed = child<QToolButton>(*view, "pinboard-detail.toolbar.activity-feed");
    EXPECT_EQ(feed->property("symbolName").toString(), "sidebar.left");
    feed->click();
    settle();
    EXPECT_TRUE(shows(*view, "pinboard-detail.activity-sidebar"));
    EXPECT_EQ(feed->property("symbolName").toString(), "sidebar.right");
    QStringList actions;
    for (int row = 0; row < view->activityList()->model()->rowCount(); ++row) {
        actions << view->activityList()->model()->index(row, 0).data().toString();
    }
    // The entries are 60, 300 and 600 seconds old, which is not the order they were stored in.
    EXPECT_EQ(actions, (QStringList{"Item Added", "Member Added", "Created"}));
    child<QToolButton>(*view, "pinboard-detail.activity-sidebar.close")->click();
    settle();
    EXPECT_FALSE(shows(*view, "pinboard-detail.activity-sidebar"));
}

TEST_F(PinboardDetailViewTest, SearchFilterAndSortChangeTheListedClips) {
    auto view = makeView(adasFilledPinboard());
    view->show();
    settle();
    auto* list = view->itemList();
    auto* search = child<QLineEdit>(*view, "pinboard-detail.search");
    EXPECT_EQ(search->placeholderText(), "Search content\u2026");
    auto* filter = child<QComboBox>(*view, "pinboard-detail.filter");
    auto* sort = child<QComboBox>(*view, "pinboard-detail.sort");
    const auto choose = [this](QComboBox* picker, const QString& label) {
        const int index = picker->findText(label);
        ASSERT_GE(index, 0) << label.toStdString();
        // Setting the index in code does not emit activated(), which Qt keeps for choices made by
        // the user, so the signal is sent by hand after it. The ASSERT above leaves just this
        // lambda, and the test then goes on with the old choice.
        picker->setCurrentIndex(index);
        emit picker->activated(index);
        settle();
    };

    // Typed in capitals against the stored "Banana bread", so the search has to ignore case.
    typeInto(search, "BREAD");
    settle();
    EXPECT_EQ(listed(*list), (QStringList{"b"}));
    search->clear();
    settle();

    struct Case {
        const char* filter;
        const char* sort;
        QStringList ids;
    };
    // Name order also ignores case: "apple pie", "Banana bread", "deploy with…", "holiday.png".
    // Size runs from large to small and Date from new to old. The Text filter drops img, whose
    // content type is image.
    const std::vector<Case> cases{
        {"All", "Name", {"a", "b", "tok", "img"}},
        {"All", "Size", {"img", "b", "a", "tok"}},
        {"Images", "Date", {"img"}},
        {"Pinned", "Date", {"img"}},
        {"Text", "Date", {"tok", "b", "a"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.filter) + " / " + c.sort);
        // Both pickers are set in each case because their choices last from one case to the next.
        choose(filter, c.filter);
        choose(sort, c.sort);
        EXPECT_EQ(listed(*list), c.ids);
    }

    typeInto(search, "nothing like this");
    settle();
    EXPECT_EQ(page(*view), "pinboard-detail.empty");
    EXPECT_TRUE(shows(*view, "pinboard-detail.empty.add-content")) << "the owner may edit the content";
}

TEST_F(PinboardDetailViewTest, CopyAndDeleteCallThroughToTheHistoryAndTheManager) {
    auto view = makeView(adasFilledPinboard());
    view->show();
    settle();
    auto* list = view->itemList();

    // The selection toolbar copies the listed selected clips in list order and keeps them selected.
    select(*list, {"a", "b"});
    settle();
    EXPECT_TRUE(shows(*view, "pinboard-detail.selection"));
    EXPECT_EQ(labelText(*view, "pinboard-detail.selection.count"), "2 selected");
    child<QPushButton>(*view, "pinboard-detail.selection.copy")->click();
    settle();
    // The clip b is newer (20 seconds against 30) and so stands above a in the list; the copy
    // follows that order, not the order in which the ids were given to select().
    EXPECT_EQ(clipboard->copied, (std::vector<std::string>{"b", "a"}));
    EXPECT_EQ(view->model().selectedItems(), (std::set<std::string>{"a", "b"}));

    // The row's context menu copies one clip, and deletes one from the pinboard only.
    std::unique_ptr<QMenu> menu(view->itemContextMenu(listed(*list).indexOf("img")));
    // The caller owns the menu and may go on using it after an action has run, as the delete below
    // does. The row number comes from the id's place in the list, here 3 for img.
    ASSERT_NE(menu, nullptr);
    ASSERT_NE(action(*menu, "pinboard-detail.item-menu.copy"), nullptr);
    EXPECT_TRUE(action(*menu, "pinboard-detail.item-menu.copy")->isEnabled());
    action(*menu, "pinboard-detail.item-menu.copy")->trigger();
    settle();
    EXPECT_EQ(clipboard->copied.back(), "img");
    ASSERT_NE(action(*menu, "pinboard-detail.item-menu.delete"), nullptr);
    action(*menu, "pinboard-detail.item-menu.delete")->trigger();
    settle();
    EXPECT_FALSE(listed(*list).contains("img"));
    EXPECT_FALSE(storedPinboard(shown.id)->itemIds.contains("img")) << "saved through the manager";
    EXPECT_EQ(clipboard->items.size(), 5u) << "the clip stays in the history";

    // Delete in the selection toolbar removes the selection and empties it.
    child<QPushButton>(*view, "pinboard-detail.selection.delete")->click();
    settle();
    // The selection of a and b outlived both the copy and the removal of img through the row's
    // menu, so this click removes those two.
    EXPECT_EQ(listed(*list), (QStringList{"tok"}));
    EXPECT_TRUE(view->model().selectedItems().empty());
    EXPECT_FALSE(shows(*view, "pinboard-detail.selection"));
    // The id without a loaded clip is still there: a removal takes out the chosen ids and does not
    // tidy up others.
    EXPECT_EQ(storedPinboard(shown.id)->itemIds, (std::set<std::string>{"gone", "tok"}));

    // "Clear" empties the selection without touching the pinboard.
    select(*list, {"tok"});
    settle();
    // Taken just before the click, because the deletions above have already added to the log.
    const auto writesBefore = writes.size();
    child<QPushButton>(*view, "pinboard-detail.selection.clear")->click();
    settle();
    EXPECT_TRUE(list->selectionModel()->selectedIndexes().isEmpty());
    EXPECT_EQ(writes.size(), writesBefore);
}

TEST_F(PinboardDetailViewTest, ARefusedRemovalShowsItsErrorUntilOK) {
    // Bo edits Ada's pinboard: he holds delete, but saving needs manageSettings.
    signIn(bo);
    clipboard->items = {clip("a", "alpha", 30), clip("b", "beta", 20)};
    SharedPinboard pinboard = pinboardBy(ada);
    pinboard.itemIds = {"a", "b"};
    pinboard.members = {memberFor(bo, PinboardRole::editor)};
    pinboard.accessLevel = AccessLevel::editor;
    auto view = makeView(pinboard);
    view->show();
    settle();

    std::unique_ptr<QMenu> menu(view->itemContextMenu(0));
    ASSERT_NE(action(*menu, "pinboard-detail.item-menu.delete"), nullptr);
    action(*menu, "pinboard-detail.item-menu.delete")->trigger();
    settle();
    QMessageBox* alert = view->errorAlert();
    // Stops here when there is no alert, since the lines below dereference it.
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowTitle(), "Error");
    EXPECT_EQ(alert->text(), "Could not remove that item: Insufficient permissions");
    // The removal was refused, so the list must show both clips again or still, not the state the
    // view had hoped for.
    EXPECT_EQ(listed(*view->itemList()).size(), 2) << "the clip stays on the pinboard";

    child<QPushButton>(*alert, "pinboard-detail.error-alert.ok")->click();
    settle();
    EXPECT_FALSE(view->model().errorMessage().has_value());
    // The button clears the model's message, and the alert goes with it; settle() is what carries
    // out the deferred deletion.
    EXPECT_EQ(view->errorAlert(), nullptr);

    // An editor has neither the settings nor the members button, nor "Delete Pinboard".
    EXPECT_FALSE(shows(*view, "pinboard-detail.toolbar.settings"));
    EXPECT_FALSE(shows(*view, "pinboard-detail.toolbar.members"));
    EXPECT_TRUE(shows(*view, "pinboard-detail.toolbar.share"));
    auto* menuButton = child<QToolButton>(*view, "pinboard-detail.toolbar.menu");
    // The entry is left out of the menu for an editor, not merely disabled, so the lookup has to
    // return null.
    EXPECT_EQ(action(*menuButton->menu(), "pinboard-detail.menu.delete-pinboard"), nullptr);
}

TEST_F(PinboardDetailViewTest, TheMenuRefreshesOffersNoFabricatedLinkAndShowsAFailedDeletion) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    auto view = makeView(pinboard);
    view->show();
    settle();
    auto* menu = child<QToolButton>(*view, "pinboard-detail.toolbar.menu")->menu();
    QAction* link = action(*menu, "pinboard-detail.menu.copy-link");
    ASSERT_NE(link, nullptr);
    // The entry stays in the menu but cannot be triggered, and its text and tooltip tell the user
    // why.
    EXPECT_FALSE(link->isEnabled());
    EXPECT_EQ(link->text(), "Copy Link (not yet available)");
    EXPECT_FALSE(link->toolTip().isEmpty());

    // "Refresh" syncs and reloads the history, and shows nothing of its own.
    const auto loads = clipboard->loads;
    ASSERT_NE(action(*menu, "pinboard-detail.menu.refresh"), nullptr);
    action(*menu, "pinboard-detail.menu.refresh")->trigger();
    settle();
    // The difference is exactly one: the refresh reloads the history once, on top of the load made
    // when the view was shown.
    EXPECT_EQ(clipboard->loads, loads + 1);
    EXPECT_TRUE(manager->lastSyncDate().has_value());
    // The label appears now that a sync has a date; before the first sync it is hidden.
    EXPECT_TRUE(shows(*view, "pinboard-detail.synced"));
    EXPECT_EQ(labelText(*view, "pinboard-detail.synced").toStdString(), *view->model().header().syncedText);
    EXPECT_EQ(view->errorAlert(), nullptr);

    // Collaboration is not provisioned any more: the manager has no cloud to delete it from.
    variables["ENABLE_COLLABORATION"] = "0";
    QAction* remove = action(*menu, "pinboard-detail.menu.delete-pinboard");
    ASSERT_NE(remove, nullptr);
    remove->trigger();
    settle();
    ASSERT_NE(view->errorAlert(), nullptr);
    // The message joins the view's own sentence and the reason given by the manager, as the
    // refused removal does with "Insufficient permissions".
    EXPECT_EQ(view->errorAlert()->text(), "Could not delete this pinboard: CloudKit is not available");
}

TEST_F(PinboardDetailViewTest, ARebindShowsTheOtherPinboardAndKeepsTheViewsChoices) {
    auto view = makeView(adasFilledPinboard());
    view->show();
    settle();
    child<QToolButton>(*view, "pinboard-detail.toolbar.activity-feed")->click();
    auto* search = child<QLineEdit>(*view, "pinboard-detail.search");
    typeInto(search, "a");
    settle();
    const auto activityRows = view->activityList()->model()->rowCount();

    SharedPinboard other = pinboardBy(ada, "Travel");
    other.itemIds = {"other"};
    // Ada is still signed in and made this pinboard too, so the "Viewer" badge and the hidden
    // settings button below follow from the access level set here.
    other.accessLevel = AccessLevel::viewer;
    other.statistics.totalItems = 1;
    // Remembered as a bare pointer to show that a rebind keeps the list widget and does not build
    // a new one.
    const QListView* listBefore = view->itemList();
    view->rebind(bindingTo(&other));
    settle();

    EXPECT_EQ(labelText(*view, "pinboard-detail.name"), "Travel");
    EXPECT_EQ(labelText(*view, "pinboard-detail.badge.label"), "Viewer");
    EXPECT_FALSE(shows(*view, "pinboard-detail.description"));
    // The search "a" typed before the rebind is still in force; the clip is listed because its
    // text, "not on the pinboard", contains that letter.
    EXPECT_EQ(listed(*view->itemList()), (QStringList{"other"}));
    EXPECT_EQ(view->itemList(), listBefore) << "the same view, re-bound";
    EXPECT_EQ(search->text(), "a");
    EXPECT_TRUE(shows(*view, "pinboard-detail.activity-sidebar"));
    EXPECT_EQ(view->activityList()->model()->rowCount(), activityRows) << "no new load on a rebind";
    EXPECT_FALSE(shows(*view, "pinboard-detail.toolbar.settings"));

    // Writes reach the new pinboard's binding.
    std::unique_ptr<QMenu> menu(view->itemContextMenu(0));
    ASSERT_NE(action(*menu, "pinboard-detail.item-menu.copy"), nullptr);
    // Copies the single row of the rebound list, so the id reaching the history must come from the
    // new pinboard.
    action(*menu, "pinboard-detail.item-menu.copy")->trigger();
    settle();
    EXPECT_EQ(clipboard->copied.back(), "other");
}

TEST_F(PinboardDetailViewTest, ControlsWithNothingBehindThemSaySoAndHooksGetThePinboard) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    {
        // No hooks are given here. The block ends this view before the second one is made, because
        // both would read the same fixture member.
        auto view = makeView(pinboard);
        view->show();
        settle();
        EXPECT_FALSE(shows(*view, "pinboard-detail.notice-row"));
        struct Case {
            const char* control;
            PinboardDetailModel::UnavailableControl notice;
        };
        const std::vector<Case> cases{
            {"pinboard-detail.toolbar.members", PinboardDetailModel::UnavailableControl::memberManagement},
            {"pinboard-detail.toolbar.share", PinboardDetailModel::UnavailableControl::sharing},
            {"pinboard-detail.empty.add-content", PinboardDetailModel::UnavailableControl::addContent},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.control);
            // Looked up by the common base class, so the case table can hold any kind of button.
            auto* control = child<QAbstractButton>(*view, c.control);
            // click() also works on a hidden button, so visibility has to be checked separately or
            // a control the user cannot reach would pass.
            ASSERT_TRUE(control->isVisibleTo(view.get()));
            control->click();
            settle();
            EXPECT_TRUE(shows(*view, "pinboard-detail.notice-row"));
            // The row may still be showing the previous case's notice, so the text is compared and
            // not just the row's visibility.
            EXPECT_EQ(labelText(*view, "pinboard-detail.notice").toStdString(),
                      PinboardDetailModel::unavailableNotice(c.notice));
        }
        // Without a hook the click ends in the notice, and the model does not claim that a sheet
        // is open.
        EXPECT_FALSE(view->model().showingMemberManagement());
        EXPECT_FALSE(view->model().showingShareModal());
    }

    // Declared before the view because the hooks write to it by reference, so it must live longer
    // than they do.
    std::vector<std::pair<std::string, std::string>> opened;
    PinboardDetailHooks hooks;
    hooks.openMemberManagement = [&](QWidget* parent, const std::string& id) {
        EXPECT_NE(parent, nullptr);
        opened.emplace_back("members", id);
    };
    hooks.openShare = [&](QWidget*, const std::string& id) { opened.emplace_back("share", id); };
    auto view = makeView(pinboard, hooks);
    view->show();
    settle();
    child<QToolButton>(*view, "pinboard-detail.toolbar.members")->click();
    child<QToolButton>(*view, "pinboard-detail.toolbar.share")->click();
    settle();
    const std::string id = pinboard.id.uuidString();
    // Each hook runs once, in the order of the clicks, and receives the pinboard's id as a string.
    // With hooks present no notice appears.
    EXPECT_EQ(opened, (std::vector<std::pair<std::string, std::string>>{{"members", id}, {"share", id}}));
    EXPECT_FALSE(shows(*view, "pinboard-detail.notice-row"));
}

TEST_F(PinboardDetailViewTest, AReadOnlyMemberSeesTheEmptyStateWithoutAddContentAndNoDelete) {
    signIn(bo);
    clipboard->items = {clip("a", "alpha", 30)};
    SharedPinboard pinboard = pinboardBy(ada);
    pinboard.itemIds = {"a"};
    pinboard.members = {memberFor(bo, PinboardRole::viewer)};
    pinboard.accessLevel = AccessLevel::viewer;
    auto view = makeView(pinboard);
    view->show();
    settle();

    EXPECT_TRUE(shows(*view, "pinboard-detail.toolbar.activity-feed"));
    EXPECT_FALSE(shows(*view, "pinboard-detail.toolbar.members"));
    EXPECT_TRUE(shows(*view, "pinboard-detail.toolbar.share"));
    EXPECT_FALSE(shows(*view, "pinboard-detail.toolbar.settings"));
    EXPECT_TRUE(shows(*view, "pinboard-detail.toolbar.menu"));

    std::unique_ptr<QMenu> menu(view->itemContextMenu(0));
    EXPECT_TRUE(action(*menu, "pinboard-detail.item-menu.copy")->isEnabled());
    // Copying needs no right to edit, so a viewer keeps that entry while the delete entry is
    // absent. The selection toolbar below follows the same split.
    EXPECT_EQ(action(*menu, "pinboard-detail.item-menu.delete"), nullptr);
    select(*view->itemList(), {"a"});
    settle();
    EXPECT_TRUE(shows(*view, "pinboard-detail.selection.copy"));
    EXPECT_FALSE(shows(*view, "pinboard-detail.selection.delete"));

    child<QComboBox>(*view, "pinboard-detail.filter")->setCurrentIndex(5);
    emit child<QComboBox>(*view, "pinboard-detail.filter")->activated(5); // "Pinned": none are
    settle();
    EXPECT_EQ(page(*view), "pinboard-detail.empty");
    EXPECT_FALSE(shows(*view, "pinboard-detail.empty.add-content"));
    // The pinboard does hold a clip, but the filter leaves none to show, and the empty page uses
    // the same title for that.
    EXPECT_EQ(labelText(*view, "pinboard-detail.empty.title"), "No items yet");
}

TEST_F(PinboardDetailViewTest, TheSettingsSheetSavesAndEmptiesThroughTheBinding) {
    auto view = makeView(adasFilledPinboard());
    view->show();
    settle();
    // Emptied before the sheet opens, so the sizes it shows have to come from the loaded clips.
    clipboard->rows = {};
    child<QToolButton>(*view, "pinboard-detail.toolbar.settings")->click();
    settle();
    PinboardSettingsSheet* sheet = view->settingsSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(view->model().showingSettings());
    EXPECT_EQ(sheet->nameField()->text(), "Recipes");
    EXPECT_EQ(sheet->descriptionField()->toPlainText(), "Family favourites");
    // The sheet counts the ids on the pinboard, giving 5, where the header shows the stored
    // statistic of 7.
    EXPECT_EQ(labelText(*sheet, "pinboard-settings.items"), "5");
    const auto storage = sheet->model().storage();
    // 120 + 5'000 + 2'000'000 + 64 bytes make 2'005'184. Four clips are found for five ids,
    // because "gone" has none.
    EXPECT_EQ(storage, (PinboardSettingsModel::Storage{2'005'184, 4, 5}));
    EXPECT_EQ(labelText(*sheet, "pinboard-settings.caption"), "4 of 5 items on this computer");

    // Remove All asks first; its Cancel changes nothing, its confirmation empties the pinboard.
    sheet->removeAllButton()->click();
    settle();
    ASSERT_NE(sheet->confirmation(), nullptr);
    EXPECT_EQ(sheet->confirmation()->informativeText(),
              "This empties the pinboard. The clips themselves stay in your history.");
    child<QPushButton>(*sheet->confirmation(), "pinboard-settings.remove-all-cancel")->click();
    settle();
    // The log has been empty since the view was made, so opening the sheet and cancelling the
    // question wrote nothing.
    EXPECT_TRUE(writes.empty());
    sheet->removeAllButton()->click();
    settle();
    ASSERT_NE(sheet->confirmation(), nullptr);
    child<QPushButton>(*sheet->confirmation(), "pinboard-settings.remove-all-confirm")->click();
    settle();
    // The counts of writes below add up over the test: the removal is the first, saving the
    // second, and cancelling adds none. The ASSERT protects back() from an empty log.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_TRUE(writes.back().itemIds.empty());
    EXPECT_TRUE(sheet->isVisible()) << "the sheet stays open";
    EXPECT_EQ(page(*view), "pinboard-detail.empty");

    // Selects the old name so that typing replaces it. The spaces around the new one are trimmed
    // on saving, and a description of line breaks alone is stored as none.
    sheet->nameField()->selectAll();
    typeInto(sheet->nameField(), "  Weekend recipes ");
    sheet->descriptionField()->setPlainText("\n\n");
    sheet->saveButton()->click();
    settle();
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes.back().name, "Weekend recipes");
    EXPECT_EQ(writes.back().description, std::nullopt);
    EXPECT_EQ(manager->getPinboard(shown.id)->name, "Weekend recipes") << "the browser's lists follow";
    // Saving closes the sheet, unlike Remove All, and the model's flag is cleared along with it.
    EXPECT_EQ(view->settingsSheet(), nullptr);
    EXPECT_FALSE(view->model().showingSettings());
    EXPECT_EQ(labelText(*view, "pinboard-detail.name"), "Weekend recipes");

    // Cancel after typing leaves the pinboard as it was.
    child<QToolButton>(*view, "pinboard-detail.toolbar.settings")->click();
    settle();
    ASSERT_NE(view->settingsSheet(), nullptr);
    typeInto(view->settingsSheet()->nameField(), " and more");
    view->settingsSheet()->cancelButton()->click();
    settle();
    // Still two: opening the sheet again, typing and cancelling never reached the binding.
    EXPECT_EQ(writes.size(), 2u);
    EXPECT_EQ(view->settingsSheet(), nullptr);
    EXPECT_FALSE(view->model().showingSettings());
}

// With VELMORA_SCREENSHOT_DIR set, keeps pictures of the real screen: a filled pinboard with
// its activity and a selection, an empty pinboard, a viewer's view with an error, and the
// settings sheet, each in light and dark.
TEST_F(PinboardDetailViewTest, Pictures) {
    const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
    if (!folder || !std::getenv("DISPLAY")) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR or DISPLAY is not set";
    QDir().mkpath(QString::fromUtf8(folder));
    // The path is the folder, the name and ".png". The fixture's settle() is passed along so that
    // the helper can let the window finish its work around the capture.
    const auto capture = [&](QWidget& window, const QString& name) {
        EXPECT_TRUE(keepScreenPicture(window, std::string(folder) + "/" + name.toStdString() + ".png", [&] { settle(); }));
    };
    // Built once and copied into each view, so a change made for one picture does not show in the
    // next. It also signs Ada in.
    const SharedPinboard filled = adasFilledPinboard();
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Set before the views are built, and it applies to the whole application; the blocks
        // below make new views for each scheme.
        QApplication::setPalette(DesignPalette::make(scheme));
        const QString suffix = scheme == ColorScheme::light ? "-light" : "-dark";
        {
            auto view = makeView(filled);
            view->move(40, 40);
            view->show();
            settle();
            child<QToolButton>(*view, "pinboard-detail.toolbar.activity-feed")->click();
            select(*view->itemList(), {"a", "b"});
            capture(*view, "detail-filled" + suffix);
        }
        {
            SharedPinboard empty = pinboardBy(ada, "Empty board");
            auto view = makeView(empty);
            view->move(40, 40);
            // The button is pressed before show(), which click() permits, so that the notice is
            // already there in the picture.
            child<QAbstractButton>(*view, "pinboard-detail.empty.add-content")->click();
            capture(*view, "detail-empty" + suffix);
        }
        {
            signIn(bo);
            SharedPinboard readOnly = filled;
            // Bo's member role is editor although the access level is viewer. The role gives the
            // row's menu its delete entry, and the removal is then refused, which produces the
            // error to be pictured.
            readOnly.members.push_back(memberFor(bo, PinboardRole::editor));
            readOnly.accessLevel = AccessLevel::viewer;
            auto view = makeView(readOnly);
            view->move(40, 40);
            view->show();
            settle();
            std::unique_ptr<QMenu> menu(view->itemContextMenu(1));
            action(*menu, "pinboard-detail.item-menu.delete")->trigger();
            capture(*view, "detail-viewer-error" + suffix);
            // Ada has to be back before the settings picture, which needs the owner's button, and
            // before the next scheme begins. It comes after the capture so that the picture still
            // shows Bo's view.
            signIn(ada);
        }
        {
            auto view = makeView(filled);
            view->move(40, 40);
            view->show();
            settle();
            child<QToolButton>(*view, "pinboard-detail.toolbar.settings")->click();
            settle();
            ASSERT_NE(view->settingsSheet(), nullptr);
            capture(*view->settingsSheet(), "settings-sheet" + suffix);
        }
    }
    // The palette outlives this test, so the light one is put back for whatever runs next in the
    // process.
    QApplication::setPalette(DesignPalette::make(ColorScheme::light));
}

} // namespace pinboard_detail_view_tests
} // namespace velmora::testing::collaboration_detail
