#include "tests/app/popup_pane_editing/views/PaneEditingViewsSupport.hpp"

#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/PaneEditorText.hpp"
#include "app/popup/views/PaneSelectableText.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace velmora::testing {
namespace {

// The pane's text views inside a real popup panel, whose keyboard home is a line edit standing
// in for the search field (it first lets a claimant keep the keyboard, as the search field does).
class PaneTextKeyboardTest : public DesignViewTest {
protected:
    void SetUp() override {
        DesignViewTest::SetUp();
        panel = std::make_unique<ClipboardPopupPanel>(main);
        auto* content = new QWidget;
        layout = new QVBoxLayout(content);
        search = new QLineEdit(content);
        layout->addWidget(search);
        panel->setContentWidget(content);
        panel->setReturnKeyboardHome([this] {
            ++homes;
            if (panel->keyboardClaimant() && panel->keyboardClaimant()()) return;
            panel->withIntentionalSearchKeyboardTakeover([this] { return panel->makeFirstResponder(search); });
        });
        panel->resize(420, 360);
    }
    void TearDown() override { panel.reset(); }

    void showPanel() {
        panel->show();
        panel->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return panel->isActiveWindow(); }));
    }

    // A press the panel's arbiter sees, on `target`, now.
    void click(QWidget& target) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), target.mapToGlobal(QPointF(2, 2)), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), target.mapToGlobal(QPointF(2, 2)),
                            Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &release);
    }

    ManualExecutor main;
    std::unique_ptr<ClipboardPopupPanel> panel;
    QVBoxLayout* layout = nullptr;
    QLineEdit* search = nullptr;
    int homes = 0;
};

TEST_F(PaneTextKeyboardTest, TheEditorClaimsTheKeyboardAndLetsItGoOnlyToAClickOrOnceItsEditEnds) {
    auto* editor = new PaneEditorText;
    bool current = true;
    PaneEditorText::Record record;
    record.text = "Draft";
    record.isCurrent = [&] { return current; };
    editor->apply(record);
    layout->addWidget(editor);
    showPanel();
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));

    // Nothing the user did: the move home is refused, and the claim keeps the search field back.
    EXPECT_FALSE(panel->makeFirstResponder(search));
    panel->returnKeyboardHome()();
    EXPECT_TRUE(editor->hasFocus());

    // A click made just now lets the keyboard go.
    click(*search);
    EXPECT_TRUE(panel->makeFirstResponder(search));
    EXPECT_TRUE(panel->makeFirstResponder(editor));

    // Once the edit is no longer the open one, nothing holds the keyboard back.
    current = false;
    EXPECT_TRUE(editor->allowsKeyboardToLeaveNow());
    search->setFocus();
    EXPECT_TRUE(panel->makeFirstResponder(search));

    // Leaving the panel ends the editor's claim.
    ASSERT_TRUE(static_cast<bool>(panel->keyboardClaimant()));
    delete editor;
    EXPECT_FALSE(static_cast<bool>(panel->keyboardClaimant()));
}

// The panel going away while the edit is open and holds the claim: the editor goes with it.
TEST_F(PaneTextKeyboardTest, ThePanelGoesWhileTheEditorHoldsTheClaim) {
    auto* editor = new PaneEditorText;
    PaneEditorText::Record record;
    record.text = "Draft";
    editor->apply(record);
    layout->addWidget(editor);
    showPanel();
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    ASSERT_TRUE(static_cast<bool>(panel->keyboardClaimant()));
    QPointer<PaneEditorText> watched(editor);
    panel.reset();
    EXPECT_TRUE(watched.isNull());
}

// The panel going away while a read-only text holds its keyboard: the text lets it go without
// looking at the panel, whose own members have gone by then.
TEST_F(PaneTextKeyboardTest, ThePanelGoesWhileAReadOnlyTextHoldsItsKeyboard) {
    auto* text = new PaneSelectableText;
    std::vector<bool> reports;
    PaneSelectableText::Record record;
    record.text = "Held text";
    record.onKeyboardChange = [&](bool holding) { reports.push_back(holding); };
    text->apply(record);
    layout->addWidget(text);
    showPanel();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));
    ASSERT_TRUE(panel->makeFirstResponder(text));
    ASSERT_TRUE(text->isHoldingKeyboard());
    QPointer<PaneSelectableText> watched(text);
    panel.reset();
    EXPECT_TRUE(watched.isNull());
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
}

TEST_F(PaneTextKeyboardTest, ReadOnlyTextHoldsTheKeyboardSendsTypingHomeAndHandsOverSilently) {
    auto* first = new PaneSelectableText;
    auto* second = new PaneSelectableText;
    std::vector<bool> reports;
    PaneSelectableText::Record record;
    record.text = "First text";
    record.onKeyboardChange = [&](bool holding) { reports.push_back(holding); };
    first->apply(record);
    record.text = "Second text";
    second->apply(record);
    layout->addWidget(first);
    layout->addWidget(second);
    showPanel();
    ASSERT_TRUE(waitUntil([&] { return search->hasFocus(); }));

    ASSERT_TRUE(panel->makeFirstResponder(first));
    EXPECT_EQ(reports, std::vector<bool>{true});
    // Holding, with no user event behind the change: refused.
    EXPECT_FALSE(panel->makeFirstResponder(nullptr));
    EXPECT_TRUE(first->hasFocus());

    // To another pane text of the same panel: allowed, and no change to report.
    ASSERT_TRUE(panel->makeFirstResponder(second));
    EXPECT_EQ(reports, std::vector<bool>{true});
    EXPECT_TRUE(second->isHoldingKeyboard());
    EXPECT_FALSE(first->isHoldingKeyboard());

    // Ctrl+A stays in the text; a typed letter goes home and arrives there.
    paneEditingPressKey(*second, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(second->selectedClipText(), "Second text");
    paneEditingPressKey(*second, Qt::Key_K, Qt::NoModifier, QStringLiteral("k"));
    EXPECT_TRUE(search->hasFocus());
    EXPECT_EQ(search->text(), QStringLiteral("k"));
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));

    // Hiding the popup while holding reports the end once.
    ASSERT_TRUE(panel->makeFirstResponder(first));
    panel->hide();
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true, false}));
}

} // namespace
} // namespace velmora::testing
