/*
 * Checks the paste stack's menu and chip: which items appear for a given depth, what they say,
 * which callback each one runs, and how the chip looks and reads. The model works on an inputs
 * value holding the state and the callbacks. The fixture fills it with callbacks that write to a
 * shared list, so a test can compare the exact sequence of actions.
 */
#include "app/popup/controls/PopupPasteStackMenuModel.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Model = PopupPasteStackMenuModel;
using Kind = Model::ItemKind;

// Every action records its name, so a test sees which one an item ran.
struct StackMenuFixture : ::testing::Test {
    // The callbacks capture the fixture, so the returned inputs must not be used after the test
    // has ended.
    Model::Inputs inputs(int depth, bool recording = false) {
        Model::Inputs in;
        in.depth = depth;
        in.isRecording = recording;
        in.dispenseShortcut = "Ctrl+Alt+Shift+V";
        in.onPasteNext = [this] { calls.push_back("next"); };
        in.onPasteAll = [this] { calls.push_back("all"); };
        in.onToggleRecording = [this] { calls.push_back("toggle"); };
        in.onClear = [this] { calls.push_back("clear"); };
        in.onOpenShortcutSettings = [this] { calls.push_back("shortcuts"); };
        in.onMergeWithAI = [this] { calls.push_back("merge"); };
        in.onSetNewestFirst = [this](bool newest) { calls.push_back(newest ? "newest" : "oldest"); };
        return in;
    }

    // Reduces the items to their kinds, so that order and separators can be compared without the
    // texts.
    static std::vector<Kind> kinds(const std::vector<Model::Item>& items) {
        std::vector<Kind> result;
        for (const auto& item : items) result.push_back(item.kind);
        return result;
    }

    // Names of the actions run so far, in order. Each test gets a fresh fixture and starts with an
    // empty list.
    std::vector<std::string> calls;
};

using PasteStackMenuTests = StackMenuFixture;

TEST_F(PasteStackMenuTests, TheItemsFollowTheDepthAndTheMergeOffer) {
    struct Case {
        const char* why;
        int depth;
        bool canMerge;
        std::vector<Kind> kinds;
    };
    const Kind sep = Kind::separator;
    const std::vector<Case> cases = {
        {"empty stack", 0, true,
         {Kind::toggleRecording, sep, Kind::oldestFirst, Kind::newestFirst, sep, Kind::shortcuts}},
        {"one clip: no merge even when allowed", 1, true,
         {Kind::pasteNext, Kind::pasteAll, sep, Kind::toggleRecording, sep, Kind::oldestFirst, Kind::newestFirst, sep,
          Kind::clear, sep, Kind::shortcuts}},
        {"two clips, merge allowed", 2, true,
         {Kind::pasteNext, Kind::pasteAll, Kind::mergeWithAI, sep, Kind::toggleRecording, sep, Kind::oldestFirst,
          Kind::newestFirst, sep, Kind::clear, sep, Kind::shortcuts}},
        {"two clips, merge not allowed", 2, false,
         {Kind::pasteNext, Kind::pasteAll, sep, Kind::toggleRecording, sep, Kind::oldestFirst, Kind::newestFirst, sep,
          Kind::clear, sep, Kind::shortcuts}},
    };
    // An empty stack drops the paste group and the clear item together with their separators, even
    // though merging is allowed in that row. The merge item needs both the permission and at least
    // two clips.
    for (const auto& c : cases) {
        auto in = inputs(c.depth);
        in.canMergeWithAI = c.canMerge;
        EXPECT_EQ(kinds(Model::items(in)), c.kinds) << c.why;
    }
}

TEST_F(PasteStackMenuTests, ItemTextsAndTheOrderChoice) {
    auto in = inputs(1, true);
    in.newestFirst = true;
    const auto items = Model::items(in);
    // The fixed positions below rely on this layout for one clip: paste items at 0 and 1,
    // recording at 3, the order choice at 5 and 6, clear at 8, shortcuts at 10, separators
    // between. A wrong count stops the test before it indexes past the end.
    ASSERT_EQ(items.size(), 11u);
    EXPECT_EQ(items[0].title, "Paste Next Clip (Ctrl+Alt+Shift+V)");
    EXPECT_EQ(items[1].title, "Paste All 1 Queued Items") << "no singular form";
    EXPECT_EQ(items[3].title, "Stop Stack Recording");
    EXPECT_FALSE(items[5].checked);
    EXPECT_TRUE(items[6].checked);
    EXPECT_TRUE(items[5].checkable && items[6].checkable);
    EXPECT_TRUE(items[8].destructive);
    // With nothing queued there are no paste items, so the recording item moves to the front.
    EXPECT_EQ(Model::items(inputs(0))[0].title, "Start Stack Recording");

    in.dispenseShortcut.clear();
    EXPECT_EQ(Model::items(in)[0].title, "Paste Next Clip (None)");
    for (const auto& item : Model::items(in)) {
        if (item.kind == Kind::separator) continue;
        // Every text comes from the string table: none shows its bare key.
        EXPECT_EQ(item.title.find("popup.paste_stack."), std::string::npos) << item.title;
    }
}

TEST_F(PasteStackMenuTests, EachItemRunsItsOwnActionAndAMissingOneIsDisabled) {
    auto in = inputs(3);
    in.canMergeWithAI = true;
    // Newest comes before oldest here, unlike in the menu. The two kinds share one callback and
    // differ in the flag they pass, true for newest and false for oldest.
    for (const Kind kind : {Kind::pasteNext, Kind::pasteAll, Kind::mergeWithAI, Kind::toggleRecording, Kind::newestFirst,
                            Kind::oldestFirst, Kind::clear, Kind::shortcuts}) {
        EXPECT_TRUE(Model::perform(kind, in));
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"next", "all", "merge", "toggle", "newest", "oldest", "clear",
                                               "shortcuts"}));

    // The operations that are not there yet: listed, disabled, and pressing them does nothing.
    in.onPasteAll = nullptr;
    // An empty callback is how an operation is marked as not available. The item stays in the
    // list, since depth 3 and the permission still call for it.
    in.onMergeWithAI = nullptr;
    calls.clear();
    for (const auto& item : Model::items(in)) {
        if (item.kind == Kind::separator) continue;
        const bool missing = item.kind == Kind::pasteAll || item.kind == Kind::mergeWithAI;
        EXPECT_EQ(item.enabled, !missing) << item.title;
    }
    // The result tells whether an action ran: false for an item without a callback as well as for
    // a separator, which has none to run.
    EXPECT_FALSE(Model::perform(Kind::pasteAll, in));
    EXPECT_FALSE(Model::perform(Kind::separator, in));
    EXPECT_TRUE(calls.empty());
}

TEST_F(PasteStackMenuTests, ChipTooltipAndSpokenValue) {
    struct Case {
        int depth;
        bool recording;
        Model::Chip chip;
        std::string help;
        std::string value;
    };
    const std::vector<Case> cases = {
        {0, false, {"square.stack.3d.up", false, Model::ChipTint::secondary, 12},
         "Paste stack & Stack Recording (dispense with Ctrl+B)", "Empty"},
        {0, true, {"record.circle.fill", false, Model::ChipTint::critical, 12},
         "Recording copies to Paste Stack (click to stop or paste with Ctrl+B)", "Recording copies to stack"},
        {1, false, {"square.stack.3d.up.fill", true, Model::ChipTint::pinned, 9},
         "Paste stack (1 queued \u2014 Ctrl+B to paste next)", "1 clip queued, press Ctrl+B to paste it."},
        {4, true, {"record.circle.fill", true, Model::ChipTint::critical, 9},
         "Recording copies to Paste Stack (4 queued, Ctrl+B to paste)",
         "4 clips queued, press Ctrl+B to paste next. Stack recording active."},
    };
    // Recording decides symbol and tint, even over a filled stack: depth 4 while recording shows
    // the record symbol in the critical tint. The depth decides the chip's flag and number, false
    // and 12 when empty, true and 9 otherwise. The spoken value changes its wording between one
    // clip and several.
    for (const auto& c : cases) {
        EXPECT_EQ(Model::chip(c.depth, c.recording), c.chip) << c.depth << c.recording;
        EXPECT_EQ(Model::helpText(c.depth, c.recording, "Ctrl+B"), c.help);
        EXPECT_EQ(Model::accessibilityValue(c.depth, c.recording, "Ctrl+B"), c.value);
    }
    // An empty shortcut reads "None", the same word that the paste item shows in its brackets.
    EXPECT_EQ(Model::chord(""), "None");
}

} // namespace
} // namespace velmora::testing
