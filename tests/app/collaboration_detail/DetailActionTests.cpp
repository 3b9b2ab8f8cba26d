/*
 * Exercises the pinboard detail model's actions end to end, against a live collaboration manager,
 * a scripted clip history and an in-memory cloud database. A test seeds or opens a pinboard, calls
 * the model, and then compares four places that have to agree: the pinboard on screen (`shown`),
 * the writes that went through the binding, the record in the database and the manager's lists.
 * Model calls return tasks, so nothing may be checked as finished until run() or drain() has
 * driven them. Each open() builds a new model, which means that selection, search and sheet state
 * must be set after it.
 */
#include "tests/app/collaboration_detail/DetailFixture.hpp"

namespace velmora::testing::collaboration_detail {
namespace detail_action_tests {

// Adds one ready-made scene to the fixture. Tests that need a special access level, member list or
// manager build their own pinboard and call open() themselves.
class PinboardDetailActions : public DetailFixture {
protected:
    // Ada's pinboard naming three loaded clips, in the manager's lists and on screen.
    SharedPinboard openAdasPinboard() {
        signIn(ada);
        // The ages fix the default order, newest first: c (10 s), b (20 s), a (30 s). The clip
        // "other" is the newest of all but is absent from itemIds, so it must not be listed.
        clipboard->items = {clip("a", "alpha", 30), clip("b", "beta", 20), clip("c", "gamma", 10),
                            clip("other", "not on the pinboard", 5)};
        SharedPinboard pinboard = pinboardBy(ada);
        pinboard.itemIds = {"a", "b", "c"};
        seed({pinboard});
        // Opens the manager's copy instead of the local one, so that `shown` starts out equal to
        // what the lists hold after the save and the sync.
        open(manager->ownedPinboards().front());
        // Returned by value: a test keeps it as the state before its action, while later writes
        // change `shown`.
        return shown;
    }
};

TEST_F(PinboardDetailActions, TheContentLoadShowsLoadingAtOnceThenTheFeedNewestFirstAndWhoIsActive) {
    signIn(ada);
    SharedPinboard pinboard = pinboardBy(ada);
    // Builds a feed entry of a given age; the random id keeps entries distinct when whole
    // activities are compared.
    const auto entry = [&](double secondsAgo, ActivityAction action) {
        CollaborationActivity activity;
        activity.id = Uuid::random();
        activity.action = action;
        activity.timestamp = now().addingTimeInterval(-secondsAgo);
        return activity;
    };
    // Stored out of order on purpose, with ages 300, 100 and 200. Newest first is therefore index
    // 1, 2, 0, which is the order expected below.
    pinboard.activityFeed = {entry(300, ActivityAction::created), entry(100, ActivityAction::updated),
                             entry(200, ActivityAction::shared)};
    // Four members probe the rule for being active now. Seen 299 s ago counts and exactly 300 s
    // does not, so the limit is exclusive. A member whose entry is inactive is left out even when
    // seen this instant, and so is one with no last activity at all.
    PinboardMember recent = memberFor(bo, PinboardRole::editor);
    recent.lastActivity = now().addingTimeInterval(-299);
    PinboardMember atTheEdge = memberFor(makeUser("cy@example.org"), PinboardRole::viewer);
    atTheEdge.lastActivity = now().addingTimeInterval(-300);
    PinboardMember inactive = memberFor(makeUser("di@example.org"), PinboardRole::viewer, false);
    inactive.lastActivity = now();
    PinboardMember neverSeen = memberFor(makeUser("ed@example.org"), PinboardRole::viewer);
    pinboard.members = {recent, atTheEdge, inactive, neverSeen};
    pinboard.accessLevel = AccessLevel::viewer;
    clipboard->nextHistory = std::deque<VelmoraItem>{};
    open(pinboard);

    // The sidebar yields rows only while the feed is showing, and the last check of this test
    // reads the first row.
    model->setShowingActivityFeed(true);
    // An error left from before goes when a load starts (a viewer may not delete the pinboard).
    spawn(main, model->deletePinboard());
    drain();
    // Without an error present beforehand, the later check that the load cleared it would prove
    // nothing.
    ASSERT_TRUE(model->errorMessage().has_value());

    std::size_t announced = 0;
    auto observation = model->observeChanges([&] { ++announced; });
    // The checks that follow come before run() drives the task, so the call itself has to set the
    // loading state and announce it. A load that turned the flag on only once its task was run
    // would fail here.
    auto load = model->loadPinboardContent();
    EXPECT_TRUE(model->isLoading());
    EXPECT_EQ(model->contentArea(), PinboardDetailModel::ContentArea::loading);
    EXPECT_GT(announced, 0u);
    run(std::move(load));

    EXPECT_FALSE(model->isLoading());
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_EQ(clipboard->loads, 1u);
    EXPECT_EQ(model->recentActivities(), (std::vector<CollaborationActivity>{
                                             pinboard.activityFeed[1], pinboard.activityFeed[2],
                                             pinboard.activityFeed[0]}));
    EXPECT_EQ(model->activeMembers(), std::vector<PinboardMember>{recent});
    EXPECT_EQ(model->contentArea(), PinboardDetailModel::ContentArea::empty);
    // The sidebar follows the sorted feed: its first row is the update from 100 s ago, not the
    // creation that is stored first.
    EXPECT_EQ(model->activitySidebar().rows.front().text, "Updated");
}

// The scripted history throws before it installs anything, so the three clips stay in place. The
// load must swallow the error, reset its flag and go back to the list instead of staying on the
// loading view.
TEST_F(PinboardDetailActions, AFailedHistoryReloadStillEndsTheLoad) {
    openAdasPinboard();
    clipboard->failLoad = true;
    run(model->loadPinboardContent());
    EXPECT_FALSE(model->isLoading());
    EXPECT_EQ(model->contentArea(), PinboardDetailModel::ContentArea::list);
}

// Each case is checked twice over, in what the context menu and toolbar offer and in what happens
// when the action is called regardless. The creator needs no member entry, while an inactive entry
// grants nothing whatever its role.
TEST_F(PinboardDetailActions, CopyAndDeleteFollowTheCurrentUsersPermissionsOnThePinboard) {
    const User cy = makeUser("cy@example.org", "Cy");
    struct Case {
        const char* name;
        std::optional<User> user;
        std::optional<PinboardMember> entry;
        bool copy;
        bool remove;
    };
    PinboardMember inactiveAdmin = memberFor(bo, PinboardRole::admin, false);
    const std::vector<Case> cases{
        {"no current user", std::nullopt, std::nullopt, false, false},
        {"the creator without an entry", ada, std::nullopt, true, true},
        {"an inactive administrator", bo, inactiveAdmin, false, false},
        {"an editor", bo, memberFor(bo, PinboardRole::editor), true, true},
        {"a viewer", bo, memberFor(bo, PinboardRole::viewer), true, false},
        {"someone not a member", cy, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set directly because one case needs no current user at all.
        manager->setCurrentUser(c.user);
        SharedPinboard pinboard = pinboardBy(ada);
        pinboard.itemIds = {"a"};
        if (c.entry) pinboard.members = {*c.entry};
        clipboard->items = {clip("a", "alpha")};
        // All cases share one fixture, so records of the case before must go or the counts below
        // would include them.
        clipboard->copied.clear();
        writes.clear();
        open(pinboard);
        model->setSelectedItems({"a"});

        EXPECT_EQ(model->itemContextMenu(), (PinboardDetailModel::ItemContextMenu{c.copy, c.remove}));
        const auto toolbar = model->selectionToolbar();
        EXPECT_TRUE(toolbar.shown);
        EXPECT_EQ(toolbar.countText, "1 selected");
        EXPECT_EQ(toolbar.copyEnabled, c.copy);
        EXPECT_EQ(toolbar.showsDelete, c.remove);

        // A refused control does nothing even when reached.
        run(model->copyItem(clipboard->items.front()));
        EXPECT_EQ(clipboard->copied.size(), c.copy ? 1u : 0u);
        // Only the refused delete is carried out here, since a permitted one would go on to save
        // the pinboard. A refusal leaves the selection as it was, unlike a removal whose save
        // fails, which empties it.
        if (!c.remove) {
            run(model->deleteSelectedItems());
            EXPECT_TRUE(writes.empty());
            EXPECT_EQ(model->selectedItems(), std::set<std::string>{"a"});
        }
        // "Clear" works for everyone.
        model->clearSelection();
        EXPECT_FALSE(model->selectionToolbar().shown);
    }
}

// Copying works on the listed clips that are selected, one after another. The order comes from the
// list, so sorting by name gives alpha, beta, gamma however the selection was written.
TEST_F(PinboardDetailActions, CopyingTheSelectionCopiesTheListedClipsInListOrderAndKeepsTheSelection) {
    openAdasPinboard();
    model->setSortOption(ContentSortOption::name);
    model->setSelectedItems({"c", "a", "b"});
    // The scripted copy throws before it records the id, so "b" is missing from `copied`. The
    // failure neither stops the loop nor sets an error message.
    clipboard->throwingCopies = {"b"};
    run(model->copySelectedItems());
    // alpha, beta (fails, and the next still goes), gamma: the last stays on the pasteboard.
    EXPECT_EQ(clipboard->copied, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(model->selectedItems(), (std::set<std::string>{"a", "b", "c"}));
    EXPECT_FALSE(model->errorMessage().has_value());

    // Hidden by the search: only the listed one is copied.
    clipboard->copied.clear();
    // The search ignores case: "GAM" finds "gamma". The selection still holds all three ids, but a
    // and b are no longer listed and so are skipped.
    model->setSearchText("GAM");
    run(model->copySelectedItems());
    EXPECT_EQ(clipboard->copied, std::vector<std::string>{"c"});

    // Nothing listed is selected: nothing is copied.
    clipboard->copied.clear();
    model->setSearchText("no such clip");
    run(model->copySelectedItems());
    EXPECT_TRUE(clipboard->copied.empty());
}

TEST_F(PinboardDetailActions, RemovingAClipSavesThePinboardWithoutItAndLeavesTheClipInTheHistory) {
    const SharedPinboard opened = openAdasPinboard();
    // Moves the clock past the time of seeding, so that a modification date equal to now() can
    // only come from this removal.
    advance(30);
    run(model->deleteItem(clipboard->items.front()));

    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_EQ(listedIds(), (std::vector<std::string>{"c", "b"}));
    // All four clips remain: removal changes the pinboard's id set and not the clip history.
    EXPECT_EQ(clipboard->items.size(), 4u);
    auto stored = storedPinboard(opened.id);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->itemIds, (std::set<std::string>{"b", "c"}));
    // The one write carries the saved copy: a version up, stamped now, with its activity entry.
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes.front().itemIds, (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(writes.front().syncVersion, opened.syncVersion + 1);
    EXPECT_EQ(writes.front().modifiedAt, now());
    EXPECT_EQ(writes.front().activityFeed.size(), opened.activityFeed.size() + 1);
    // The binding passes its write on to the manager, so the list there must hold the very same
    // copy, version and feed included.
    EXPECT_EQ(manager->ownedPinboards().front(), writes.front());
}

// Covers both ways a save can fail, a manager without a cloud container and a user the manager
// refuses. In either case the pinboard keeps its three ids, and the reason is appended to the
// model's own sentence.
TEST_F(PinboardDetailActions, AFailedSaveKeepsTheClipsAndSaysWhyInTheAlert) {
    struct Case {
        const char* name;
        bool container;
        PinboardRole role;
        // The number of ids chooses the wording, not the route taken: one id gives "that item"
        // even when it comes from the selection, and two give "those items".
        std::set<std::string> ids;
        bool fromSelection;
        const char* message;
    };
    const std::vector<Case> cases{
        {"one clip, no container", false, PinboardRole::owner, {"a"}, false,
         "Could not remove that item: CloudKit is not available"},
        {"two clips, no container", false, PinboardRole::owner, {"a", "b"}, true,
         "Could not remove those items: CloudKit is not available"},
        {"one clip from the selection", false, PinboardRole::owner, {"b"}, true,
         "Could not remove that item: CloudKit is not available"},
        {"an editor may delete but not save", true, PinboardRole::editor, {"a"}, true,
         "Could not remove that item: Insufficient permissions"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaced before open(), which hands the model whatever manager the fixture holds at that
        // moment.
        manager = make(c.container ? std::optional<CollaborationCloudContainer>(CollaborationCloudContainer{database})
                                   : std::nullopt);
        SharedPinboard pinboard = pinboardBy(ada);
        pinboard.itemIds = {"a", "b", "c"};
        if (c.role == PinboardRole::owner) {
            signIn(ada);
        } else {
            pinboard.members = {memberFor(bo, c.role)};
            // An editor is allowed to remove clips in the model, so the request gets as far as the
            // manager, and the refusal comes from there.
            pinboard.accessLevel = AccessLevel::editor;
            signIn(bo);
        }
        clipboard->items = {clip("a", "alpha"), clip("b", "beta"), clip("c", "gamma")};
        writes.clear();
        open(pinboard);
        if (c.fromSelection) {
            model->setSelectedItems(c.ids);
            run(model->deleteSelectedItems());
            // The selection is emptied although the save failed, so trying again means selecting
            // the clips again.
            EXPECT_TRUE(model->selectedItems().empty());
        } else {
            run(model->deleteItem(clipboard->items.front()));
        }
        EXPECT_EQ(model->errorMessage(), std::optional<std::string>(c.message));
        EXPECT_EQ(shown.itemIds, (std::set<std::string>{"a", "b", "c"}));
        EXPECT_EQ(listedIds().size(), 3u);
        // A failed removal still writes once through the binding, with the id set unchanged, but
        // nothing reaches the database.
        EXPECT_EQ(writes.size(), 1u);
        EXPECT_FALSE(storedPinboard(pinboard.id).has_value());
        model->clearErrorMessage();
        EXPECT_FALSE(model->errorMessage().has_value());
    }
}

// An unknown id and an empty set are handled alike: no error, no new version in the database, and
// one write of the unchanged pinboard for each call.
TEST_F(PinboardDetailActions, RemovingIdsThePinboardNoLongerHoldsSavesNothingAndWritesTheSetBack) {
    const SharedPinboard opened = openAdasPinboard();
    run(model->removeFromPinboard({"gone"}));
    run(model->removeFromPinboard({}));
    EXPECT_FALSE(model->errorMessage().has_value());
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes.front(), opened);
    EXPECT_EQ(storedPinboard(opened.id)->syncVersion, opened.syncVersion);
}

TEST_F(PinboardDetailActions, TheSelectionsRemovalTakesHiddenClipsTooAndEmptiesTheSelection) {
    const SharedPinboard opened = openAdasPinboard();
    model->setSelectedItems({"a", "b", "c"});
    model->setSearchText("alpha");
    // Confirms that b and c really are hidden before the delete. Unlike copying, which skips
    // hidden clips, deleting takes every selected id.
    ASSERT_EQ(listedIds(), std::vector<std::string>{"a"});
    run(model->deleteSelectedItems());
    EXPECT_TRUE(model->selectedItems().empty());
    EXPECT_TRUE(shown.itemIds.empty());
    EXPECT_TRUE(storedPinboard(opened.id)->itemIds.empty());
    EXPECT_EQ(model->contentArea(), PinboardDetailModel::ContentArea::empty);
}

// Guards against the second removal working from a copy taken before the first was saved. That
// would bring "a" back, or raise the version once instead of twice.
TEST_F(PinboardDetailActions, RemovalsAskedForTogetherRunOneAfterAnotherAndKeepEachOthersWork) {
    const SharedPinboard opened = openAdasPinboard();
    // The second is asked for while the first waits on the cloud.
    std::optional<JoinHandle<void>> second;
    database->setCallHook([&](InMemoryCloudKitDatabase::Operation) {
        // The second removal makes database calls of its own, which enter this hook again. The
        // handle is set before the loop runs, so those calls return here instead of spawning
        // further removals.
        if (second) return;
        second = spawn(main, model->deleteItem(clipboard->items[1]));
        // Lets the second removal go as far as it can while the first is still inside its database
        // call, which is the overlap under test.
        main.runUntilIdle();
    });
    auto first = spawn(main, model->deleteItem(clipboard->items[0]));
    drain();
    // The hook captures locals of this test by reference, so it is taken off once both tasks have
    // had their turn.
    database->setCallHook({});
    ASSERT_TRUE(first.isDone());
    // An empty handle would mean that the hook never fired and no overlap took place.
    ASSERT_TRUE(second && second->isDone());
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_EQ(shown.itemIds, std::set<std::string>{"c"});
    EXPECT_EQ(storedPinboard(opened.id)->itemIds, std::set<std::string>{"c"});
    EXPECT_EQ(storedPinboard(opened.id)->syncVersion, opened.syncVersion + 2);
}

// The binding shows whichever pinboard is selected now, so a late result must not be written
// through it once the selection has moved. The removal itself still has to reach the database and
// the manager's list.
TEST_F(PinboardDetailActions, ARemovalEndingAfterTheBrowserMovedOnLeavesTheOtherPinboardAlone) {
    const SharedPinboard opened = openAdasPinboard();
    SharedPinboard other = pinboardBy(ada, "Other");
    other.itemIds = {"other"};
    // The browser's selection moves while the save is under way.
    bool moved = false;
    // The first change the manager announces during the removal serves as the moment to switch.
    // The flag keeps later announcements from assigning again.
    auto observation = manager->observeChanges([&] {
        if (!moved) {
            moved = true;
            shown = other;
        }
    });
    run(model->deleteItem(clipboard->items.front()));
    EXPECT_EQ(shown, other);
    // With no write through the binding, the manager's list checked below must have been updated
    // by the save itself.
    EXPECT_TRUE(writes.empty());
    EXPECT_EQ(storedPinboard(opened.id)->itemIds, (std::set<std::string>{"b", "c"}));
    EXPECT_EQ(manager->ownedPinboards().front().itemIds, (std::set<std::string>{"b", "c"}));
}

// One call is enough to delete, with no confirmation state in the model. Success removes the
// pinboard from the list and the database, and a failure ends up in the error message with its
// reason.
TEST_F(PinboardDetailActions, DeletingThePinboardAsksNothingAndReportsAFailure) {
    const SharedPinboard opened = openAdasPinboard();
    run(model->deletePinboard());
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_TRUE(manager->ownedPinboards().empty());
    EXPECT_FALSE(storedPinboard(opened.id).has_value());

    manager = make(std::nullopt);
    signIn(ada);
    open(opened);
    run(model->deletePinboard());
    EXPECT_EQ(model->errorMessage(), std::optional<std::string>("Could not delete this pinboard: CloudKit is not available"));

    // Without the owner's stored level the manager refuses.
    manager = make(CollaborationCloudContainer{database});
    signIn(ada);
    // Ada is still the creator here; only the stored access level differs, and that alone is
    // enough for the refusal.
    SharedPinboard viewed = opened;
    viewed.accessLevel = AccessLevel::viewer;
    open(viewed);
    run(model->deletePinboard());
    EXPECT_EQ(model->errorMessage(), std::optional<std::string>("Could not delete this pinboard: Insufficient permissions"));
}

TEST_F(PinboardDetailActions, RefreshSyncsThenReloadsTheHistoryAndTouchesNothingElse) {
    openAdasPinboard();
    model->setShowingActivityFeed(true);
    // The prepared history holds just one of the three clips, so the list shrinks to "a" if the
    // reload took place, although the pinboard still names all three.
    clipboard->nextHistory = std::deque<VelmoraItem>{clip("a", "alpha")};
    // Makes the later check meaningful: the date must come from the refresh and not from the
    // seeding.
    ASSERT_FALSE(manager->lastSyncDate().has_value());
    // Past the pause the seeding pass leaves before the next sync may run.
    advance(10);
    run(model->refresh());
    EXPECT_TRUE(manager->lastSyncDate().has_value());
    EXPECT_EQ(clipboard->loads, 1u);
    EXPECT_EQ(listedIds(), std::vector<std::string>{"a"});
    EXPECT_FALSE(model->isLoading());
    EXPECT_TRUE(model->showingActivityFeed());
    // The recent activities are gathered by loadPinboardContent, and refresh does not gather them,
    // so they stay empty even with the feed showing.
    EXPECT_TRUE(model->recentActivities().empty());
    EXPECT_TRUE(model->header().syncedText.has_value());
}

TEST_F(PinboardDetailActions, ToolbarPressesOpenOnlyTheSheetsTheLevelOffersAndTheSettingsSheetMeasuresNow) {
    SharedPinboard opened = openAdasPinboard();
    // The feed button toggles, so a second press closes the feed again; the share and settings
    // buttons open their sheets.
    model->press(PinboardDetailModel::ToolbarButton::Kind::activityFeed);
    EXPECT_TRUE(model->showingActivityFeed());
    model->press(PinboardDetailModel::ToolbarButton::Kind::activityFeed);
    EXPECT_FALSE(model->showingActivityFeed());
    model->press(PinboardDetailModel::ToolbarButton::Kind::share);
    EXPECT_TRUE(model->showingShareModal());
    model->press(PinboardDetailModel::ToolbarButton::Kind::settings);
    ASSERT_TRUE(model->showingSettings());

    // This unloaded row repeats the id of a loaded clip with a different size. The expected 300 is
    // three loaded clips of 100 each; adding the row as well would give 1299.
    clipboard->rows = HistoryRowList{std::vector<ClipboardHistoryMetadata>{
        ClipboardHistoryMetadata::fromItem(clip("a", "alpha", 30, 999))}};
    auto settings = model->makeSettingsModel("en_US", "UTC");
    EXPECT_EQ(settings->storage(), (PinboardSettingsModel::Storage{300, 3, 3}));
    // The surrounding spaces and the newline must be trimmed: the saved name is "Dinners". Saving
    // also closes the sheet and carries the name through the binding to the manager's list.
    settings->setEditedName("  Dinners\n");
    settings->save();
    EXPECT_FALSE(model->showingSettings());
    EXPECT_EQ(shown.name, "Dinners");
    EXPECT_EQ(manager->ownedPinboards().front().name, "Dinners");

    // A viewer is offered neither members nor settings.
    opened.accessLevel = AccessLevel::viewer;
    // Opening again creates a new model with its sheets closed, so any sheet found open below
    // would come from these two presses.
    open(opened);
    model->press(PinboardDetailModel::ToolbarButton::Kind::manageMembers);
    model->press(PinboardDetailModel::ToolbarButton::Kind::settings);
    EXPECT_FALSE(model->showingMemberManagement());
    EXPECT_FALSE(model->showingSettings());
}

TEST_F(PinboardDetailActions, MovingToAnotherPinboardKeepsTheViewStateAndTheLastLoad) {
    SharedPinboard first = openAdasPinboard();
    PinboardMember active = memberFor(bo, PinboardRole::editor);
    active.lastActivity = now();
    // Assigned past the binding's setter, so no write is recorded. The load that follows reads the
    // pinboard through the binding and finds the active member.
    shown.members = {active};
    run(model->loadPinboardContent());
    model->setShowingActivityFeed(true);
    model->setSearchText("a");
    model->setFilterOption(ContentFilter::text);
    ASSERT_EQ(model->activeMembers().size(), 1u);

    SharedPinboard second = pinboardBy(ada, "Second");
    second.itemIds = {"other"};
    second.accessLevel = AccessLevel::viewer;
    std::size_t announced = 0;
    auto observation = model->observeChanges([&] { ++announced; });
    shown = second;
    // The model is told of the move by this call, which must announce exactly once and must not
    // reload the history.
    model->pinboardChanged();
    EXPECT_EQ(announced, 1u);
    EXPECT_EQ(clipboard->loads, 1u);
    EXPECT_TRUE(model->showingActivityFeed());
    EXPECT_EQ(model->searchText(), "a");
    EXPECT_EQ(model->filterOption(), ContentFilter::text);
    // This member belongs to the first pinboard: the list is kept from the last load and not
    // recomputed when the pinboard changes.
    EXPECT_EQ(model->activeMembers().size(), 1u);
    EXPECT_EQ(model->header().windowTitle, "Second");
    // The kept search and filter apply to the new pinboard too. "not on the pinboard" is a text
    // clip and contains an "a", so it passes both.
    EXPECT_EQ(listedIds(), std::vector<std::string>{"other"});
    EXPECT_FALSE(model->emptyState().showsAddContent);

    // The history and the manager are watched too.
    clipboard->observer();
    // Calls the callback that the model registered with the scripted history, standing in for a
    // change there.
    EXPECT_EQ(announced, 2u);
    manager->setCollaborationEnabled(false);
    EXPECT_GT(announced, 2u);
}

// Rows come newest first, so the selected "b" is in the middle and the mark has to follow the id,
// not the position.
TEST_F(PinboardDetailActions, RowsAreListedWithTheirSelection) {
    openAdasPinboard();
    model->setSelectedItems({"b"});
    const auto rows = model->contentRows(ColorScheme::dark);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].id, "c");
    EXPECT_EQ(rows[0].selectionSymbol, "circle");
    EXPECT_EQ(rows[1].id, "b");
    EXPECT_EQ(rows[1].selectionSymbol, "checkmark.circle.fill");
    EXPECT_EQ(rows[1].preview.text, "beta");
}

} // namespace detail_action_tests
} // namespace velmora::testing::collaboration_detail
