/*
 * Checks who holds the keyboard in a real popup panel and how it finds its way back to the search
 * field. Focus changes come in two ways: through makeFirstResponder, which can refuse at once, and
 * through Qt's own setFocus, which the panel can turn back afterwards. For that reason some tests
 * run the event loop before looking at the first responder. Holds, editors that will not let go
 * and claims each alter who may take the keyboard.
 */
#include "PopupWindowViewsSupport.hpp"

#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/views/FocusArbiter.hpp"

#include <QMouseEvent>
#include <QPointer>

namespace velmora::testing {
namespace {

class PopupKeyboardViewTest : public PopupWindowViewTest {
protected:
    // Sends just the press, straight to the widget at its centre; no release follows. The global
    // position is filled in as well, so that the event describes a real place on the screen.
    void clickOn(QWidget& widget) {
        const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&widget, &press);
    }
};

// An editor that keeps the keyboard until it is told to let go.
class StubbornEditor : public QLineEdit, public PopupKeyboardHolder {
public:
    PopupResponderKind popupResponderKind() const override { return PopupResponderKind::paneEditor; }
    // The answer ignores who wants the keyboard and why; the test flips letsGo to change it.
    bool allowsKeyboardToLeave(PopupResponderKind, bool) const override { return letsGo; }
    bool letsGo = false;
};

TEST_F(PopupKeyboardViewTest, TheSearchFieldIsTheKeyboardsHome) {
    showPanel();
    EXPECT_EQ(panel->firstResponder(), field);
    EXPECT_TRUE(static_cast<bool>(panel->returnKeyboardHome()));
    EXPECT_GE(focusGained, 1);

    other->setFocus();
    ASSERT_EQ(panel->firstResponder(), other);
    // returnKeyboardHome hands out a callable and does not move the focus itself, hence the second
    // pair of parentheses.
    panel->returnKeyboardHome()();
    EXPECT_EQ(panel->firstResponder(), field);
}

TEST_F(PopupKeyboardViewTest, DuringTheHoldAChangeThePopupMakesItselfIsRefused) {
    showPanel();
    panel->holdSearchFieldOnSessionOpen(1.0);
    EXPECT_FALSE(panel->makeFirstResponder(other));
    EXPECT_EQ(panel->firstResponder(), field);

    // A change Qt makes by itself is turned back too.
    other->setFocus();
    // The focus is looked at once pending events have run, since the correction need not happen
    // inside setFocus.
    QApplication::processEvents();
    EXPECT_EQ(panel->firstResponder(), field);
    EXPECT_TRUE(panel->isSearchFieldSessionHoldActive());
}

// The click is recorded as the last user event, inside the panel. That record is what separates
// this makeFirstResponder call from the refused one without a click, and letting it through also
// ends the hold.
TEST_F(PopupKeyboardViewTest, DuringTheHoldAClickInThePanelEndsItAndTheChangeGoesThrough) {
    showPanel();
    panel->holdSearchFieldOnSessionOpen(1.0);
    clickOn(*other);
    ASSERT_TRUE(panel->focusArbiter().lastUserEvent().has_value());
    EXPECT_TRUE(panel->focusArbiter().lastUserEvent()->inPanel);
    EXPECT_TRUE(panel->makeFirstResponder(other));
    EXPECT_EQ(panel->firstResponder(), other);
    EXPECT_FALSE(panel->isSearchFieldSessionHoldActive());
}

// Qt would normally move the focus on Tab. Here the field reports both directions as callbacks and
// keeps the focus, while the arbiter still records the key as a user event.
TEST_F(PopupKeyboardViewTest, TabInTheSearchFieldIsACallbackNotAFocusMove) {
    showPanel();
    pressKey(*field, Qt::Key_Tab);
    pressKey(*field, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"tab", "backtab"}));
    EXPECT_EQ(panel->firstResponder(), field);
    const auto last = panel->focusArbiter().lastUserEvent();
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->key, PopupUserEvent::Key::backtab);
}

TEST_F(PopupKeyboardViewTest, AnEditorKeepsTheKeyboardUntilItLetsGoAndTheSearchFieldTakesItHomeOnPurpose) {
    auto* editor = new StubbornEditor;
    // Adding the editor to the layout gives it to the content widget, which then deletes it.
    content->layout()->addWidget(editor);
    showPanel();
    ASSERT_TRUE(panel->makeFirstResponder(editor));
    EXPECT_FALSE(panel->makeFirstResponder(other));
    other->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(panel->firstResponder(), editor);

    editor->letsGo = true;
    EXPECT_TRUE(panel->makeFirstResponder(other));
}

// A claim is a callback tied to an owner. When the field is asked to take the keyboard, the
// claimant's callback runs first, and the field stays back if it returns true.
TEST_F(PopupKeyboardViewTest, AClaimantKeepsTheSearchFieldBackUntilItIsGone) {
    auto* editor = new QLineEdit;
    content->layout()->addWidget(editor);
    showPanel();
    // The callback can outlive the editor, so it holds a QPointer, which becomes null when the
    // editor is deleted.
    QPointer<QLineEdit> weakEditor(editor);
    int takes = 0;
    panel->claimKeyboard(editor, [&takes, weakEditor] {
        ++takes;
        if (weakEditor == nullptr) return false;
        weakEditor->setFocus();
        return true;
    });
    field->takeKeyboard();
    EXPECT_EQ(takes, 1);
    EXPECT_EQ(panel->firstResponder(), editor);

    panel->releaseKeyboardClaim(field);  // not the owner: the claim stands
    EXPECT_TRUE(static_cast<bool>(panel->keyboardClaimant()));
    delete editor;
    EXPECT_FALSE(static_cast<bool>(panel->keyboardClaimant()));
    field->takeKeyboard();
    // The count is still 1: the claim vanished with its owner, so its callback was not run again.
    EXPECT_EQ(takes, 1);
    EXPECT_EQ(panel->firstResponder(), field);
}

TEST_F(PopupKeyboardViewTest, WhenNobodyHoldsTheKeyboardItGoesHomeOnTheNextTurn) {
    showPanel();
    other->setFocus();
    other->clearFocus();
    // Right after clearFocus nobody has the keyboard; the way home runs later from the event loop,
    // so the test has to pump events for it.
    EXPECT_EQ(panel->firstResponder(), nullptr);
    EXPECT_TRUE(pumpQtEventsUntil([&] { return panel->firstResponder() == field; }));

    // A focused control that disappears leaves the keyboard to the search field as well.
    other->setFocus();
    other->hide();
    EXPECT_TRUE(pumpQtEventsUntil([&] { return panel->firstResponder() == field; }));
}

// Opening a keyboard session moves the focus to the field at once, without an event loop turn, and
// starts the hold.
TEST_F(PopupKeyboardViewTest, AKeyboardSessionHoldsTheSearchFieldAndRaisesTheFocusRequest) {
    showPanel();
    other->setFocus();
    panel->focusSearchFieldOnKeyboardSessionOpen(nullptr, false);
    EXPECT_EQ(panel->firstResponder(), field);
    EXPECT_TRUE(panel->isSearchFieldSessionHoldActive());

    panel->hide();
    QApplication::processEvents();
    // Hidden: the hold starts again but nothing takes the keyboard.
    panel->focusSearchFieldOnKeyboardSessionOpen(nullptr, false);
    EXPECT_TRUE(panel->isSearchFieldSessionHoldActive());
}

TEST_F(PopupKeyboardViewTest, ThePopupShowingTakesTheKeyboardBack) {
    showPanel();
    other->setFocus();
    ASSERT_EQ(panel->firstResponder(), other);
    // The panel stays visible throughout; the notice that the popup will show is enough to bring
    // the keyboard back.
    popupVisibility.popupWillShow(PopupShowing{});
    EXPECT_TRUE(pumpQtEventsUntil([&] { return panel->firstResponder() == field; }));
}

} // namespace
} // namespace velmora::testing
