#pragma once

#include "app/design/views/FieldPasteFilter.hpp"
#include "app/popup/PopupInlineEdit.hpp"
#include "app/popup/detail/PaneTextInputRules.hpp"
#include "app/popup/window/PopupKeyboardOwnership.hpp"
#include "platform/foundation/Logger.hpp"

#include <QPlainTextEdit>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>

class QMenu;
class QMimeData;

namespace velmora {

class ClipboardPopupPanel;
class FieldPasteTarget;
class FieldPaste;
struct FieldPasteReading;

// The text area of the pane's inline editor: plain text only, with its own undo. It reports
// every change of its text, maps Ctrl+Enter, Ctrl+S, Ctrl+Z, Ctrl+Shift+Z and Ctrl+X/C/V/A to
// their commands and Esc to cancelling. Copy and cut hand the selection to `onCopy` and never
// write the clipboard; a paste (keys, menu, middle click or drop) inserts plain text only and
// says what it did with the rest. Its keys and menu paste through its own field paste, a middle click
// through the application's field paste filter.
//
// In the popup panel it claims the keyboard once it is on screen, and while its edit is the open
// one gives it up only to a click made within the last second.
class PaneEditorText : public QPlainTextEdit, public PopupKeyboardHolder, public FieldPasteInsertion {
    Q_OBJECT
public:
    struct Record {
        std::string text;
        std::function<void(const std::string&)> onChange;
        std::function<void()> onSave;
        std::function<void()> onSaveAndPaste;
        std::function<void()> onCancel;
        std::function<void(const std::string&)> onCopy;
        std::function<bool()> isCurrent;
        bool isEditable = true;
        std::function<void(PopupInlineEdit::PasteOutcome)> onPasteOutcome;
        std::function<bool()> onUndoFallback;
        std::string accessibilityLabel = "Clip text";
        std::string accessibilityIdentifier = "detail-panel.editor";
    };
    using KeyCommand = PaneTextInputRules::KeyCommand;
    // Where pastes read from; the desktop clipboard unless a test says otherwise.
    using ClipboardSource = std::function<const QMimeData*()>;

    explicit PaneEditorText(QWidget* parent = nullptr);
    ~PaneEditorText() override;

    // Takes the record's callbacks; replaces the text only when it differs from what is shown.
    void apply(const Record& record);
    void setClipboardSource(ClipboardSource source) { clipboardSource_ = std::move(source); }
    // Where the keys' and the menu's pastes read the clipboard, off the main thread; a clipboard
    // source a test gave goes first.
    void setFieldPaste(std::shared_ptr<FieldPaste> paste) { fieldPaste_ = std::move(paste); }

    void perform(KeyCommand command);
    // Pastes from `source` as plain text (nothing when the editor is read-only).
    void pasteFrom(const QMimeData* source);
    // What `source` offers the editor.
    static PaneTextInputRules::ClipboardFormats formatsOf(const QMimeData* source);
    // What a reading of the clipboard made off the main thread offers the editor.
    static PaneTextInputRules::ClipboardFormats formatsOf(const FieldPasteReading& reading);
    // Pastes what `formats` offer as plain text (nothing when the editor is read-only).
    void pasteFormats(const PaneTextInputRules::ClipboardFormats& formats);
    // A middle click's reading of the primary selection, by the same rules as a paste.
    void insertFieldPaste(const FieldPasteReading& reading) override { pasteFormats(formatsOf(reading)); }

    // The selected text, lines joined with a line feed.
    std::string selectedClipText() const;
    // A new context menu (Undo, Redo, Cut, Copy, Paste, Select All as they apply); caller owns.
    QMenu* makeContextMenu();

    // Whether another holder may take the keyboard now.
    bool allowsKeyboardToLeaveNow() const;
    // Asks for the keyboard (what the panel's claim calls); whether it now holds it.
    bool takeKeyboard();

    PopupResponderKind popupResponderKind() const override { return PopupResponderKind::paneEditor; }
    bool allowsKeyboardToLeave(PopupResponderKind to, bool intentionalSearchTakeover) const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    ClipboardPopupPanel* popupPanel() const;
    const QMimeData* clipboardContents() const;
    // The keys' and the menu's paste.
    void pasteClipboard();
    void copySelection(bool removing);
    void claimPanelKeyboard();
    void releasePanelKeyboard();

    Record record_;
    std::string shown_;
    bool applying_ = false;
    ClipboardSource clipboardSource_;
    std::shared_ptr<FieldPaste> fieldPaste_;
    // What a paste that lands later puts its reading into while the editor is there.
    std::shared_ptr<FieldPasteTarget> pasteTarget_;
    // Held as a plain object: the panel may be past its own destructor (its widgets go after it)
    // when this editor hides or goes, and is then no panel to be looked at as one.
    QPointer<QObject> claimedPanel_;
    Logger logger_{"Popup"};
};

} // namespace velmora
