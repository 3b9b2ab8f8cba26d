#pragma once

#include <memory>

class QAction;
class QContextMenuEvent;
class QKeyEvent;
class QLineEdit;
class QMenu;
class QWidget;

namespace velmora {

class FieldPasteTarget;
class FieldPaste;

// The pastes of one of the popup's line edits: read through the popup's field paste, off the main
// thread, and put in at the field's cursor when they land while it still holds the keyboard. The
// field owns it and hands itself to the calls that act on it. Without a field paste the field pastes as Qt does, waiting on the clipboard's owner,
// and says so in the log.
class LineEditPaste {
public:
    // What lands is put into `field` while it lives.
    explicit LineEditPaste(QLineEdit& field);
    ~LineEditPaste();
    LineEditPaste(const LineEditPaste&) = delete;
    LineEditPaste& operator=(const LineEditPaste&) = delete;

    void setFieldPaste(std::shared_ptr<FieldPaste> paste) { paste_ = std::move(paste); }
    // Ctrl+V, Shift+Insert and the menu's Paste.
    void paste(QLineEdit& field);
    // Whether `event` is one of the desktop's paste keys.
    static bool isPasteKey(const QKeyEvent& event);
    // Enables the menu's Paste from what is known of the clipboard's content; when that is not known
    // yet, the item stays off until a reading off the main thread finds text.
    void enablePasteAction(QAction& action, bool editable);

private:
    std::shared_ptr<FieldPasteTarget> target_;
    std::shared_ptr<FieldPaste> paste_;
};

// Plain editing for the popup's one-line fields (the search field, a row's name field):
// a short context menu of Undo, Redo, Cut, Copy, Paste and Select All, with nothing else
// the desktop would add.
class PopupFieldEditor {
public:
    // The field's context menu: "Undo" when the field can undo, "Redo" when it can redo, a
    // separator after them when either is there, then "Cut", "Copy", "Paste", and "Select All"
    // when the field holds text. Each item acts on `field` and is enabled by the usual rules
    // (nothing to cut or copy without a selection or in a password field, nothing to paste in
    // a read-only field or without text on the clipboard). Paste goes through `pastes`. The caller
    // owns the menu.
    static QMenu* contextMenu(QLineEdit& field, LineEditPaste& pastes, QWidget* parent = nullptr);
    // Shows that menu for a context-menu request on `field`.
    static void showContextMenu(QLineEdit& field, LineEditPaste& pastes, QContextMenuEvent* event);
};

} // namespace velmora
