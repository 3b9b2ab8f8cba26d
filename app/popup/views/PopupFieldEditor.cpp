#include "app/popup/views/PopupFieldEditor.hpp"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPointer>

namespace velmora {

QMenu* PopupFieldEditor::contextMenu(QLineEdit& field, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QPointer<QLineEdit> target(&field);
    const auto add = [&](const QString& title, bool enabled, void (*action)(QLineEdit&)) {
        QAction* item = menu->addAction(title);
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, menu, [target, action] {
            if (target != nullptr) action(*target);
        });
    };
    const bool editable = !field.isReadOnly();
    const bool revealsText = field.echoMode() == QLineEdit::Normal;
    const bool canUndo = editable && field.isUndoAvailable();
    const bool canRedo = editable && field.isRedoAvailable();
    if (canUndo) add(QStringLiteral("Undo"), true, [](QLineEdit& f) { f.undo(); });
    if (canRedo) add(QStringLiteral("Redo"), true, [](QLineEdit& f) { f.redo(); });
    if (canUndo || canRedo) menu->addSeparator();
    add(QStringLiteral("Cut"), editable && revealsText && field.hasSelectedText(), [](QLineEdit& f) { f.cut(); });
    add(QStringLiteral("Copy"), revealsText && field.hasSelectedText(), [](QLineEdit& f) { f.copy(); });
    const QMimeData* clipboard =
        QGuiApplication::clipboard() != nullptr ? QGuiApplication::clipboard()->mimeData() : nullptr;
    add(QStringLiteral("Paste"), editable && clipboard != nullptr && clipboard->hasText(), [](QLineEdit& f) { f.paste(); });
    if (!field.text().isEmpty()) add(QStringLiteral("Select All"), true, [](QLineEdit& f) { f.selectAll(); });
    return menu;
}

void PopupFieldEditor::showContextMenu(QLineEdit& field, QContextMenuEvent* event) {
    QMenu* menu = contextMenu(field, &field);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
    event->accept();
}

} // namespace velmora
