/*
 * Helpers for the pane editing view tests: they send keys straight to a widget, turn a menu into
 * comparable strings and record the callbacks a view makes. The callbacks point back to the
 * recorder that made them, so it must stay in place and outlive any view that holds them.
 */
#pragma once

#include "tests/app/design/views/DesignViewsSupport.hpp"

#include "app/popup/detail/PaneEditActions.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QStringList>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

namespace velmora::testing {

// Sends one key press (and its release) to `widget`, as the keyboard would.
inline bool paneEditingPressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                                const QString& text = {}) {
    // Qt offers a key as a ShortcutOverride before the real press, and an editor can use that to
    // claim it from shortcuts. The answer is not looked at here; the press follows either way.
    QKeyEvent override(QEvent::ShortcutOverride, key, modifiers, text);
    QApplication::sendEvent(&widget, &override);
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(&widget, &release);
    // sendEvent returns after delivery, so this tells whether the press was accepted, whatever
    // happened to the release.
    return press.isAccepted();
}

// The visible texts of a menu, separators as "-", disabled items marked "(off)".
inline QStringList paneEditingMenuItems(QMenu& menu) {
    // An enabled Copy, a separator and a disabled Paste give "Copy", "-", "Paste(off)".
    QStringList items;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            items << QStringLiteral("-");
        } else {
            items << action->text() + (action->isEnabled() ? QString() : QStringLiteral("(off)"));
        }
    }
    return items;
}

// An edit actions record whose every callback only counts its calls (and remembers arguments).
struct RecordingEditActions {
    std::map<std::string, int> calls;
    std::vector<std::string> changes;
    std::vector<std::string> copies;
    std::vector<PopupInlineEdit::PasteOutcome> pasteOutcomes;
    std::vector<OnDeviceAIPromptCatalog::Tone> tones;
    // Read when isCurrent is called, so a test can change it after record(). The concealed flag,
    // by contrast, is fixed in the record when it is made.
    bool current = true;
    bool undoAnswer = false;

    PaneEditActions record(bool concealed = false) {
        PaneEditActions actions;
        // Makes a callback that raises the counter under the given name, which starts at 0 on
        // first use. It keeps just the pointer, so names must be string literals.
        auto count = [this](const char* name) { return [this, name] { ++calls[name]; }; };
        actions.onChange = [this](const std::string& text) { changes.push_back(text); };
        actions.onSave = count("save");
        actions.onSaveAndPaste = count("saveAndPaste");
        actions.onCancel = count("cancel");
        actions.onCopy = [this](const std::string& text) { copies.push_back(text); };
        actions.isCurrent = [this] { return current; };
        actions.isConcealed = concealed;
        actions.onReveal = count("reveal");
        actions.onKeepEditing = count("keepEditing");
        actions.onDiscard = count("discard");
        actions.onPasteOutcome = [this](PopupInlineEdit::PasteOutcome outcome) { pasteOutcomes.push_back(outcome); };
        actions.onSwitchAITone = [this](OnDeviceAIPromptCatalog::Tone tone) { tones.push_back(tone); };
        actions.onRetryAI = count("retryAI");
        actions.onStopAI = count("stopAI");
        // Written out because this callback must also return a value, which the test sets through
        // undoAnswer.
        actions.onUndoAI = [this] {
            ++calls["undoAI"];
            return undoAnswer;
        };
        actions.onUseOriginalWithoutAI = count("useOriginal");
        actions.onPasteWithoutSavingAI = count("pasteWithoutSaving");
        return actions;
    }
    int count(const std::string& name) const {
        // Uses find because the method is const and operator[] would insert; a callback that was
        // not called gives 0.
        auto found = calls.find(name);
        return found == calls.end() ? 0 : found->second;
    }
};

} // namespace velmora::testing
