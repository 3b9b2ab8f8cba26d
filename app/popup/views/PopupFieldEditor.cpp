/*
 * Gives one-line text fields a context menu and a paste that goes through a shared paste object
 * instead of Qt's own. LineEditPaste wraps the field in a target and hands it to paste_, or falls
 * back to QLineEdit::paste() when there is none. The menu takes its Paste item's state and action
 * from the same LineEditPaste, so the menu and the key can share one path.
 */
#include "app/popup/views/PopupFieldEditor.hpp"

#include "app/design/FieldPaste.hpp"
#include "platform/foundation/Logger.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

namespace velmora {

namespace {

// A line edit as a paste sees it.
class LineEditPasteTarget final : public FieldPasteTarget {
public:
    explicit LineEditPasteTarget(QLineEdit& field) : field_(&field) {}

    // Answers for the moment it is asked: the field may have been destroyed, lost the focus or
    // become read-only since the paste began.
    bool takesPasteNow() const override { return field_ != nullptr && field_->hasFocus() && !field_->isReadOnly(); }
    void insertPaste(const FieldPasteReading& reading) override {
        // The one-line field takes plain text, as Qt's own paste does.
        if (field_ == nullptr || !reading.plainText || reading.plainText->empty()) return;
        // QLineEdit::insert() replaces any selected text and respects the field's validator and
        // maximum length.
        field_->insert(QString::fromStdString(*reading.plainText));
    }

private:
    QPointer<QLineEdit> field_;
};

bool lineEditPasteOffersText(const FieldPasteReading& reading) {
    return reading.plainText && !reading.plainText->empty();
}

} // namespace

LineEditPaste::LineEditPaste(QLineEdit& field) : target_(std::make_shared<LineEditPasteTarget>(field)) {}

LineEditPaste::~LineEditPaste() = default;

bool LineEditPaste::isPasteKey(const QKeyEvent& event) { return event.matches(QKeySequence::Paste); }

void LineEditPaste::paste(QLineEdit& field) {
    if (field.isReadOnly()) return;
    if (paste_ == nullptr) {
        Logger("Popup").error("A text field has no paste of its own: it pastes as Qt does, waiting on the "
                              "clipboard's owner");
        field.paste();
        return;
    }
    paste_->paste(target_);
}

// A read-only field never offers Paste. Otherwise a known reading settles it at once, and an
// unknown one leaves the item disabled until the content is learned.
void LineEditPaste::enablePasteAction(QAction& action, bool editable) {
    if (!editable) {
        action.setEnabled(false);
        return;
    }
    if (paste_ == nullptr) {
        // Nothing is known without a field paste: the item is offered, and pastes as Qt does.
        action.setEnabled(true);
        return;
    }
    if (const auto known = paste_->knownReading()) {
        action.setEnabled(lineEditPasteOffersText(*known));
        return;
    }
    action.setEnabled(false);
    QPointer<QAction> item(&action);
    // The answer may come after the menu has closed and deleted its items, hence the weak pointer.
    paste_->learnContent([item](const FieldPasteReading& reading) {
        if (item != nullptr) item->setEnabled(lineEditPasteOffersText(reading));
    });
}

QMenu* PopupFieldEditor::contextMenu(QLineEdit& field, LineEditPaste& pastes, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<QLineEdit> target(&field);
    // Takes a plain function pointer, so the lambdas passed in capture nothing and get the field
    // as an argument, after a check that it still exists.
    const auto add = [&](const QString& title, bool enabled, void (*action)(QLineEdit&)) {
        QAction* item = menu->addAction(title);
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, menu, [target, action] {
            if (target != nullptr) action(*target);
        });
        return item;
    };
    const bool editable = !field.isReadOnly();
    // With any other echo mode, such as a password field's, Cut and Copy stay disabled so the
    // hidden text cannot reach the clipboard.
    const bool revealsText = field.echoMode() == QLineEdit::Normal;
    const bool canUndo = editable && field.isUndoAvailable();
    const bool canRedo = editable && field.isRedoAvailable();
    if (canUndo) add(QStringLiteral("Undo"), true, [](QLineEdit& f) { f.undo(); });
    if (canRedo) add(QStringLiteral("Redo"), true, [](QLineEdit& f) { f.redo(); });
    if (canUndo || canRedo) menu->addSeparator();
    add(QStringLiteral("Cut"), editable && revealsText && field.hasSelectedText(), [](QLineEdit& f) { f.cut(); });
    add(QStringLiteral("Copy"), revealsText && field.hasSelectedText(), [](QLineEdit& f) { f.copy(); });
    QAction* paste = menu->addAction(QStringLiteral("Paste"));
    pastes.enablePasteAction(*paste, editable);
    // The handler holds `pastes` by reference, so that object must outlive the menu; the field
    // itself may go earlier.
    QObject::connect(paste, &QAction::triggered, menu, [target, &pastes] {
        if (target != nullptr) pastes.paste(*target);
    });
    if (!field.text().isEmpty()) add(QStringLiteral("Select All"), true, [](QLineEdit& f) { f.selectAll(); });
    return menu;
}

void PopupFieldEditor::showContextMenu(QLineEdit& field, LineEditPaste& pastes, QContextMenuEvent* event) {
    QMenu* menu = contextMenu(field, pastes, &field);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // popup() returns at once, so the menu is left to delete itself on closing.
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace velmora
