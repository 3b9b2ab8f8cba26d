/*
 * Drives FieldPasteFilter with the events a person would cause in five kinds of field: paste keys,
 * the context menu and middle clicks. Two fake pasteboards note which executor asks them for
 * content, and two hand-run executors hold all queued work until landReads runs it. Most tests
 * therefore have two halves: straight after the event the field must be unchanged, and after
 * landReads the text must be in place, having been read on the concurrent executor. Qt's real
 * clipboard holds a different text, which would give away a paste done by Qt itself.
 */
#include "DesignViewsSupport.hpp"

#include "app/design/FieldPaste.hpp"
#include "app/design/views/FieldPasteFilter.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "support/ExecutorNotingPasteboard.hpp"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// One kind of editable field: how it is made, what it shows, and how its text and caret are set.
struct FieldKind {
    // Appears in failure messages, and the key test compares it with "spin box" to choose digits
    // over letters, so renaming that kind changes the test.
    const char* name;
    // Makes a new field without a parent; addFocused puts it into the window, which then owns it.
    std::function<QWidget*()> make;
    std::function<std::string(QWidget&)> text;
    // Sets the text first and the caret second, the caret being a position counted from the start
    // of the text.
    std::function<void(QWidget&, const QString&, int)> show;
};

// The order is part of the contract. Tests pick kinds by index (0 line edit, 2 spin box, 3 plain
// text, 4 rich text) and cast front() to a QLineEdit, so a new kind belongs at the end.
std::vector<FieldKind> editableFieldKinds() {
    const auto lineEdit = [](QLineEdit::EchoMode echo) {
        return [echo]() -> QWidget* {
            auto* field = new QLineEdit;
            field->setEchoMode(echo);
            return field;
        };
    };
    // The static_cast holds only for widgets made by the same entry; a FieldKind's functions must
    // not be used on another kind's field.
    const auto lineText = [](QWidget& w) { return static_cast<QLineEdit&>(w).text().toStdString(); };
    const auto lineShow = [](QWidget& w, const QString& text, int caret) {
        auto& field = static_cast<QLineEdit&>(w);
        field.setText(text);
        // Has to follow setText, which moves the caret to the end.
        field.setCursorPosition(caret);
    };
    // QPlainTextEdit and QTextEdit offer the same calls but have no common base that declares
    // them, so the lambda takes either pointer type.
    const auto textShow = [](auto* edit, const QString& text, int caret) {
        edit->setPlainText(text);
        // textCursor returns a copy, and moving it has no effect on the field until setTextCursor
        // puts it back.
        QTextCursor cursor = edit->textCursor();
        cursor.setPosition(caret);
        edit->setTextCursor(cursor);
    };
    return {
        {"line edit", lineEdit(QLineEdit::Normal), lineText, lineShow},
        {"password field", lineEdit(QLineEdit::Password), lineText, lineShow},
        {"spin box",
         []() -> QWidget* {
             auto* spin = new QSpinBox;
             // The range must admit the pasted result: "345" put into "12" after its first digit
             // gives 13452, which the default maximum of 99 would refuse.
             spin->setRange(0, 99999);
             return spin;
         },
         [](QWidget& w) { return static_cast<QSpinBox&>(w).text().toStdString(); },
         [](QWidget& w, const QString& text, int caret) {
             auto& spin = static_cast<QSpinBox&>(w);
             spin.setValue(text.toInt());
             // QSpinBox keeps its lineEdit() protected, so the editor is found as a child widget.
             spin.findChild<QLineEdit*>()->setCursorPosition(caret);
         }},
        {"plain text edit", []() -> QWidget* { return new QPlainTextEdit; },
         [](QWidget& w) { return static_cast<QPlainTextEdit&>(w).toPlainText().toStdString(); },
         [textShow](QWidget& w, const QString& text, int caret) {
             textShow(static_cast<QPlainTextEdit*>(&w), text, caret);
         }},
        {"rich text edit", []() -> QWidget* { return new QTextEdit; },
         [](QWidget& w) { return static_cast<QTextEdit&>(w).toPlainText().toStdString(); },
         [textShow](QWidget& w, const QString& text, int caret) {
             textShow(static_cast<QTextEdit*>(&w), text, caret);
         }},
    };
}

// sendEvent delivers at once and passes the application's event filters on the way, so on return
// the filter has already had its say and nothing is left in the queue.
void sendKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers);
    QCoreApplication::sendEvent(&widget, &release);
}

void middleClick(QWidget& widget, QPoint at) {
    const QPointF local(at);
    const QPointF global(widget.mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::MiddleButton, Qt::MiddleButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &press);
    // Qt's buttons argument is the state after the event: the middle button is among the held ones
    // on the press and no longer on the release.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::MiddleButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &release);
}

QAction* menuPasteItem(QMenu& menu) {
    for (QAction* action : menu.actions()) {
        // Matching the start of the text, mnemonic sign included, leaves room for a shortcut
        // written after the word.
        if (action->text().startsWith(QStringLiteral("&Paste"))) return action;
    }
    return nullptr;
}

// Fields of every kind in a window of their own, with the filter installed on the application as
// the shell installs it. What Qt's own paste would read is a different text, so a field that shows
// it read the clipboard on the main thread.
class FieldPasteFilterViewTest : public DesignViewTest {
protected:
    void SetUp() override {
        DesignViewTest::SetUp();
        // The first FieldPaste serves the clipboard and the second the primary selection. Both get
        // the same pair of executors, so landReads moves either kind of paste forward.
        filter = std::make_unique<FieldPasteFilter>(std::make_shared<FieldPaste>(clipboard, main, concurrent),
                                                    std::make_shared<FieldPaste>(selection, main, concurrent));
        // A filter on the application object sees events before the widgets do, which lets it take
        // a paste before Qt's own handling.
        QCoreApplication::instance()->installEventFilter(filter.get());
        QGuiApplication::clipboard()->setText(QStringLiteral("read by Qt"));
        window = std::make_unique<QWidget>();
        layout = new QVBoxLayout(window.get());
        // A second field that can take the focus away, and where a paste that went astray would
        // show up.
        other = new QLineEdit;
        layout->addWidget(other);
        window->resize(320, 240);
        window->show();
        window->activateWindow();
    }
    void TearDown() override {
        // The window goes first, so the fields are destroyed while the filter still exists.
        // Deleting the filter then also takes it off the application.
        window.reset();
        filter.reset();
        DesignViewTest::TearDown();
    }
    QWidget* addFocused(const FieldKind& kind) {
        QWidget* field = kind.make();
        layout->addWidget(field);
        field->show();
        field->setFocus();
        // Focus may arrive only after the window system has activated the window, so this waits
        // for it, up to two seconds. The paste tests need a field that really has the keyboard.
        EXPECT_TRUE(waitUntil([&] { return field->hasFocus(); })) << kind.name;
        // The window owns the field, yet a test may delete it early, since a deleted widget leaves
        // its parent and layout by itself.
        return field;
    }
    void landReads() {
        // A reading on one executor can queue its landing on the other, so both are run again
        // until a full round finds no work. Adding the counts, rather than joining the calls with
        // ||, makes sure that both run in every round.
        while (concurrent.runUntilIdle() + main.runUntilIdle() > 0) {
        }
    }
    static void expectAskedOnlyOn(const ExecutorNotingPasteboard& board, Executor& executor, const char* name) {
        // Checked first because the loop below would pass on an empty list, and a paste that never
        // read the board would go unnoticed.
        EXPECT_FALSE(board.askedOn.empty()) << name;
        for (Executor* asked : board.askedOn) EXPECT_EQ(asked, &executor) << name;
    }

    // The boards and executors are declared ahead of the filter, so they are destroyed after it.
    ExecutorNotingPasteboard clipboard;
    ExecutorNotingPasteboard selection;
    // Work given to a ManualExecutor waits until a test runs it, which opens the gap between key
    // press and landing that these tests look into.
    ManualExecutor main;
    ManualExecutor concurrent;
    std::unique_ptr<FieldPasteFilter> filter;
    std::unique_ptr<QWidget> window;
    // Belongs to the window, as does the field below; neither is deleted here.
    QVBoxLayout* layout = nullptr;
    QLineEdit* other = nullptr;
};

TEST_F(FieldPasteFilterViewTest, PasteKeysReadOffTheMainThreadAndLandAtTheCaret) {
    struct Key {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
    };
    const Key keys[] = {{"Ctrl+V", Qt::Key_V, Qt::ControlModifier},
                        {"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier}};
    for (const FieldKind& kind : editableFieldKinds()) {
        const bool numeric = std::string(kind.name) == "spin box";
        const std::string before = numeric ? "12" : "ab";
        // The escapes are UTF-8 with sequences of two and four bytes. A four-byte character takes
        // two units in a QString, so the test also shows that the text survives conversion both
        // ways.
        const std::string copied = numeric ? "345" : "caf\xc3\xa9 \xd0\xb6\xc3\xbc \xf0\x9f\x98\x80";
        for (const Key& key : keys) {
            SCOPED_TRACE(std::string(kind.name) + ", " + key.name);
            QWidget* field = addFocused(kind);
            kind.show(*field, QString::fromStdString(before), 1);
            clipboard.copyText(copied);
            // Cleared after the copy, so that the list holds just what the paste itself asks.
            clipboard.askedOn.clear();
            sendKey(*field, key.key, key.modifiers);
            // Nothing was read on the main thread: the field is as it was until the reading lands.
            EXPECT_EQ(kind.text(*field), before);
            EXPECT_TRUE(clipboard.askedOn.empty());
            landReads();
            // With the caret at 1, "12" and "345" give "1" + "345" + "2", that is 13452. Cutting
            // by bytes is fine here because the text before the paste is plain ASCII.
            EXPECT_EQ(kind.text(*field), before.substr(0, 1) + copied + before.substr(1));
            expectAskedOnlyOn(clipboard, concurrent, kind.name);
            delete field;
        }
    }
}

TEST_F(FieldPasteFilterViewTest, APasteThatLandsWhenItsFieldIsGoneOrNoLongerTakesItPutsNothingAnywhere) {
    struct Change {
        const char* name;
        // Takes the pointer by reference so that the closing case can set the test's own pointer
        // to null after deleting the field.
        std::function<void(QWidget*&)> happen;
    };
    const Change changes[] = {
        {"closed",
         [](QWidget*& field) {
             delete field;
             field = nullptr;
         }},
        {"lost the keyboard",
         [this](QWidget*&) {
             other->setFocus();
             EXPECT_TRUE(waitUntil([this] { return other->hasFocus(); }));
         }},
        {"made read-only", [](QWidget*& field) { static_cast<QLineEdit*>(field)->setReadOnly(true); }},
    };
    // A copy, because the vector it comes from is a temporary that ends with this statement.
    const FieldKind lineKind = editableFieldKinds().front();
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        QWidget* field = addFocused(lineKind);
        lineKind.show(*field, QStringLiteral("ab"), 1);
        other->setText(QString());
        clipboard.copyText("pasted");
        sendKey(*field, Qt::Key_V, Qt::ControlModifier);
        // Placed between the key press and landReads: the paste has been accepted but not landed,
        // so the field has to be judged again at landing.
        change.happen(field);
        landReads();
        if (field != nullptr) {
            EXPECT_EQ(lineKind.text(*field), "ab");
        }
        EXPECT_EQ(other->text().toStdString(), "");
        // In the closing case the pointer is null by now, and deleting null does nothing.
        delete field;
    }
}

TEST_F(FieldPasteFilterViewTest, TheMenusPasteFollowsWhatIsKnownOfTheClipboardAndLandsAtTheCaret) {
    const auto kinds = editableFieldKinds();
    for (const FieldKind& kind : {kinds[0], kinds[3]}) {
        SCOPED_TRACE(kind.name);
        QWidget* field = addFocused(kind);
        kind.show(*field, QStringLiteral("ab"), 1);
        // Not known yet: the item waits, off, for a reading off the main thread.
        clipboard.copyText("menu");
        // The test owns the menu through the unique_ptr although the field is also its parent, so
        // it has to be deleted before the field or it would be freed twice.
        std::unique_ptr<QMenu> menu(filter->contextMenu(*field));
        ASSERT_NE(menu, nullptr);
        ASSERT_NE(menuPasteItem(*menu), nullptr);
        EXPECT_FALSE(menuPasteItem(*menu)->isEnabled());
        landReads();
        EXPECT_TRUE(menuPasteItem(*menu)->isEnabled());
        // Its Paste reads off the main thread as the keys do.
        clipboard.askedOn.clear();
        menuPasteItem(*menu)->trigger();
        EXPECT_EQ(kind.text(*field), "ab");
        landReads();
        // "menu" goes in after the first letter of "ab", which gives "amenub".
        EXPECT_EQ(kind.text(*field), "amenub");
        expectAskedOnlyOn(clipboard, concurrent, kind.name);

        // Known: a picture alone offers nothing to paste, whatever Qt's own read would say.
        clipboard.copy("image/png", "PNG");
        // Asking for this menu starts the reading of the new content. The menu made after
        // landReads is then built with the answer known, so its item is off from the start and not
        // merely waiting.
        std::unique_ptr<QMenu> learning(filter->contextMenu(*field));
        landReads();
        menu.reset(filter->contextMenu(*field));
        EXPECT_FALSE(menuPasteItem(*menu)->isEnabled());
        // The menus go before their field, which is their parent.
        menu.reset();
        learning.reset();
        delete field;
    }

    // A right click on a field opens this menu, not Qt's, which reads the clipboard: on a line
    // edit, on a spin box's editor (whose menu is its spin box's) and on a text edit's viewport.
    const auto clickedIn = [](QWidget& field) -> QWidget& {
        // A scroll area gets its mouse and menu events on its viewport, and a spin box gets them
        // on its inner editor. Sending the request to the outer widget would miss the route a real
        // click takes.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(&field)) return *area->viewport();
        if (auto* spin = qobject_cast<QSpinBox*>(&field)) return *spin->findChild<QLineEdit*>();
        return field;
    };
    for (const FieldKind& kind : {kinds[0], kinds[2], kinds[3]}) {
        SCOPED_TRACE(kind.name);
        QWidget* field = addFocused(kind);
        QWidget& target = clickedIn(*field);
        const QPoint at(10, 10);
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, target.mapToGlobal(at));
        QCoreApplication::sendEvent(&target, &request);
        // A QPointer turns null if the menu deletes itself on closing, so it cannot be left
        // dangling. The search starts at the field, which for a spin box is the box and not the
        // editor that was clicked.
        QPointer<QMenu> shown = field->findChild<QMenu*>();
        ASSERT_NE(shown, nullptr);
        EXPECT_NE(menuPasteItem(*shown), nullptr);
        shown->close();
        delete field;
    }
    auto* edit = static_cast<QPlainTextEdit*>(addFocused(kinds[3]));
    // A read-only field is Qt's: its menu offers no paste, and reads nothing to offer one.
    edit->setReadOnly(true);
    // The unique_ptr would take care of a menu if one came back after all, so a failure here does
    // not leak it.
    EXPECT_EQ(std::unique_ptr<QMenu>(filter->contextMenu(*edit)), nullptr);
}

TEST_F(FieldPasteFilterViewTest, AMiddleClickPastesThePrimarySelectionWhereItClicked) {
    // The clipboard gets a text of its own, so a middle click that read the wrong board would show
    // in the field.
    clipboard.copyText("clipboard");
    const std::string selected = "s\xc3\xa9l";
    // The click at the place of the third character, the caret at the end.
    const auto kinds = editableFieldKinds();
    for (const FieldKind& kind : {kinds[0], kinds[3], kinds[4]}) {
        SCOPED_TRACE(kind.name);
        QWidget* field = addFocused(kind);
        kind.show(*field, QStringLiteral("abcdef"), 6);
        selection.copyText(selected);
        selection.askedOn.clear();
        QWidget* receiver = field;
        QPoint at;
        if (auto* line = qobject_cast<QLineEdit*>(field)) {
            // Walks along the middle of the line to the first pixel that Qt maps to caret position
            // 2, which avoids relying on font widths.
            for (int x = 0; x < line->width(); ++x) {
                if (line->cursorPositionAt(QPoint(x, line->height() / 2)) == 2) {
                    at = QPoint(x, line->height() / 2);
                    break;
                }
            }
        } else {
            auto* area = static_cast<QAbstractScrollArea*>(field);
            receiver = area->viewport();
            // Each text class has its own document() and cursorRect(), hence the casts. The
            // rectangle is in viewport coordinates, which is why the viewport is also the widget
            // that gets the click.
            QTextCursor place(qobject_cast<QPlainTextEdit*>(field) != nullptr
                                  ? static_cast<QPlainTextEdit*>(field)->document()
                                  : static_cast<QTextEdit*>(field)->document());
            place.setPosition(2);
            const QRect caret = qobject_cast<QPlainTextEdit*>(field) != nullptr
                                    ? static_cast<QPlainTextEdit*>(field)->cursorRect(place)
                                    : static_cast<QTextEdit*>(field)->cursorRect(place);
            at = caret.center();
        }
        middleClick(*receiver, at);
        EXPECT_EQ(kind.text(*field), "abcdef");
        EXPECT_TRUE(selection.askedOn.empty());
        landReads();
        // The caret stood at 6 and the click at position 2, so text between "ab" and "cdef" proves
        // that the place of the click decides.
        EXPECT_EQ(kind.text(*field), "ab" + selected + "cdef");
        expectAskedOnlyOn(selection, concurrent, kind.name);
        // Ctrl+Shift+Insert, the desktop's key for the same paste, puts it in at the caret.
        kind.show(*field, QStringLiteral("abcdef"), 1);
        sendKey(*field, Qt::Key_Insert, Qt::ControlModifier | Qt::ShiftModifier);
        landReads();
        EXPECT_EQ(kind.text(*field), "a" + selected + "bcdef");
        delete field;
    }
}

TEST_F(FieldPasteFilterViewTest, AFieldThatPastesItselfKeepsItsKeysAndMenuButNotItsMiddleClicks) {
    QWidget* field = addFocused(editableFieldKinds().front());
    // Marks the field as one that handles its own paste. The rest of the test shows how far that
    // goes: keys and menu never ask the clipboard board, while a middle click still pastes the
    // selection.
    FieldPasteFilter::pastesItself(*field);
    auto& line = static_cast<QLineEdit&>(*field);
    clipboard.copyText("clipboard");
    clipboard.askedOn.clear();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(4, 4), field->mapToGlobal(QPoint(4, 4)));
    QCoreApplication::sendEvent(field, &request);
    sendKey(*field, Qt::Key_V, Qt::ControlModifier);
    landReads();
    EXPECT_TRUE(clipboard.askedOn.empty());
    // The field's own Ctrl+V may have put Qt's clipboard text in, so it is emptied before the
    // middle click is judged.
    line.clear();

    selection.copyText("selected");
    middleClick(*field, QPoint(2, field->height() / 2));
    landReads();
    EXPECT_EQ(line.text().toStdString(), "selected");
    // Closes whatever menu the field opened for the request above, so that no popup stays up when
    // the test ends.
    for (QMenu* menu : field->findChildren<QMenu*>()) menu->close();
}

} // namespace
} // namespace velmora::testing
