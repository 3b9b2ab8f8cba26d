/*
 * Checks what the popup does when the system clipboard takes no writes. The fixture attaches a
 * pasteboard that refuses with a fixed reason, and that reason is then followed to the banner, to
 * the copy outcomes and to the stored refusal. A refused copy or paste must not be confirmed,
 * counted or followed by a paste request. The last test attaches the working pasteboard again and
 * expects the refusal to be forgotten.
 */
#include "tests/app/popup_actions/ActionsFixture.hpp"

#include "platform/pasteboard/UnavailablePasteboard.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Kind = PopupItemAction::Kind;

const std::string refusalReason =
    "the Wayland compositor offers no clipboard-manager protocol and there is no X display";

// A desktop with no clipboard to write to: the history writes through the unavailable one.
class RefusedClipboardWrites : public ActionsFixture {
protected:
    RefusedClipboardWrites() {
        // Attached in the constructor body, when the unavailable member already exists. The
        // callback records adopted writes, so a test can prove that there were none.
        clipboard.attach(unavailable, [this](std::int64_t count) { adopted.push_back(count); });
    }

    UnavailablePasteboard unavailable{refusalReason};
    // The refusals the history told the copies' listener, with their reasons.
    std::vector<std::string>& told = copyOutcomes.writesRefused;
};

TEST_F(RefusedClipboardWrites, EveryCopyBackFromThePopupSaysWhyAndNeitherConfirmsNorPastes) {
    struct Case {
        std::string name;
        bool image;
        PopupItemAction action;
        // What the shell is asked besides: a rich paste that fails flashes the failure.
        std::vector<std::string> posts;
    };
    const std::vector<Case> cases = {
        {"paste of a text clip", false, PopupItemAction::plain(Kind::paste), {}},
        {"paste as plain text", false, PopupItemAction::plain(Kind::pasteAsPlainText), {}},
        {"copy", false, PopupItemAction::plain(Kind::copy), {}},
        {"paste of an image", true, PopupItemAction::plain(Kind::paste), {ActionsFixture::pasteFailure()}},
        {"copy of an image", true, PopupItemAction::plain(Kind::copy), {}},
    };
    VelmoraItem text = storedText("t", 100, "meeting at noon");
    VelmoraItem image = clip("i", 90);
    image.contentTypes = {ClipboardContentType::image};
    storePayload("i", "payload of img");
    adoptAndShow({text, image});
    // Taken before the loop, so a single check at the end covers all five actions.
    const std::int64_t accessBefore = loaded("t").accessCount;
    for (const Case& c : cases) {
        // The banner of the previous case has the same text, so it is dismissed first; otherwise
        // it could pass for this one's.
        actions().dismissConfirmation();
        posts.clear();
        told.clear();
        announcements.clear();
        actions().perform(c.action, loaded(c.image ? "i" : "t"));
        runAll();
        const auto banner = actions().actionConfirmationBanner.get();
        ASSERT_TRUE(banner) << c.name << ": the user is told";
        EXPECT_EQ(banner->message, "Couldn't put the clip on the clipboard: " + refusalReason) << c.name;
        EXPECT_EQ(told, std::vector<std::string>{refusalReason})
            << c.name << ": the shell is told once, with the reason";
        EXPECT_EQ(posts, c.posts) << c.name << ": no paste of whatever the clipboard held";
        for (const auto& spoken : announcements) {
            // The wording may vary, but nothing spoken may claim that a copy was made.
            EXPECT_EQ(spoken.find("Copied"), std::string::npos) << c.name << " said \"" << spoken << "\"";
        }
    }
    EXPECT_TRUE(adopted.empty()) << "no write was taken as the history's own";
    EXPECT_EQ(loaded("t").accessCount, accessBefore) << "a paste that did not happen is not counted";
}

TEST_F(RefusedClipboardWrites, AWriteThatGoesThroughAgainClearsTheRefusal) {
    VelmoraItem text = storedText("t", 100, "meeting at noon");
    adoptAndShow({text});
    actions().pasteItem(loaded("t"));
    runAll();
    // The refusal must be on record first, or finding none later would prove nothing.
    ASSERT_EQ(parts->copyBack().clipboardWriteRefusal(), refusalReason);
    // Only the pasteboard is swapped; it takes the next successful write to clear the refusal.
    clipboard.attach(pasteboard, [this](std::int64_t count) { adopted.push_back(count); });
    actions().pasteItem(loaded("t"));
    runAll();
    EXPECT_EQ(parts->copyBack().clipboardWriteRefusal(), std::nullopt);
    EXPECT_EQ(clipboardText(), "meeting at noon");
    EXPECT_EQ(posts.back(), pasteRequest());
}

} // namespace
} // namespace velmora::testing
