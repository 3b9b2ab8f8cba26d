/*
 * Checks how a clip becomes a detail panel: what kind of content it shows, whether that content is
 * typed out, masked or hidden, and which actions it offers. The plain rules are called directly
 * with values. The tests on DetailPanelConstruction first put settings in the defaults, then adopt
 * a history, make the model, and only then build a panel with DetailPreviewPanel::make from a clip
 * and the model's panes. An action the panel does not offer is an empty callback, so many checks
 * just ask whether a callback is set. A change to screenObserved needs runAll() before the model
 * acts on it.
 */
#include "app/popup/PopupDetailPane.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/app/popup/PopupFixture.hpp"
#include "tests/app/security_detection/SecretFixtures.hpp"

#include "app/popup/PopupPanes.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora::testing {
namespace {

using Kind = DetailPreviewPanel::ContentKind;
using Outcome = DetailPreviewPanel::ContentOutcome;
using T = ClipboardContentType;

// The types and the content are set independently, so a test can pair a type with text that does
// not match it. The timestamp is 100 for each clip made here.
VelmoraItem detailTyped(std::string id, ClipboardContentTypeSet types, std::string content) {
    VelmoraItem item = clip(std::move(id), 100);
    item.contentTypes = types;
    item.content = std::move(content);
    return item;
}

TEST(DetailPanelRules, ContentKindFollowsTheTestsInOrder) {
    struct Case {
        const char* name;
        ClipboardContentTypeSet types;
        std::string text;
        Kind expected;
    };
    // Several rows match more than one test, and the order settles them: an image that is also a
    // file is an image, and "#ff8800" is a colour even when typed as code. "[not json" counts as
    // json by its opening bracket although it does not parse, while a webLink type without a
    // matching text stays plain text.
    const std::vector<Case> cases = {
        {"image before file", {T::image, T::file}, "/tmp/a.png", Kind::image},
        {"file", {T::file, T::text}, "/tmp/a.txt", Kind::file},
        {"six hex digits are a colour", {T::text}, "123456", Kind::color},
        {"hash colour beats code", {T::code}, "#ff8800", Kind::color},
        {"url type", {T::url}, "example.com", Kind::url},
        {"capital https prefix", {T::text}, "HTTPS://EXAMPLE.COM", Kind::url},
        {"web link type alone is text", {T::webLink}, "see the page", Kind::text},
        {"json object", {T::text}, "{\"a\": 1}", Kind::json},
        {"bracket that does not parse", {T::text}, "[not json", Kind::json},
        {"code", {T::text}, "int main() {\n  return 0;\n}\n", Kind::code},
        {"plain text", {T::text}, "Buy milk and eggs", Kind::text},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetailPreviewPanel::contentKind(detailTyped("k", c.types, c.text), c.text), c.expected) << c.name;
    }
}

TEST(DetailPanelRules, ContentOutcomeIsOneOfThree) {
    struct Case {
        bool redacted, secret, observed;
        Outcome expected;
    };
    // Content that is not redacted is typed, secret or not. Redacted content is masked only if it
    // is a secret and the screen is not observed; an observed screen wins over the mask. Redacted
    // without being a secret also gives screenObscured, even with the observed flag off.
    const std::vector<Case> cases = {
        {true, true, false, Outcome::masked},         {false, true, false, Outcome::typed},
        {false, false, false, Outcome::typed},        {true, false, false, Outcome::screenObscured},
        {true, true, true, Outcome::screenObscured},  {true, false, true, Outcome::screenObscured},
    };
    for (const Case& c : cases) {
        DetailPreviewPanel panel;
        panel.isRedacted = c.redacted;
        panel.isSecret = c.secret;
        panel.isScreenObscured = c.observed;
        // The flags print as digits in the order redacted, secret, observed, so "110" in a failure
        // means the first row.
        EXPECT_EQ(panel.contentOutcome(), c.expected) << c.redacted << c.secret << c.observed;
    }
}

// A clip without an edit record has no line. With editedAt alone the line shows 200; once
// adoptedAt is set, both the wording and the date change, and 300 is shown instead of the edit's
// own 200.
TEST(DetailPanelRules, EditLineTakesTheAdoptionDateWhenThereIsOne) {
    VelmoraItem item = clip("e", 100);
    EXPECT_FALSE(DetailPreviewPanel::editLine(item).has_value());
    item.edit = ClipEditRecord{};
    item.edit->editedAt = Date(200);
    EXPECT_EQ(DetailPreviewPanel::editLine(item), (DetailPreviewPanel::EditLine{"Edited", Date(200)}));
    item.edit->adoptedAt = Date(300);
    EXPECT_EQ(DetailPreviewPanel::editLine(item), (DetailPreviewPanel::EditLine{"Edited on another computer", Date(300)}));
}

// A count comes with a flag that says whether reading stopped at the limit, which is in bytes.
// Lines are line feeds plus one, so an empty text has one line and "one\ntwo\n" has three. With a
// limit of 3, "a b c d" is read as "a b": two words, one line, flag set. Without a given limit a
// default applies: 5000 bytes are read whole, 6000 are not.
TEST(DetailPanelRules, BoundedCountsReadAtMostTheLimit) {
    using Count = DetailPreviewPanel::BoundedCount;
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::size_t> limit;
        Count words, lines;
    };
    const std::vector<Case> cases = {
        {"empty", "", std::nullopt, {0, false}, {1, false}},
        {"separators", "a b\tc\r\nd", std::nullopt, {4, false}, {2, false}},
        {"trailing line feed", "one\ntwo\n", std::nullopt, {2, false}, {3, false}},
        {"carriage return alone ends no line", "a\rb", std::nullopt, {2, false}, {1, false}},
        {"no-break space joins", "one\u00a0two", std::nullopt, {1, false}, {1, false}},
        {"vertical tab joins", "one\vtwo", std::nullopt, {1, false}, {1, false}},
        {"6000 letters", std::string(6000, 'x'), std::nullopt, {1, true}, {1, true}},
        {"exactly 5000 bytes", std::string(4999, 'x') + "\n", std::nullopt, {1, false}, {2, false}},
        {"given limit", "a b c d", std::size_t{3}, {2, true}, {1, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DetailPreviewPanel::wordCount(c.text, c.limit), c.words) << c.name;
        EXPECT_EQ(DetailPreviewPanel::lineCount(c.text, c.limit), c.lines) << c.name;
    }
}

class DetailPanelConstruction : public PopupFixture {
protected:
    // The user hides clips while the screen is shared, so a shared screen counts as observed.
    DetailPanelConstruction() {
        // Set in the constructor, so it is in the defaults before any test makes its model.
        defaults->set(ClipboardPopupViewModel::hideClipsWhileScreenSharingKey, DefaultsValue(true));
    }
    // The generated body makes the token pass as a real one for the detector, which is what turns
    // the clip into a secret. Tests call this once for the history and again for the panel; the
    // same id ties the two together.
    VelmoraItem secretClip(std::string id) {
        VelmoraItem item = clip(std::move(id), 50);
        item.content = "deploy with ghp_" + checksummedBody(41);
        return item;
    }
    // The path need not lead to a file, as the tests check which actions are offered and not what
    // the file holds.
    VelmoraItem fileClip(std::string id) {
        return detailTyped(std::move(id), {T::file}, "/tmp/velmora-detail-missing-file.txt");
    }
};

TEST_F(DetailPanelConstruction, APlainClipOffersItsActionsAndCloseTellsTheWindow) {
    adopt({clip("a", 100)});
    makeModel();
    int hides = 0;
    auto token = model->detailPane().hideInfoRequests().observe([&] { ++hides; });
    // The pane is marked open first; otherwise finding it closed after onClose() would prove
    // nothing.
    model->detailPane().detailPaneVisibilityChanged(true);
    const auto panel = DetailPreviewPanel::make(clip("a", 100), popupPanesOf(*model));
    EXPECT_FALSE(panel.isRedacted);
    EXPECT_EQ(panel.contentOutcome(), Outcome::typed);
    EXPECT_TRUE(panel.onEdit && panel.onEditNote && panel.onOpenURL && panel.onClose);
    EXPECT_FALSE(panel.onToggleReveal);
    EXPECT_FALSE(panel.fileTargets.has_value());
    EXPECT_FALSE(panel.inlineEdit.has_value());
    EXPECT_FALSE(panel.editActions.has_value());
    // Closing does two things: it marks the pane closed in the model and sends one request to the
    // window to hide it.
    panel.onClose();
    EXPECT_FALSE(model->detailPane().isDetailPaneOpen());
    EXPECT_EQ(hides, 1);
    panel.onPaneTextKeyboard(true);
    EXPECT_TRUE(model->detailPane().paneTextHoldsKeyboard());
}

TEST_F(DetailPanelConstruction, WhileObservedNothingReachesTheContent) {
    adopt({secretClip("s"), fileClip("f"), clip("a", 100)});
    makeModel();
    // A label is supplied so that its absence from the panel below can be put down to the observed
    // screen and not to a missing provider.
    model->detailPane().originDeviceLabel() = [](const VelmoraItem&) { return std::optional<std::string>("This computer"); };
    screenObserved.set(true);
    runAll();
    // One secret, one file and one plain clip, because each would otherwise offer different
    // actions. Closing stays available, as it shows nothing of the clip.
    for (const VelmoraItem& item : {secretClip("s"), fileClip("f"), clip("a", 100)}) {
        const auto panel = DetailPreviewPanel::make(item, popupPanesOf(*model));
        EXPECT_TRUE(panel.isScreenObscured) << item.id;
        EXPECT_TRUE(panel.isRedacted) << item.id;
        EXPECT_EQ(panel.contentOutcome(), Outcome::screenObscured) << item.id;
        EXPECT_FALSE(panel.onToggleReveal || panel.onOpenURL || panel.onLoadFileTargets || panel.onQuickLookFiles ||
                     panel.onRevealInFinder || panel.onEdit || panel.onEditNote)
            << item.id;
        EXPECT_FALSE(panel.fileTargets.has_value()) << item.id;
        EXPECT_FALSE(panel.originDeviceLabel.has_value()) << item.id;
        EXPECT_TRUE(panel.onClose) << item.id;
    }
}

// While the content is masked, revealing it is offered but editing and opening links are not,
// since these would bring the hidden text out another way.
TEST_F(DetailPanelConstruction, ASecretIsMaskedWithARevealAndNoEditing) {
    adopt({secretClip("s")});
    makeModel();
    const auto panel = DetailPreviewPanel::make(secretClip("s"), popupPanesOf(*model));
    EXPECT_TRUE(panel.isSecret);
    EXPECT_TRUE(panel.isRedacted);
    EXPECT_EQ(panel.contentOutcome(), Outcome::masked);
    EXPECT_TRUE(panel.onToggleReveal);
    EXPECT_FALSE(panel.onOpenURL);
    EXPECT_FALSE(panel.onEdit);
    EXPECT_FALSE(panel.onEditNote);
}

TEST_F(DetailPanelConstruction, ARevealedSecretIsTypedAndMayBeEdited) {
    adopt({secretClip("s")});
    makeModel();
    // Puts the id straight into the model's revealed clips, without the panel's toggle, so it has
    // to come after makeModel(). The toggle must still be offered afterwards, as it is the way to
    // mask the clip again.
    ClipboardPopupViewModelArrangement::revealed(*model, {"s"});
    const auto panel = DetailPreviewPanel::make(secretClip("s"), popupPanesOf(*model));
    EXPECT_FALSE(panel.isRedacted);
    EXPECT_EQ(panel.contentOutcome(), Outcome::typed);
    EXPECT_TRUE(panel.onToggleReveal);
    EXPECT_TRUE(panel.onEdit);
}

TEST_F(DetailPanelConstruction, FlagOnlyShowsASecretWithoutAToggle) {
    // Under this policy a secret is recognised but not masked. The panel is as unredacted as a
    // revealed one, yet has no toggle, because there is nothing to hide or reveal.
    defaults->set(secretRedactionPolicyKey, std::string("flagOnly"));
    adopt({secretClip("s")});
    makeModel();
    const auto panel = DetailPreviewPanel::make(secretClip("s"), popupPanesOf(*model));
    EXPECT_TRUE(panel.isSecret);
    EXPECT_FALSE(panel.isRedacted);
    EXPECT_FALSE(panel.onToggleReveal);
}

TEST_F(DetailPanelConstruction, FileActionsOnlyForFilesThatAreNotImages) {
    // Carries both types; the image type wins, so this clip gets no file actions although its
    // content is a path.
    VelmoraItem both = detailTyped("b", {T::image, T::file}, "/tmp/a.png");
    adopt({fileClip("f"), both});
    makeModel();
    std::vector<std::vector<std::string>> previewed;
    model->detailPane().quickLookPresenter() = [&](const std::vector<std::string>& paths) { previewed.push_back(paths); };
    const auto imagePanel = DetailPreviewPanel::make(both, popupPanesOf(*model));
    EXPECT_FALSE(imagePanel.fileTargets.has_value());
    EXPECT_FALSE(imagePanel.onQuickLookFiles);
    const auto filePanel = DetailPreviewPanel::make(fileClip("f"), popupPanesOf(*model));
    ASSERT_TRUE(filePanel.fileTargets.has_value());
    ASSERT_TRUE(filePanel.onQuickLookFiles && filePanel.onRevealInFinder && filePanel.onLoadFileTargets);
    // An empty list stops before the presenter, so no empty preview is opened.
    filePanel.onQuickLookFiles({});
    EXPECT_TRUE(previewed.empty());
    filePanel.onQuickLookFiles({"/tmp/x"});
    EXPECT_EQ(previewed.size(), 1u);
    // Observed at the moment of the call: nothing is shown.
    screenObserved.set(true);
    runAll();
    // The callback was made while the screen was not observed, so it has to look at the state
    // again when called. The count staying at 1 shows that it does.
    filePanel.onQuickLookFiles({"/tmp/x"});
    EXPECT_EQ(previewed.size(), 1u);
}

// The panel can outlive the model, so its callbacks must cope with the model being gone. There are
// no expectations after the reset: the test passes if each call returns without a crash.
TEST_F(DetailPanelConstruction, CallbacksDoNothingOnceTheModelIsGone) {
    adopt({clip("a", 100)});
    makeModel();
    auto panel = DetailPreviewPanel::make(clip("a", 100), popupPanesOf(*model));
    ASSERT_TRUE(panel.onClose && panel.onPaneTextKeyboard && panel.onEdit && panel.onEditNote && panel.onOpenURL &&
                panel.onCopyText);
    model.reset();
    runAll();
    panel.onClose();
    panel.onPaneTextKeyboard(true);
    panel.onEdit();
    panel.onEditNote();
    panel.onOpenURL("https://example.com");
    panel.onCopyText("words");
}

TEST_F(DetailPanelConstruction, SearchScoreSyncCaptionAndOriginComeFromTheModel) {
    adopt({clip("a", 100)});
    makeModel();
    // Both providers are set before make(), which asks them for this clip. The caption depends on
    // the id, so it also shows that the right id is passed. The search score stays empty because
    // nothing is searched.
    model->detailPane().syncIssueCaption() = [](const std::string& id) -> std::optional<std::string> {
        if (id == "a") return "Too large to sync";
        return std::nullopt;
    };
    model->detailPane().originDeviceLabel() = [](const VelmoraItem&) { return std::optional<std::string>("Studio"); };
    const auto panel = DetailPreviewPanel::make(clip("a", 100), popupPanesOf(*model));
    EXPECT_EQ(panel.syncIssueCaption, std::optional<std::string>("Too large to sync"));
    EXPECT_EQ(panel.originDeviceLabel, std::optional<std::string>("Studio"));
    EXPECT_FALSE(panel.searchScore.has_value());
}

TEST_F(DetailPanelConstruction, ActionPresenceFollowsTheClipAndThePane) {
    VelmoraItem link = detailTyped("l", {T::url}, "  https://example.com/page  ");
    VelmoraItem badLink = detailTyped("x", {T::url}, "javascript:alert(1)");
    adopt({link, badLink, secretClip("s"), clip("a", 100)});
    makeModel();
    int asked = 0;
    // Wraps a clip in a function that counts how often it is asked for, which lets the test prove
    // that a clip was not even fetched. The clip is captured by value because the function
    // outlives the parameter.
    auto deferred = [&](VelmoraItem item) {
        return [&asked, item]() -> std::optional<VelmoraItem> {
            ++asked;
            return item;
        };
    };
    using Presence = ClipboardPopupViewModel::DetailActionPresence;
    // With false as the second argument the answer is empty and the clip is never fetched, as the
    // counter on the next line shows.
    EXPECT_EQ(model->detailPane().detailActionPresence(deferred(link), false), Presence{});
    EXPECT_EQ(asked, 0);
    // The spaces around the address do not matter: the link still counts. The second value is set
    // for the link, and the first is set below for the secret.
    EXPECT_EQ(model->detailPane().detailActionPresence(deferred(link), true), (Presence{false, true, false}));
    // The url type alone is not enough; a javascript: address is not offered as a link to open.
    EXPECT_EQ(model->detailPane().detailActionPresence(deferred(badLink), true), Presence{});
    EXPECT_EQ(model->detailPane().detailActionPresence(deferred(secretClip("s")), true), (Presence{true, false, false}));
    EXPECT_EQ(model->detailPane().detailActionPresence(deferred(clip("a", 100)), true), Presence{});
    EXPECT_EQ(model->detailPane().detailActionPresence([] { return std::optional<VelmoraItem>(); }, true), Presence{});
    screenObserved.set(true);
    runAll();
    // Reset because the calls above raised it. Zero after the next call means that the observed
    // screen is checked before the clip is fetched.
    asked = 0;
    EXPECT_EQ(model->detailPane().detailActionPresence(deferred(link), true), Presence{});
    EXPECT_EQ(asked, 0);
}

// The label is trimmed, so "  Work  " becomes "Work". "Other" is compared without regard to case
// and treated like no label at all, as "oTHer" shows.
TEST(DetailPanelRules, CategoryLabelSkipsBlankAndOther) {
    VelmoraItem item = clip("c", 1);
    EXPECT_FALSE(PopupDetailPane::aiLabel(item).has_value());
    item.contentRuleCategory = "  Work  ";
    EXPECT_EQ(PopupDetailPane::aiLabel(item), std::optional<std::string>("Work"));
    item.contentRuleCategory = "oTHer";
    EXPECT_FALSE(PopupDetailPane::aiLabel(item).has_value());
}

} // namespace
} // namespace velmora::testing
