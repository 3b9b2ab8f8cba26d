#include "app/popup/PopupDisplayList.hpp"
#include "tests/app/popup_actions/ActionsFixture.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Kind = PopupItemAction::Kind;
using TextTransform = QuickAction::TextTransform;

class TransformAction : public ActionsFixture {
protected:
    VelmoraItem textClip(const std::string& id, const std::string& text) { return storedText(id, 100, text); }

    // An HTML clip: its plain text, and the HTML source in its sealed payload (or no payload).
    VelmoraItem htmlClip(const std::string& id, const std::string& text, const std::optional<std::string>& html) {
        VelmoraItem item = clip(id, 100);
        item.content = text;
        item.preview.text = text;
        item.contentTypes = {ClipboardContentType::html, ClipboardContentType::text};
        if (html) {
            ClipboardData data;
            data.text = text;
            data.html = Bytes(html->begin(), html->end());
            data.contentTypes = item.contentTypes;
            const std::string json = data.encode();
            auto sealed =
                encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
            await(storage.performDirectWrite(sealed, id));
        }
        return item;
    }

    void transform(TextTransform which) {
        posts.clear();
        actions().perform(PopupItemAction::transform(which), model->displayList().displayItems().front());
        runAll();
    }
};

TEST_F(TransformAction, PastesTheTransformedTextAndLeavesTheClipAlone) {
    adoptAndShow({textClip("x", "meeting at noon")});
    transform(TextTransform::uppercase);
    EXPECT_EQ(clipboardText(), "MEETING AT NOON");
    EXPECT_FALSE(clipboardConcealed());
    EXPECT_EQ(posts, std::vector<std::string>{pasteRequest()});
    EXPECT_EQ(loaded("x").content, "meeting at noon");
}

TEST_F(TransformAction, ATransformThatDoesNotApplyDoesNothing) {
    adoptAndShow({textClip("x", "not base64 at all!")});
    transform(TextTransform::base64Decode);
    EXPECT_EQ(clipboardText(), std::nullopt);
    EXPECT_TRUE(posts.empty());
    EXPECT_FALSE(actions().actionConfirmationBanner.get().has_value());
}

TEST_F(TransformAction, TheResultOfASecretClipIsConcealed) {
    adoptAndShow({textClip("x", actionsSecretText)});
    transform(TextTransform::uppercase);
    EXPECT_TRUE(clipboardText().has_value());
    EXPECT_TRUE(clipboardConcealed());
}

TEST_F(TransformAction, MarkdownOfAnHTMLClipComesFromItsStoredSource) {
    adoptAndShow({htmlClip("x", "Title\nHello world", "<h2>Title</h2><p>Hello <b>world</b></p>")});
    transform(TextTransform::convertToMarkdown);
    EXPECT_EQ(clipboardText(), "## Title\n\nHello **world**");
    EXPECT_EQ(posts, std::vector<std::string>{pasteRequest()});
}

TEST_F(TransformAction, AnUnreadableHTMLClipFallsBackToItsOwnText) {
    adoptAndShow({htmlClip("x", "<p>Hello <i>there</i></p>", std::nullopt)});
    transform(TextTransform::convertToMarkdown);
    EXPECT_EQ(clipboardText(), "Hello *there*");
    EXPECT_FALSE(actions().actionConfirmationBanner.get().has_value());
}

TEST_F(TransformAction, AnUnreadableHTMLClipWithoutHTMLTextShowsALastingBanner) {
    adoptAndShow({htmlClip("x", "just words", std::nullopt)});
    transform(TextTransform::convertToMarkdown);
    EXPECT_EQ(clipboardText(), std::nullopt);
    const auto banner = actions().actionConfirmationBanner.get();
    ASSERT_TRUE(banner.has_value());
    EXPECT_EQ(banner->message, "Couldn’t read that clip");
    EXPECT_TRUE(banner->persists);
    main.advance(std::chrono::seconds(30));
    EXPECT_TRUE(actions().actionConfirmationBanner.get().has_value());
}

TEST_F(TransformAction, MarkdownOfAPlainTextClipTakesTheQuickPath) {
    adoptAndShow({textClip("x", "<ul><li>a</li><li>b</li></ul>")});
    transform(TextTransform::convertToMarkdown);
    EXPECT_EQ(clipboardText(), "- a\n- b");
}

} // namespace
} // namespace velmora::testing
