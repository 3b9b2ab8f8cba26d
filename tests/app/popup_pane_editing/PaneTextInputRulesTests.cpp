/*
 * Runs four decision functions over tables of named cases: which command a key press means, what a
 * clipboard counts as for pasting, and when an inline editor or a held pane text may give up the
 * keyboard. The small builders above the tables fill in the inputs, and the loops compare one
 * result per row. Time is passed in as a plain number with "now" set to 10.0, so the age of an
 * event is 10.0 minus its timestamp and no test has to wait.
 */
#include "app/popup/detail/PaneTextInputRules.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using namespace PaneTextInputRules;
using Key = KeyPress::Key;

// Shift travels in its own flag and the letter stays lower case, so Ctrl+Shift+Z is written as
// ctrl('z', true). Alt and meta keep their defaults, and a case that needs them sets them on the
// returned copy.
KeyPress ctrl(char character, bool shift = false) {
    KeyPress press;
    press.key = Key::character;
    press.character = character;
    press.control = true;
    press.shift = shift;
    return press;
}

TEST(PaneEditorKeyCommandTest, ControlKeysMapToCommandsAndEverythingElseToNone) {
    struct Case {
        const char* name;
        KeyPress press;
        std::optional<KeyCommand> command;
    };
    // These initialisers are positional: key, character, control, shift, then two more flags.
    // Reordering the flags in KeyPress would still compile and would silently turn these into
    // different chords.
    KeyPress ctrlReturn{Key::returnKey, 0, true, false, false, false};
    KeyPress ctrlEnter{Key::enter, 0, true, false, false, false};
    KeyPress plainReturn{Key::returnKey, 0, false, false, false, false};
    KeyPress ctrlShiftReturn{Key::returnKey, 0, true, true, false, false};
    // Both variants start from a chord that does map to a command, so the expected nullopt can
    // come from nothing but the extra modifier: Ctrl+S saves, Ctrl+Alt+S does nothing.
    auto withAlt = ctrl('s');
    withAlt.alt = true;
    auto withMeta = ctrl('z');
    withMeta.meta = true;
    KeyPress plainS{Key::character, 's', false, false, false, false};
    // Shift is part of the match and is not ignored. It turns undo into redo on Z, but on S and
    // Return it leaves no command at all.
    const std::vector<Case> cases = {
        {"Ctrl+Return", ctrlReturn, KeyCommand::saveAndPaste},
        {"Ctrl+keypad Enter", ctrlEnter, KeyCommand::saveAndPaste},
        {"Ctrl+S", ctrl('s'), KeyCommand::save},
        {"Ctrl+Z", ctrl('z'), KeyCommand::undo},
        {"Ctrl+Shift+Z", ctrl('z', true), KeyCommand::redo},
        {"Ctrl+X", ctrl('x'), KeyCommand::cut},
        {"Ctrl+C", ctrl('c'), KeyCommand::copy},
        {"Ctrl+V", ctrl('v'), KeyCommand::paste},
        {"Ctrl+A", ctrl('a'), KeyCommand::selectAll},
        {"Return alone inserts a line", plainReturn, std::nullopt},
        {"plain letter", plainS, std::nullopt},
        {"Ctrl+Shift+Return", ctrlShiftReturn, std::nullopt},
        {"Ctrl+Shift+S", ctrl('s', true), std::nullopt},
        {"Ctrl+Alt+S", withAlt, std::nullopt},
        {"Ctrl+Meta+Z", withMeta, std::nullopt},
        {"Ctrl+B", ctrl('b'), std::nullopt},
    };
    for (const auto& c : cases) {
        // Adds the row's name to a failure message. EXPECT does not stop the loop, so one run
        // reports every row that fails.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(keyCommand(c.press), c.command);
    }
}

TEST(PaneEditorPasteClassificationTest, PlainTextWinsThenRichTextThenMedia) {
    using K = PasteClassification::Kind;
    // Marks the place of a picture inside rich text. The marker is taken out of the pasted text
    // but still counts as media: "see " + picture + "here" gives textWithMedia with "see here",
    // while two markers alone leave no text and give mediaOnly.
    const std::string picture = "\xEF\xBF\xBC";
    struct Case {
        const char* name;
        ClipboardFormats clipboard;
        std::optional<PasteClassification> result;
    };
    // Empty text counts as no text: "" beside rich text falls through to the rich text, and ""
    // alone gives nullopt, not a text result with nothing in it. A file URL counts as media but a
    // web URL does not, so a list holding just a web link is nothing to paste.
    const std::vector<Case> cases = {
        {"text only", {{"text/plain"}, "hello", std::nullopt, {}}, PasteClassification{K::text, "hello"}},
        {"text beside a PNG", {{"text/plain", "image/png"}, "hello", std::nullopt, {}},
         PasteClassification{K::textWithMedia, "hello"}},
        {"PNG only", {{"image/png"}, std::nullopt, std::nullopt, {}}, PasteClassification{K::mediaOnly, ""}},
        {"Qt's own picture format", {{"application/x-qt-image"}, std::nullopt, std::nullopt, {}},
         PasteClassification{K::mediaOnly, ""}},
        {"empty text only", {{"text/plain"}, "", std::nullopt, {}}, std::nullopt},
        {"nothing at all", {}, std::nullopt},
        {"plain text wins over rich text", {{"text/plain", "text/html"}, "plain", "rich", {}},
         PasteClassification{K::text, "plain"}},
        {"empty plain text falls to rich text", {{"text/plain", "text/html"}, "", "rich", {}},
         PasteClassification{K::text, "rich"}},
        {"rich text with a picture drops it", {{"text/html"}, std::nullopt, "see " + picture + "here", {}},
         PasteClassification{K::textWithMedia, "see here"}},
        {"rich text that is only pictures", {{"text/html"}, std::nullopt, picture + picture, {}},
         PasteClassification{K::mediaOnly, ""}},
        {"empty rich text and nothing else", {{"text/html"}, std::nullopt, "", {}}, std::nullopt},
        {"copied files", {{"text/uri-list"}, std::nullopt, std::nullopt, {"file:///home/u/a.txt"}},
         PasteClassification{K::mediaOnly, ""}},
        {"file names as text beside the files",
         {{"text/uri-list", "text/plain"}, "/home/u/a.txt", std::nullopt, {"file:///home/u/a.txt"}},
         PasteClassification{K::textWithMedia, "/home/u/a.txt"}},
        {"web links are not files", {{"text/uri-list"}, std::nullopt, std::nullopt, {"https://example.com"}},
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(classify(c.clipboard), c.result);
    }
}

// The key defaults to none, which suits mouse events; keyboard cases pass one. The timestamp is on
// the same scale as the "now" of 10.0 used by the callers.
PopupUserEvent userEvent(PopupUserEvent::Kind kind, double timestamp, PopupUserEvent::Key key = PopupUserEvent::Key::none) {
    PopupUserEvent event;
    event.kind = kind;
    event.key = key;
    event.timestamp = timestamp;
    event.inPanel = true;
    return event;
}

TEST(PaneEditorKeyboardRuleTest, OnlyARecentClickOrAnEditNoLongerCurrentLetsTheKeyboardGo) {
    using E = PopupUserEvent::Kind;
    struct Case {
        const char* name;
        bool current;
        std::optional<PopupUserEvent> event;
        bool allowed;
    };
    // An edit that is no longer current lets go without any event. A current one needs a fresh
    // mouse press: 9.2 is 0.8 old and passes, 8.5 is 1.5 old and fails. A Tab only 0.1 old is
    // still refused, unlike in the pane text rule below.
    const std::vector<Case> cases = {
        {"edit gone", false, std::nullopt, true},
        {"no event", true, std::nullopt, false},
        {"click within a second", true, userEvent(E::leftMouseDown, 9.2), true},
        {"right click", true, userEvent(E::rightMouseDown, 9.9), true},
        {"old click", true, userEvent(E::leftMouseDown, 8.5), false},
        {"a key", true, userEvent(E::keyDown, 9.9, PopupUserEvent::Key::tab), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editorAllowsKeyboardToLeave(c.current, c.event, 10.0), c.allowed);
    }
}

TEST(PaneTextKeyboardRuleTest, HoldingTextLetsGoOnlyForTheUsersOwnMove) {
    using E = PopupUserEvent::Kind;
    using K = PopupUserEvent::Key;
    // The starting point is a move to the search field while holding, which is refused when there
    // is no event. The cases below change it from there, so an allowed result can be traced to
    // what was changed.
    auto holding = [](std::optional<PopupUserEvent> event) {
        PaneTextTransition transition;
        transition.to = PopupResponderKind::searchField;
        transition.isHolding = true;
        transition.event = event;
        transition.now = 10.0;
        return transition;
    };
    struct Case {
        const char* name;
        PaneTextTransition transition;
        bool allowed;
    };
    auto intentional = holding(std::nullopt);
    intentional.intentionalSearchTakeover = true;
    // A key of kind other is refused by itself, as the "another key" row shows, so the flag is
    // what lets this move through.
    auto handing = holding(userEvent(E::keyDown, 10.0, K::other));
    handing.isHandingKeyboardHome = true;
    // For the inline editor and for another pane text the destination is enough, and no event is
    // needed.
    auto toEditor = holding(std::nullopt);
    toEditor.to = PopupResponderKind::paneEditor;
    auto toOtherText = holding(std::nullopt);
    toOtherText.to = PopupResponderKind::paneText;
    auto notHolding = holding(std::nullopt);
    notHolding.isHolding = false;
    // Has the same click time as the "click elsewhere" row. The eventHitsSelf flag alone turns the
    // answer from allowed to refused.
    auto clickOnSelf = holding(userEvent(E::leftMouseDown, 9.9));
    clickOnSelf.eventHitsSelf = true;
    // Age matters for keys as well as clicks: a Tab at 9.5 is 0.5 old and passes, one at 8.0 is
    // 2.0 old and fails, and a click at 8.9 is 1.1 old and fails.
    const std::vector<Case> cases = {
        {"panel sends the keyboard home", intentional, true},
        {"the view hands a typed key home", handing, true},
        {"to the inline editor", toEditor, true},
        {"to another pane text", toOtherText, true},
        {"Tab", holding(userEvent(E::keyDown, 9.5, K::tab)), true},
        {"Back-Tab", holding(userEvent(E::keyDown, 9.5, K::backtab)), true},
        {"old Tab", holding(userEvent(E::keyDown, 8.0, K::tab)), false},
        {"another key", holding(userEvent(E::keyDown, 9.9, K::other)), false},
        {"no event", holding(std::nullopt), false},
        {"not holding", notHolding, true},
        {"click elsewhere", holding(userEvent(E::leftMouseDown, 9.9)), true},
        {"click inside the view", clickOnSelf, false},
        {"old click", holding(userEvent(E::otherMouseDown, 8.9)), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(paneTextAllowsTransition(c.transition), c.allowed);
    }
}

} // namespace
} // namespace velmora::testing
