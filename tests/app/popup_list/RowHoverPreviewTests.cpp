// A row's hover preview in virtual time: the delays, what it reports and
// when, the blocked rule, the kind of card and the default card details.

#include "app/popup/list/PopupItemRowInputs.hpp"
#include "app/popup/list/PopupRowHoverPreview.hpp"
#include "platform/runtime/ManualClock.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using namespace std::chrono_literals;
using Kind = PopupRowHoverPreview::Kind;
using ActionKind = HoverCardAction::Kind;

// Time moves only when a test advances main, so delays are checked to the millisecond without
// waiting. The services and the report callback write into the members, where an empty entry in
// reports means that the card is withdrawn.
class RowHoverPreviewTest : public ::testing::Test {
protected:
    // The flag is static and shared by all previews. Left on, it would cut the delay of a later
    // test from 700 to 120 milliseconds.
    void TearDown() override { PopupHoverPreview::isQuickReshowActive = false; }

    // Builds a preview that already has its row, so a test can hover at once. Several previews
    // made in one test share the same reports and load lists.
    std::unique_ptr<PopupRowHoverPreview> makePreview(VelmoraItem item, PopupRowShape shape = {},
                                                      bool blocked = false) {
        PopupRowHoverPreview::Services services;
        services.main = &main;
        // Keeps the callback instead of answering, so the test decides when the image arrives. A
        // newer load replaces the callback held before.
        services.loadImage = [this](const std::string& id, auto done) {
            imageLoads.push_back(id);
            pendingImage = std::move(done);
        };
        // Answers within the call, unlike the image load, so a file card needs no further step
        // from the test.
        services.readFileURLs = [this](const std::string& id, auto done) {
            payloadReads.push_back(id);
            done(fileURLsInPayload);
        };
        // Taken over here, so a test that wants its own builder must set it before calling
        // makePreview(). Otherwise the function is empty and the default details are used.
        services.metadataBuilder = builder;
        auto preview = std::make_unique<PopupRowHoverPreview>(
            std::move(services), [this](const std::optional<PopupHoverPreviewPayload>& payload) { reports.push_back(payload); });
        preview->setRow({std::move(item), std::move(shape), blocked});
        return preview;
    }

    // Frames of rows in the popup's content space.
    static PopupHoverRowFrame frameAt(double y) { return {8, y, 340, 44}; }

    // Must stay above main, which is constructed from it.
    ManualClock clock;
    ManualExecutor main{clock};
    std::vector<std::optional<PopupHoverPreviewPayload>> reports;
    std::vector<std::string> imageLoads;
    std::vector<std::string> payloadReads;
    std::vector<std::string> fileURLsInPayload;
    std::function<void(PopupRowHoverPreview::Image, std::optional<PopupSize>)> pendingImage;
    PopupHoverMetadataBuilder builder;
};

// The delay has to pass in one unbroken hover, and a withdrawal is reported only if a card was
// reported first. That is why leaving after 650 ms stays silent, while leaving after the card
// gives exactly one empty report.
TEST_F(RowHoverPreviewTest, ARowReportsOnlyAfterThePointerRested700MillisecondsAndNoneOnceWhenItLeaves) {
    auto preview = makePreview(clip("a", 10));
    preview->hoverChanged(true, frameAt(100));
    main.advance(650ms);
    preview->hoverChanged(false);
    // Runs far past the 700 ms mark, so a wait that survived the pointer's leaving would show up
    // here.
    main.advance(2s);
    EXPECT_TRUE(reports.empty()) << "a pointer that left after 650 ms reports nothing, not even none";

    preview->hoverChanged(true, frameAt(100));
    // Stops one millisecond short. The 650 ms of the earlier hover do not count, or the card would
    // already be up.
    main.advance(699ms);
    EXPECT_TRUE(reports.empty());
    main.advance(1ms);
    ASSERT_EQ(reports.size(), 1u);
    ASSERT_TRUE(reports[0].has_value());
    EXPECT_EQ(reports[0]->itemID, "a");
    EXPECT_EQ(reports[0]->content.kind, PopupHoverPreviewPayload::Kind::clip);
    EXPECT_EQ(reports[0]->content.text, "text of a");
    EXPECT_EQ(reports[0]->rowFrame, frameAt(100));

    // The same hover reported again (the second hover source) changes nothing.
    preview->hoverChanged(true, frameAt(100));
    preview->hoverChanged(false);
    // The second leave stands for another hover source reporting the same thing. The count must
    // still end at 2.
    preview->hoverChanged(false);
    main.advance(2s);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].has_value());
}

// The flag stands for a card being up and is set before the hover, when the delay is chosen.
// Nothing comes at 119 ms and the card comes at 120.
TEST_F(RowHoverPreviewTest, WhileACardIsUpTheNextRowWaitsOnly120Milliseconds) {
    PopupHoverPreview::isQuickReshowActive = true;
    auto preview = makePreview(clip("b", 10));
    preview->hoverChanged(true, frameAt(150));
    main.advance(119ms);
    EXPECT_TRUE(reports.empty());
    main.advance(1ms);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].has_value());
}

// Blocking has two effects: a blocked row never begins, and a row whose card is showing takes it
// back within setRow(), before the clock moves.
TEST_F(RowHoverPreviewTest, ABlockedRowNeverReportsAndARowThatBecomesBlockedWithdrawsItsCardAtOnce) {
    auto blocked = makePreview(clip("secret", 10), {}, true);
    blocked->hoverChanged(true, frameAt(0));
    main.advance(5s);
    // A second hover with a different frame must not get round the block by looking like a new
    // hover.
    blocked->hoverChanged(true, frameAt(10));
    main.advance(5s);
    EXPECT_TRUE(reports.empty());

    auto preview = makePreview(clip("c", 10));
    preview->hoverChanged(true, frameAt(50));
    main.advance(700ms);
    ASSERT_EQ(reports.size(), 1u);
    preview->setRow({clip("c", 10), {}, true});
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].has_value()) << "none at once, without waiting";
    // Unblocked while still hovered: prepared again, with the delay.
    preview->setRow({clip("c", 10), {}, false});
    // The wait starts anew when the block is lifted and takes the full 700 ms, although the
    // pointer never left the row.
    main.advance(699ms);
    EXPECT_EQ(reports.size(), 2u);
    main.advance(1ms);
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_TRUE(reports[2].has_value());
}

// Each case starts from fresh inputs and changes only what it names, so each of the five blocking
// states is shown to be enough alone. Being selected hides nothing and therefore does not block.
TEST_F(RowHoverPreviewTest, TheBlockedRuleCoversEveryMaskedStateAndRenaming) {
    struct Case {
        const char* name;
        std::function<void(PopupItemRowInputs&)> set;
        bool blocked;
    };
    const std::vector<Case> cases = {
        {"plain", [](auto&) {}, false},
        {"redacted", [](auto& in) { in.isRedacted = true; }, true},
        {"secret", [](auto& in) { in.isSecret = true; }, true},
        {"screen shared", [](auto& in) { in.isScreenObscured = true; }, true},
        {"awaiting scan", [](auto& in) { in.isAwaitingScan = true; }, true},
        {"renaming", [](auto& in) { in.isRenaming = true; }, true},
        {"selected and multi-selected", [](auto& in) { in.isSelected = in.isMultiSelected = true; }, false},
    };
    for (const auto& c : cases) {
        PopupItemRowInputs inputs;
        c.set(inputs);
        EXPECT_EQ(PopupRowHoverPreview::isBlocked(inputs), c.blocked) << c.name;
    }
}

// Once the card is up, a moved row reports at once and without a new delay, so the card can follow
// it. Equal frames are dropped whether they come from frameChanged() or from hoverChanged().
TEST_F(RowHoverPreviewTest, AFrameChangeReportsTheCardAgainOnceAndAnUnchangedFrameReportsNothing) {
    auto preview = makePreview(clip("d", 10));
    preview->hoverChanged(true, frameAt(100));
    main.advance(700ms);
    ASSERT_EQ(reports.size(), 1u);
    preview->frameChanged(frameAt(100));
    preview->hoverChanged(true, frameAt(100));
    EXPECT_EQ(reports.size(), 1u);
    preview->frameChanged(frameAt(60));
    preview->frameChanged(frameAt(60));
    // Two calls with the same new frame add one report, taking the count from 1 to 2.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1]->rowFrame, frameAt(60));
    // A frame wholly above the popup's top edge is not taken.
    preview->frameChanged({8, -60, 340, 44});
    // That frame runs from -60 to -60 + 44 = -16, so its lower edge is still above 0 and the last
    // good frame is kept.
    EXPECT_EQ(reports.size(), 2u);
}

// A row can go without any hover end being reported, so disappear() has to withdraw the card
// itself. The further five seconds show that no second report follows.
TEST_F(RowHoverPreviewTest, ARowThatLeavesTheListWhileItsCardShowsReportsNone) {
    auto preview = makePreview(clip("e", 10));
    preview->hoverChanged(true, frameAt(0));
    main.advance(700ms);
    preview->disappear();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_FALSE(reports[1].has_value());
    main.advance(5s);
    EXPECT_EQ(reports.size(), 2u);
}

// The clip that is both image and file settles the first choice, and the file clip with a link
// shape settles the second. The link shape decides only when neither content type is present.
TEST_F(RowHoverPreviewTest, TheKindFollowsTheClipImageBeforeFileBeforeLinkShape) {
    VelmoraItem both = clip("both", 1);
    both.contentTypes = {ClipboardContentType::image, ClipboardContentType::file};
    VelmoraItem file = clip("file", 1);
    file.contentTypes = {ClipboardContentType::file};
    PopupRowShape link{PopupRowShape::Kind::url, "https://example.com", "", std::nullopt};
    EXPECT_EQ(PopupRowHoverPreview::kindFor(both, {}), Kind::image);
    EXPECT_EQ(PopupRowHoverPreview::kindFor(file, link), Kind::file);
    EXPECT_EQ(PopupRowHoverPreview::kindFor(clip("url", 1), link), Kind::link);
    EXPECT_EQ(PopupRowHoverPreview::kindFor(clip("text", 1), {}), Kind::clip);
}

// The card waits for the image: the delay alone asks for the load, and the report comes when the
// load answers. The pixel size given with the image ends up in the card's details.
TEST_F(RowHoverPreviewTest, AnImageCardCarriesTheLoadedImageAndItsPixelSizeAndNothingWhenNoneLoads) {
    VelmoraItem image = clip("img", 1);
    image.contentTypes = {ClipboardContentType::image};
    auto preview = makePreview(image);
    preview->hoverChanged(true, frameAt(0));
    main.advance(700ms);
    ASSERT_EQ(imageLoads, (std::vector<std::string>{"img"}));
    // An arbitrary shared object serves as the image. Comparing pointers shows that the card
    // carries this very object.
    auto picture = std::make_shared<int>(7);
    pendingImage(picture, PopupSize{1200, 800});
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->content.kind, PopupHoverPreviewPayload::Kind::image);
    EXPECT_EQ(reports[0]->content.image.get(), picture.get());
    ASSERT_TRUE(reports[0]->metadata.has_value());
    EXPECT_EQ(reports[0]->metadata->imagePixelSize, (PopupSize{1200, 800}));

    // A load that answers after the pointer left is dropped.
    preview->hoverChanged(false);
    preview->hoverChanged(true, frameAt(0));
    main.advance(700ms);
    preview->hoverChanged(false);
    // Remembers the count because the withdrawals above have already added to it. Only a change
    // caused by the late answer matters.
    const auto reportsBefore = reports.size();
    pendingImage(std::make_shared<int>(8), PopupSize{1, 1});
    EXPECT_EQ(reports.size(), reportsBefore);
}

// The whole text contains a line break and further words, so it makes no link. The first line,
// with its leading spaces trimmed, does and becomes the card's text.
TEST_F(RowHoverPreviewTest, ALinkCardUsesTheFirstLineWhenTheWholeTextMakesNoLink) {
    const PopupRowShape link{PopupRowShape::Kind::url, "https://example.com/a", "", std::nullopt};
    VelmoraItem twoLines = clip("l", 1);
    twoLines.content = "  https://example.com/a\nsee above  ";
    auto preview = makePreview(twoLines, link);
    preview->hoverChanged(true, frameAt(0));
    main.advance(700ms);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->content.kind, PopupHoverPreviewPayload::Kind::link);
    EXPECT_EQ(reports[0]->content.text, "https://example.com/a");

    VelmoraItem noLink = clip("n", 1);
    noLink.content = "not a link\nneither";
    // The row shape still says link, but neither the whole text nor its first line makes one. Both
    // previews share reports, so a count that stays at 1 means the second row reported nothing.
    auto none = makePreview(noLink, link);
    none->hoverChanged(true, frameAt(0));
    main.advance(700ms);
    EXPECT_EQ(reports.size(), 1u) << "no card of either form: nothing";
}

// Text made only of white space counts as none, so "  \n" leads to the payload, and the two paths
// read there reach the card's details.
TEST_F(RowHoverPreviewTest, AFileClipWithoutTextReadsItsPathsFromThePayload) {
    VelmoraItem file = clip("f", 1);
    file.contentTypes = {ClipboardContentType::file};
    file.content = "  \n";
    fileURLsInPayload = {"/home/u/report.pdf", "/home/u/notes.txt"};
    auto preview = makePreview(file);
    preview->hoverChanged(true, frameAt(0));
    main.advance(700ms);
    EXPECT_EQ(payloadReads, (std::vector<std::string>{"f"}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0]->metadata->fileURLs, fileURLsInPayload);

    VelmoraItem withPath = clip("g", 1);
    withPath.contentTypes = {ClipboardContentType::file};
    withPath.content = "/home/u/a.png";
    auto second = makePreview(withPath);
    second->hoverChanged(true, frameAt(0));
    main.advance(700ms);
    // The count includes the read for the first clip, so 1 means that the second clip caused none.
    EXPECT_EQ(payloadReads.size(), 1u) << "a clip that holds its paths reads no payload";
    EXPECT_EQ(reports.back()->content.text, "/home/u/a.png");
}

// A builder that returns no details is different from an empty one, which leads to the default
// details. The count of calls proves that the hover got as far as asking, so the silence comes
// from the answer.
TEST_F(RowHoverPreviewTest, ADetailsBuilderThatAnswersNoneMeansNoCard) {
    int calls = 0;
    builder = [&](const VelmoraItem&, bool, bool, const std::vector<std::string>&, std::optional<PopupSize>) {
        ++calls;
        return std::optional<HoverCardMetadata>();
    };
    auto preview = makePreview(clip("h", 1));
    preview->hoverChanged(true, frameAt(0));
    main.advance(700ms);
    EXPECT_GT(calls, 0);
    EXPECT_TRUE(reports.empty());
}

// The second value in an action is true in only one case, togglePin on a pinned clip, and so
// follows the clip's pinned state.
TEST_F(RowHoverPreviewTest, TheDefaultCardActionsFollowTheClipsKind) {
    auto typed = [](std::string content, ClipboardContentTypeSet types, bool pinned = false) {
        VelmoraItem item = clip("x", 1);
        item.content = std::move(content);
        item.contentTypes = types;
        item.isPinned = pinned;
        return item;
    };
    struct Case {
        const char* name;
        VelmoraItem item;
        bool isImage;
        bool isLink;
        std::vector<HoverCardAction> actions;
    };
    // The image rule comes before the file rule: a clip that is both gets copy and pin, while a
    // plain file gets quick look and show in Finder. A link that cannot be opened falls back to
    // edit for the url type and to copy for the custom type.
    const std::vector<Case> cases = {
        {"openable link", typed("https://example.com", {ClipboardContentType::url}, true), false, true,
         {{ActionKind::openLink, false}, {ActionKind::togglePin, true}}},
        {"link that cannot be opened: its text is edited", typed("javascript:alert(1)", {ClipboardContentType::url}),
         false, true, {{ActionKind::edit, false}, {ActionKind::togglePin, false}}},
        {"link that cannot be opened in a type that is not edited",
         typed("javascript:alert(1)", {ClipboardContentType::custom}), false, true,
         {{ActionKind::copy, false}, {ActionKind::togglePin, false}}},
        {"file", typed("/tmp/a.txt", {ClipboardContentType::file}), false, false,
         {{ActionKind::quickLook, false}, {ActionKind::showInFinder, false}}},
        {"image", typed("", {ClipboardContentType::image}), true, false,
         {{ActionKind::copy, false}, {ActionKind::togglePin, false}}},
        {"image and file", typed("", {ClipboardContentType::image, ClipboardContentType::file}), true, false,
         {{ActionKind::copy, false}, {ActionKind::togglePin, false}}},
        {"colour", typed("#ff0000", {ClipboardContentType::color}), false, false,
         {{ActionKind::copy, false}, {ActionKind::togglePin, false}}},
        {"plain text", typed("hello", {ClipboardContentType::text}), false, false,
         {{ActionKind::edit, false}, {ActionKind::togglePin, false}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PopupRowHoverPreview::defaultHoverActions(c.item, c.isImage, c.isLink), c.actions) << c.name;
    }
}

// Values are taken from the clip and the arguments, and the note is trimmed at both ends, so "  \n
// remember this \n" becomes "remember this". The device, app and link fields stay empty when the
// clip gives nothing for them.
TEST_F(RowHoverPreviewTest, TheDefaultDetailsTakeTheClipsOwnValues) {
    VelmoraItem item = clip("m", 1234);
    item.accessCount = 5;
    item.note = "  \n remember this \n";
    item.isPinned = true;
    const auto details = PopupRowHoverPreview::defaultDetails(item, false, false, {"/a"}, PopupSize{3, 4});
    EXPECT_EQ(details.copiedAt, Date(1234));
    EXPECT_EQ(details.accessCount, 5);
    EXPECT_EQ(details.note, "remember this");
    EXPECT_TRUE(details.isPinned);
    EXPECT_EQ(details.fileURLs, (std::vector<std::string>{"/a"}));
    EXPECT_EQ(details.imagePixelSize, (PopupSize{3, 4}));
    EXPECT_FALSE(details.originDeviceName.has_value());
    EXPECT_FALSE(details.sourceAppName.has_value());
    EXPECT_FALSE(details.linkURLString.has_value());

    // A note that is only white space trims to nothing and is left out, not passed on as an empty
    // string.
    item.note = " \n ";
    EXPECT_FALSE(PopupRowHoverPreview::defaultDetails(item, false, false, {}, std::nullopt).note.has_value());
}

} // namespace
} // namespace velmora::testing
