// The popup's window controls on screen, over a real view model and root model: the
// snippets strip, renaming a row in place, moving and resizing the borderless window,
// the columns of the root and the multi-clip tip. Pictures on request
// (VELMORA_SCREENSHOT_DIR).

#include "app/popup/CustomCategoryPickerState.hpp"
#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupDetailEdits.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/PopupRenameState.hpp"
#include "app/popup/views/ClipboardItemsListView.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/KeyboardNavSearchField.hpp"
#include "app/popup/views/MultiClipPasteTipView.hpp"
#include "app/popup/views/PopupColumnsLayout.hpp"
#include "app/popup/views/PopupInlineNameField.hpp"
#include "app/popup/views/PopupItemsListModel.hpp"
#include "app/popup/views/PopupPasteStackMenu.hpp"
#include "app/popup/views/PopupResizeOverlayView.hpp"
#include "app/popup/views/PopupSnippetsBar.hpp"
#include "app/popup/views/PopupWindowDragOverlay.hpp"
#include "app/popup/views/VelmoraClipboardPopup.hpp"
#include "app/popup/window/MultiClipPasteTip.hpp"
#include "app/design/FieldPaste.hpp"
#include "platform/pasteboard/MemoryPasteboard.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"
#include "tests/app/popup/ViewModelArrangement.hpp"
#include "tests/app/popup_root/RootFixture.hpp"
#include "tests/support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>

#include <cstdlib>
#include <filesystem>

namespace velmora::testing {
namespace {

// Delivers both events directly and synchronously. Focus is not moved by this, so tests that
// depend on focus wait for it or set it themselves.
void sendKeyTo(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &release);
}

// A mouse event at `local` in `widget`, with its global position worked out as the window system would.
void sendMouseTo(QWidget& widget, QEvent::Type type, QPoint local, Qt::MouseButton button = Qt::LeftButton) {
    const QPointF global = widget.mapToGlobal(QPointF(local));
    // Mirrors Qt's rules for mouse events: a press names its button and counts it as held, a move
    // names no button but keeps the left one held, and a release names the button with none held
    // any more. Without the held button, a move would not look like a drag.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, QPointF(local), global, type == QEvent::MouseMove ? Qt::NoButton : button, held,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// Puts a complete popup on screen for each test. A test calls show first; it fills the panel and
// view that the other helpers and the assertions read.
class WindowControlsViewTest : public RootFixture {
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }
    void SetUp() override { useScheme(ColorScheme::light); }
    void TearDown() override {
        // The panel goes while the model and executor it was built on are still there. The view
        // pointer must not be used after this.
        panel.reset();
        useScheme(ColorScheme::light);
    }

    void show(std::vector<VelmoraItem> items, QSize size = QSize(380, 594)) {
        // The order matters: the clips are adopted before the model is made, and the model before
        // the root. The root is then moved into the view, so tests reach it through
        // view->rootModel() and not through the fixture.
        adopt(std::move(items));
        makeModel();
        buildRoot();
        panel = std::make_unique<ClipboardPopupPanel>(main);
        view = new VelmoraClipboardPopup(popupPanesOf(*model), std::move(root), main, *defaults, panel.get());
        panel->setContentWidget(view);
        panel->resize(size);
        panel->move(200, 150);
        panel->show();
        ASSERT_TRUE(pumpQtEventsUntil([&] { return panel->isVisible(); }));
        settle();
    }

    void settle() {
        // Fixture work can queue Qt events and those can queue more work, so the two are run in
        // turn. Four rounds keep the helper from looping forever on work that renews itself; where
        // a test needs an outcome that may take longer, it waits with pumpQtEventsUntil.
        for (int i = 0; i < 4; ++i) {
            runAll();
            QCoreApplication::processEvents();
        }
    }

    // Starts renaming a row of the shown popup; the field laid over it, none when there is none.
    PopupInlineNameField* beginRename(const std::string& itemID) {
        // The name field needs an active window to get keyboard focus, so the panel is activated
        // before the rename starts. The rename is set straight in the model, which makes the list
        // create its field as it would for a real one. The returned field belongs to the list and
        // goes away when the rename ends.
        panel->activateWindow();
        ClipboardPopupViewModelArrangement::renaming(*model, PopupRenameState{itemID, 0});
        settle();
        return view->itemsList()->renameField();
    }

    // The headline the list shows for a clip now.
    QString shownText(const std::string& itemID) const {
        // Looks the row up by clip id and not by position, so sorting and filtering do not matter.
        // An id that has no row gives an empty string.
        const auto* entries = view->itemsList()->itemsModel();
        for (int row = 0; row < entries->rowCount(); ++row) {
            const auto index = entries->index(row, 0);
            if (index.data(PopupItemsListModel::ItemIDRole).toString().toStdString() == itemID) {
                return index.data().toString();
            }
        }
        return {};
    }

    // The clip as the history holds it now.
    std::optional<VelmoraItem> storedClip(const std::string& itemID) const {
        // Returns a copy, so it stays usable after the history changes; nullopt when no clip has
        // that id.
        for (const VelmoraItem& item : manager->clipboardItems()) {
            if (item.id == itemID) return item;
        }
        return std::nullopt;
    }

    std::vector<VelmoraItem> someClips(int snippets) {
        std::vector<VelmoraItem> items;
        // someClips(2) gives s0 and s1, titled "Signature 1" and "Signature 2" with values 200 and
        // 199, then r0 to r3 with 100 down to 97. The snippets' values stay above those of the
        // other clips.
        for (int i = 0; i < snippets; ++i) {
            VelmoraItem item = snippet("s" + std::to_string(i), 200 - i);
            item.title = "Signature " + std::to_string(i + 1);
            item.content = "Kind regards,\nAlex";
            items.push_back(item);
        }
        // With stored payloads, so that a rename can be written.
        for (int i = 0; i < 4; ++i) items.push_back(fullClip("r" + std::to_string(i), 100 - i));
        return items;
    }

    // Saves `widget` in both schemes when asked to.
    void picture(QWidget& widget, const std::string& name) {
        // Returns before touching the scheme when the variable is unset, so ordinary runs skip the
        // extra settling. Otherwise a name such as "tip" becomes tip-light.png and tip-dark.png,
        // and the scheme ends at light, which the rest of the test expects.
        const char* folder = std::getenv("VELMORA_SCREENSHOT_DIR");
        if (folder == nullptr) return;
        std::filesystem::create_directories(folder);
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            useScheme(scheme);
            settle();
            const auto file = std::filesystem::path(folder) /
                              (name + (scheme == ColorScheme::light ? "-light.png" : "-dark.png"));
            widget.grab().save(QString::fromStdString(file.string()));
        }
        useScheme(ColorScheme::light);
        settle();
    }

    std::unique_ptr<ClipboardPopupPanel> panel;
    // Set by show and valid only as long as the panel lives.
    VelmoraClipboardPopup* view = nullptr;
};

TEST_F(WindowControlsViewTest, TheSnippetsStripShowsWithSnippetsAndItsPillTogglesTheFilter) {
    show(someClips(2));
    PopupSnippetsBar* bar = view->snippetsBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    PopupSnippetsPill* pill = bar->pill();
    // Counts the two snippets only, although six clips were loaded.
    EXPECT_EQ(pill->count(), 2);
    EXPECT_FALSE(pill->isActive());
    EXPECT_EQ(pill->objectName(), QStringLiteral("velmora-popup.snippets-bar"));
    EXPECT_EQ(pill->accessibleName(), QStringLiteral("Snippets"));
    EXPECT_EQ(pill->accessibilityValue(), QStringLiteral("2, off"));
    EXPECT_GE(pill->height(), 28);
    picture(*bar, "snippets-bar-inactive");

    pill->click();
    settle();
    // The click has to reach the model's filter, not just the pill's look, and the second click
    // below must bring it back to all.
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::snippets);
    EXPECT_TRUE(pill->isActive());
    EXPECT_TRUE(pill->isChecked());
    EXPECT_EQ(pill->accessibilityValue(), QStringLiteral("2, on"));
    // Asks Qt's accessibility layer, the route a screen reader takes, and not the pill's own
    // getters, so the name and value have to be right on both routes.
    QAccessibleInterface* spoken = QAccessible::queryAccessibleInterface(pill);
    ASSERT_NE(spoken, nullptr);
    EXPECT_EQ(spoken->text(QAccessible::Name), QStringLiteral("Snippets"));
    EXPECT_EQ(spoken->text(QAccessible::Value), QStringLiteral("2, on"));
    EXPECT_EQ(spoken->text(QAccessible::Description), QStringLiteral("Filters the list to saved snippets"));
    EXPECT_TRUE(spoken->state().checked);
    picture(*bar, "snippets-bar-active");
    picture(*panel, "popup-with-snippets-filter");

    pill->click();
    settle();
    EXPECT_EQ(model->listPane().filters().categoryFilter.get(), PopupFilterCategory::all);
    EXPECT_FALSE(pill->isActive());

    // The root's focus target and the pill's keyboard focus follow each other.
    panel->activateWindow();
    // First direction: setting the target in the root must move the real focus to the pill. Moving
    // the real focus away below then has to change the target.
    view->rootModel().setFocusTarget(PopupFocusOrder::Target::snippetsToggle);
    settle();
    EXPECT_TRUE(pumpQtEventsUntil([&] { return pill->hasFocus(); }));
    picture(*bar, "snippets-bar-focused");
    view->searchField()->setFocus(Qt::TabFocusReason);
    settle();
    // Only the pill is ruled out; the target may be empty or name another control.
    EXPECT_NE(view->rootModel().focusTarget(), std::optional(PopupFocusOrder::Target::snippetsToggle));
}

TEST_F(WindowControlsViewTest, WithoutSnippetsThereIsNoStripUntilTheFirstOneIsSaved) {
    show(someClips(0));
    EXPECT_FALSE(view->snippetsBar()->isVisible());
    // Replaces the four plain clips with a set that holds one snippet while the popup is open, so
    // the strip has to appear without the view being rebuilt.
    manager->adoptLoadedItems(someClips(1));
    settle();
    EXPECT_TRUE(view->snippetsBar()->isVisible());
    EXPECT_EQ(view->snippetsBar()->pill()->count(), 1);
}

TEST_F(WindowControlsViewTest, RenamingARowCommitsTheTypedNameOnceOnEnter) {
    show(someClips(0));
    PopupInlineNameField* field = beginRename("r1");
    auto* list = view->itemsList();
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(pumpQtEventsUntil([&] { return field->isVisible() && field->hasFocus(); }))
        << "the field takes the keyboard once it is on screen";
    // The model has to know that the field is on screen, besides the field having focus.
    EXPECT_TRUE(model->detailEdits().renameWatch().fieldIsInWindow);
    EXPECT_EQ(field->objectName(), QStringLiteral("popup-item-row.name-field"));
    EXPECT_EQ(field->accessibleName(), QStringLiteral("Name for this clip"));
    EXPECT_EQ(field->placeholderText(), QStringLiteral("Name"));
    field->setText(QStringLiteral("Invoice draft"));
    picture(*panel, "row-under-rename");

    // One Enter sets off a chain: the model ends the rename, the history stores the title, the
    // list drops its field, focus goes to the search field and the row shows the new name. The
    // model and history are checked right after settling; the parts on screen are waited for, as
    // they may need more event turns.
    sendKeyTo(*field, Qt::Key_Return);
    settle();
    EXPECT_FALSE(model->detailEdits().rename().get().itemID.has_value());
    const auto renamed = storedClip("r1");
    // Stops here if the clip is gone, since the next line looks inside the optional.
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->title, std::optional<std::string>("Invoice draft"));
    EXPECT_TRUE(pumpQtEventsUntil([&] { return list->renameField() == nullptr; })) << "the field leaves with the rename";
    EXPECT_TRUE(pumpQtEventsUntil([&] { return view->searchField()->hasFocus(); }))
        << "the keyboard goes back to the search field, not to the control after the field";
    EXPECT_TRUE(pumpQtEventsUntil([&] { return shownText("r1") == QStringLiteral("Invoice draft"); }))
        << "the row shows its new name while the popup stays open: " << shownText("r1").toStdString();
}

// The name field's paste reads the app's clipboard off the main thread and lands at the caret,
// not Qt's read of the desktop clipboard, which waits on its owner.
TEST_F(WindowControlsViewTest, ARowsNameFieldPastesAtTheCaretWhenTheReadingLands) {
    MemoryPasteboard pasteboard;
    ManualExecutor pasteMain;
    ManualExecutor pasteConcurrent;
    // Qt's clipboard holds a different text on purpose: a paste that read it would give "Aread by
    // QtB" and fail the comparison below.
    QGuiApplication::clipboard()->setText(QStringLiteral("read by Qt"));
    const std::string copied = "d\xc3\xa9j\xc3\xa0 vu";
    pasteboard.simulateExternalCopy({PasteboardFlavor{std::string(PasteboardTypes::plainTextUTF8),
                                                      Bytes(copied.begin(), copied.end())}});
    show(someClips(0));
    // Given to the list before the rename starts, so that it is in place when the name field is
    // created.
    view->itemsList()->setFieldPaste(std::make_shared<FieldPaste>(pasteboard, pasteMain, pasteConcurrent));
    PopupInlineNameField* field = beginRename("r1");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(pumpQtEventsUntil([&] { return field->isVisible() && field->hasFocus(); }));
    field->setText(QStringLiteral("AB"));
    field->setCursorPosition(1);
    sendKeyTo(*field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text().toStdString(), "AB") << "nothing is read on the main thread";
    // Runs both queues until a pass finds nothing to do, since the reading and its delivery sit on
    // different executors.
    while (pasteConcurrent.runUntilIdle() + pasteMain.runUntilIdle() > 0) {
    }
    // The caret stood at 1, between the two letters, so the text lands there and the B stays
    // behind it.
    EXPECT_EQ(field->text().toStdString(), "A" + copied + "B");
    sendKeyTo(*field, Qt::Key_Return);
    settle();
    EXPECT_TRUE(pumpQtEventsUntil([&] { return view->itemsList()->renameField() == nullptr; }));
    // Follows the accented text on into the stored title, so the bytes must survive the paste as
    // well as the commit.
    EXPECT_EQ(storedClip("r1")->title, std::optional<std::string>("A" + copied + "B"));
}


TEST_F(WindowControlsViewTest, WhileRenamingOnlyAClickTakesTheKeyboardAway) {
    show(someClips(0));
    PopupInlineNameField* field = beginRename("r2");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(pumpQtEventsUntil([&] { return field->hasFocus(); }));
    field->setText(QStringLiteral("Kept"));

    // The popup sending the keyboard home to its search field is refused.
    ASSERT_TRUE(static_cast<bool>(panel->returnKeyboardHome()));
    // The first pair of parentheses fetches the panel's callback and the second runs it; the
    // assertion above makes sure there is one to run.
    panel->returnKeyboardHome()();
    QCoreApplication::processEvents();
    EXPECT_TRUE(pumpQtEventsUntil([&] { return field->hasFocus(); }));
    EXPECT_TRUE(model->detailEdits().rename().get().itemID.has_value());
    // So is a focus move made without a click, even straight to the search field.
    view->searchField()->setFocus(Qt::OtherFocusReason);
    QCoreApplication::processEvents();
    EXPECT_TRUE(pumpQtEventsUntil([&] { return field->hasFocus(); }));
    EXPECT_TRUE(model->detailEdits().rename().get().itemID.has_value());
    EXPECT_EQ(field->text(), QStringLiteral("Kept"));

    // A click on the search field ends editing, and what was typed is committed.
    sendMouseTo(*view->searchField(), QEvent::MouseButtonPress, QPoint(10, 10));
    // The focus move is made by hand with the mouse reason, between press and release. Press and
    // reason both matter: the same move without a press was refused above.
    view->searchField()->setFocus(Qt::MouseFocusReason);
    sendMouseTo(*view->searchField(), QEvent::MouseButtonRelease, QPoint(10, 10));
    settle();
    EXPECT_FALSE(model->detailEdits().rename().get().itemID.has_value());
    const auto renamed = storedClip("r2");
    ASSERT_TRUE(renamed);
    EXPECT_EQ(renamed->title, std::optional<std::string>("Kept"));
}

TEST_F(WindowControlsViewTest, EscapeInTheNameFieldCancelsTheRenameAndLeavesThePopupOpen) {
    show(someClips(0));
    PopupInlineNameField* field = beginRename("r3");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(pumpQtEventsUntil([&] { return field->hasFocus(); }));
    field->setText(QStringLiteral("Not this"));
    sendKeyTo(*field, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(model->detailEdits().rename().get().itemID.has_value());
    // No show or hide request was recorded, so Escape was used up by the name field and did not go
    // on to close the popup.
    EXPECT_TRUE(showingCalls.empty()) << "the popup stays";
    EXPECT_TRUE(panel->isVisible());
    const auto kept = storedClip("r3");
    ASSERT_TRUE(kept);
    // The clip had no title to begin with, so an unset one proves that nothing was written, not
    // even an empty name.
    EXPECT_FALSE(kept->title.has_value());
}

// The popup going away with a row's name field open and holding the keyboard claim: the
// field goes with it, and the clip keeps the name it had.
TEST_F(WindowControlsViewTest, ThePopupGoesWhileARowIsBeingRenamed) {
    show(someClips(0));
    PopupInlineNameField* field = beginRename("r2");
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(pumpQtEventsUntil([&] { return field->hasFocus(); }));
    ASSERT_TRUE(static_cast<bool>(panel->keyboardClaimant())) << "the field claims the keyboard";
    field->setText(QStringLiteral("Half typed"));
    // A QPointer turns null by itself when its object is deleted, which lets the test ask about
    // the field afterwards. The plain pointer could not be used for that.
    QPointer<PopupInlineNameField> watched(field);
    // Destroys the popup in the middle of the rename, with text typed but neither committed nor
    // cancelled.
    panel.reset();
    view = nullptr;
    EXPECT_TRUE(watched.isNull());
    // Runs whatever the destruction left queued before the history is read, so that a late commit
    // of "Half typed" would be caught.
    settle();
    const auto kept = storedClip("r2");
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->title.has_value());
}

// The field alone, with recording callbacks: each key ends the rename exactly once.
TEST(InlineNameFieldTest, EachEndingReportsExactlyOneCommitOrCancel) {
    ensureTestApplication();
    // Each case lists everything expected in calls, so a second commit or a commit followed by a
    // cancel fails as surely as a missing one.
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"Enter", Qt::Key_Return, Qt::NoModifier, {"commit Draft"}},
        {"keypad Enter", Qt::Key_Enter, Qt::KeypadModifier, {"commit Draft"}},
        {"Tab", Qt::Key_Tab, Qt::NoModifier, {"commit Draft"}},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, {"commit Draft"}},
        {"Esc", Qt::Key_Escape, Qt::NoModifier, {"cancel"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> calls;
        PopupRowRename rename;
        rename.onCommit = [&calls](const std::string& name) { calls.push_back("commit " + name); };
        rename.onCancel = [&calls] { calls.push_back("cancel"); };
        rename.isCurrent = [] { return true; };
        QWidget window;
        // Gives focus somewhere to go at the end of the case. The name field is moved down to y =
        // 40 so that it does not lie on top of this one.
        auto* other = new QLineEdit(&window);
        auto* field = new PopupInlineNameField(QStringLiteral("Dra"), rename, &window);
        field->move(0, 40);
        window.show();
        field->setFocus();
        // "Dra" becomes "Draft" only if the caret starts behind the text with nothing selected; a
        // selected text would be replaced and leave "ft".
        sendKeyTo(*field, Qt::Key_F, Qt::NoModifier, QStringLiteral("f"));
        sendKeyTo(*field, Qt::Key_T, Qt::NoModifier, QStringLiteral("t"));
        EXPECT_EQ(field->text(), QStringLiteral("Draft")) << c.name;
        sendKeyTo(*field, c.key, c.modifiers);
        // Whatever follows (another key, the end of editing) reports nothing more.
        sendKeyTo(*field, Qt::Key_Return);
        // A move with the mouse reason could itself end an open rename, so this checks that the
        // finished field no longer reacts to losing focus.
        other->setFocus(Qt::MouseFocusReason);
        QCoreApplication::processEvents();
        EXPECT_EQ(calls, c.expected) << c.name;
        EXPECT_TRUE(field->isFinished()) << c.name;
    }
}

TEST(InlineNameFieldTest, OnlyAFreshPressReleasesTheKeyboardAndLeavingByAClickCommits) {
    ensureTestApplication();
    std::vector<std::string> calls;
    PopupRowRename rename;
    rename.onCommit = [&calls](const std::string& name) { calls.push_back("commit " + name); };
    rename.onCancel = [&calls] { calls.push_back("cancel"); };
    rename.isCurrent = [] { return true; };
    QWidget window;
    auto* other = new QLineEdit(&window);
    // Starts empty, so the commit expected at the end is "commit " with nothing behind the space.
    auto* field = new PopupInlineNameField(QString(), rename, &window);
    field->move(0, 40);
    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(pumpQtEventsUntil([&] { return field->hasFocus(); }));
    EXPECT_FALSE(field->allowsKeyboardToLeaveNow()) << "no press yet";
    // A focus move without a press is refused: the caret comes back.
    other->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(pumpQtEventsUntil([&] { return field->hasFocus(); }));
    EXPECT_TRUE(calls.empty());
    // The press goes to the other field, so the name field has to take notice of input outside
    // itself.
    sendMouseTo(*other, QEvent::MouseButtonPress, QPoint(2, 2));
    EXPECT_TRUE(field->allowsKeyboardToLeaveNow()) << "a fresh press";
    sendKeyTo(*other, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_FALSE(field->allowsKeyboardToLeaveNow()) << "the newest input is a key, not the press";
    // The key before this used up the first press, so a new one is needed before the keyboard may
    // leave.
    sendMouseTo(*other, QEvent::MouseButtonPress, QPoint(2, 2));
    other->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, std::vector<std::string>{"commit "}) << "an empty field commits the empty text";
    EXPECT_TRUE(other->hasFocus());
}

TEST_F(WindowControlsViewTest, TheTitleRowMovesTheWindowFromOnePointOnAndItsControlsKeepTheirClicks) {
    show(someClips(1));
    QWidget* titleRow = view->findChild<QWidget*>(QStringLiteral("velmora-popup.header"));
    ASSERT_NE(titleRow, nullptr);
    // With the detail pane open the panel remembers where closing it returns to; a drag forgets that.
    panel->setDetailVisible(true);
    settle();
    // Plants a remembered position so that the test can see it being dropped once the window
    // really moves.
    panel->closedGeometry().closedOriginBeforeDetailPane = ClipboardPopupPanel::Point{10, 10};
    const QPoint start = panel->pos();
    const QPoint press(titleRow->width() / 2, titleRow->height() / 2);

    sendMouseTo(*titleRow, QEvent::MouseButtonPress, press);
    // A move event at the very point of the press is not a drag: the window stays put and the
    // right-click menu is not dismissed.
    sendMouseTo(*titleRow, QEvent::MouseMove, press); // no movement yet
    EXPECT_EQ(panel->pos(), start);
    EXPECT_EQ(menuPanel->hides, 0);
    const QPoint moved = press + QPoint(30, 20);
    sendMouseTo(*titleRow, QEvent::MouseMove, moved);
    ASSERT_TRUE(pumpQtEventsUntil([&] { return panel->pos() != start; }));
    EXPECT_EQ(menuPanel->hides, 1) << "the drag dismissed the right-click menu once";
    EXPECT_FALSE(panel->closedGeometry().closedOriginBeforeDetailPane.has_value());
    // Further movement belongs to the same drag, so the count of menu dismissals must stay at one.
    sendMouseTo(*titleRow, QEvent::MouseMove, moved + QPoint(5, 5));
    sendMouseTo(*titleRow, QEvent::MouseButtonRelease, moved);
    EXPECT_EQ(menuPanel->hides, 1);
    EXPECT_NE(panel->pos(), start);

    // A press on the snippets pill (an exclusion inside no band) and on the search field passes through.
    EXPECT_FALSE(view->dragRegions().claimsPress(
        {double(view->snippetsBar()->pill()->mapTo(view, QPoint(4, 10)).x()),
         double(view->snippetsBar()->pill()->mapTo(view, QPoint(4, 10)).y())},
        view->width(), view->height(), true));
    const QPoint inField = view->searchField()->mapTo(view, view->searchField()->rect().center());
    EXPECT_FALSE(view->dragRegions().claimsPress({double(inField.x()), double(inField.y())}, view->width(),
                                                 view->height(), true));
    const QPoint inTitle = titleRow->mapTo(view, press);
    // The positive counterpart: the point that started the drag above is claimed, so the two
    // refusals are not simply the answer for every point.
    EXPECT_TRUE(view->dragRegions().claimsPress({double(inTitle.x()), double(inTitle.y())}, view->width(),
                                                view->height(), true));
    // While the category picker shows, nothing drags.
    model->actionsPane().showCustomCategoryPicker(CustomCategoryPickerState{});
    // Checked without settling, so the overlay has to switch off as soon as the picker shows.
    EXPECT_FALSE(view->dragOverlay()->isEnabled());
}

TEST_F(WindowControlsViewTest, TheMarginsResizeTheWindowWithinItsLimits) {
    show(someClips(0), QSize(420, 560));
    PopupResizeOverlayView* overlay = view->resizeOverlay();
    ASSERT_NE(overlay, nullptr);
    // Two pixels in from the corner the overlay is the widget found, while in the middle the
    // content below it has to be.
    EXPECT_EQ(view->childAt(view->width() - 2, view->height() - 2), overlay);
    EXPECT_NE(view->childAt(view->width() / 2, view->height() / 2), overlay) << "the middle passes through";
    const QRect before = panel->geometry();

    const QPoint corner(overlay->width() - 3, overlay->height() - 3);
    sendMouseTo(*overlay, QEvent::MouseButtonPress, corner);
    sendMouseTo(*overlay, QEvent::MouseMove, corner + QPoint(30, 40));
    sendMouseTo(*overlay, QEvent::MouseButtonRelease, corner + QPoint(30, 40));
    ASSERT_TRUE(pumpQtEventsUntil([&] { return panel->size() != before.size(); }));
    // Pulling the bottom-right corner adds the pointer's travel to the size: a panel of 420 by 560
    // becomes 450 by 600.
    EXPECT_EQ(panel->size(), before.size() + QSize(30, 40));
    EXPECT_EQ(panel->pos(), before.topLeft()) << "the top-left corner stays";

    // The left edge dragged far to the right stops at the minimum width, the right edge fixed.
    const QRect grown = panel->geometry();
    const QPoint left(2, overlay->height() / 2);
    sendMouseTo(*overlay, QEvent::MouseButtonPress, left);
    // A travel of 1000 is more than the panel's whole width, so only the limit can stop it. The
    // edge opposite must hold still; otherwise the window would be pushed along once it reached
    // its minimum.
    sendMouseTo(*overlay, QEvent::MouseMove, left + QPoint(1000, 0));
    sendMouseTo(*overlay, QEvent::MouseButtonRelease, left + QPoint(1000, 0));
    ASSERT_TRUE(pumpQtEventsUntil([&] { return panel->width() != grown.width(); }));
    EXPECT_EQ(panel->width(), panel->minimumWidth());
    EXPECT_EQ(panel->geometry().right(), grown.right());
    // The top-right corner is dragged along the rising diagonal, which is the direction this
    // cursor shows.
    EXPECT_EQ(PopupResizeOverlayView::cursorFor(PopupResizeEdge::topRight), Qt::SizeBDiagCursor);

    // With the detail pane open, a resize forgets where closing the pane would return to.
    panel->setDetailVisible(true);
    settle();
    // Set by hand just before the drag, so that the empty value at the end can only come from the
    // resize.
    panel->closedGeometry().closedOriginBeforeDetailPane = ClipboardPopupPanel::Point{10, 10};
    const QPoint bottom(overlay->width() / 2, overlay->height() - 2);
    sendMouseTo(*overlay, QEvent::MouseButtonPress, bottom);
    sendMouseTo(*overlay, QEvent::MouseMove, bottom + QPoint(0, -20));
    sendMouseTo(*overlay, QEvent::MouseButtonRelease, bottom + QPoint(0, -20));
    EXPECT_FALSE(panel->closedGeometry().closedOriginBeforeDetailPane.has_value());
}

TEST_F(WindowControlsViewTest, TheMultiClipTipShowsOnceOnTheChipAndCanBeClosed) {
    show(someClips(0));
    // The bubble finds the header's paste-stack chip by its identifier.
    QWidget* chip = view->findChild<QWidget*>(QStringLiteral("velmora-popup.paste-stack-chip"));
    ASSERT_NE(chip, nullptr);
    // The chip found by name must be the paste-stack menu itself, since the positions below are
    // measured against it.
    ASSERT_EQ(chip, static_cast<QWidget*>(view->pasteStackMenu()));
    MultiClipPasteTip tip(*defaults, main, clock, true);
    view->setMultiClipTip(&tip);
    EXPECT_FALSE(view->multiClipTipView()->isVisible()) << "no burst yet";

    // A recorded burst is what makes the tip due; until then the bubble stays hidden even with a
    // tip attached.
    tip.recordRapidBurst();
    EXPECT_TRUE(view->presentMultiClipTipIfDue());
    MultiClipPasteTipView* bubble = view->multiClipTipView();
    EXPECT_TRUE(bubble->isVisible());
    settle();
    // The card is smaller than or equal to the bubble and given in the bubble's coordinates, so it
    // is mapped into the view to be compared with the chip and the window's edges.
    const QRect card(bubble->mapTo(view, bubble->cardRect().topLeft()), bubble->cardRect().size());
    EXPECT_GE(bubble->mapTo(view, QPoint(0, 0)).y(), chip->mapTo(view, QPoint(0, chip->height())).y());
    EXPECT_GE(card.left(), 0);
    EXPECT_LE(card.right(), view->width());
    const int chipMiddle = chip->mapTo(view, QPoint(chip->width() / 2, 0)).x();
    EXPECT_TRUE(chipMiddle > card.left() && chipMiddle < card.right()) << "the card stands under the chip";
    QWidget* rows = view->listView()->viewport();
    // The bubble's lower end and the top of the rows are compared in the view's coordinates, so
    // the list must really have moved down.
    EXPECT_GE(rows->mapTo(view, QPoint(0, 0)).y(), bubble->mapTo(view, QPoint(0, bubble->height())).y())
        << "the first rows move down under the tip, never beneath it";
    EXPECT_FALSE(tip.shouldDisplay()) << "shown at most once";
    expectNothingClipped(*bubble);
    picture(*panel, "multi-clip-tip");

    // A window made much wider while the tip shows (a tiling compositor does so): the text stays in the card.
    panel->resize(panel->width() * 3, panel->height());
    settle();
    const QRect wideCard = bubble->cardRect();
    for (const QLabel* label : bubble->findChildren<QLabel*>()) {
        // Hidden and empty labels show no text, so their geometry says nothing about overflow.
        if (!label->isVisible() || label->text().isEmpty()) continue;
        EXPECT_LE(label->geometry().right(), wideCard.right()) << label->text().toStdString();
    }

    // Hiding the popup takes the bubble with it; it does not come back with the popup.
    panel->hide();
    EXPECT_FALSE(bubble->isVisible());
    panel->show();
    settle();
    // The one showing is used up, so coming back on screen does not make the tip due again.
    EXPECT_FALSE(view->presentMultiClipTipIfDue());
    EXPECT_FALSE(bubble->isVisible());
    // Brings the bubble back directly, past the check that has just refused it, because the close
    // button can only be tried on a bubble that is showing.
    view->multiClipTipView()->showBelow(chip);

    auto* close = bubble->findChild<QToolButton*>(QStringLiteral("velmora-popup.multi-clip-tip.close"));
    ASSERT_NE(close, nullptr);
    close->click();
    EXPECT_FALSE(bubble->isVisible());
    // Closing does more than hide the bubble: the reason is kept in the tip's store, under the
    // tip's identifier.
    EXPECT_EQ(tip.store().invalidationReason(MultiClipPasteTip::identifier), TipStore::InvalidationReason::tipClosed);
    EXPECT_FALSE(view->presentMultiClipTipIfDue());
    view->setMultiClipTip(nullptr); // the tip goes before the popup
}

TEST(PopupColumnsLayoutTest, TheListColumnTakesWhatTheFixedPaneLeaves) {
    ensureTestApplication();
    QWidget host;
    auto* columns = new PopupColumnsLayout(&host);
    auto* list = new QWidget;
    list->setMinimumWidth(200);
    auto* pane = new QWidget;
    pane->setFixedWidth(365);
    columns->addWidget(list);
    columns->addWidget(pane);
    host.resize(900, 500);
    host.show();
    // Lets the layout run after the host is shown; without this the children would not have their
    // geometry yet.
    QCoreApplication::processEvents();
    // The pane keeps its 365 and the list gets the rest: 900 - 365 = 535. The pane starts exactly
    // where the list ends, so the layout adds no margin or spacing.
    EXPECT_EQ(list->geometry(), QRect(0, 0, 535, 500));
    EXPECT_EQ(pane->geometry(), QRect(535, 0, 365, 500));
    host.resize(700, 400);
    QCoreApplication::processEvents();
    // The whole loss of 200 falls on the list, 535 down to 335, while the pane only shifts left.
    EXPECT_EQ(list->width(), 335);
    EXPECT_EQ(pane->geometry(), QRect(335, 0, 365, 400));
    // The list's minimum and the pane's width add up: 200 + 365 = 565.
    EXPECT_EQ(columns->minimumSize().width(), 565);
}

} // namespace
} // namespace velmora::testing
