/*
 * Follows a hovered row from the root to the card panel and back to the model. The root hands the
 * panel a payload with a suppression flag, the panel reports an identity, and the model's detail
 * pane keeps that identity. The tests read both ends: the updates recorded by RecordingHoverPanel
 * and the identity held by the model. The last routed payload lives in the shared lifetime object,
 * outside the root, so it is checked there.
 */
#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "app/popup/PopupSelection.hpp"
#include "tests/app/popup_root/RootFixture.hpp"
#include "app/popup/root/PopupRootDetailPane.hpp"
#include "app/popup/root/PopupRootHover.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

namespace velmora::testing {
namespace {

class RootHoverTests : public RootFixture {
protected:
    void SetUp() override { makeRoot(3); }

    // Sends one report the way a row would, with nullopt meaning that no row is hovered. The
    // runAll brings the panel and the model up to date before it returns.
    void route(const std::optional<PopupHoverPreviewPayload>& payload) {
        root->hover().hoverReportRoute()(payload);
        runAll();
    }
};

// Repeats are recognised by the whole payload and not just the clip. r0 at y 0 sent twice makes
// one update, r0 at y 40 makes the second, and leaving the row makes the third.
TEST_F(RootHoverTests, TheSameReportTwiceReachesThePanelOnce) {
    route(rootHoverPayload("r0"));
    route(rootHoverPayload("r0"));
    ASSERT_EQ(hoverPanel->updates.size(), 1u);
    EXPECT_EQ(model->detailPane().hoverPreviewIdentity(), (ClipboardPopupViewModel::HoverIdentity{"r0", nullptr}));

    // A moved row is another report.
    route(rootHoverPayload("r0", 40));
    EXPECT_EQ(hoverPanel->updates.size(), 2u);

    route(std::nullopt);
    ASSERT_EQ(hoverPanel->updates.size(), 3u);
    EXPECT_FALSE(hoverPanel->updates.back().payload.has_value());
    EXPECT_FALSE(lifetime->hoveredRowPayload.has_value());
}

// Asks the rule directly, with the panes and a hovered id, and routes no payload. An overlay, a
// rename or a watched screen holds the card back, but an edit does so just for its own clip: with
// r0 hovered, editing r0 suppresses and editing r1 does not.
TEST_F(RootHoverTests, Suppression) {
    struct Case {
        const char* name;
        // Runs after makeRoot. It captures the fixture and not the model, so it acts on the model
        // made for its own case.
        std::function<void()> arrange;
        std::optional<std::string> hovered;
        bool suppressed;
    };
    const std::vector<Case> cases = {
        {"nothing holds it back", [] {}, "r0", false},
        {"the action panel is open", [this] { ASSERT_TRUE(model->actionsPane().openActionPanel()); }, "r0", true},
        {"the category picker is open",
         [this] {
             CustomCategoryPickerState picker;
             picker.customLabels = {"Work"};
             model->actionsPane().showCustomCategoryPicker(picker);
         },
         "r0", true},
        {"a rename is in progress", [this] { ClipboardPopupViewModelArrangement::renaming(*model, PopupRenameState{.itemID = std::string("r2")}); }, "r0",
         true},
        {"the screen is watched", [this] { watchScreen(true); }, "r0", true},
        {"the hovered clip is being edited", [this] { openEdit("r0"); }, "r0", true},
        {"another clip is being edited", [this] { openEdit("r1"); }, "r0", false},
        {"no row is hovered during an edit", [this] { openEdit("r1"); }, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over: the root is dropped before the model it was built on, the screen
        // is no longer watched, and a new editing recorder replaces the one whose flags openEdit
        // may have set.
        root.reset();
        model.reset();
        useHistory(nullptr);
        screenObserved.set(false);
        runAll();
        editing = std::make_shared<RecordingInlineEditing>();
        makeRoot(3);
        c.arrange();
        runAll();
        EXPECT_EQ(PopupRootHover::isHoverSideCalloutSuppressed(popupPanesOf(*model), c.hovered), c.suppressed);
    }
}

// The payload stays the same while the suppression flag goes on and off. Because the root keeps
// the payload under the overlay, the card can return without the pointer moving.
TEST_F(RootHoverTests, AnOverlayHidesTheCardAndItComesBackWithoutANewHover) {
    root->hover().hoverPreferenceChanged(rootHoverPayload("r0"));
    runAll();
    ASSERT_FALSE(hoverPanel->updates.back().suppressed);

    ASSERT_TRUE(model->actionsPane().openActionPanel());
    runAll();
    EXPECT_TRUE(hoverPanel->updates.back().suppressed);
    EXPECT_EQ(hoverPanel->updates.back().payload, rootHoverPayload("r0"));

    model->actionsPane().closeActionPanel(false);
    runAll();
    EXPECT_FALSE(hoverPanel->updates.back().suppressed);
    EXPECT_EQ(hoverPanel->updates.back().payload, rootHoverPayload("r0"));
}

TEST_F(RootHoverTests, EscapeDismissalLastsUntilAnotherRowIsHovered) {
    route(rootHoverPayload("r0"));
    EXPECT_TRUE(root->handleKeyPress(PopupKeyEvent::named(PopupKey::escape)));
    EXPECT_TRUE(root->hover().isHoverSideCalloutSuppressed());
    EXPECT_TRUE(hoverPanel->updates.back().suppressed);
    // The card is already dismissed, so a second attempt finds nothing showing and returns false.
    EXPECT_FALSE(model->detailPane().dismissHoverPreviewIfShowing());

    // Another row: its card reports a new identity, which ends the dismissal, and the card shows.
    route(rootHoverPayload("r1"));
    EXPECT_FALSE(model->detailPane().hoverPreviewDismissed());
    EXPECT_FALSE(hoverPanel->updates.back().suppressed);
    EXPECT_EQ(hoverPanel->updates.back().payload, rootHoverPayload("r1"));
    EXPECT_EQ(model->detailPane().hoverPreviewIdentity(), (ClipboardPopupViewModel::HoverIdentity{"r1", nullptr}));
}

TEST_F(RootHoverTests, ShowDetailsFromACardOpensThePaneAndForgetsTheRoutedPayload) {
    route(rootHoverPayload("r2"));
    // The root has to have set this callback on the panel, so it is checked before the test calls
    // it as the card would.
    ASSERT_TRUE(hoverPanel->onShowDetails);
    hoverPanel->onShowDetails("r2");
    runAll();
    EXPECT_FALSE(lifetime->hoveredRowPayload.has_value());
    EXPECT_TRUE(root->detailPane().isDetailVisible());
    // Row 0 was selected at the start, so r2 in the pane shows that the details request carried
    // its own clip and did not just open the pane.
    EXPECT_EQ(root->detailPane().paneItem()->id, "r2");
}

TEST_F(RootHoverTests, ShowDetailsDoesNothingWhileTheScreenIsWatched) {
    watchScreen(true);
    model->detailPane().showDetailsFromHover("r2");
    runAll();
    EXPECT_FALSE(root->detailPane().isDetailVisible());
    // r2 sits at index 2. A selection still at 0 means the request was dropped whole, not just the
    // opening of the pane.
    EXPECT_EQ(model->selection().selectedIndex(), 0);
}

// Hiding the panels is not enough. The recording panel reports no identity when hidden, so the
// root has to see that its own payload and the model's identity are cleared too, or the card could
// come back after the drag.
TEST_F(RootHoverTests, DraggingTheWindowClearsCardMenuAndActionPanel) {
    root->hover().hoverPreferenceChanged(rootHoverPayload("r0"));
    ASSERT_TRUE(model->actionsPane().openActionPanel());
    runAll();

    root->hover().dismissOverlaysForDrag();
    runAll();

    EXPECT_EQ(hoverPanel->hides, 1);
    EXPECT_EQ(menuPanel->hides, 1);
    EXPECT_FALSE(root->hover().currentHoverPayload().has_value());
    EXPECT_FALSE(model->detailPane().hoverPreviewIdentity().has_value());
    EXPECT_FALSE(model->actionsPane().isActionPanelPresented());
}

// With a panel, the identity reaches the model through the panel's callback. Here hoverPanel is
// null, so the root must tell the model itself, both when a card is hovered and when the hover
// ends. The new lifetime keeps state from the first root out of the way.
TEST_F(RootHoverTests, WithoutAPanelTheModelStillLearnsTheHoveredCard) {
    root.reset();
    hoverPanel.reset();
    lifetime = std::make_shared<PopupHostLifetime>();
    buildRoot();
    route(rootHoverPayload("r1"));
    EXPECT_EQ(model->detailPane().hoverPreviewIdentity(), (ClipboardPopupViewModel::HoverIdentity{"r1", nullptr}));
    route(std::nullopt);
    EXPECT_FALSE(model->detailPane().hoverPreviewIdentity().has_value());
}

// Identity takes in the image's address as well as the clip id, so two images under r0 count as
// two cards, while the same image twice is one.
TEST_F(RootHoverTests, TwoImagesOfOneClipAreTwoCards) {
    auto imagePayload = [](std::shared_ptr<const void> image) {
        PopupHoverPreviewPayload payload = rootHoverPayload("r0");
        payload.content = {PopupHoverPreviewPayload::Kind::image, std::move(image), std::string()};
        return payload;
    };
    // Both images are held until the end of the test, so their addresses stay distinct and the
    // pointer comparison in the last check is meaningful.
    const auto first = std::make_shared<int>(1);
    const auto second = std::make_shared<int>(2);
    EXPECT_NE(imagePayload(first).identity(), imagePayload(second).identity());
    EXPECT_EQ(imagePayload(first).identity(), imagePayload(first).identity());

    route(imagePayload(first));
    route(imagePayload(second));
    EXPECT_EQ(hoverPanel->updates.size(), 2u);
    EXPECT_EQ(model->detailPane().hoverPreviewIdentity()->image, second.get());
}

// This panel must still call back once, but with no identity, even for a payload that is not
// suppressed. Otherwise the model would believe a card is showing when there is none.
TEST_F(RootHoverTests, TheStandInPanelShowsNoCard) {
    UnavailablePopupHoverSidePanel panel;
    std::vector<std::optional<ClipboardPopupViewModel::HoverIdentity>> reported;
    panel.update(rootHoverPayload("r0"), false, [&reported](auto identity) { reported.push_back(identity); });
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_FALSE(reported[0].has_value());
}

} // namespace
} // namespace velmora::testing
