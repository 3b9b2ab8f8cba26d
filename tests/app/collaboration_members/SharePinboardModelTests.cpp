/*
 * Drives SharePinboardModel with a CollaborationManager, the fixture's clock and two hooks, one
 * that draws the number behind the share code and one that receives copied text. A test builds a
 * model through sheet(), runs its asynchronous calls with run(), and then reads back the state,
 * the alert, the rows and the copies that the hook recorded. Links live in the manager, so two
 * models over the same manager see each other's links until one of them loads its own list. Most
 * link tests need a signed-in user first, because creating a link without one is refused.
 */
#include "app/collaboration/SharePinboardModel.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "tests/app/collaboration_members/MembersFixture.hpp"

#include <cctype>
#include <functional>

namespace velmora::testing::collaboration_members {
namespace share_pinboard_model_tests {

// One call of the copy hook: the text handed over and whether the model asked for it to be
// concealed. The defaulted comparison lets a test compare a whole vector of copies, so an extra or
// missing call fails as well as a wrong text.
struct Copy {
    std::string text;
    bool concealed;
    bool operator==(const Copy&) const = default;
};

class SharePinboardModelTest : public MembersFixture {
protected:
    // Builds a model whose copy hook writes into this fixture. A null manager is accepted and
    // stands for a missing collaboration service. When draw is left empty the model has to find
    // its own random number, which the share code test relies on for its second half.
    std::shared_ptr<SharePinboardModel> sheet(const SharedPinboard& pinboard, CollaborationManager* over,
                                              SharePinboardModel::DrawBelow draw = {}) {
        SharePinboardModel::Sources sources;
        sources.collaborationManager = over;
        sources.clock = &clock;
        // The hook records the text before it answers, so a refused copy still shows up in copies.
        // It reads copyWorks at the time of the call, which lets a test flip the outcome between
        // two copies on the same model.
        sources.copy = [this](const std::string& text, bool conceal) {
            copies.push_back({text, conceal});
            return copyWorks;
        };
        sources.draw = std::move(draw);
        return SharePinboardModel::make(pinboard, std::move(sources));
    }
    std::vector<Copy> copies;
    bool copyWorks = true;
};

// The title for copying the code has no value until appear() has drawn one, so a model that was
// just made has nothing to offer for copying.
TEST_F(SharePinboardModelTest, OpensAllowingEditsUntilSevenCalendarDaysOnWithNoCodeYet) {
    auto model = sheet(pinboardBy(ada), manager.get());
    EXPECT_TRUE(model->state().allowEdit);
    EXPECT_EQ(model->state().expirationDate, PinboardInvitation::sevenCalendarDaysAfter(now()));
    EXPECT_FALSE(model->copyShareCodeTitle().has_value());
    EXPECT_FALSE(model->state().isSharing);
    EXPECT_FALSE(model->errorAlert().isShown);
}

TEST_F(SharePinboardModelTest, EachAppearanceDrawsASixDigitCodeThatNeverStartsWithZero) {
    // The code is the drawn number plus 100000. With a bound of 900000 the draw runs from 0 to
    // 899999, so the codes run from 100000 to 999999: six digits with no leading zero and no
    // padding needed. The cases take both ends and 42, which gives 100042.
    const std::vector<std::pair<std::uint32_t, std::string>> cases{{0, "100000"}, {42, "100042"}, {899999, "999999"}};
    for (const auto& [drawn, code] : cases) {
        std::uint32_t askedBound = 0;
        auto model = sheet(pinboardBy(ada), manager.get(), [&, value = drawn](std::uint32_t bound) {
            askedBound = bound;
            return value;
        });
        run(model->appear());
        EXPECT_EQ(askedBound, 900000u);
        EXPECT_EQ(model->state().shareCode, code);
        EXPECT_EQ(model->copyShareCodeTitle(), "Copy Share Code: " + code);
        model->copyShareCode();
        // The share code is copied unconcealed, unlike the link, which the next test expects to be
        // concealed.
        EXPECT_EQ(copies.back(), (Copy{code, false}));
    }

    // With no draw hook the result can't be predicted, so only the shape of the code is checked,
    // over twenty appearances of one model. The size is asserted first because the loop body then
    // reads the first character.
    auto drawnBySystem = sheet(pinboardBy(ada), manager.get());
    for (int appearance = 0; appearance < 20; ++appearance) {
        run(drawnBySystem->appear());
        const std::string& code = drawnBySystem->state().shareCode;
        ASSERT_EQ(code.size(), 6u);
        EXPECT_NE(code[0], '0');
        // The cast is needed because std::isdigit is undefined for negative values, which a plain
        // char may hold.
        for (const char digit : code) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(digit))) << code;
    }
}

TEST_F(SharePinboardModelTest, ANewLinkCarriesTheChosenRightsAndIsCopiedConcealed) {
    struct Case {
        bool allowEdit;
        std::set<Permission> permissions;
        std::string_view badge;
        std::string_view color;
    };
    const std::vector<Case> cases{
        {true, {Permission::read, Permission::write}, "Edit", "orange"},
        {false, {Permission::read}, "View", "blue"},
    };
    signIn(ada);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.badge);
        const SharedPinboard pinboard = pinboardBy(ada);
        auto model = sheet(pinboard, manager.get());
        model->setAllowEdit(c.allowEdit);
        // One day before the clock's present time. The test expects the link to be made with
        // exactly this date, which shows that the model passes a past date on unchanged.
        const Date expiry = now().addingTimeInterval(-86400);
        model->setExpirationDate(expiry);
        // Emptied for each case so that the comparison below can demand exactly one copy per link.
        copies.clear();

        run(model->shareLink());

        EXPECT_FALSE(model->state().isSharing);
        EXPECT_FALSE(model->errorAlert().isShown);
        // Both cases share one manager, so in the second round the list may still hold the first
        // link. The test therefore looks at the last entry, and asserts that there is one before
        // calling back().
        const auto shares = model->activeShares();
        ASSERT_FALSE(shares.empty());
        const CollaborationShare& made = shares.back();
        EXPECT_EQ(made.pinboardId, pinboard.id);
        EXPECT_EQ(made.permissions, c.permissions);
        EXPECT_EQ(made.expirationDate, expiry);
        ASSERT_TRUE(made.url.has_value());
        EXPECT_EQ(model->state().shareURL, made.url);
        EXPECT_EQ(copies, (std::vector<Copy>{{*made.url, true}}));
        const auto rows = model->activeShareRows("en_US", "UTC");
        EXPECT_EQ(rows.back().shareID, made.shareID);
        EXPECT_EQ(rows.back().badgeText, c.badge);
        EXPECT_EQ(rows.back().badgeColor, c.color);
        // Locale and time zone match those given to activeShareRows(), so the expected text
        // doesn't depend on the machine's settings.
        const DateFormatter shortDate(DateFormatter::Style::shortStyle, DateFormatter::Style::none, "en_US", "UTC");
        EXPECT_EQ(rows.back().expiresText, "Expires: " + shortDate.format(expiry));
    }
}

TEST_F(SharePinboardModelTest, ARefusedLinkShowsWhyAndCopiesNothing) {
    struct Case {
        const char* name;
        std::function<CollaborationManager*()> arrange;
        std::string message;
    };
    // Declared outside the loop so that the manager made by one case outlives the model that holds
    // a plain pointer to it.
    std::shared_ptr<CollaborationManager> withoutCloud;
    const std::vector<Case> cases{
        {"sharing off by policy",
         [&] {
             signIn(ada);
             policy.isEnabled = true;
             policy.allowSharing = false;
             return manager.get();
         },
         "Sharing is disabled by admin policy"},
        {"nobody signed in", [&] { return manager.get(); }, "User not initialized"},
        {"no cloud container",
         [&] {
             withoutCloud = make(std::nullopt);
             withoutCloud->setCurrentUser(ada);
             return withoutCloud.get();
         },
         "CloudKit is not available"},
        {"no collaboration service", [] { return nullptr; }, "CloudKit is not available"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts signed out and under a default policy. Otherwise the sign-in and the
        // sharing ban of the first case would carry over, and "nobody signed in" would be refused
        // for the wrong reason. The case's own arrange() runs after this reset.
        manager->setCurrentUser(std::nullopt);
        policy = AdminPolicy();
        auto model = sheet(pinboardBy(ada), c.arrange());

        run(model->shareLink());

        EXPECT_FALSE(model->state().isSharing);
        EXPECT_TRUE(model->shareLinkButton().isEnabled);
        EXPECT_FALSE(model->state().shareURL.has_value());
        const auto alert = model->errorAlert();
        EXPECT_TRUE(alert.isShown);
        EXPECT_EQ(alert.title, "Share Error");
        EXPECT_EQ(alert.message, "Failed to create share: " + c.message);
        model->acknowledgeError();
        EXPECT_FALSE(model->errorAlert().isShown);
    }
    // Checked after the loop and without clearing in between, so one stray copy in any of the four
    // cases fails here.
    EXPECT_TRUE(copies.empty());
    EXPECT_TRUE(manager->activeShares().empty());
}

TEST_F(SharePinboardModelTest, RevokingDropsTheLinkAndAnUnknownOneIsReported) {
    signIn(ada);
    const SharedPinboard pinboard = pinboardBy(ada);
    auto model = sheet(pinboard, manager.get());
    run(model->shareLink());
    run(model->shareLink());
    ASSERT_EQ(model->activeShares().size(), 2u);
    // Both links are kept as copies, since the list they come from changes with the revocation
    // below while the test still needs their ids.
    const CollaborationShare first = model->activeShares().front();
    const CollaborationShare second = model->activeShares().back();

    run(model->revokeShare(first));
    ASSERT_EQ(model->activeShares().size(), 1u);
    EXPECT_EQ(model->activeShares().front().id, second.id);
    EXPECT_FALSE(model->errorAlert().isShown);

    // Revoking the same link again stands for an unknown one: the alert appears and the remaining
    // link is untouched.
    run(model->revokeShare(first));
    EXPECT_EQ(model->errorAlert().message, "Failed to revoke share: Pinboard not found");
    EXPECT_EQ(model->activeShares().size(), 1u);
}

TEST_F(SharePinboardModelTest, TheListShowsOnlyThisPinboardsLiveLinksOnceLoaded) {
    signIn(ada);
    const SharedPinboard pinboard = pinboardBy(ada);
    const SharedPinboard other = pinboardBy(ada, "Other");
    auto elsewhere = sheet(other, manager.get());
    run(elsewhere->shareLink());
    auto model = sheet(pinboard, manager.get());
    run(model->shareLink());
    // Before loading, the model shows the manager's whole list, including the link made for the
    // other pinboard. After appear() the count falls from 2 to 1.
    EXPECT_EQ(model->activeShares().size(), 2u);

    run(model->appear());

    ASSERT_EQ(model->activeShares().size(), 1u);
    EXPECT_EQ(model->activeShares().front().pinboardId, pinboard.id);
}

TEST_F(SharePinboardModelTest, ThePinboardLineCountsItemsAndShowsOnlyADescriptionWithText) {
    struct Case {
        std::optional<std::string> description;
        std::size_t items;
        std::optional<std::string> shown;
        std::string count;
    };
    const std::vector<Case> cases{
        {std::nullopt, 0, std::nullopt, "0 items"},
        {"", 1, std::nullopt, "1 items"},
        {"Weekly dinners", 3, "Weekly dinners", "3 items"},
    };
    for (const auto& c : cases) {
        SharedPinboard pinboard = pinboardBy(ada);
        pinboard.description = c.description;
        // The numbered suffix keeps the ids distinct, so three items give clip-0, clip-1 and
        // clip-2 and the text "3 items". The wording isn't adapted to the singular: one item reads
        // "1 items".
        for (std::size_t i = 0; i < c.items; ++i) pinboard.itemIds.insert("clip-" + std::to_string(i));
        const auto info = sheet(pinboard, nullptr)->pinboardInfo();
        EXPECT_EQ(info.name, "Recipes");
        EXPECT_EQ(info.description, c.shown);
        EXPECT_EQ(info.itemCountText, c.count);
    }
}

TEST_F(SharePinboardModelTest, ACopyThatDoesNotReachTheClipboardAndTheQRCodeSaySoUntilDismissed) {
    struct Case {
        const char* name;
        bool hookGiven;
        bool hookWorks;
        std::function<void(SharePinboardModel&)> act;
        std::optional<std::string_view> notice;
    };
    const auto copyCode = [](SharePinboardModel& model) { model.copyShareCode(); };
    const auto showQR = [](SharePinboardModel& model) { model.showQRCode(); };
    const std::vector<Case> cases{
        {"code copied", true, true, copyCode, std::nullopt},
        {"copy refused", true, false, copyCode, SharePinboardModel::copyFailedNotice},
        {"no copy hook", false, false, copyCode, SharePinboardModel::copyFailedNotice},
        {"link copy refused", true, false, [this](SharePinboardModel& model) { run(model.shareLink()); },
         SharePinboardModel::copyFailedNotice},
        {"QR code", true, true, showQR, SharePinboardModel::qrCodeUnavailableNotice},
    };
    signIn(ada);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        copyWorks = c.hookWorks;
        auto model = sheet(pinboardBy(ada), manager.get());
        // sheet() fills in the copy hook on every call, so the case without one has to build its
        // own sources.
        if (!c.hookGiven) {
            SharePinboardModel::Sources sources;
            sources.collaborationManager = manager.get();
            sources.clock = &clock;
            model = SharePinboardModel::make(pinboardBy(ada), std::move(sources));
        }
        // Draws the code first, so that the copy cases have something to copy. The counter is
        // created afterwards and therefore measures only what the action itself announces.
        run(model->appear());
        Announcements told(*model);
        c.act(*model);
        EXPECT_EQ(model->state().notice, c.notice);
        EXPECT_GT(told.count, 0);
        model->dismissNotice();
        EXPECT_FALSE(model->state().notice.has_value());
    }

    copyWorks = false;
    auto model = sheet(pinboardBy(ada), manager.get());
    run(model->appear());
    model->copyShareCode();
    ASSERT_TRUE(model->state().notice.has_value());
    copyWorks = true;
    model->copyShareCode();
    EXPECT_FALSE(model->state().notice.has_value()) << "a copy that works clears the earlier failure";
}

} // namespace share_pinboard_model_tests
} // namespace velmora::testing::collaboration_members
