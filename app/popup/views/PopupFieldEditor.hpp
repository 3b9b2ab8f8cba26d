#pragma once

class QContextMenuEvent;
class QLineEdit;
class QMenu;
class QWidget;

namespace velmora {

// Plain editing for the popup's one-line fields (the search field, a row's name field):
// a short context menu of Undo, Redo, Cut, Copy, Paste and Select All, with nothing else
// the desktop would add.
class PopupFieldEditor {
public:
    // The field's context menu: "Undo" when the field can undo, "Redo" when it can redo, a
    // separator after them when either is there, then "Cut", "Copy", "Paste", and "Select All"
    // when the field holds text. Each item acts on `field` and is enabled by the usual rules
    // (nothing to cut or copy without a selection or in a password field, nothing to paste in
    // a read-only field). The caller owns the menu.
    static QMenu* contextMenu(QLineEdit& field, QWidget* parent = nullptr);
    // Shows that menu for a context-menu request on `field`.
    static void showContextMenu(QLineEdit& field, QContextMenuEvent* event);
};

} // namespace velmora
