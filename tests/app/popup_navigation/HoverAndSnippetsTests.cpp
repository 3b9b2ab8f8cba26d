#include "tests/app/popup_navigation/NavigationFixture.hpp"

#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupItemActions.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/popup/hover/PopupHoverPreviewPayload.hpp"

#include <fstream>

namespace velmora::testing {
namespace {

using ActionKind = HoverCardAction::Kind;

constexpr const char* hoverSecretText = "token: ghp_1234567890abcdefghijklmnopqrstuvwxYZ";

VelmoraItem typedClip(const std::string& id, ClipboardContentTypeSet types, const std::string& content) {
    VelmoraItem item = clip(id, 50);
    item.contentTypes = std::move(types);
    item.content = content;
    return item;
}

class HoverAndSnippetsTests : public NavigationFixture {
protected:
    // A file on disk that file clips can name.
    std::string existingFile(const std::string& name) {
        const auto path = folder / name;
        std::ofstream(path) << "contents";
        return path.string();
    }
    std::vector<ActionKind> kinds(const std::optional<HoverCardMetadata>& details) const {
        std::vector<ActionKind> found;
        if (details) {
            for (const HoverCardAction& action : details->kindActions) found.push_back(action.kind);
        }
        return found;
    }
    void press(ActionKind kind, const std::string& itemID) { model->detailPane().performHoverCardAction({kind, false}, itemID); }
};

// Each case: a clip as its row hands it over, and the buttons and targets its card gets.
TEST_F(HoverAndSnippetsTests, CardButtonsFollowTheKindOfClip) {
    using T = ClipboardContentType;
    const std::string report = existingFile("report.pdf");
    struct Case {
        const char* name;
        VelmoraItem item;
        bool isImage;
        bool isLink;
        std::vector<std::string> resolved;
        std::vector<ActionKind> actions;
        std::vector<std::string> fileURLs;
        std::optional<std::string> link;
    };
    const std::vector<Case> cases = {
        {"plain text edits",
         typedClip("t", {T::text}, "hello"),
         false,
         false,
         {},
         {ActionKind::edit, ActionKind::togglePin},
         {},
         std::nullopt},
        {"rich text edits",
         typedClip("r", {T::rtf, T::text}, "bold"),
         false,
         false,
         {},
         {ActionKind::edit, ActionKind::togglePin},
         {},
         std::nullopt},
        {"a colour copies",
         typedClip("c", {T::color, T::text}, "#FF8800"),
         false,
         false,
         {},
         {ActionKind::copy, ActionKind::togglePin},
         {},
         std::nullopt},
        {"an image copies",
         typedClip("i", {T::image}, ""),
         true,
         false,
         {},
         {ActionKind::copy, ActionKind::togglePin},
         {},
         std::nullopt},
        {"an openable link opens",
         typedClip("l", {T::url, T::text}, "https://example.com/a"),
         false,
         true,
         {},
         {ActionKind::openLink, ActionKind::togglePin},
         {},
         "https://example.com/a"},
        {"a link the browser may not open edits",
         typedClip("j", {T::url, T::text}, "ftp://example.com/a"),
         false,
         true,
         {},
         {ActionKind::edit, ActionKind::togglePin},
         {},
         std::nullopt},
        {"a file takes the row's resolved files",
         typedClip("f", {T::file}, report),
         false,
         false,
         {"/resolved"},
         {ActionKind::quickLook, ActionKind::showInFinder},
         {"/resolved"},
         std::nullopt},
        {"a file without them resolves its text",
         typedClip("g", {T::file}, report),
         false,
         false,
         {},
         {ActionKind::quickLook, ActionKind::showInFinder},
         {report},
         std::nullopt},
    };
    start({});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto details = model->detailPane().hoverCardMetadata(c.item, c.isImage, c.isLink, c.resolved, std::nullopt);
        ASSERT_TRUE(details);
        EXPECT_EQ(kinds(details), c.actions);
        EXPECT_EQ(details->fileURLs, c.fileURLs);
        EXPECT_EQ(details->linkURLString, c.link);
    }
}

TEST_F(HoverAndSnippetsTests, CardDetailsAndWhatIsWithheld) {
    VelmoraItem item = clip("a", 42);
    item.note = "  \n remember this \n";
    item.accessCount = 7;
    item.isPinned = true;
    item.metadata = ClipboardMetadata("a", "text", Date(42), 10, item.checksum, 7, std::nullopt, "  Editor ",
                                      "org.example.editor", std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    VelmoraItem blankNote = clip("b", 41);
    blankNote.note = " \n ";
    VelmoraItem secret = typedClip("s", {ClipboardContentType::text}, hoverSecretText);
    start({item, blankNote, secret});

    using Origin = ClipboardPopupViewModel::OriginDeviceResolution;
    Origin origin{Origin::Kind::otherDevice, "Studio"};
    model->detailPane().originDeviceNames() = [&origin](const VelmoraItem&) { return origin; };
    const auto details = model->detailPane().hoverCardMetadata(item, false, false, {}, PopupSize{640, 480});
    ASSERT_TRUE(details);
    EXPECT_EQ(details->note, "remember this");
    EXPECT_EQ(details->sourceAppName, "Editor");
    EXPECT_EQ(details->originDeviceName, "Studio");
    EXPECT_EQ(details->copiedAt, Date(42));
    EXPECT_EQ(details->accessCount, 7);
    EXPECT_TRUE(details->isPinned);
    EXPECT_EQ(details->imagePixelSize, (PopupSize{640, 480}));
    EXPECT_EQ(details->kindActions[1], (HoverCardAction{ActionKind::togglePin, true}));
    EXPECT_EQ(model->detailPane().hoverCardMetadata(blankNote, false, false, {}, std::nullopt)->note, std::nullopt);

    origin = Origin{Origin::Kind::thisDevice, ""};
    EXPECT_EQ(model->detailPane().hoverCardMetadata(item, false, false, {}, std::nullopt)->originDeviceName, std::nullopt)
        << "this computer is not named";
    EXPECT_EQ(model->detailPane().hoverCardMetadata(secret, false, false, {}, std::nullopt), std::nullopt) << "a secret";

    observeScreen();
    EXPECT_EQ(model->detailPane().hoverCardMetadata(item, false, false, {}, std::nullopt), std::nullopt);
    EXPECT_EQ(model->detailPane().originDeviceResolution(item), Origin{}) << "no origin while the screen is watched";
}

TEST_F(HoverAndSnippetsTests, CardButtonsActOnTheClipAsItIsNow) {
    VelmoraItem link = typedClip("l", {ClipboardContentType::url, ClipboardContentType::text}, "https://example.com/a");
    VelmoraItem secret = typedClip("s", {ClipboardContentType::text}, hoverSecretText);
    start({clip("a", 90), link, secret});
    std::vector<std::string> opened;
    model->itemActions().openURLInBrowser = [&opened](const std::string& url) { opened.push_back(url); };

    // The pin button of a card drawn while unpinned, pressed after the clip was pinned elsewhere.
    model->itemActions().togglePinForItem(model->displayList().displayItems()[0]);
    runAll();
    ran.clear();
    press(ActionKind::togglePin, "a");
    runAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"togglePin"}));
    EXPECT_FALSE(manager->clipboardItems()[0].isPinned) << "the button unpins what is pinned now";

    ran.clear();
    press(ActionKind::openLink, "l");
    press(ActionKind::copy, "a");
    press(ActionKind::edit, "l");
    runAll();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.com/a"}));
    EXPECT_EQ(ran, (std::vector<std::string>{"copy", "edit"}));
    EXPECT_EQ(model->selection().selectedItemID(), "l") << "editing selects the clip's row";

    ran.clear();
    opened.clear();
    press(ActionKind::copy, "s");
    press(ActionKind::togglePin, "gone");
    EXPECT_EQ(ran, (std::vector<std::string>{})) << "a secret and a missing clip are left alone";
    observeScreen();
    press(ActionKind::openLink, "l");
    press(ActionKind::copy, "a");
    EXPECT_EQ(ran, (std::vector<std::string>{}));
    EXPECT_EQ(opened, (std::vector<std::string>{}));
}

TEST_F(HoverAndSnippetsTests, FileButtonsWaitForTheFilesToBeFound) {
    const std::string report = existingFile("report.pdf");
    // The row shows the file's name only; the payload knows where it is, or does not.
    VelmoraItem found = typedClip("f", {ClipboardContentType::file}, "report.pdf");
    VelmoraItem lost = typedClip("g", {ClipboardContentType::file}, "lost.pdf");
    start({found, lost});
    std::map<std::string, std::optional<ClipboardData>> payloads;
    ClipboardData data;
    data.fileURLs = std::vector<std::string>{"file://" + report};
    payloads["f"] = data;
    payloads["g"] = std::nullopt;
    model->detailPane().detailClipboardDataLoader() = [&payloads](std::string id) -> Task<std::optional<ClipboardData>> {
        co_return payloads[id];
    };
    std::vector<std::string> shown;
    model->detailPane().quickLookPresenter() = [&shown](const std::vector<std::string>& paths) {
        for (const auto& path : paths) shown.push_back("look " + path);
    };
    model->detailPane().finderRevealer() = [&shown](const std::vector<std::string>& paths) {
        for (const auto& path : paths) shown.push_back("reveal " + path);
    };

    press(ActionKind::quickLook, "f");
    EXPECT_EQ(shown, (std::vector<std::string>{})) << "not before the files are found";
    runAll();
    EXPECT_EQ(shown, (std::vector<std::string>{"look " + report}));
    press(ActionKind::showInFinder, "f");
    EXPECT_EQ(shown.back(), "reveal " + report) << "found once, at hand at once";

    shown.clear();
    press(ActionKind::quickLook, "g");
    runAll();
    EXPECT_EQ(shown, (std::vector<std::string>{})) << "nothing found, nothing shown";
}

TEST_F(HoverAndSnippetsTests, TheSnippetsToggleReturnsToTheFilterItLeft) {
    struct Case {
        int snippets;
        const char* announced;
    };
    for (const Case& c : {Case{1, "Snippets filter on, 1 snippet"}, Case{3, "Snippets filter on, 3 snippets"}}) {
        std::vector<VelmoraItem> items = {typedClip("l", {ClipboardContentType::url}, "https://example.com")};
        for (int i = 0; i < c.snippets; ++i) items.push_back(snippet("s" + std::to_string(i), 10 - i));
        start(items);
        model->listPane().filters().setCategoryFilter(PopupFilterCategory::links);
        announcements.clear();
        model->listPane().filters().toggleSnippetsFilter();
        EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::snippets);
        model->listPane().filters().toggleSnippetsFilter();
        EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::links);
        EXPECT_EQ(announcements, (std::vector<std::string>{c.announced, "All items shown"}));
    }

    // The chord is not used during a rename, an inline edit or without snippets.
    start({clip("a", 9), snippet("s", 8)});
    model->detailEdits().beginRename(model->displayList().displayItems()[0]);
    EXPECT_FALSE(model->listPane().toggleSnippetsViaChord());
    model->detailEdits().endRename();
    editing->editing = true;
    EXPECT_FALSE(model->listPane().toggleSnippetsViaChord());
    editing->editing = false;
    EXPECT_TRUE(model->listPane().toggleSnippetsViaChord());
    start({clip("a", 9)});
    EXPECT_FALSE(model->listPane().toggleSnippetsViaChord());
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::all);
}

} // namespace
} // namespace velmora::testing
