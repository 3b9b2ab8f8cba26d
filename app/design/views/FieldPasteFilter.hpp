#pragma once

#include <QObject>

#include <memory>

class QMenu;
class QWidget;

namespace velmora {

class FieldPaste;
struct FieldPasteReading;

// A text edit that puts a paste in by rules of its own (plain text only, a notice of what it left
// out) rather than as Qt's plain insertion: the filter below hands it the reading, the cursor
// already at the paste's place.
class FieldPasteInsertion {
public:
    virtual ~FieldPasteInsertion() = default;
    virtual void insertFieldPaste(const FieldPasteReading& reading) = 0;
};

// The pastes of every editable text field of the application (line edits, spin boxes' editors,
// plain and rich text edits), made without the main thread waiting on another program: Qt's own
// paste reads the desktop clipboard on the main thread and waits up to 5 s on a slow or stalled
// owner. Installed once on the application, it sees each field's events before the field does:
// - Ctrl+V, Shift+Insert and the context menu's Paste read the clipboard through `clipboard`;
// - a middle click and Ctrl+Shift+Insert read the primary selection through `selection`;
// and the text is put in when the reading lands (at the caret, or at the click's place), only while
// the field still exists, still holds the keyboard and still takes text. The context menu, Qt's
// items but for the clipboard read, enables its Paste from what is known of the clipboard.
//
// A field that pastes from keys and menu itself marks itself with `pastesItself` (its middle clicks
// still come here). Without `selection` (a clipboard with no reader of the primary selection) a
// middle click pastes as Qt does. Read-only fields are left to Qt, which reads nothing for them.
// What is pasted is never logged: secret fields paste as any other, as Qt lets them.
class FieldPasteFilter final : public QObject {
public:
    FieldPasteFilter(std::shared_ptr<FieldPaste> clipboard, std::shared_ptr<FieldPaste> selection,
                     QObject* parent = nullptr);
    ~FieldPasteFilter() override;

    // Leaves `field`'s paste keys and context menu to the field.
    static void pastesItself(QWidget& field);
    // The context menu of `field` (a line edit, a spin box or a text edit; its viewport for a text
    // edit), or none when the field is not one this filter pastes into. The caller owns it.
    QMenu* contextMenu(QWidget& field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<FieldPaste> clipboard_;
    std::shared_ptr<FieldPaste> selection_;
};

} // namespace velmora
