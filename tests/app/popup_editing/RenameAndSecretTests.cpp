/*
 * Checks how the popup's view model opens, keeps and ends a rename, how a typed name is saved, and
 * how the verdict that a clip holds a secret is cached. Clips go to the manager through adopt,
 * makeModel builds the model on them, and the tests act through the model's parts and read its
 * state back. Queued work moves only when a test runs the executors, so a saved name is there
 * after runAll and the rename watch ends a session only when main's clock is advanced. The two
 * subjects meet in canRename, which turns down a captured secret.
 */
#include "app/popup/PopupActionConfirmation.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemAction.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"
#include "tests/app/popup_editing/EditingFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

namespace velmora::testing {
namespace {


class RenameAndSecretTest : public EditingFixture {
protected:
    void SetUp() override { install(); }

    // Opens a rename by writing the state directly, so a test can start from one that canRename
    // would turn down, such as a captured secret. It edits a copy of the current state, which
    // keeps searchFocusRequest as it was for the focus checks that follow.
    void renaming(const std::string& id) {
        PopupRenameState state = model->detailEdits().rename().get();
        state.itemID = id;
        ClipboardPopupViewModelArrangement::renaming(*model, state);
    }

    // Drains the queues so that the model has reacted before the caller looks. A failed assertion
    // ends only this helper: the calling test goes on with the failure recorded.
    void startScreenSharing() {
        defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, DefaultsValue(true));
        screenObserved.set(true);
        runAll();
        ASSERT_TRUE(model->listPane().isBeingObserved().get());
    }

    static std::string token(std::uint32_t seed) { return "ghp_" + testing::checksummedBody(seed); }
};

// The rename session: which row it starts on, and the watch that ends it when
// no name field shows up for the clip.
class RenameSessionTest : public RenameAndSecretTest {
protected:
    // The rows come out as A, B, S, because the larger number given to clip is listed first: 40,
    // 35, 30. The tests rely on the indexes 0, 1 and 2 that follow.
    void showThree() {
        VelmoraItem secret = clip("S", 30);
        secret.content = token(31);
        adopt({clip("A", 40), clip("B", 35), secret});
        makeModel();
        runAll();
    }
    std::optional<std::string> renamed() const { return model->detailEdits().rename().get().itemID; }
    int focusRequests() const { return model->detailEdits().rename().get().searchFocusRequest; }
    // Seconds become whole milliseconds with the fraction cut off: 1.9 gives 1900 and a further
    // 0.1 gives 100, which together reach exactly the 2000 of the grace period.
    void wait(double seconds) { main.advance(std::chrono::milliseconds(static_cast<int>(seconds * 1000))); }
};

TEST_F(RenameSessionTest, StartsOnTheSelectedRowWhenItMayBeRenamed) {
    showThree();
    model->selection().setSelectedIndex(1);
    EXPECT_TRUE(model->detailEdits().renameSelectedItem());
    EXPECT_EQ(renamed(), "B");

    model->detailEdits().endRename();
    model->selection().setSelectedIndex(2);
    EXPECT_FALSE(model->detailEdits().renameSelectedItem()) << "a captured secret is not renamed";
    EXPECT_EQ(renamed(), std::nullopt);

    // The action renames any clip and selects its row.
    model->itemActions().perform(PopupItemAction::plain(PopupItemAction::Kind::rename), model->displayList().displayItems().front());
    EXPECT_EQ(renamed(), "A");
    EXPECT_EQ(model->selection().selectedItemID(), "A");
}

TEST_F(RenameSessionTest, NothingStartsWithoutASelectionInTheList) {
    adopt({});
    makeModel();
    EXPECT_FALSE(model->detailEdits().renameSelectedItem());
    EXPECT_EQ(renamed(), std::nullopt);
}

TEST_F(RenameSessionTest, ARowThatNeverShowsItsFieldEndsTheRenameAfterTheGrace) {
    showThree();
    model->detailEdits().beginRename(model->displayList().displayItems().front());
    // Noted after the first beginRename. The second call for the same clip must not arm another
    // watch, so the grace runs from the first call: still open at 1.9 s, over at 2.0 s.
    const int armed = model->detailEdits().renameWatch().armed;
    model->detailEdits().beginRename(model->displayList().displayItems().front());
    EXPECT_EQ(model->detailEdits().renameWatch().armed, armed) << "renaming the clip again schedules nothing";
    const int focus = focusRequests();
    wait(1.9);
    EXPECT_EQ(renamed(), "A");
    wait(0.1);
    EXPECT_EQ(renamed(), std::nullopt);
    EXPECT_EQ(focusRequests(), focus + 1) << "the search field takes the keyboard back once";
}

TEST_F(RenameSessionTest, AFieldThatComesBackInTimeKeepsTheRename) {
    showThree();
    model->detailEdits().beginRename(model->displayList().displayItems().front());
    model->detailEdits().renameFieldInWindowChanged(true);
    wait(5);
    EXPECT_EQ(renamed(), "A") << "a field in its window keeps the rename";

    model->detailEdits().renameFieldInWindowChanged(false);
    // The field is away for 1.5 s of the 2 s allowed. The watch armed by its loss comes due during
    // the next wait, and must then find the field back and leave the rename open.
    wait(1.5);
    model->detailEdits().renameFieldInWindowChanged(true);
    wait(5);
    EXPECT_EQ(renamed(), "A") << "back within the grace period";

    model->detailEdits().renameFieldInWindowChanged(false);
    wait(2);
    EXPECT_EQ(renamed(), std::nullopt) << "away for longer";
}

TEST_F(RenameSessionTest, AnEarlierRenamesWatchLeavesTheCurrentOneAlone) {
    showThree();
    model->detailEdits().beginRename(model->displayList().displayItems()[0]);
    wait(1);
    // A's watch is armed at 0 s and due at 2 s. B takes over at 1 s and the wait below ends at 2.5
    // s, so the old watch comes due during B's rename and may change neither that rename nor the
    // focus count.
    model->detailEdits().beginRename(model->displayList().displayItems()[1]);
    model->detailEdits().renameFieldInWindowChanged(true);
    const int focus = focusRequests();
    wait(1.5); // the first watch fires now
    EXPECT_EQ(renamed(), "B");
    EXPECT_EQ(focusRequests(), focus);
}

TEST_F(RenameAndSecretTest, SavingANameThroughTheManager) {
    VelmoraItem item = storedText("A", 10, "text of A");
    item.title = "title of A";
    adopt({item});
    makeModel();

    // The name is trimmed at both ends. It is stored while the queues run, so runAll has to come
    // before the clip is read back.
    model->detailEdits().saveName("  Invoice \n", "A");
    runAll();
    EXPECT_EQ(loaded("A")->title, std::optional<std::string>("Invoice"));

    // White space alone removes the title.
    model->detailEdits().saveName(" \t", "A");
    runAll();
    EXPECT_EQ(loaded("A")->title, std::nullopt);
    EXPECT_FALSE(model->itemActions().actionConfirmationBanner.get());
    // A rename that succeeds shows no banner: two saves have gone through and the count is still
    // 0. The failure below takes it to 1.
    EXPECT_EQ(model->itemActions().confirmationGeneration(), 0);

    // A clip deleted meanwhile: the failure is shown, with the manager's reason.
    (void)await(parts->removal().deleteClip(*loaded("A")));
    model->detailEdits().saveName("Late", "A");
    runAll();
    EXPECT_EQ(model->itemActions().actionConfirmationBanner.get(),
              (PopupActionConfirmation{"Couldn\u2019t rename that clip", "That item is no longer in your history.",
                                       "exclamationmark.triangle", true}));
    EXPECT_EQ(model->itemActions().confirmationGeneration(), 1);
    EXPECT_EQ(announcements.back(), "Couldn\u2019t rename that clip: That item is no longer in your history.");
}

// A saved name shows in the clip's row at once, in the resting list and among a search's
// results, without waiting for the list to be built again for some other reason.
TEST_F(RenameAndSecretTest, ASavedNameShowsInItsRowAtOnce) {
    for (const std::string query : {"", "bravo"}) {
        SCOPED_TRACE("search: \"" + query + "\"");
        adopt({storedText("A", 20, "alpha text"), storedText("B", 10, "bravo text")});
        // The search's results are the clips as they were when it ran.
        semanticAnswers["bravo"] = {"B"};
        makeModel();
        runAll();
        if (!query.empty()) {
            type(query);
            main.advance(std::chrono::seconds(1));
            runAll();
            ASSERT_EQ(shownIDs(), std::vector<std::string>{"B"});
        }
        const auto shownTitle = [this](const std::string& id) -> std::optional<std::string> {
            for (const VelmoraItem& item : model->displayList().displayItems()) {
                if (item.id == id) return item.title;
            }
            // A missing row has to fail here, because the nullopt returned next is also the answer
            // for a row without a title. The check that B starts untitled would otherwise pass
            // with B not shown.
            ADD_FAILURE() << id << " is not shown";
            return std::nullopt;
        };
        ASSERT_EQ(shownTitle("B"), std::nullopt);
        const auto generation = model->displayList().displayItemsGeneration.get();

        model->detailEdits().saveName("Invoice", "B");
        runAll();
        EXPECT_EQ(loaded("B")->title, std::optional<std::string>("Invoice"));
        EXPECT_EQ(shownTitle("B"), std::optional<std::string>("Invoice")) << "the row shows the new name";
        EXPECT_GT(model->displayList().displayItemsGeneration.get(), generation) << "and the rows are drawn again";
        // The old model goes before the next round adopts the clips afresh, so B starts that round
        // without a title again.
        model.reset();
        runAll();
    }
}

TEST_F(RenameAndSecretTest, AFailedRenameOfAModelThatIsGoneShowsNothing) {
    adopt({clip("A", 10)});
    makeModel();
    (void)await(parts->removal().deleteClip(*loaded("A")));
    model->detailEdits().saveName("Late", "A");
    // The order is the point: the save is asked for, the model is destroyed, and only then do the
    // queues run. A failure that arrives there has no model left to show it.
    model.reset();
    runAll();
    EXPECT_TRUE(announcements.empty());
}

// Which renames survive the start of screen sharing.
TEST_F(RenameAndSecretTest, RenamesThatMayNotStayOpenWhileTheScreenIsWatched) {
    struct Case {
        const char* name;
        std::string content;
        bool authored;
        bool loaded;
        bool staysOpen;
    };
    const std::vector<Case> cases = {
        {"plain clip", "shopping list", false, true, true},
        {"plain snippet", "greeting", true, true, true},
        {"secret clip", token(21), false, true, false},
        {"secret snippet", token(22), true, true, false},
        {"clip no longer loaded", "gone", false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one fixture. Without setting the screen back to unobserved, the next
        // startScreenSharing would change nothing for the new model to react to.
        model.reset();
        screenObserved.set(false);
        runAll();
        VelmoraItem item = clip("A", 10);
        item.content = c.content;
        if (c.authored) item.kind = ClipboardItemKind::authored;
        adopt(c.loaded ? std::vector<VelmoraItem>{item} : std::vector<VelmoraItem>{clip("other", 3)});
        makeModel();
        // Before the screen is watched every loaded clip may be renamed but a secret captured one.
        if (c.loaded) {
            // A secret snippet gives false || true, so it may be renamed until the screen is
            // watched. A secret captured clip gives false || false and is refused even before
            // that.
            EXPECT_EQ(model->detailEdits().canRename(item), c.staysOpen || c.authored);
        }
        renaming("A");
        const int focusBefore = model->detailEdits().rename().get().searchFocusRequest;
        startScreenSharing();
        EXPECT_EQ(model->detailEdits().rename().get().itemID.has_value(), c.staysOpen);
        EXPECT_EQ(model->detailEdits().rename().get().searchFocusRequest, focusBefore + (c.staysOpen ? 0 : 1))
            << "a closed rename gives the search field the keyboard back";
        if (c.loaded) {
            EXPECT_EQ(model->detailEdits().canRename(item), c.staysOpen);
        }
    }
}

TEST_F(RenameAndSecretTest, TheSecretVerdictIsCachedForTheClipsContent) {
    VelmoraItem item = clip("A", 10);
    item.content = "nothing to see here " + testing::synthetic(6, 4);
    adopt({item});
    makeModel();
    const auto scans = model->listPane().rowCaches().workCounters().secretScans;

    EXPECT_FALSE(model->listPane().isSecret(item));
    EXPECT_FALSE(model->listPane().isSecret(item));
    EXPECT_EQ(model->listPane().rowCaches().workCounters().secretScans, scans + 1)
        << "two asks of an unchanged clip scan once";

    // The registry learns the text: the negative verdict is checked against the registry only.
    HeuristicSecretRegistry::shared().registerText(item.content);
    EXPECT_TRUE(model->listPane().isSecret(item));
    EXPECT_EQ(model->listPane().rowCaches().workCounters().secretScans, scans + 1);

    // New content is scanned again.
    item.content = "a token " + token(23);
    // The answer is yes both before and after the change of content, so only the scan count shows
    // that the new text was looked at.
    EXPECT_TRUE(model->listPane().isSecret(item));
    EXPECT_EQ(model->listPane().rowCaches().workCounters().secretScans, scans + 2);
    item.content = "plain again " + testing::synthetic(6, 5);
    EXPECT_FALSE(model->listPane().isSecret(item));
    EXPECT_EQ(model->listPane().rowCaches().workCounters().secretScans, scans + 3);
}

TEST_F(RenameAndSecretTest, CachedVerdictsAcrossRegistryGenerations) {
    VelmoraItem secret = clip("S", 10);
    secret.content = "key " + token(24);
    VelmoraItem plain = clip("P", 9);
    plain.content = "ordinary " + testing::synthetic(8, 6);
    adopt({secret, plain});
    makeModel();
    // The lookups below pass their generation by hand. The scan stores a no for plain; at now + 1
    // the registry is asked, does not hold the text, and the no becomes current for now + 1. Once
    // the text is registered, now + 1 still answers no, while now + 2 asks again and answers yes.
    const std::uint64_t now = HeuristicSecretRegistry::shared().generation();
    EXPECT_EQ(model->listPane().rowCaches().cachedSecretVerdict(plain, now), std::nullopt) << "never scanned";
    EXPECT_FALSE(model->listPane().isSecret(plain));
    EXPECT_TRUE(model->listPane().isSecret(secret));
    EXPECT_EQ(model->listPane().rowCaches().cachedSecretVerdict(plain, now), std::optional<bool>(false));
    EXPECT_EQ(model->listPane().rowCaches().cachedSecretVerdict(secret, now + 1), std::optional<bool>(true))
        << "a secret stays a secret";
    // A later generation in which the registry does not hold the text: still not secret, now current.
    EXPECT_EQ(model->listPane().rowCaches().cachedSecretVerdict(plain, now + 1), std::optional<bool>(false));
    HeuristicSecretRegistry::shared().registerText(plain.content);
    EXPECT_EQ(model->listPane().rowCaches().cachedSecretVerdict(plain, now + 1), std::optional<bool>(false))
        << "same generation as the stored verdict: not checked again";
    EXPECT_EQ(model->listPane().rowCaches().cachedSecretVerdict(plain, now + 2), std::optional<bool>(true));
    // Different bytes that read the same: a composed and a decomposed "é".
    VelmoraItem composed = clip("C", 8);
    composed.content = "caf\xC3\xA9";
    VelmoraItem decomposed = composed;
    decomposed.content = "cafe\xCC\x81";
    EXPECT_FALSE(model->listPane().isSecret(composed));
    // The copy has the same id, but its text ends in the bytes 65 CC 81 instead of C3 A9, six
    // bytes in total against five. The stored verdict belongs to the first spelling, so there is
    // none to return.
    EXPECT_EQ(model->listPane().rowCaches().cachedSecretVerdict(decomposed, now + 2), std::nullopt);
    EXPECT_FALSE(PopupRowCaches::sameUTF8(composed.content, decomposed.content));
    EXPECT_TRUE(PopupRowCaches::sameUTF8(composed.content, "caf\xC3\xA9"));
}

TEST_F(RenameAndSecretTest, TheListHidesSecretClipsFromCategoryLabelsThroughTheModelsOwnVerdict) {
    VelmoraItem plain = clip("plain", 9);
    plain.content = "invoice 17";
    VelmoraItem secret = clip("secret", 8);
    secret.content = "invoice " + token(25);
    adopt({plain, secret});
    rules.categories = {"Invoices"};
    rules.queriesByCategory["Invoices"] = {FacetedQuery::parse("invoice")};
    makeModel();
    // Both texts contain the word invoice and match the category's query, so the rule alone would
    // list both. The secret one drops out because of the verdict on its content.
    model->listPane().filters().setAICategoryFilter("Invoices");
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"plain"}));
}

TEST_F(RenameAndSecretTest, WithoutWarmUpARowsVerdictIsAlwaysAtHand) {
    VelmoraItem secret = clip("S", 10);
    secret.content = "key " + token(26);
    adopt({secret, clip("P", 9)});
    makeModel();
    // The checks below hold only for a model without warm-up, which works out a missing verdict on
    // the spot. A warming model answers nullopt until its pass lands.
    ASSERT_FALSE(model->warmsCachesOffMain());
    EXPECT_EQ(model->listPane().rowCaches().rowSecretVerdict(secret), std::optional<bool>(true));
    EXPECT_EQ(model->listPane().rowCaches().rowSecretVerdict(*loaded("P")), std::optional<bool>(false));
    EXPECT_FALSE(model->listPane().rowCaches().rowsAwaitingScan());
    // Worked out on demand, the verdict has no masked preview yet.
    EXPECT_EQ(model->listPane().rowCaches().maskedSecretPreview(secret), std::nullopt);
}

} // namespace
} // namespace velmora::testing
