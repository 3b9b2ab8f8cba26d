/*
 * Builds a real popup panel around a search field and a push button, and records what the field
 * reports. Each key callback adds its name to one shared list, text changes go to a second list,
 * and focus changes add to one of two counters. Tests read these records after sending keys
 * straight to the field. A test that depends on keyboard focus shows the panel first, since set-up
 * builds it but leaves it hidden.
 */
#pragma once

#include "app/model/PopupVisibilityRoad.hpp"
#include "app/popup/ClipboardPopupViewModel.hpp"
#include "app/popup/views/ClipboardPopupPanel.hpp"
#include "app/popup/views/KeyboardNavSearchField.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/qt/QtMainExecutor.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtEventPump.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

namespace velmora::testing {

// Sends a key press (and its release) to `widget` as the keyboard would.
inline void pressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                     const QString& text = {}) {
    // sendEvent delivers at once, so the widget's handlers have run by the time this returns and
    // no event pumping is needed. The target gets the keys whether or not it has focus, and it
    // must still exist for the release.
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QCoreApplication::sendEvent(&widget, &release);
}

// A panel holding a search field and one more control, as the popup's content would.
class PopupWindowViewTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureTestApplication(); }

    void SetUp() override {
        executor = std::make_unique<QtMainExecutor>();
        panel = std::make_unique<ClipboardPopupPanel>(*executor);
        content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(12, 12, 12, 12);
        // The field keeps company with the road by address, so the road has to outlive it. That
        // holds because the panel is reset in TearDown, while the road is a plain member of the
        // fixture.
        field = new KeyboardNavSearchField("Search clipboard", "velmora-popup.search-field", true, &popupVisibility);
        KeyboardNavSearchField::Callbacks callbacks;
        callbacks.onMoveUp = [this] { calls.push_back("up"); };
        callbacks.onMoveDown = [this] { calls.push_back("down"); };
        callbacks.onExtendUp = [this] { calls.push_back("extendUp"); };
        callbacks.onExtendDown = [this] { calls.push_back("extendDown"); };
        callbacks.onSubmit = [this] { calls.push_back("submit"); };
        callbacks.onShiftSubmit = [this] { calls.push_back("shiftSubmit"); };
        callbacks.onCancel = [this] { calls.push_back("cancel"); };
        callbacks.onClear = [this] { calls.push_back("clear"); };
        callbacks.onTab = [this] { calls.push_back("tab"); };
        callbacks.onBacktab = [this] { calls.push_back("backtab"); };
        // The conditional yields the counter itself, not a copy, so += changes the member: true
        // adds to focusGained, false to focusLost.
        callbacks.onFocusChange = [this](bool focused) { (focused ? focusGained : focusLost) += 1; };
        callbacks.onTextChange = [this](const std::string& text) { texts.push_back(text); };
        field->setCallbacks(std::move(callbacks));
        layout->addWidget(field);
        other = new QPushButton("Filter");
        other->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(other);
        layout->addStretch(1);
        panel->setContentWidget(content);
    }

    void TearDown() override {
        // The panel was built on the executor, so it goes first. The raw pointers to its content
        // are not usable after this.
        panel.reset();
        executor.reset();
    }

    // Shows the panel as the shell does and waits until the search field holds its keyboard.
    void showPanel() {
        panel->show();
        panel->activateWindow();
        popupVisibility.popupWillShow(PopupShowing{});
        // A failed wait returns from this helper only; the streamed values then tell whether
        // window activation or field focus was missing.
        ASSERT_TRUE(pumpQtEventsUntil([&] { return panel->isActiveWindow() && field->hasFocus(); }))
            << panel->isActiveWindow() << " " << field->hasFocus() << " " << (panel->firstResponder() == field)
            << " " << (QApplication::activeWindow() ? QApplication::activeWindow()->metaObject()->className() : "none");
    }

    // Where the panel's showings reach the search field, as the shell announces them.
    PopupVisibilityRoad popupVisibility;
    std::unique_ptr<QtMainExecutor> executor;
    std::unique_ptr<ClipboardPopupPanel> panel;
    QWidget* content = nullptr;
    KeyboardNavSearchField* field = nullptr;
    QPushButton* other = nullptr;
    std::vector<std::string> calls;
    std::vector<std::string> texts;
    int focusGained = 0;
    int focusLost = 0;
};

} // namespace velmora::testing
