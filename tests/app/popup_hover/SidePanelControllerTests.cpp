// The hover card's controller over a stand-in window in virtual time: when a
// card is shown, replaced, kept over the bridge and dismissed, the identities
// it publishes, the card actions and loading a link's details.

#include "app/popup/hover/HoverSidePanelController.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "app/popup/hover/PopupHoverRowTracker.hpp"
#include "app/popup/list/PopupRowHoverPreview.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using Identity = HoverSidePanelController::Identity;

// A window that records what it was asked to do.
class RecordingPanel final : public PopupHoverSidePanelHost {
public:
    std::optional<PopupRect> parentFrame() const override { return parent; }
    PopupRect visibleFrame() const override { return screen; }
    PopupSize measure(const PopupHoverCardRequest& request) override {
        measured.push_back(request);
        return {std::min(naturalWidth, request.availableCardWidth) + 10, 180};
    }
    void install(const PopupHoverCardRequest& request) override { installed.push_back(request); }
    void setFrame(const PopupRect& rect) override { frame = rect; }
    bool isVisible() const override { return visible; }
    bool isAttachedToParent() const override { return attached; }
    void attachAndShow() override {
        attached = visible = true;
        ++shows;
    }
    void detachAndHide() override {
        attached = visible = false;
        ++hides;
    }
    void close() override { closed = true; }

    std::optional<PopupRect> parent = PopupRect{{760, 290}, {400, 500}};
    PopupRect screen{{0, 0}, {1920, 1080}};
    double naturalWidth = 328;
    std::vector<PopupHoverCardRequest> measured;
    std::vector<PopupHoverCardRequest> installed;
    PopupRect frame{};
    bool visible = false;
    bool attached = false;
    bool closed = false;
    int shows = 0;
    int hides = 0;
};

PopupHoverPreviewPayload clipPayload(const std::string& id, double rowY = 100) {
    PopupHoverPreviewPayload payload;
    payload.itemID = id;
    payload.content.kind = PopupHoverPreviewPayload::Kind::clip;
    payload.content.text = "text of " + id;
    payload.rowFrame = {0, rowY, 400, 40};
    return payload;
}

PopupHoverPreviewPayload linkPayload(const std::string& id, const std::string& url) {
    PopupHoverPreviewPayload payload = clipPayload(id);
    payload.content.kind = PopupHoverPreviewPayload::Kind::link;
    payload.content.text = url;
    payload.content.linkCard = LinkHoverCardModel::build(url, std::nullopt, std::nullopt, false);
    return payload;
}

class SidePanelControllerTest : public ::testing::Test {
protected:
    void TearDown() override { PopupHoverPreview::isQuickReshowActive = false; }

    void report(const std::optional<PopupHoverPreviewPayload>& payload, bool suppressed = false) {
        controller->update(payload, suppressed, [this](Identity identity) { identities.push_back(identity); });
    }
    static Identity idOf(const std::string& id) { return PopupHoverIdentity{id, nullptr}; }

    ManualClock clock;
    ManualExecutor main{clock};
    RecordingPanel panel;
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    std::vector<std::pair<std::string, std::string>> detailLoads;
    std::function<void(std::optional<LinkFetchedMetadata>)> pendingLoad;
    std::unique_ptr<HoverSidePanelController> controller = std::make_unique<HoverSidePanelController>(
        main, panel,
        [this](const std::string& id, const std::string& url, auto done) {
            detailLoads.emplace_back(id, url);
            pendingLoad = std::move(done);
        },
        defaults.get());
    std::vector<Identity> identities;
};

TEST_F(SidePanelControllerTest, ShowsMovesBetweenRowsAndPublishesEachIdentityOnce) {
    report(clipPayload("a"));
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(panel.frame, (PopupRect{{1166, 320}, {338, 180}}));
    ASSERT_EQ(panel.installed.size(), 1u);
    EXPECT_EQ(panel.installed[0].arrowEdge, PopupHoverSidePlacement::ArrowEdge::leading);
    EXPECT_EQ(panel.installed[0].availableCardWidth, 328);
    EXPECT_EQ(panel.measured.size(), 1u) << "a card given its full width is measured once";
    EXPECT_TRUE(PopupHoverPreview::isQuickReshowActive);

    report(clipPayload("a"));
    EXPECT_EQ(panel.installed.size(), 1u) << "the same payload at the same popup frame redraws nothing";

    report(clipPayload("b", 200));
    EXPECT_EQ(panel.installed.size(), 2u);
    EXPECT_EQ(panel.hides, 0) << "replaced, never hidden in between";
    EXPECT_EQ(identities, (std::vector<Identity>{idOf("a"), idOf("b")}));

    panel.parent = PopupRect{{700, 290}, {400, 500}};
    report(clipPayload("b", 200));
    EXPECT_EQ(panel.installed.size(), 3u) << "a moved popup lays the card out anew";
    EXPECT_EQ(panel.frame.origin.x, 1106);
}

TEST_F(SidePanelControllerTest, TheBridgeKeepsTheCardWhileThePointerTravelsIntoIt) {
    report(clipPayload("a"));
    report(std::nullopt);
    EXPECT_TRUE(controller->isBridging());
    main.advance(139ms);
    controller->handleCalloutPointerHover(true);
    main.advance(1s);
    EXPECT_TRUE(panel.visible) << "entering the card within 140 ms keeps it";
    EXPECT_TRUE(controller->presentedPayload().has_value());

    controller->handleCalloutPointerHover(false);
    main.advance(79ms);
    EXPECT_TRUE(panel.visible);
    main.advance(1ms);
    EXPECT_FALSE(panel.visible) << "leaving the card for empty space dismisses it 80 ms later";
    EXPECT_FALSE(PopupHoverPreview::isQuickReshowActive);
    EXPECT_EQ(identities, (std::vector<Identity>{idOf("a"), std::nullopt}));
}

TEST_F(SidePanelControllerTest, LeavingTheRowWithoutReachingTheCardDismissesAfter140Milliseconds) {
    report(clipPayload("a"));
    report(std::nullopt);
    main.advance(139ms);
    EXPECT_TRUE(panel.visible);
    main.advance(1ms);
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(identities.back(), std::nullopt);

    // Leaving the card for another row keeps it until that row reports.
    report(clipPayload("a"));
    controller->handleCalloutPointerHover(true);
    report(std::nullopt);
    report(clipPayload("b"));
    controller->handleCalloutPointerHover(false);
    main.advance(1s);
    EXPECT_TRUE(panel.visible);
    EXPECT_EQ(controller->presentedPayload()->itemID, "b");
}

TEST_F(SidePanelControllerTest, EmptyAndSuppressedReports) {
    report(std::nullopt);
    EXPECT_EQ(identities, (std::vector<Identity>{}));
    EXPECT_FALSE(PopupHoverPreview::isQuickReshowActive);

    report(clipPayload("a"));
    report(clipPayload("b"), true);
    EXPECT_FALSE(panel.visible) << "suppressed: hidden";
    EXPECT_EQ(identities.back(), idOf("b")) << "but the identity still goes out";

    controller->handleCalloutPointerHover(true);
    const auto published = identities.size();
    report(std::nullopt, true);
    EXPECT_EQ(identities.size(), published) << "nothing published while the pointer is in the card";

    controller->handleCalloutPointerHover(false);
    report(std::nullopt, true);
    EXPECT_EQ(identities.back(), std::nullopt);
}

TEST_F(SidePanelControllerTest, ImageIdentitiesAreTheImageObjects) {
    auto image = [](std::shared_ptr<const void> object) {
        PopupHoverPreviewPayload payload = clipPayload("img");
        payload.content.kind = PopupHoverPreviewPayload::Kind::image;
        payload.content.image = std::move(object);
        return payload;
    };
    const auto first = std::make_shared<const int>(1);
    const auto second = std::make_shared<const int>(1);
    report(image(first));
    report(image(second));
    ASSERT_EQ(identities.size(), 2u);
    EXPECT_NE(identities[0], identities[1]) << "equal pixels, different objects: different cards";
}

TEST_F(SidePanelControllerTest, DeclinesRowsOutsideThePopupAndHiddenParents) {
    struct Case {
        const char* name;
        PopupHoverRowFrame row;
        bool parentShown;
    };
    const std::vector<Case> cases = {
        {"zero height", {0, 100, 400, 0}, true},
        {"above the top", {0, -40, 400, 40}, true},
        {"below the popup", {0, 500, 400, 40}, true},
        {"hidden popup", {0, 100, 400, 40}, false},
    };
    for (const auto& c : cases) {
        report(clipPayload("ok"));
        ASSERT_TRUE(panel.visible) << c.name;
        panel.parent = c.parentShown ? std::optional<PopupRect>(PopupRect{{760, 290}, {400, 500}}) : std::nullopt;
        auto payload = clipPayload("declined");
        payload.rowFrame = c.row;
        report(payload);
        EXPECT_FALSE(panel.visible) << c.name;
        EXPECT_FALSE(controller->presentedPayload().has_value()) << c.name;
        EXPECT_EQ(identities.back(), idOf("declined")) << c.name;
        panel.parent = PopupRect{{760, 290}, {400, 500}};
    }
}

TEST_F(SidePanelControllerTest, NarrowCardsAreMeasuredAgainAtTheirWidth) {
    panel.parent = PopupRect{{114, 290}, {1542, 500}};
    report(clipPayload("a"));
    ASSERT_EQ(panel.measured.size(), 2u);
    EXPECT_EQ(panel.measured[1].availableCardWidth, 240);
    EXPECT_EQ(panel.installed.back().availableCardWidth, 240);
    EXPECT_EQ(panel.frame.size.width, 250);
}

TEST_F(SidePanelControllerTest, ScrollHideAndTearDown) {
    controller->dismissFromScroll();
    EXPECT_TRUE(identities.empty()) << "nothing shown, nothing to dismiss";
    report(clipPayload("a"));
    controller->dismissFromScroll();
    EXPECT_FALSE(panel.visible);
    EXPECT_EQ(identities.back(), std::nullopt);

    report(clipPayload("a"));
    controller->tearDown();
    EXPECT_FALSE(panel.visible);
    EXPECT_TRUE(panel.closed);
}

TEST_F(SidePanelControllerTest, CardActionsHideFirstOnlyForEditAndDetails) {
    std::vector<std::string> performed;
    controller->onAction = [&](const HoverCardAction& action, const std::string& id) {
        performed.push_back(id + (panel.visible ? ":shown" : ":hidden") +
                            (action.kind == HoverCardAction::Kind::edit ? ":edit" : ":copy"));
    };
    controller->onShowDetails = [&](const std::string& id) {
        performed.push_back(id + (panel.visible ? ":shown" : ":hidden"));
    };
    std::vector<std::string> opened;
    controller->openLink = [&](const std::string& url) { opened.push_back(url); };

    report(clipPayload("a"));
    panel.cardActions.perform({HoverCardAction::Kind::copy, false}, "a");
    panel.cardActions.perform({HoverCardAction::Kind::edit, false}, "a");
    report(clipPayload("a"));
    panel.cardActions.show("a");
    EXPECT_EQ(performed, (std::vector<std::string>{"a:shown:copy", "a:hidden:edit", "a:hidden"}));

    panel.cardActions.open("https://example.com/page");
    panel.cardActions.open("javascript:alert(1)");
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/page"})) << "only addresses the link policy opens";

    controller.reset();
    panel.cardActions.show("a");
    panel.cardActions.load();
    EXPECT_EQ(performed.size(), 3u) << "a released controller leaves the callbacks inert";
}

TEST_F(SidePanelControllerTest, LoadingDetailsShowsLoadingThenTheResultUnlessTheUserMovedOn) {
    report(linkPayload("l", "https://example.com/a/b"));
    ASSERT_TRUE(panel.installed.back().content.linkCard->offersLoadDetails(*defaults));
    panel.cardActions.load();
    ASSERT_EQ(detailLoads.size(), 1u);
    EXPECT_EQ(detailLoads[0], (std::pair<std::string, std::string>{"l", "https://example.com/a/b"}));
    EXPECT_TRUE(panel.installed.back().content.linkCard->isLoading);

    pendingLoad(std::nullopt);
    const auto& card = *panel.installed.back().content.linkCard;
    EXPECT_FALSE(card.isLoading);
    EXPECT_TRUE(card.detailsUnavailable) << "a fetch that gave nothing says so";

    report(linkPayload("m", "https://example.com/c"));
    panel.cardActions.load();
    report(clipPayload("other"));
    const auto installs = panel.installed.size();
    LinkFetchedMetadata fetched;
    fetched.title = "Fetched";
    pendingLoad(fetched);
    EXPECT_EQ(panel.installed.size(), installs) << "a late result does not touch the new card";
    EXPECT_EQ(controller->presentedPayload()->itemID, "other");
}

TEST_F(SidePanelControllerTest, WithAutomaticPreviewsOnALinkCardLoadsItsDetailsOnceWithoutAsking) {
    defaults->set(LinkHoverPreviewPreferences::key, true);
    report(linkPayload("l", "https://example.com/a/b"));
    ASSERT_EQ(detailLoads.size(), 1u);
    EXPECT_EQ(detailLoads[0], (std::pair<std::string, std::string>{"l", "https://example.com/a/b"}));
    EXPECT_TRUE(panel.installed.back().content.linkCard->isLoading);
    EXPECT_FALSE(panel.installed.back().content.linkCard->offersLoadDetails(*defaults)) << "nothing to click";

    // The row reporting the same link again starts no second load.
    report(linkPayload("l", "https://example.com/a/b"));
    EXPECT_EQ(detailLoads.size(), 1u);
    LinkFetchedMetadata fetched;
    fetched.title = "Fetched title";
    pendingLoad(fetched);
    EXPECT_TRUE(panel.installed.back().content.linkCard->hasFetchedDetails);

    // A link that may not be fetched at all is never asked for.
    report(linkPayload("m", "https://127.0.0.1/admin"));
    report(linkPayload("n", "https://example.com/reset?token=abcdef0123456789abcdef0123456789"));
    EXPECT_EQ(detailLoads.size(), 1u);

    // Off again: only the user's click loads.
    defaults->set(LinkHoverPreviewPreferences::key, false);
    report(linkPayload("o", "https://example.com/c"));
    EXPECT_EQ(detailLoads.size(), 1u);
}

// The road of one card: the row's tracker reports the pointer, the row waits
// 700 ms (120 ms once a card is up), the controller shows the card and
// dismisses it 140 ms after the pointer left.
TEST_F(SidePanelControllerTest, FromTheRowTrackerToTheCardInVirtualTime) {
    PopupRowHoverPreview::Services services;
    services.main = &main;
    auto rows = std::make_unique<PopupRowHoverPreview>(
        services, [this](const std::optional<PopupHoverPreviewPayload>& payload) { report(payload); });
    rows->setRow({clip("a", 10), {}, false});
    auto second = std::make_unique<PopupRowHoverPreview>(
        services, [this](const std::optional<PopupHoverPreviewPayload>& payload) { report(payload); });
    second->setRow({clip("b", 10), {}, false});

    double rowY = 100;
    PopupHoverRowTracker tracker(main, [&] {
        PopupHoverRowTracker::Hierarchy hierarchy;
        hierarchy.hasWindow = true;
        hierarchy.trackerRect = PopupRect{{0, rowY}, {400, 40}};
        return hierarchy;
    });
    tracker.setCallbacks([&](bool inside, PopupHoverRowFrame frame) { rows->hoverChanged(inside, frame); },
                         [&](PopupHoverRowFrame frame) { rows->frameChanged(frame); });

    tracker.pointerEntered();
    main.advance(699ms);
    EXPECT_FALSE(panel.visible);
    main.advance(1ms);
    ASSERT_TRUE(panel.visible);
    ASSERT_TRUE(panel.installed.back().content.clipCard);
    EXPECT_EQ(panel.installed.back().content.clipCard->body.excerpt, "text of a");

    rowY = 120;
    tracker.geometryChanged();
    tracker.geometryChanged();
    main.runUntilIdle();
    EXPECT_EQ(controller->presentedPayload()->rowFrame.y, 120) << "the moved row re-points the card";

    tracker.pointerExited();
    second->hoverChanged(true, PopupHoverRowFrame{0, 160, 400, 40});
    main.advance(119ms);
    EXPECT_EQ(controller->presentedPayload()->itemID, "a") << "kept over the bridge";
    main.advance(1ms);
    EXPECT_EQ(controller->presentedPayload()->itemID, "b") << "the next row re-shows after 120 ms";

    second->hoverChanged(false);
    main.advance(140ms);
    EXPECT_FALSE(panel.visible);
    EXPECT_FALSE(PopupHoverPreview::isQuickReshowActive);
}

// A row covered for a secret (or while the screen is shared) never hands a
// card up, so no card shows its text; uncovered, it does.
TEST_F(SidePanelControllerTest, ASecretRowShowsNoCard) {
    PopupRowHoverPreview::Services services;
    services.main = &main;
    PopupRowHoverPreview row(services,
                             [this](const std::optional<PopupHoverPreviewPayload>& payload) { report(payload); });
    VelmoraItem secret = clip("s", 10);
    secret.content = "ghp_0123456789abcdefghijklmnopqrstuvwxyzAB";
    row.setRow({secret, {}, true});
    row.hoverChanged(true, PopupHoverRowFrame{0, 100, 400, 40});
    main.advance(2s);
    EXPECT_FALSE(panel.visible);
    EXPECT_TRUE(panel.installed.empty());

    row.setRow({secret, {}, false});
    main.advance(2s);
    EXPECT_TRUE(panel.visible) << "revealed, the row prepares its card again";
    row.setRow({secret, {}, true});
    main.advance(1s);
    EXPECT_FALSE(panel.visible) << "covered again, the card goes";
}

TEST(PopupHoverRowTrackerFrames, FlippedUnflippedAndContainerRules) {
    struct Case {
        const char* name;
        PopupHoverRowTracker::Hierarchy hierarchy;
        PopupHoverRowFrame expected;
    };
    using H = PopupHoverRowTracker::Hierarchy;
    const std::vector<Case> cases = {
        {"flipped content", H{true, true, 500, PopupRect{{8, 40}, {300, 30}}, std::nullopt}, {8, 40, 300, 30}},
        {"unflipped content", H{true, false, 500, PopupRect{{8, 430}, {300, 30}}, std::nullopt}, {8, 40, 300, 30}},
        {"no window", H{false, true, 500, PopupRect{{8, 40}, {300, 30}}, std::nullopt}, {}},
        {"zero-size tracker over a row",
         H{true, true, 500, {}, H::Superview{PopupRect{{0, 88}, {340, 44}}}},
         {0, 88, 340, 44}},
        {"zero-size tracker over a container", H{true, true, 500, {}, H::Superview{PopupRect{{0, 0}, {340, 200}}}}, {}},
        {"zero-size tracker over a scroll view",
         H{true, true, 500, {}, H::Superview{PopupRect{{0, 88}, {340, 44}}, false, true, false}},
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PopupHoverRowTracker::computeRowFrameInPopup(c.hierarchy), c.expected) << c.name;
}

TEST(PopupHoverRowTrackerEvents, ReportsFrameChangesOnceAndEndsAHoverWhenTheRowGoes) {
    ManualExecutor main;
    PopupHoverRowTracker::Hierarchy hierarchy{true, true, 500, PopupRect{{0, 40}, {300, 30}}, std::nullopt};
    PopupHoverRowTracker tracker(main, [&] { return hierarchy; });
    std::vector<std::pair<bool, PopupHoverRowFrame>> hovers;
    std::vector<PopupHoverRowFrame> frames;
    tracker.setCallbacks([&](bool inside, PopupHoverRowFrame frame) { hovers.emplace_back(inside, frame); },
                         [&](PopupHoverRowFrame frame) { frames.push_back(frame); });

    tracker.pointerMoved();
    tracker.pointerMoved();
    EXPECT_EQ(hovers.size(), 1u) << "a move while outside counts as entering, once";

    hierarchy.trackerRect.origin.y = 60;
    tracker.geometryChanged();
    tracker.geometryChanged();
    EXPECT_TRUE(frames.empty()) << "delivered after the layout pass";
    main.runUntilIdle();
    EXPECT_EQ(frames, (std::vector<PopupHoverRowFrame>{{0, 60, 300, 30}}));

    hierarchy.trackerRect.origin.y = -30;
    tracker.geometryChanged();
    main.runUntilIdle();
    EXPECT_EQ(frames.size(), 1u) << "a row above the popup's top reports nothing";

    tracker.removedFromWindow();
    tracker.removedFromWindow();
    main.runUntilIdle();
    ASSERT_EQ(hovers.size(), 2u);
    EXPECT_EQ(hovers[1], (std::pair<bool, PopupHoverRowFrame>{false, {}}));
}

} // namespace
} // namespace velmora::testing
