/*
 * Drives the popup's search field through keys, focus changes, its clear button, its context menu
 * and pasting, and checks the text, caret, callbacks and pixels that result. Most tests show the
 * panel first, act on the field, then compare the lists the shared fixture recorded. The paste
 * tests swap in an in-memory clipboard and two hand-run executors, so a paste is requested in one
 * step and completes only when the test runs the queued work. The last test stands apart and
 * checks the order in which a key reaches a handler and the widget behind it.
 */
#include "PopupWindowViewsSupport.hpp"

#include "app/design/views/DesignViewsSupport.hpp"

#include "app/popup/views/KeyboardHandlingHost.hpp"
#include "app/popup/views/PopupFieldEditor.hpp"
#include "tests/support/LogCapture.hpp"

#include "app/design/FieldPaste.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

namespace velmora::testing {
namespace {

class SearchFieldViewTest : public PopupWindowViewTest {};

// A field that takes the keyboard at each showing and is given no road of showings says so once;
// one that needs none, or has one, says nothing.
TEST_F(SearchFieldViewTest, AFieldThatHearsNoShowingsSaysSoOnce) {
    struct Case {
        const char* name;
        bool autoFocus;
        bool road;
        std::size_t said;
    };
    const Case cases[] = {
        {"takes the keyboard, no road", true, false, 1},
        {"takes the keyboard, a road", true, true, 0},
        {"never takes the keyboard, no road", false, false, 0},
    };
    for (const Case& c : cases) {
        // A new capture for each case, opened before the field exists, so that a message from the
        // constructor is counted and one from an earlier case is not.
        LogCapture log("KeyboardNavSearchField");
        {
            // This local field hides the fixture's button of the same name. It is destroyed at the
            // end of the inner block, so the count below covers its whole life, the event turn
            // included.
            KeyboardNavSearchField other("Search", "velmora-popup.other-field", c.autoFocus,
                                         c.road ? &popupVisibility : nullptr);
            QApplication::processEvents();
        }
        EXPECT_EQ(log.lines().size(), c.said) << c.name;
    }
}

struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* call;
};

TEST_F(SearchFieldViewTest, NavigationKeysCallBackAndLeaveTheTextAndCaretAlone) {
    // Control outranks Shift on Enter: Shift alone gives shiftSubmit, while Control and Shift
    // together give a plain submit. Both Enter keys, Key_Return and the keypad's Key_Enter, must
    // submit.
    const KeyCase cases[] = {
        {"Up", Qt::Key_Up, Qt::NoModifier, "up"},
        {"Down", Qt::Key_Down, Qt::NoModifier, "down"},
        {"Shift+Up", Qt::Key_Up, Qt::ShiftModifier, "extendUp"},
        {"Shift+Down", Qt::Key_Down, Qt::ShiftModifier, "extendDown"},
        {"Enter", Qt::Key_Return, Qt::NoModifier, "submit"},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, "submit"},
        {"Shift+Enter", Qt::Key_Return, Qt::ShiftModifier, "shiftSubmit"},
        {"Ctrl+Shift+Enter", Qt::Key_Return, Qt::ShiftModifier | Qt::ControlModifier, "submit"},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, "cancel"},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, "tab"},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "backtab"},
    };
    showPanel();
    field->setBoundText("abc");
    // Position 1 lies strictly inside the three characters, so a key that leaked through and sent
    // the caret to the start (0) or the end (3) would be noticed.
    field->setCursorPosition(1);
    for (const auto& c : cases) {
        calls.clear();
        pressKey(*field, c.key, c.modifiers);
        EXPECT_EQ(calls, (std::vector<std::string>{c.call})) << c.name;
        EXPECT_EQ(field->text(), "abc") << c.name;
        EXPECT_EQ(field->cursorPosition(), 1) << c.name;
        EXPECT_EQ(panel->firstResponder(), field) << c.name;
    }
    calls.clear();
    // The horizontal arrows stay with the text: the caret goes from 1 to 0, then by two steps to
    // 2, and no callback fires.
    pressKey(*field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 0);
    pressKey(*field, Qt::Key_Right);
    pressKey(*field, Qt::Key_Right);
    EXPECT_EQ(field->cursorPosition(), 2);
    EXPECT_TRUE(calls.empty());
}

TEST_F(SearchFieldViewTest, TypingWritesTheBoundTextExceptWhileLocked) {
    showPanel();
    field->setBoundText("ab");
    field->setCursorPosition(2);
    field->setTextLocked(true);
    // An x followed by Backspace would end at "ab" even in an unlocked field, so the text alone
    // proves little. The empty texts list is what shows that neither key got in, and also that
    // setBoundText itself reports no change.
    pressKey(*field, Qt::Key_X, Qt::NoModifier, "x");
    pressKey(*field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(field->boundText(), "ab");
    EXPECT_TRUE(texts.empty());

    field->setTextLocked(false);
    pressKey(*field, Qt::Key_X, Qt::NoModifier, "x");
    EXPECT_EQ(field->cursorPosition(), 3);
    EXPECT_EQ(field->boundText(), "abx");
    EXPECT_EQ(texts, (std::vector<std::string>{"abx"}));
}

TEST_F(SearchFieldViewTest, TakingTheKeyboardPutsTheCaretAfterATrailingEmoji) {
    showPanel();
    // The four UTF-8 bytes of the emoji become two UTF-16 units in the field's text, so the length
    // is 3 + 2 = 5. A caret at 4 would stand in the middle of the character.
    field->setBoundText("hi \xF0\x9F\x98\x80");
    field->setCursorPosition(0);
    // Focus has to leave first; otherwise takeKeyboard would be called on a field that already
    // holds it, with the caret still at 0.
    other->setFocus();
    field->takeKeyboard();
    EXPECT_EQ(panel->firstResponder(), field);
    EXPECT_EQ(field->cursorPosition(), 5);
    EXPECT_EQ(field->cursorPosition(), field->text().size());
}

TEST_F(SearchFieldViewTest, TheClearButtonEmptiesEverythingThenCallsOnClearOnce) {
    showPanel();
    EXPECT_FALSE(field->clearAction()->isVisible());
    field->setBoundText("query");
    EXPECT_TRUE(field->clearAction()->isVisible());
    field->clearAction()->trigger();
    EXPECT_EQ(field->text(), "");
    EXPECT_EQ(field->boundText(), "");
    // Just one text report, the empty one: filling the field from code added nothing, and clearing
    // it reports once although both the shown and the bound text change.
    EXPECT_EQ(texts, (std::vector<std::string>{""}));
    EXPECT_EQ(calls, (std::vector<std::string>{"clear"}));
    EXPECT_FALSE(field->clearAction()->isVisible());
}

TEST_F(SearchFieldViewTest, WhileBusyASpinnerStandsWhereTheClearButtonWas) {
    showPanel();
    field->setBoundText("query");
    field->setBusy(true);
    // The same indicator is looked at again after the busy state ends, so the field hides it
    // rather than deleting it.
    QWidget* spinner = field->busyIndicator();
    EXPECT_FALSE(field->clearAction()->isVisible());
    EXPECT_TRUE(spinner->isVisible());
    EXPECT_EQ(spinner->accessibleName(), "Searching clipboard history");
    EXPECT_LE(spinner->width(), 16);
    EXPECT_EQ(spinner->width(), spinner->height());
    // With the clear button hidden, the spinner must sit in the right half and wholly within the
    // field, so it neither covers the start of the text nor gets cut off.
    EXPECT_GT(spinner->geometry().center().x(), field->width() / 2);
    EXPECT_TRUE(field->rect().contains(spinner->geometry()));

    field->setBusy(false);
    EXPECT_FALSE(spinner->isVisible());
    EXPECT_TRUE(field->clearAction()->isVisible());
}

TEST_F(SearchFieldViewTest, RaisingTheFocusTokenTwiceInOneTurnAsksOnce) {
    showPanel();
    // Drains focus work left over from showing the panel, so that it is counted in the starting
    // value and not mistaken for an answer to the token.
    QApplication::processEvents();
    const int before = focusGained;
    // Two new values and one repeat arrive before the event loop turns, and together they count as
    // one gain, even though the field already holds the keyboard.
    field->setFocusToken(1);
    field->setFocusToken(2);
    field->setFocusToken(2);
    QApplication::processEvents();
    // A second turn gives a wrongly queued second request the chance to run and show up in the
    // count.
    QApplication::processEvents();
    EXPECT_EQ(focusGained, before + 1);
    EXPECT_EQ(field->focusToken(), 2);
}

TEST_F(SearchFieldViewTest, TheFocusOutlineFollowsTheKeyboardAndTheActiveWindow) {
    showPanel();
    EXPECT_TRUE(field->drawsFocusEdge());
    other->setFocus();
    EXPECT_FALSE(field->drawsFocusEdge());
    field->takeKeyboard();
    EXPECT_TRUE(field->drawsFocusEdge());

    // A separate top-level window takes the activation. No other control in the panel is given
    // focus here, so the outline must depend on the window's state as well.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(pumpQtEventsUntil([&] { return elsewhere.isActiveWindow(); }));
    EXPECT_FALSE(field->drawsFocusEdge());
}

// How far apart two colours are, channel by channel.
int searchFieldColourDistance(QColor a, QColor b) {
    // The largest single channel difference, not a sum: (10, 20, 30) against (15, 60, 25) gives
    // max(5, 40, 5) = 40. Alpha is left out.
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST_F(SearchFieldViewTest, DrawsItsAccentOutlineOnlyWhileItHoldsTheKeyboardInBothSchemes) {
    content->setAutoFillBackground(true);
    showPanel();
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        content->setPalette(QApplication::palette());
        field->takeKeyboard();
        ASSERT_TRUE(field->hasFocus());
        field->setBoundText("invoice");
        // Busy only in the dark pass, so the two saved pictures cover both right-hand states: the
        // clear button in light, the spinner in dark.
        field->setBusy(scheme == ColorScheme::dark);
        QApplication::processEvents();
        const QColor accent = field->palette().color(QPalette::Highlight);
        // Row 0 at half the width lies on the top edge, away from the corners. The same point is
        // read with and without focus: it must be less than 60 from the accent with it and more
        // than 60 without.
        const QPoint topMiddle(field->width() / 2, 0);
        EXPECT_LT(searchFieldColourDistance(field->grab().toImage().pixelColor(topMiddle), accent), 60);
        // The field is tall enough for its text and icons, and wide enough for the spinner.
        EXPECT_GE(field->height(), field->sizeHint().height());
        EXPECT_TRUE(field->rect().contains(field->busyIndicator()->geometry()));
        EXPECT_GE(other->height(), other->minimumSizeHint().height());
        keepPicture(*panel, scheme == ColorScheme::light ? "popup-window-light" : "popup-window-dark");

        other->setFocus();
        QApplication::processEvents();
        EXPECT_GT(searchFieldColourDistance(field->grab().toImage().pixelColor(topMiddle), accent), 60);
        field->setBusy(false);
    }
    // Goes back to light so that a test running later in this process does not start in dark.
    useScheme(ColorScheme::light);
}

std::vector<std::string> menuTitles(KeyboardNavSearchField& field) {
    // The caller owns the menu that contextMenu returns, so it is deleted here once the titles are
    // copied out. Separators are listed as "-".
    std::unique_ptr<QMenu> menu(PopupFieldEditor::contextMenu(field, field.pastes()));
    std::vector<std::string> titles;
    for (QAction* action : menu->actions()) titles.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    return titles;
}

TEST_F(SearchFieldViewTest, TheContextMenuOffersOnlyPlainEditing) {
    showPanel();
    // The entries follow the field's state: an empty, untouched field has no Undo, Redo or Select
    // All. Typing brings Undo and Select All; undoing back to empty swaps Undo for Redo and drops
    // Select All again.
    EXPECT_EQ(menuTitles(*field), (std::vector<std::string>{"Cut", "Copy", "Paste"}));
    pressKey(*field, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(menuTitles(*field), (std::vector<std::string>{"Undo", "-", "Cut", "Copy", "Paste", "Select All"}));
    field->undo();
    EXPECT_EQ(menuTitles(*field), (std::vector<std::string>{"Redo", "-", "Cut", "Copy", "Paste"}));

    // Cut and Copy need a selection; a read-only field cuts and pastes nothing.
    field->setBoundText("abc");
    std::unique_ptr<QMenu> menu(PopupFieldEditor::contextMenu(*field, field->pastes()));
    for (QAction* action : menu->actions()) {
        if (action->text() == "Cut" || action->text() == "Copy") {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    field->selectAll();
    field->setReadOnly(true);
    // Built anew after the selection and the read-only flag have changed. The selection is what
    // allows Copy, so Cut being off here comes from the read-only state alone.
    menu.reset(PopupFieldEditor::contextMenu(*field, field->pastes()));
    for (QAction* action : menu->actions()) {
        if (action->text() == "Copy") {
            EXPECT_TRUE(action->isEnabled());
        }
        if (action->text() == "Cut" || action->text() == "Paste") {
            EXPECT_FALSE(action->isEnabled());
        }
    }
    // Its Select All acts on the field.
    field->deselect();
    // The selection was dropped after this menu was built, so "abc" can be selected at the end
    // only if the action itself selects it.
    for (QAction* action : menu->actions()) {
        if (action->text() == "Select All") action->trigger();
    }
    EXPECT_EQ(field->selectedText(), "abc");
}

// The field's pastes read through the app's own clipboard, off the main thread, never through Qt's
// read of the desktop clipboard, which waits on the clipboard's owner.
class SearchFieldPasteViewTest : public SearchFieldViewTest {
protected:
    void SetUp() override {
        // The base set-up comes first because it creates the field that receives the paste object.
        SearchFieldViewTest::SetUp();
        fieldPaste = std::make_shared<FieldPaste>(clipboard, pasteMain, pasteConcurrent);
        field->setFieldPaste(fieldPaste);
        // What Qt's own read would find: a field that shows it read on the main thread.
        QGuiApplication::clipboard()->setText(QStringLiteral("read by Qt"));
    }
    void copy(const std::string& type, const std::string& text) {
        clipboard.simulateExternalCopy({PasteboardFlavor{type, Bytes(text.begin(), text.end())}});
    }
    void landReads() {
        // Work on one executor may queue work on the other, so both run until a whole pass does
        // nothing. The + evaluates both calls in each pass, where || would skip the second after
        // the first found work.
        while (pasteConcurrent.runUntilIdle() + pasteMain.runUntilIdle() > 0) {
        }
    }
    // Returns an item that belongs to the menu, or null when there is no Paste entry. The pointer
    // is void once the menu is replaced.
    QAction* pasteItem(QMenu& menu) {
        for (QAction* action : menu.actions()) {
            if (action->text() == "Paste") return action;
        }
        return nullptr;
    }

    // The paste object is built on the clipboard and both executors. The base TearDown removes the
    // panel with its field before these members are destroyed.
    MemoryPasteboard clipboard;
    ManualExecutor pasteMain;
    ManualExecutor pasteConcurrent;
    std::shared_ptr<FieldPaste> fieldPaste;
};

TEST_F(SearchFieldPasteViewTest, PasteKeysInsertTheClipboardTextAtTheCaretWhenItLands) {
    showPanel();
    const std::string copied = "caf\xc3\xa9 \xf0\x9f\x98\x80";
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {{"Ctrl+V", Qt::Key_V, Qt::ControlModifier}, {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier}};
    for (const Case& c : cases) {
        copy(std::string(PasteboardTypes::plainTextUTF8), copied);
        texts.clear();
        field->setBoundText("ab");
        field->setCursorPosition(1);
        pressKey(*field, c.key, c.modifiers);
        // Nothing is read on the main thread: the field is as it was until the reading lands.
        EXPECT_EQ(field->text().toStdString(), "ab") << c.name;
        landReads();
        EXPECT_EQ(field->text().toStdString(), "a" + copied + "b") << c.name;
        // One entry in the list means the whole pasted text arrives as a single change, not
        // character by character.
        EXPECT_EQ(texts, (std::vector<std::string>{"a" + copied + "b"})) << c.name;
    }

    // A reading that lands after the field lost the keyboard changes nothing.
    field->setBoundText("ab");
    pressKey(*field, Qt::Key_V, Qt::ControlModifier);
    other->setFocus();
    ASSERT_TRUE(pumpQtEventsUntil([&] { return !field->hasFocus(); }));
    landReads();
    EXPECT_EQ(field->text().toStdString(), "ab");
}

TEST_F(SearchFieldPasteViewTest, TheMenusPasteFollowsWhatIsKnownOfTheClipboardWithoutAskingItsOwner) {
    showPanel();
    // Not known yet: the item waits, off, for a reading off the main thread.
    copy(std::string(PasteboardTypes::plainTextUTF8), "known");
    std::unique_ptr<QMenu> menu(PopupFieldEditor::contextMenu(*field, field->pastes()));
    ASSERT_NE(pasteItem(*menu), nullptr);
    EXPECT_FALSE(pasteItem(*menu)->isEnabled());
    landReads();
    // The menu was not rebuilt since the check above, so the open menu's own item has to switch on
    // when the reading lands.
    EXPECT_TRUE(pasteItem(*menu)->isEnabled());

    // Known: a picture only offers nothing to paste, whatever Qt's own read would say.
    copy("image/png", "PNG");
    landReads();
    // The callback is empty because only the side effect counts: the reading refreshes what is
    // known of the clipboard, so the menu built next can tell that there is no text.
    fieldPaste->learnContent([](const FieldPasteReading&) {});
    landReads();
    menu.reset(PopupFieldEditor::contextMenu(*field, field->pastes()));
    EXPECT_FALSE(pasteItem(*menu)->isEnabled());

    // Its Paste goes the same way as the keys.
    copy(std::string(PasteboardTypes::plainTextUTF8), "menu");
    field->setBoundText("");
    menu.reset(PopupFieldEditor::contextMenu(*field, field->pastes()));
    landReads();
    ASSERT_TRUE(pasteItem(*menu)->isEnabled());
    pasteItem(*menu)->trigger();
    // Triggering only asks for the text. The field stays empty until the queued reading is run
    // below.
    EXPECT_EQ(field->text().toStdString(), "");
    landReads();
    EXPECT_EQ(field->text().toStdString(), "menu");
}

TEST(KeyboardHandlingHostTest, TheHandlerSeesKeysFirstAndPassesOnWhatItLeaves) {
    ensureTestApplication();
    struct Recorder : QWidget {
        void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
        std::vector<int> keys;
    };
    auto* content = new Recorder;
    KeyboardHandlingHost host(content);
    EXPECT_EQ(host.focusPolicy(), Qt::StrongFocus);
    // With no handler set, the key goes straight through to the content.
    pressKey(host, Qt::Key_A, Qt::NoModifier, "a");
    EXPECT_EQ(content->keys, (std::vector<int>{Qt::Key_A}));

    std::vector<int> handled;
    host.setKeyHandler([&](QKeyEvent& event) {
        handled.push_back(event.key());
        // True keeps the key from the content and false lets it pass. Escape therefore appears
        // only in the handler's list, while B appears in both.
        return event.key() == Qt::Key_Escape;
    });
    pressKey(host, Qt::Key_Escape);
    pressKey(host, Qt::Key_B, Qt::NoModifier, "b");
    EXPECT_EQ(handled, (std::vector<int>{Qt::Key_Escape, Qt::Key_B}));
    EXPECT_EQ(content->keys, (std::vector<int>{Qt::Key_A, Qt::Key_B}));
}

} // namespace
} // namespace velmora::testing
