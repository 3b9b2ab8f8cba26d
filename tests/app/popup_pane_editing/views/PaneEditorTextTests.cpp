/*
 * Drives a live PaneEditorText with synthetic key presses and mouse events and checks its text,
 * its menu and the callbacks it makes. The callbacks sit in a Record and write into counters and
 * lists of the fixture, so a test acts on the editor and then compares those. The base fixture
 * feeds pastes from a QMimeData it owns, and a paste is complete when the key press returns. The
 * derived fixture puts a FieldPaste over an in-memory pasteboard and two hand-run executors
 * instead, so there a paste changes the text only after landReads() has run the queued work.
 */
#include "tests/app/popup_pane_editing/views/PaneEditingViewsSupport.hpp"

#include "app/popup/views/PaneEditorText.hpp"
#include "app/design/FieldPaste.hpp"
#include "app/design/views/FieldPasteFilter.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/QtEventPump.hpp"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QMouseEvent>

#include <memory>

namespace velmora::testing {
namespace {

using Outcome = PopupInlineEdit::PasteOutcome;

class PaneEditorTextTest : public DesignViewTest {
protected:
    void SetUp() override {
        DesignViewTest::SetUp();
        editor = std::make_unique<PaneEditorText>();
        editor->resize(300, 160);
        // The lambda looks up the pointer at each call, so a test may replace the whole QMimeData
        // and the editor finds the new one without being told.
        editor->setClipboardSource([this] { return clipboard.get(); });
        editor->apply(recordFor("Hello world"));
        editor->show();
    }

    // Each record carries the same callbacks into this fixture, so applying another one changes
    // only the text and whether it can be edited. Counters and lists run on across records; a test
    // that wants a fresh start clears them itself.
    PaneEditorText::Record recordFor(std::string text, bool editable = true) {
        PaneEditorText::Record record;
        record.text = std::move(text);
        record.onChange = [this](const std::string& changed) { changes.push_back(changed); };
        record.onSave = [this] { ++saves; };
        record.onSaveAndPaste = [this] { ++saveAndPastes; };
        record.onCancel = [this] { ++cancels; };
        record.onCopy = [this](const std::string& copied) { copies.push_back(copied); };
        record.isEditable = editable;
        record.onPasteOutcome = [this](Outcome outcome) { outcomes.push_back(outcome); };
        // Counts the request and answers false, so the tests see that the editor asked, not what a
        // fallback that did some work would lead to.
        record.onUndoFallback = [this] {
            ++undoFallbacks;
            return false;
        };
        return record;
    }

    // Positions lie between characters: select(0, 5) on "Hello world" covers "Hello". The first
    // setPosition moves anchor and caret together, the second leaves the anchor behind.
    // textCursor() returns a copy, so nothing shows until setTextCursor() hands it back.
    void select(int from, int to) {
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
    }

    std::unique_ptr<PaneEditorText> editor;
    std::unique_ptr<QMimeData> clipboard = std::make_unique<QMimeData>();
    std::vector<std::string> changes;
    std::vector<std::string> copies;
    std::vector<Outcome> outcomes;
    int saves = 0;
    int saveAndPastes = 0;
    int cancels = 0;
    int undoFallbacks = 0;
};

TEST_F(PaneEditorTextTest, TypingReportsTheWholeTextButShowingADraftDoesNot) {
    // SetUp has already applied a draft, so an empty list here shows that applying one reports no
    // change.
    EXPECT_TRUE(changes.empty());
    editor->moveCursor(QTextCursor::End);
    paneEditingPressKey(*editor, Qt::Key_Exclam, Qt::ShiftModifier, QStringLiteral("!"));
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes.back(), "Hello world!");

    // The same draft coming back leaves the text and the caret alone.
    select(0, 5);
    // The draft equals what the typing produced. The selection made just before is the probe:
    // replacing the document's content would have collapsed it.
    editor->apply(recordFor("Hello world!"));
    EXPECT_EQ(editor->textCursor().selectedText(), QStringLiteral("Hello"));
    // A different draft replaces the text, silently.
    editor->apply(recordFor("Rewritten"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Rewritten"));
    // Still the one report from the typed character; neither of the two apply() calls added
    // another.
    EXPECT_EQ(changes.size(), 1u);
}

TEST_F(PaneEditorTextTest, KeyCommandsCallTheirCallbacksAndReturnAloneBreaksTheLine) {
    paneEditingPressKey(*editor, Qt::Key_Return, Qt::ControlModifier);
    // Enter on the number pad has its own key code and also carries KeypadModifier, so a test for
    // Ctrl as the sole modifier would miss it.
    paneEditingPressKey(*editor, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_EQ(saveAndPastes, 2);
    paneEditingPressKey(*editor, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
    // Ctrl+Alt+S is not the save key.
    paneEditingPressKey(*editor, Qt::Key_S, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(saves, 1);

    editor->moveCursor(QTextCursor::End);
    paneEditingPressKey(*editor, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hello world\n"));
    // The count stays at 2 from the two Ctrl presses above, so Return alone went into the text and
    // not to the callback.
    EXPECT_EQ(saveAndPastes, 2);

    paneEditingPressKey(*editor, Qt::Key_A, Qt::ControlModifier);
    // Qt's own selectedText() marks a line break with U+2029; the clip text has to hold a plain
    // line feed instead.
    EXPECT_EQ(editor->selectedClipText(), "Hello world\n");
}

TEST_F(PaneEditorTextTest, EscapeCancelsOnceAndLeavesTheText) {
    paneEditingPressKey(*editor, Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
    // The cancel callback only counts here and does not close anything, which is why the editor
    // can still be examined afterwards.
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hello world"));
    EXPECT_TRUE(changes.empty());
}

TEST_F(PaneEditorTextTest, UndoStepsBackThroughTypingThenHandsOverToTheFallback) {
    // Nothing has been typed yet and the applied draft is not an undo step, so the very first
    // Ctrl+Z already goes to the fallback.
    paneEditingPressKey(*editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(undoFallbacks, 1);

    editor->moveCursor(QTextCursor::End);
    paneEditingPressKey(*editor, Qt::Key_X, Qt::ShiftModifier, QStringLiteral("X"));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hello worldX"));
    paneEditingPressKey(*editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hello world"));
    // The fallback is not asked while the editor still has a step of its own to take back. The
    // count of 1 comes from the press made before any typing.
    EXPECT_EQ(undoFallbacks, 1);
    paneEditingPressKey(*editor, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hello worldX"));
}

TEST_F(PaneEditorTextTest, CopyAndCutGoThroughTheCallbackAndNeverTouchTheClipboard) {
    // A marker on the system clipboard: had any of the copy or cut keys below reached Qt's
    // built-in handling, this text would be overwritten.
    QApplication::clipboard()->setText(QStringLiteral("what the user copied"));
    select(0, 5);
    paneEditingPressKey(*editor, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(copies, std::vector<std::string>{"Hello"});
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hello world"));

    paneEditingPressKey(*editor, Qt::Key_X, Qt::ControlModifier);
    // A cut reports its text through the same callback as a copy, hence "Hello" twice. The text
    // left is " world" with its leading space, so positions 1 to 6 cover "world" in the next
    // selection.
    EXPECT_EQ(copies, (std::vector<std::string>{"Hello", "Hello"}));
    EXPECT_EQ(editor->toPlainText(), QStringLiteral(" world"));
    // The other desktop copy key goes the same way.
    select(1, 6);
    paneEditingPressKey(*editor, Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(copies.back(), "world");
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("what the user copied"));

    // Cutting is undone like typing.
    paneEditingPressKey(*editor, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Hello world"));

    // Nothing selected: nothing copied.
    editor->moveCursor(QTextCursor::End);
    paneEditingPressKey(*editor, Qt::Key_C, Qt::ControlModifier);
    // The three are "Hello" copied, "Hello" cut and "world" copied; the press without a selection
    // added no empty entry.
    EXPECT_EQ(copies.size(), 3u);
}

TEST_F(PaneEditorTextTest, PastesInsertPlainTextAndSayWhatBecameOfTheRest) {
    QImage picture(4, 4, QImage::Format_ARGB32);
    // A new QImage has undefined pixels until it is filled.
    picture.fill(Qt::red);
    // fill puts the forms on fresh mime data, text is the editor's whole content expected
    // afterwards, and outcomes are the reports expected. An empty list means that the paste is not
    // reported at all, as with an empty text, which differs from a rejected picture.
    struct Case {
        const char* name;
        std::function<void(QMimeData&)> fill;
        std::string text;
        std::vector<Outcome> outcomes;
    };
    const std::vector<Case> cases = {
        {"text and a picture", [&](QMimeData& data) {
             data.setText(QStringLiteral("pasted"));
             data.setImageData(picture);
         },
         "Hello world pasted", {Outcome::insertedTextDroppedMedia}},
        {"a picture only", [&](QMimeData& data) { data.setImageData(picture); }, "Hello world ",
         {Outcome::rejectedMediaOnly}},
        {"an empty text", [](QMimeData& data) { data.setText(QString()); }, "Hello world ", {}},
        {"plain text", [](QMimeData& data) { data.setText(QStringLiteral("plain")); }, "Hello world plain",
         {Outcome::textOnly}},
        {"rich text with a picture", [](QMimeData& data) {
             // The image source is a device that can be read without end, so an editor that tried
             // to load the picture would not come back. The tag adds nothing to the text: "see"
             // and "it" join to "seeit".
             data.setHtml(QStringLiteral("<p>see<img src=\"/dev/zero\">it</p>"));
         },
         "Hello world seeit", {Outcome::insertedTextDroppedMedia}},
        {"copied files", [](QMimeData& data) { data.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))}); },
         "Hello world ", {Outcome::rejectedMediaOnly}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        editor->apply(recordFor("Hello world "));
        editor->moveCursor(QTextCursor::End);
        // Fresh data for each case, since forms set by the case before, such as its picture, would
        // otherwise still be there and change the outcome.
        clipboard = std::make_unique<QMimeData>();
        c.fill(*clipboard);
        paneEditingPressKey(*editor, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(editor->toPlainText().toStdString(), c.text);
        EXPECT_EQ(outcomes, c.outcomes);
    }
}

TEST_F(PaneEditorTextTest, AReadOnlyEditorTakesNoPasteAndReportsNone) {
    editor->apply(recordFor("Streaming", false));
    clipboard->setText(QStringLiteral("pasted"));
    paneEditingPressKey(*editor, Qt::Key_V, Qt::ControlModifier);
    // Called directly as well, because this way in does not pass through the key handling: the
    // check for a read-only editor has to hold here too.
    editor->pasteFrom(clipboard.get());
    EXPECT_EQ(editor->toPlainText(), QStringLiteral("Streaming"));
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(PaneEditorTextTest, ContextMenuOffersWhatApplies) {
    editor->apply(recordFor(""));
    // The caller owns the menu it is given, hence the unique_ptr here and the reset() for each
    // later one.
    std::unique_ptr<QMenu> menu(editor->makeContextMenu());
    // With no text and no undo step, Undo and Select All are left out, while Cut, Copy and Paste
    // stay in the menu switched off.
    EXPECT_EQ(paneEditingMenuItems(*menu),
              (QStringList{"Cut(off)", "Copy(off)", "Paste(off)"}));

    // Pictures only: Paste is offered, and says why nothing came in.
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    clipboard->setImageData(picture);
    // One typed letter supplies both an undo step and a character to select, which brings in Undo
    // and Select All and switches on Cut and Copy.
    paneEditingPressKey(*editor, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
    select(0, 1);
    menu.reset(editor->makeContextMenu());
    EXPECT_EQ(paneEditingMenuItems(*menu), (QStringList{"Undo", "-", "Cut", "Copy", "Paste", "Select All"}));

    // The picture is still on the clipboard and the text is the same "t", so being read-only is
    // what switches Paste off.
    editor->apply(recordFor("t", false));
    menu.reset(editor->makeContextMenu());
    EXPECT_TRUE(paneEditingMenuItems(*menu).contains(QStringLiteral("Paste(off)")));
}

// The editor's keys and menu read the clipboard through the app's own pasteboard, off the main
// thread, never through Qt's read, which waits on the clipboard's owner.
class PaneEditorFieldPasteTest : public PaneEditorTextTest {
protected:
    void SetUp() override {
        PaneEditorTextTest::SetUp();
        // An empty function takes away the source set by the base fixture, leaving the FieldPaste
        // as the way to the clipboard.
        editor->setClipboardSource({});
        fieldPaste = std::make_shared<FieldPaste>(pasteboard, pasteMain, pasteConcurrent);
        editor->setFieldPaste(fieldPaste);
        // What Qt's own read would find: an editor that shows it read on the main thread.
        QGuiApplication::clipboard()->setText(QStringLiteral("read by Qt"));
        editor->activateWindow();
        editor->setFocus();
        // Focus is a precondition of these tests, as a reading that lands while the editor lacks
        // it is dropped. It arrives with window events, so they are pumped until it is there.
        ASSERT_TRUE(pumpQtEventsUntil([&] { return editor->hasFocus(); }));
    }
    // Puts all the forms on the pasteboard as one copy, each a type with its raw bytes, as if
    // another application had made it.
    void copy(std::vector<std::pair<std::string, std::string>> forms) {
        std::vector<PasteboardFlavor> flavors;
        for (const auto& [type, text] : forms) flavors.push_back(PasteboardFlavor{type, Bytes(text.begin(), text.end())});
        pasteboard.simulateExternalCopy(flavors);
    }
    void landReads() {
        // Work on one executor can queue work on the other, so both run again until a full round
        // finds nothing to do. The sum, unlike a logical or, runs both in each round.
        while (pasteConcurrent.runUntilIdle() + pasteMain.runUntilIdle() > 0) {
        }
    }

    MemoryPasteboard pasteboard;
    ManualExecutor pasteMain;
    ManualExecutor pasteConcurrent;
    std::shared_ptr<FieldPaste> fieldPaste;
};

TEST_F(PaneEditorFieldPasteTest, PastesLandAtTheCaretAsPlainTextAndSayWhatBecameOfTheRest) {
    const std::string text(PasteboardTypes::plainTextUTF8);
    const std::string html(PasteboardTypes::html);
    const std::string uris(PasteboardTypes::uriList);
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> forms;
        std::string shown;
        std::vector<Outcome> outcomes;
    };
    // The caret stands at 6, before "world", so "pasted" gives "Hello pastedworld". The bytes
    // "PNG" are no real image: the declared type is enough to count as a picture. In a URI list a
    // line starting with # is a comment, so the last case names a single file.
    const std::vector<Case> cases = {
        {"plain text", {{text, "caf\xc3\xa9\nline"}}, "Hello caf\xc3\xa9\nlineworld", {Outcome::textOnly}},
        {"text and a picture", {{text, "pasted"}, {"image/png", "PNG"}}, "Hello pastedworld",
         {Outcome::insertedTextDroppedMedia}},
        {"a picture only", {{"image/png", "PNG"}}, "Hello world", {Outcome::rejectedMediaOnly}},
        {"rich text with a picture", {{html, "<p>see<img src=\"/dev/zero\">it</p>"}}, "Hello seeitworld",
         {Outcome::insertedTextDroppedMedia}},
        {"copied files", {{uris, "# a comment\r\nfile:///tmp/a.txt\r\n"}}, "Hello world", {Outcome::rejectedMediaOnly}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        outcomes.clear();
        editor->apply(recordFor("Hello world"));
        QTextCursor cursor = editor->textCursor();
        // Set after apply(), because a draft that differs from the text shown replaces the
        // document and with it the caret.
        cursor.setPosition(6);
        editor->setTextCursor(cursor);
        copy(c.forms);
        paneEditingPressKey(*editor, Qt::Key_V, Qt::ControlModifier);
        // Nothing is read on the main thread: the text is as it was until the reading lands.
        EXPECT_EQ(editor->toPlainText().toStdString(), "Hello world");
        landReads();
        EXPECT_EQ(editor->toPlainText().toStdString(), c.shown);
        EXPECT_EQ(outcomes, c.outcomes);
    }

    // A reading that lands after the editor lost the keyboard, or went, changes nothing.
    editor->apply(recordFor("Hello world"));
    outcomes.clear();
    copy({{text, "late"}});
    paneEditingPressKey(*editor, Qt::Key_V, Qt::ControlModifier);
    // The order matters: the key press has queued the reading, and focus goes before it lands.
    editor->clearFocus();
    landReads();
    EXPECT_EQ(editor->toPlainText().toStdString(), "Hello world");
    editor->setFocus();
    ASSERT_TRUE(pumpQtEventsUntil([&] { return editor->hasFocus(); }));
    paneEditingPressKey(*editor, Qt::Key_V, Qt::ControlModifier);
    // The pasteboard still holds "late" and a reading is pending when the editor is destroyed.
    // Landing it must not reach the dead editor; from here on only outcomes can be checked.
    editor.reset();
    landReads();
    EXPECT_TRUE(outcomes.empty());
}

TEST_F(PaneEditorFieldPasteTest, TheMenusPasteFollowsWhatIsKnownOfTheClipboard) {
    editor->apply(recordFor(""));
    copy({{std::string(PasteboardTypes::plainTextUTF8), "menu"}});
    std::unique_ptr<QMenu> menu(editor->makeContextMenu());
    // Not known yet: off until the reading lands.
    EXPECT_EQ(paneEditingMenuItems(*menu), (QStringList{"Cut(off)", "Copy(off)", "Paste(off)"}));
    landReads();
    // This is the same menu object as before the reading, so its Paste entry is switched on in
    // place, even when the menu is already made.
    EXPECT_EQ(paneEditingMenuItems(*menu), (QStringList{"Cut(off)", "Copy(off)", "Paste"}));
    for (QAction* action : menu->actions()) {
        if (action->text() == "Paste") action->trigger();
    }
    // The chosen Paste does its own reading, so the executors have to run once more before the
    // text arrives.
    landReads();
    EXPECT_EQ(editor->toPlainText().toStdString(), "menu");

    // Known: nothing the editor takes is nothing to paste, whatever Qt's own read would say.
    copy({{"application/x-other", "x"}});
    // Asks for the content ahead of the menu and ignores the answer; once it has landed, the next
    // menu can set Paste correctly from the start.
    fieldPaste->learnContent([](const FieldPasteReading&) {});
    landReads();
    menu.reset(editor->makeContextMenu());
    EXPECT_TRUE(paneEditingMenuItems(*menu).contains(QStringLiteral("Paste(off)")));
}

// With the application's filter installed, as the shell installs it, a middle click pastes the
// primary selection at the click by the editor's own rules.
TEST_F(PaneEditorFieldPasteTest, AMiddleClickPastesThePrimarySelectionByTheEditorsRules) {
    // The primary selection is a pasteboard of its own beside the clipboard's. Both FieldPaste
    // objects share the executors, so landReads() covers either.
    MemoryPasteboard selection;
    FieldPasteFilter filter(fieldPaste, std::make_shared<FieldPaste>(selection, pasteMain, pasteConcurrent));
    QCoreApplication::instance()->installEventFilter(&filter);
    editor->apply(recordFor("Hello world"));
    // The caret goes to the end, away from the click, so the result tells the two apart: a paste
    // at the caret would give "Hello worldseeit".
    editor->moveCursor(QTextCursor::End);
    const std::string html = "<p>see<img src=\"/dev/zero\">it</p>";
    selection.simulateExternalCopy({PasteboardFlavor{std::string(PasteboardTypes::html), Bytes(html.begin(), html.end())}});
    // A separate cursor on the document finds where position 6 is drawn without moving the
    // editor's caret. cursorRect() answers in viewport coordinates, so the events are mapped from
    // the viewport and sent to it.
    QTextCursor place(editor->document());
    place.setPosition(6);
    const QPointF at(editor->cursorRect(place).center());
    const QPointF global(editor->viewport()->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->viewport(), &press);
    // The buttons argument is the state after the event: the middle button is down for the press
    // and no longer for the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(editor->viewport(), &release);
    EXPECT_EQ(editor->toPlainText().toStdString(), "Hello world");
    landReads();
    EXPECT_EQ(editor->toPlainText().toStdString(), "Hello seeitworld");
    // Exactly one outcome: the click is pasted and reported once.
    EXPECT_EQ(outcomes, (std::vector<Outcome>{Outcome::insertedTextDroppedMedia}));
}

} // namespace
} // namespace velmora::testing
