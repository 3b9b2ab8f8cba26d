/*
 * Checks what the popup's root does when it is shown, hidden, mounted or let go, and how its
 * banners follow the state around it. A test changes the fixture's inputs, such as health,
 * keyUnavailable or pendingUpdate, announces something through postWillShow, postDidHide, center
 * or syncStatus, and then reads the root's notices and focus targets or the model's panes. The
 * root holds readings of these inputs, so a change shows once something makes it read again, and
 * the order of change, announcement and check matters. Some of that work waits for runAll or
 * main.advance. Resetting root and calling buildRoot gives a new root over the same model.
 */
#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupListSearch.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/root/PopupRootDetailPane.hpp"
#include "app/popup/root/PopupRootHover.hpp"
#include "app/popup/root/PopupRootNotices.hpp"
#include "app/sync/SyncChoice.hpp"
#include "tests/app/popup_root/RootFixture.hpp"

#include "app/history/ClipboardHistoryPolicy.hpp"
#include "tests/support/LogCapture.hpp"

namespace velmora::testing {
namespace {

using Target = PopupFocusOrder::Target;

class RootLifecycleTests : public RootFixture {
protected:
    void SetUp() override { makeRoot(3); }

    // A search, a filter, a sort order, an open picker and a toggled hint.
    void customiseTheSession() {
        type("r1");
        model->listPane().filters().setCategoryFilter(PopupFilterCategory::text);
        model->listPane().filters().setAICategoryFilter(std::string("Work"));
        model->listPane().filters().setSortOrder(PopupSortOrder::dateAscending);
        // The Space below acts on the control that has focus, so the hint is focused first.
        root->setFocusTarget(Target::searchOperatorHint);
        root->handleKeyPress(PopupKeyEvent::typing(" "));
        runAll();
        // A failed ASSERT leaves this helper alone: the picker is then not opened, and the test
        // that called it goes on.
        ASSERT_EQ(root->operatorHintToggleToken(), 1);
        CustomCategoryPickerState picker;
        picker.customLabels = {"Work"};
        model->actionsPane().showCustomCategoryPicker(picker);
    }
};

TEST_F(RootLifecycleTests, AFreshShowResetsTheSessionAndAReassertedShowKeepsIt) {
    struct Case {
        const char* name;
        PopupShowing showing;
        // Whether the search, the filters, the sort order, the picker and the hint go back to
        // their defaults.
        bool resets;
    };
    // The case that keeps the session comes last. customiseTheSession expects a token of exactly
    // 1, which relies on the token being at 0 beforehand, as a fresh show leaves it. The second
    // case shows that the keyboard flag doesn't count as a re-assertion when the popup wasn't
    // visible.
    const Case cases[] = {
        {"not visible before", PopupShowing{}, true},
        {"not visible before, the keyboard flag alone", PopupShowing{.focusReassertion = true}, true},
        {"already visible", PopupShowing{.alreadyVisible = true}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        customiseTheSession();
        parts->copyOutcomes().unseenCopyFailure.set(CopyFailure::rateLimited);
        health = MonitoringPolicy::CaptureHealth::dropping(4);
        // Set to zero in each round, so that the count of 1 below belongs to this show.
        pasteboardRefreshes = 0;

        postWillShow(c.showing);

        // Banner inputs are refreshed either way.
        EXPECT_TRUE(root->isPopupOnScreen());
        EXPECT_EQ(root->notices().copyFailureShown(), CopyFailure::rateLimited);
        // The show moves the failure from the unseen slot into the banner: it counts as seen from
        // here on.
        EXPECT_FALSE(parts->copyOutcomes().unseenCopyFailure.get().has_value());
        EXPECT_EQ(root->notices().captureHealth(), MonitoringPolicy::CaptureHealth::dropping(4));
        EXPECT_EQ(pasteboardRefreshes, 1);
        // The session is reset only by a fresh show.
        EXPECT_EQ(model->listPane().search().searchText.get().empty(), c.resets);
        EXPECT_EQ(model->listPane().filters().categoryFilter.get() == PopupFilterCategory::all, c.resets);
        EXPECT_EQ(!model->listPane().filters().aiCategoryFilter.get().has_value(), c.resets);
        EXPECT_EQ(model->listPane().filters().sortOrder.get() == PopupSortOrder::dateDescending, c.resets);
        EXPECT_EQ(!model->actionsPane().customCategoryPicker().get().has_value(), c.resets);
        EXPECT_EQ(root->operatorHintToggleToken() == 0, c.resets);
        // The popup is hidden between rounds, so that the next show doesn't find it still on
        // screen.
        postDidHide();
    }
}

// Has no SetUp of its own, unlike RootLifecycleTests, because the popup must not be built before
// the test has turned the showings off.
class RootWithoutShowingsTest : public RootFixture {};

// Built without the road of the popup's showings, the model and the root each say so in the log,
// once, and a showing announced elsewhere changes neither.
TEST_F(RootWithoutShowingsTest, TheModelAndTheRootEachSayOnceThatTheyHearNoShowings) {
    // Has to come before makeRoot, since it decides what the model and the root are built with.
    withPopupVisibility = false;
    Logger::setMinimumLevel(LogLevel::debug);
    // Listens from before makeRoot, so that a line logged while the popup is being built is caught
    // too.
    LogCapture log;
    makeRoot(3);
    type("r1");
    // Announced on the visibility object itself. Nothing in this popup is connected to it, so the
    // search typed above must survive and the root must not count itself as on screen.
    popupVisibility.popupWillShow(PopupShowing{});
    runAll();
    popupVisibility.popupDidHide();
    runAll();

    for (const char* owner : {"ClipboardPopupViewModel: ", "PopupRoot: "}) {
        SCOPED_TRACE(owner);
        const auto lines = log.lines();
        // Counts lines that start with the owner's name and mention the showings. This is done
        // after a show and a hide, so a line repeated at either of them would give 2 and fail.
        const auto said = std::count_if(lines.begin(), lines.end(), [owner](const std::string& line) {
            return line.starts_with(owner) && line.find("the popup's showings") != std::string::npos;
        });
        EXPECT_EQ(said, 1);
    }
    EXPECT_FALSE(root->isPopupOnScreen());
    EXPECT_EQ(model->listPane().search().searchText.get(), "r1");
}

// The moment is kept when both flags are set, and taken anew in the other cases here. With the
// first show at T, the keyboard request 90 s later still reads T, the flag alone then reads T + 90
// s, and the repeated shortcut after another 90 s reads T + 180 s.
TEST_F(RootLifecycleTests, TheRowsKeepTheMomentOfTheShowingWhenOnlyTheKeyboardIsAskedForAgain) {
    clock.setWallNow(std::chrono::system_clock::time_point(std::chrono::hours(500000)));
    postWillShow();
    const auto shownAt = root->referenceNow();
    EXPECT_EQ(shownAt, clock.wallNow());

    clock.advance(std::chrono::seconds(90));
    postWillShow({.alreadyVisible = true, .focusReassertion = true});
    EXPECT_EQ(root->referenceNow(), shownAt) << "the keyboard asked for again";

    // Not on screen before: the flag alone is no re-assertion.
    postWillShow({.focusReassertion = true});
    EXPECT_EQ(root->referenceNow(), clock.wallNow());

    // The shortcut pressed again while the popup is up tells the times anew.
    clock.advance(std::chrono::seconds(90));
    postWillShow({.alreadyVisible = true});
    EXPECT_EQ(root->referenceNow(), clock.wallNow());
    postDidHide();
}

TEST_F(RootLifecycleTests, HidingClosesThePickerAndThePanelsAndAcknowledgesTheLimitNotice) {
    postWillShow();
    CustomCategoryPickerState picker;
    picker.customLabels = {"Work"};
    model->actionsPane().showCustomCategoryPicker(picker);
    root->hover().hoverPreferenceChanged(rootHoverPayload("r0"));
    runAll();
    // Makes sure there is a hover card to take away; otherwise the checks after hiding would pass
    // without one.
    ASSERT_TRUE(model->detailPane().hoverPreviewIdentity().has_value());
    // Put up while the popup is on screen. Hiding the popup counts as the user having seen it, so
    // the notice is cleared.
    manager->historyLimitNotice.set(ClipboardHistoryPolicy::HistoryLimitNotice::itemLimitReached(3, true));

    postDidHide();

    EXPECT_FALSE(root->isPopupOnScreen());
    EXPECT_FALSE(model->actionsPane().customCategoryPicker().get().has_value());
    EXPECT_EQ(hoverPanel->hides, 1);
    // The menu panel is told to hide as well, although this test opened no menu.
    EXPECT_EQ(menuPanel->hides, 1);
    // The hovered row is known in three places: the root's hover part, the lifetime object shared
    // with the host, and the model's detail pane. All three are cleared, so no card can come back
    // from a leftover at the next show.
    EXPECT_FALSE(root->hover().currentHoverPayload().has_value());
    EXPECT_FALSE(lifetime->hoveredRowPayload.has_value());
    EXPECT_FALSE(model->detailPane().hoverPreviewIdentity().has_value());
    EXPECT_FALSE(manager->historyLimitNotice.get().has_value());
}

TEST_F(RootLifecycleTests, ShowAndHideAreIgnoredOnceTheRootIsUnmountedOrItsHostLetGo) {
    struct Case {
        const char* name;
        // true unmounts the root through disappear(); false leaves it mounted and marks its host
        // as no longer active.
        bool unmount;
    };
    for (const Case& c : {Case{"unmounted", true}, Case{"host let go", false}}) {
        SCOPED_TRACE(c.name);
        root.reset();
        // A new lifetime for each case, since the second one switches it off. It is set before
        // buildRoot so that the new root gets it.
        lifetime = std::make_shared<PopupHostLifetime>();
        // Emptied after the old root is gone, so that anything its release did to the panel isn't
        // counted.
        hoverPanel->hides = 0;
        pasteboardRefreshes = 0;
        buildRoot();
        // The toggled hint and the hovered row give the show and the hide something to wipe. If
        // either were still heard, the token would fall back to 0 or the payload would be gone.
        root->setFocusTarget(Target::searchOperatorHint);
        root->handleKeyPress(PopupKeyEvent::typing(" "));
        root->hover().hoverPreferenceChanged(rootHoverPayload("r0"));
        runAll();
        if (c.unmount) {
            root->disappear();
        } else {
            lifetime->isActive = false;
        }
        postWillShow();
        EXPECT_FALSE(root->isPopupOnScreen());
        EXPECT_EQ(root->operatorHintToggleToken(), 1);
        EXPECT_EQ(pasteboardRefreshes, 0);

        postDidHide();
        EXPECT_EQ(hoverPanel->hides, 0);
        EXPECT_EQ(root->hover().currentHoverPayload(), rootHoverPayload("r0"));
    }
}

TEST_F(RootLifecycleTests, AppearingWhileShownRunsTheOnScreenStepOnALaterTurn) {
    parts->copyOutcomes().unseenCopyFailure.set(CopyFailure::unreadable);
    root->appear();
    // appear() just queues the on-screen step; nothing has changed until the queue runs.
    EXPECT_FALSE(root->isPopupOnScreen());
    runAll();
    EXPECT_TRUE(root->isPopupOnScreen());
    EXPECT_EQ(root->notices().copyFailureShown(), CopyFailure::unreadable);
    EXPECT_FALSE(parts->copyOutcomes().unseenCopyFailure.get().has_value());

    // Hidden again: a failure already shown stays on the appearance path (the
    // newer one is acknowledged), while a show takes the newest one.
    postDidHide();
    parts->copyOutcomes().unseenCopyFailure.set(CopyFailure::storeFailed);
    root->appear();
    runAll();
    EXPECT_EQ(root->notices().copyFailureShown(), CopyFailure::unreadable);
    EXPECT_FALSE(parts->copyOutcomes().unseenCopyFailure.get().has_value());
    // Hidden once more, with the unreadable failure still in the banner, so that the show below
    // has an older failure to replace.
    postDidHide();
    parts->copyOutcomes().unseenCopyFailure.set(CopyFailure::historyWriteFailed);
    postWillShow();
    EXPECT_EQ(root->notices().copyFailureShown(), CopyFailure::historyWriteFailed);
}

// A program flooding the clipboard: the popup says the copies are not saved
// while the flood is held back; once the hold-back has ended it no longer does.
TEST_F(RootLifecycleTests, AFloodOfCopiesIsToldInThePopupsBannerWhileItIsHeldBack) {
    // 1000 copies 2 ms apart make 2 s on the fake clock. The answer of admitCopy is dropped and no
    // outcome is recorded here, so the failure in the banner comes from the refusals themselves.
    for (int i = 0; i < 1000; ++i) {
        clock.advance(std::chrono::milliseconds(2));
        (void)parts->copyOutcomes().admitCopy();
    }
    postWillShow();
    const auto told = root->notices().banner();
    // Ends the test when there is no banner, because the optional is dereferenced below.
    ASSERT_TRUE(told);
    EXPECT_EQ(told->slot, PopupFocusOrder::TopBanner::copyFailure);
    EXPECT_EQ(told->title, "Your last copy wasn't saved: too many copies in a short time");
    // Shown again while on screen (the keyboard asked for again): the banner stays.
    postWillShow({.alreadyVisible = true});
    ASSERT_TRUE(root->notices().banner());
    EXPECT_EQ(root->notices().banner()->slot, PopupFocusOrder::TopBanner::copyFailure);
    postDidHide();

    postWillShow();
    ASSERT_TRUE(root->notices().banner()) << "still held back: the banner stays though the failure was seen";
    EXPECT_EQ(root->notices().banner()->slot, PopupFocusOrder::TopBanner::copyFailure);
    postDidHide();

    // Two minutes without a copy are long enough for the hold-back to end.
    clock.advance(std::chrono::minutes(2));
    postWillShow();
    const auto again = root->notices().banner();
    // Some other banner may take the top place by then, so the check is for the slot and not for
    // an empty banner.
    EXPECT_FALSE(again && again->slot == PopupFocusOrder::TopBanner::copyFailure) << "the hold-back has ended";
}

// Copies refused one after another (a full disk): the banner names the reason
// at every showing until a copy is saved, also once the failure was seen; on
// screen, a later failure replaces it and a saved copy takes it away.
TEST_F(RootLifecycleTests, ACopyFailureIsShownWhileCopiesKeepFailingAndGoesWithTheFirstSavedCopy) {
    // Gives the title when the top banner is the copy failure and nullopt otherwise. Another
    // banner in that place counts as no failure told.
    auto bannerFailure = [this]() -> std::optional<std::string> {
        const auto banner = root->notices().banner();
        if (!banner || banner->slot != PopupFocusOrder::TopBanner::copyFailure) return std::nullopt;
        return banner->title;
    };
    parts->copyOutcomes().recordCopyOutcome(CopyOutcome::failed(CopyFailure::storeFailed));
    postWillShow();
    EXPECT_EQ(bannerFailure(), "Your last copy wasn't saved: it couldn't be encrypted and stored");
    postDidHide();
    // The first show has used up the unseen failure, so the title at the next show must come from
    // the failure that still holds and not from this slot.
    ASSERT_FALSE(parts->copyOutcomes().unseenCopyFailure.get().has_value());

    // A skipped copy says nothing about the disk: the failure still holds.
    parts->copyOutcomes().recordCopyOutcome(CopyOutcome::skipped(CopySkipRule::password));
    postWillShow();
    EXPECT_EQ(bannerFailure(), "Your last copy wasn't saved: it couldn't be encrypted and stored");

    // Recorded while the popup is on screen. The banner changes without a new show, once the queue
    // has run.
    parts->copyOutcomes().recordCopyOutcome(CopyOutcome::failed(CopyFailure::historyWriteFailed));
    runAll();
    EXPECT_EQ(bannerFailure(), "Your last copy wasn't saved: your history couldn't be written to disk");
    EXPECT_FALSE(parts->copyOutcomes().unseenCopyFailure.get().has_value()) << "told on screen, so seen";

    parts->copyOutcomes().recordCopyOutcome(CopyOutcome::saved(false));
    runAll();
    EXPECT_EQ(bannerFailure(), std::nullopt);
    // Hides and shows again to make sure that the failure is really over and isn't brought back by
    // the next show.
    postDidHide();
    postWillShow();
    EXPECT_EQ(bannerFailure(), std::nullopt);
}

// The banner shown once the popup opens after copies that were not saved: while the newest
// copy is the one that failed it says so; once a later copy was saved it says how many before
// it were not, counted from the last time the user saw the banner.
TEST_F(RootLifecycleTests, TheNotSavedBannerCountsTheCopiesThatWereNotSavedBeforeASavedOne) {
    const auto saved = CopyOutcome::saved(false);
    const auto held = CopyOutcome::failed(CopyFailure::rateLimited);
    const auto unreadable = CopyOutcome::failed(CopyFailure::unreadable);
    const auto skipped = CopyOutcome::skipped(CopySkipRule::password);
    // The outcomes are recorded in order before one showing; title is the expected copy failure
    // banner, or nullopt for none.
    struct Case {
        std::string name;
        std::vector<CopyOutcome> outcomes;
        std::optional<std::string> title;
    };
    // The cases build on each other, since nothing is reset between them and each showing counts
    // as seen. The held copy of the first case was seen there, so the second case says 1 and not
    // 2. In the third, three held copies and a skip give 3, as a skip is no failure. The fourth
    // gives 2 and names the later reason, unreadable. The last records just a saved copy after the
    // count was seen, so there is no banner.
    const std::vector<Case> cases{
        {"the newest copy failed", {saved, held}, "Your last copy wasn't saved: too many copies in a short time"},
        {"one failed, then one was saved",
         {held, saved},
         "1 earlier copy wasn't saved: too many copies in a short time"},
        {"three failed, a skip, then one saved",
         {held, held, held, skipped, saved},
         "3 earlier copies weren't saved: too many copies in a short time"},
        {"the reason is the newest failure's",
         {held, unreadable, saved},
         "2 earlier copies weren't saved: Velmora couldn't read what was copied"},
        {"saved again after the count was seen", {saved}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& outcome : c.outcomes) parts->copyOutcomes().recordCopyOutcome(outcome);
        runAll();
        postWillShow();
        const auto banner = root->notices().banner();
        const bool told = banner && banner->slot == PopupFocusOrder::TopBanner::copyFailure;
        // Another banner in the top place is treated like none, so that the last case can expect
        // nullopt.
        EXPECT_EQ(told ? std::optional<std::string>(banner->title) : std::nullopt, c.title);
        if (told) {
            // The container's label is the title followed by a sentence that the existing history
            // is safe.
            EXPECT_EQ(banner->containerLabel,
                      std::optional<std::string>(*c.title + ". Your existing clipboard history is safe."));
        }
        postDidHide();
    }

    // A flood held back by the rate limit, then the copy it ended on saved: the banner counts
    // the refusals.
    int refused = 0;
    // 1000 copies 6 ms apart make 6 s on the fake clock. Here the refusals are counted, because
    // the banner must name the same number.
    for (int i = 0; i < 1000; ++i) {
        clock.advance(std::chrono::milliseconds(6));
        if (!parts->copyOutcomes().admitCopy()) ++refused;
    }
    // More than one refusal is needed, because the title expected below is in the plural; for a
    // single one it would read "1 earlier copy wasn't saved".
    ASSERT_GT(refused, 1);
    // Lets the hold-back end before the copy is saved, so the banner speaks of earlier copies and
    // no longer of the last one.
    clock.advance(std::chrono::minutes(2));
    parts->copyOutcomes().recordCopyOutcome(saved);
    runAll();
    postWillShow();
    ASSERT_TRUE(root->notices().banner());
    EXPECT_EQ(root->notices().banner()->title,
              std::to_string(refused) + " earlier copies weren't saved: too many copies in a short time");
}

TEST_F(RootLifecycleTests, AppearingWhileTheShellIsNotShowingSchedulesNothing) {
    // Set before the new root is built and appears, so that the root finds the shell not showing
    // at each point where it might ask.
    shellShowing = false;
    root.reset();
    buildRoot();
    root->appear();
    runAll();
    EXPECT_FALSE(root->isPopupOnScreen());
    EXPECT_EQ(pasteboardRefreshes, 0);
}

TEST_F(RootLifecycleTests, AppearingOpensThePaneTheModelAlreadyHadOpen) {
    // The model is told first, while the root has not appeared yet. The root then takes over the
    // open pane, and the selection is no longer drawn by the list alone, just as when the pane is
    // opened with a key.
    model->detailPane().detailPaneVisibilityChanged(true);
    root->appear();
    runAll();
    EXPECT_TRUE(root->detailPane().isDetailVisible());
    EXPECT_FALSE(model->selection().onlyTheListDrawsTheSelection());
}

TEST_F(RootLifecycleTests, BannerInputsFollowTheirNotifications) {
    struct Case {
        const char* name;
        // The announcement alone. It is kept apart from change, so the test can look at the root
        // between the two.
        std::function<void()> tell;
        std::function<void()> change;
        std::function<bool(const PopupRootModel&)> read;
    };
    const std::vector<Case> cases = {
        {"keystroke permission", [this] { center.post(AppNotifications::accessibilityPermissionGranted); },
         [this] { keystrokesAllowed = false; }, [](const PopupRootModel& r) { return !r.notices().hasAccessibility(); }},
        {"application activated", [this] { center.post(AppNotifications::applicationDidBecomeActive); }, [this] { keystrokesAllowed = false; },
         [](const PopupRootModel& r) { return !r.notices().hasAccessibility(); }},
        {"encryption key", [this] { center.post(PopupRootNotices::encryptionKeyAvailabilityDidChange); }, [this] { keyUnavailable = true; },
         [](const PopupRootModel& r) { return r.notices().isEncryptionKeyUnavailable(); }},
        {"sync backend changed", [this] { syncStatus.syncBackendDidChange(); }, [this] { syncUpgrade = true; },
         [](const PopupRootModel& r) { return r.notices().isSyncUpgradeRequired(); }},
        {"sync client too old", [this] { syncStatus.syncClientUpgradeRequired(); }, [this] { syncUpgrade = true; },
         [](const PopupRootModel& r) { return r.notices().isSyncUpgradeRequired(); }},
        {"pending update", [this] { center.post(AppNotifications::pendingUpdateReminderDidChange); },
         [this] { pendingUpdate = PopupRootModel::PendingUpdateReminder{"2.1"}; },
         [](const PopupRootModel& r) { return r.notices().pendingUpdateReminder().has_value(); }},
    };
    // Each round puts the inputs back to a state without banners before it builds the root, since
    // the change of the case before is still in them.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        keystrokesAllowed = true;
        keyUnavailable = false;
        syncUpgrade = false;
        pendingUpdate.reset();
        root.reset();
        buildRoot();
        ASSERT_FALSE(c.read(*root));
        c.change();
        // The input has changed but the root still shows its old reading: it holds a value and
        // does not ask each time.
        EXPECT_FALSE(c.read(*root));
        c.tell();
        // True without runAll: these announcements are handled within the post.
        EXPECT_TRUE(c.read(*root));
    }
}

// The settings' choice of backend reaches the popup's upgrade notice over the road the root
// connects to, and stops reaching it once the root is gone.
TEST_F(RootLifecycleTests, ChoosingAnotherSyncBackendRereadsTheUpgradeNotice) {
    makeRoot();
    ASSERT_FALSE(root->notices().isSyncUpgradeRequired());
    syncUpgrade = true;
    applySyncChoice(SyncChoice::off, *defaults, syncStatus);
    // Choosing a backend is enough: applySyncChoice announces it on syncStatus, and the root reads
    // syncUpgrade again within the call.
    EXPECT_TRUE(root->notices().isSyncUpgradeRequired());

    // With the root gone there is no notice to read, so the count of changes shows whether the
    // announcement still reached anything.
    const int changesBefore = changes;
    root.reset();
    applySyncChoice(SyncChoice::account, *defaults, syncStatus);
    EXPECT_EQ(changes, changesBefore);
}

TEST_F(RootLifecycleTests, TheScheduledDeletionIsReadOnMainWhateverThreadPosted) {
    root.reset();
    auto due = std::chrono::system_clock::time_point(std::chrono::hours(500000));
    std::optional<PopupRootModel::TimePoint> scheduled;
    // Built by hand because the environment needs a function for the scheduled deletion that reads
    // this test's own variable.
    PopupRootModel::Dependencies dependencies(popupPanesOf(*model), center, clock, main);
    dependencies.hostLifetime = lifetime;
    dependencies.environment = environment();
    dependencies.environment.scheduledAccountDeletion = [&scheduled] { return scheduled; };
    root = std::make_unique<PopupRootModel>(std::move(dependencies));

    // Set after the root was built, so the date can't come from a reading made at construction.
    scheduled = due;
    center.post(PopupRootNotices::pendingAccountDeletionDidChange);
    // Unlike the banner inputs that are read within the post, this one waits for the main queue,
    // since the notification may be posted from any thread.
    EXPECT_FALSE(root->notices().scheduledAccountDeletionDate().has_value());
    runAll();
    EXPECT_EQ(root->notices().scheduledAccountDeletionDate(), due);
    EXPECT_TRUE(root->presentFocusTargets().contains(Target::scheduledDeletionBanner));
}

TEST_F(RootLifecycleTests, AStoreCopyNeverShowsAnUpdateReminder) {
    // The update is pending before the root is built, and neither the build, the show nor the
    // notification may bring it up in a store copy.
    pendingUpdate = PopupRootModel::PendingUpdateReminder{"2.1"};
    channel = PopupRootModel::DistributionChannel::macAppStore;
    root.reset();
    buildRoot();
    postWillShow();
    center.post(AppNotifications::pendingUpdateReminderDidChange);
    EXPECT_FALSE(root->notices().pendingUpdateReminder().has_value());

    // The same pending update with the other channel: now it is there as soon as the root is
    // built, which shows that the channel made the difference.
    channel = PopupRootModel::DistributionChannel::direct;
    root.reset();
    buildRoot();
    EXPECT_EQ(root->notices().pendingUpdateReminder(), PopupRootModel::PendingUpdateReminder{"2.1"});
}

TEST_F(RootLifecycleTests, FocusOnABannerThatGoesAwayReturnsToTheSearchField) {
    keyUnavailable = true;
    postWillShow();
    root->setFocusTarget(Target::encryptionKeyUnavailableBanner);
    // The counter is compared with its value here, so requests made earlier in the test don't
    // matter.
    const int requestsBefore = model->detailEdits().rename().get().searchFocusRequest;

    keyUnavailable = false;
    center.post(PopupRootNotices::encryptionKeyAvailabilityDidChange);
    runAll();

    // Focus goes back in three steps that must agree: the tracked target, the focus asked of the
    // widget, and the model's request for the search field to take the keyboard.
    EXPECT_EQ(root->focusTarget(), Target::searchField);
    EXPECT_EQ(root->requestedFocus().target, Target::searchField);
    EXPECT_EQ(model->detailEdits().rename().get().searchFocusRequest, requestsBefore + 1);

    // The widget then reports the banner's button gone and the field focused.
    root->setFocusTarget(std::nullopt);
    root->searchFieldFocusChanged(true);
    EXPECT_EQ(root->focusTarget(), Target::searchField);
    // The request is fulfilled once the field reports focus. Left standing, it could pull focus
    // back later.
    EXPECT_FALSE(root->requestedFocus().target.has_value());
}

TEST_F(RootLifecycleTests, FocusOnAVanishedListControlStaysWhereItWas) {
    model.reset();
    useHistory(nullptr);
    root.reset();
    runAll();
    // 250 rows are more than the list shows at first, which is what brings up the showMore
    // control.
    makeRoot(250);
    ASSERT_TRUE(root->presentFocusTargets().contains(Target::showMore));
    root->setFocusTarget(Target::showMore);
    // One press shows the remaining rows, so the control that has focus goes away by its own
    // action.
    root->handleKeyPress(PopupKeyEvent::typing(" "));
    runAll();
    ASSERT_FALSE(root->presentFocusTargets().contains(Target::showMore));
    // Unlike a vanished banner, a vanished list control doesn't send focus back to the search
    // field.
    EXPECT_EQ(root->focusTarget(), Target::showMore);
}

TEST_F(RootLifecycleTests, CaptureHealthIsReadAgainEverySecondOnlyWhileOnScreen) {
    postWillShow();
    health = MonitoringPolicy::CaptureHealth::stalled(30);
    // One millisecond short of a second: the new health has been set but not read yet. The next
    // millisecond brings the reading.
    main.advance(std::chrono::milliseconds(999));
    runAll();
    EXPECT_EQ(root->notices().captureHealth(), MonitoringPolicy::CaptureHealth::healthy());
    main.advance(std::chrono::milliseconds(1));
    runAll();
    EXPECT_EQ(root->notices().captureHealth(), MonitoringPolicy::CaptureHealth::stalled(30));
    health = MonitoringPolicy::CaptureHealth::stalled(31);
    main.advance(std::chrono::seconds(1));
    runAll();
    // A second reading shows that the timer is set again after each tick and doesn't fire just
    // once.
    EXPECT_EQ(root->notices().captureHealth(), MonitoringPolicy::CaptureHealth::stalled(31));

    postDidHide();
    health = MonitoringPolicy::CaptureHealth::healthy();
    main.advance(std::chrono::seconds(5));
    runAll();
    // The input has been healthy for 5 s, yet the last reading stays, because hiding stopped the
    // refresh.
    EXPECT_EQ(root->notices().captureHealth(), MonitoringPolicy::CaptureHealth::stalled(31));

    // Shown again: one refresh loop, not two.
    postWillShow({.alreadyVisible = true});
    // The show reads the health at once and doesn't wait for the first second to pass.
    EXPECT_EQ(root->notices().captureHealth(), MonitoringPolicy::CaptureHealth::healthy());
    // Each refresh loop would keep its own timer pending, so an unchanged count after another show
    // means that no second loop was started.
    const std::size_t timersWhileShown = main.pendingCount();
    postWillShow({.alreadyVisible = true});
    EXPECT_EQ(main.pendingCount(), timersWhileShown);
}

TEST_F(RootLifecycleTests, SavingOffAndItsTitle) {
    const PopupRootModel::TimePoint now = std::chrono::system_clock::time_point(std::chrono::hours(480000));
    struct Case {
        const char* name;
        bool autoStart;
        bool paused;
        // Counted from now; nullopt stands for a pause without an end.
        std::optional<std::chrono::seconds> resumeIn;
        bool savingOff;
        const char* title;
    };
    // The minutes left are rounded up: 61 s reads as 2 min and 30 s as 1 min. The title is the
    // same text while capturing, so savingOff and not the title tells whether the banner is there.
    // Without the automatic start the same 61 s give no countdown.
    const Case cases[] = {
        {"capturing", true, false, std::nullopt, false, "New copies aren't being saved"},
        {"paused", true, true, std::nullopt, true, "New copies aren't being saved"},
        {"timed pause", true, true, std::chrono::seconds(61), true,
         "New copies aren't being saved \u2014 back on in 2 min"},
        {"timed pause of 30 s", true, true, std::chrono::seconds(30), true,
         "New copies aren't being saved \u2014 back on in 1 min"},
        {"not started automatically: no countdown", false, true, std::chrono::seconds(61), true,
         "New copies aren't being saved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The setting, the pause and its end are all put in place before the root is built, which
        // reads them without any announcement.
        defaults->set(PopupRootNotices::autoStartMonitoringKey, c.autoStart);
        capturePaused = c.paused;
        pauseEnds = c.resumeIn ? std::optional<PopupRootModel::TimePoint>(now + *c.resumeIn) : std::nullopt;
        root.reset();
        PopupRootModel::Dependencies dependencies(popupPanesOf(*model), center, clock, main);
        dependencies.userDefaults = defaults.get();
        dependencies.hostLifetime = lifetime;
        dependencies.environment = environment();
        // Pins the time the countdown is reckoned from, so that the minutes don't depend on the
        // fixture's clock.
        dependencies.environment.pinnedNow = now;
        root = std::make_unique<PopupRootModel>(std::move(dependencies));
        EXPECT_EQ(root->notices().isSavingOff(), c.savingOff);
        EXPECT_EQ(root->notices().pausedTitle(), c.title);
        // The banner can take focus exactly when saving is off.
        EXPECT_EQ(root->presentFocusTargets().contains(Target::savingOffBanner), c.savingOff);
    }
}

TEST_F(RootLifecycleTests, SyncUpgradeButtonTitle) {
    struct Case {
        PopupRootModel::DistributionChannel channel;
        std::optional<std::string> version;
        const char* title;
    };
    // A known version is named in the direct copy, and without one the button offers to check. The
    // store copy leads to the store even though a version is known.
    const Case cases[] = {
        {PopupRootModel::DistributionChannel::direct, std::string("2.1"), "Update to 2.1\u2026"},
        {PopupRootModel::DistributionChannel::direct, std::nullopt, "Check for Updates\u2026"},
        {PopupRootModel::DistributionChannel::macAppStore, std::string("2.1"), "Open App Store"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        channel = c.channel;
        pendingUpdate = c.version ? std::optional(PopupRootModel::PendingUpdateReminder{*c.version}) : std::nullopt;
        root.reset();
        buildRoot();
        EXPECT_EQ(root->notices().syncActionTitle(), c.title);
    }
}

TEST_F(RootLifecycleTests, MissingDesktopSeamsRefuseVisibly) {
    root.reset();
    // The environment is left as it is by default, with none of the fixture's answers in it. The
    // root must still be built and must handle keys.
    PopupRootModel::Dependencies dependencies(popupPanesOf(*model), center, clock, main);
    dependencies.hostLifetime = lifetime;
    root = std::make_unique<PopupRootModel>(std::move(dependencies));
    // Without a way to ask, sending keystrokes is taken as not allowed, which shows the banner.
    EXPECT_FALSE(root->notices().hasAccessibility());
    EXPECT_TRUE(root->presentFocusTargets().contains(Target::accessibilityBanner));
    // Escape still asks the shell to hide the popup through the notification.
    EXPECT_TRUE(root->handleKeyPress(PopupKeyEvent::named(PopupKey::escape)));
    // The request travels over the notification and needs nothing from the environment, so the
    // popup can still be closed.
    EXPECT_EQ(hideRequests(), 1);
}

} // namespace
} // namespace velmora::testing
