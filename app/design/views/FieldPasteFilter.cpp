/*
 * Takes over paste keys, context menus and middle clicks meant for text fields and starts a paste
 * that finishes later. eventFilter finds the field behind the watched object, decides whether to
 * act, and gives the clipboard or selection reader a FilteredFieldTarget, which holds what the
 * paste needs once its reading lands: whether the field still takes text, and where to insert. A
 * handled event returns true and never reaches the field; every refusal returns false and passes
 * it on. The Paste item of contextMenu takes the same route, while the menu's other items act on
 * the field directly.
 */
#include "app/design/views/FieldPasteFilter.hpp"

#include "app/design/FieldPaste.hpp"

#include <QAbstractSpinBox>
#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace velmora {

namespace {

// Kept as a dynamic property, so a field can be marked without a subclass. On an unmarked field it
// reads as an invalid QVariant, whose toBool() is false.
constexpr const char* pastesItselfProperty = "velmoraPastesItself";

// The line edit a field's keys and menu act on: the field itself, or a spin box's editor.
QLineEdit* filteredLineEdit(QObject* object) {
    if (auto* field = qobject_cast<QLineEdit*>(object)) return field;
    if (auto* spin = qobject_cast<QAbstractSpinBox*>(object)) {
        // QAbstractSpinBox keeps its lineEdit() protected, so the editor is looked up as a direct
        // child; a line edit nested deeper is not taken for it.
        return spin->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
    }
    return nullptr;
}

// The text edit `object` is, or whose viewport it is when `viewport` is set (its mouse and menu
// events go to the viewport, its keys to the edit itself).
QAbstractScrollArea* filteredTextEdit(QObject* object, bool viewport) {
    QObject* edit = viewport ? (object != nullptr ? object->parent() : nullptr) : object;
    auto* area = qobject_cast<QAbstractScrollArea*>(edit);
    if (area == nullptr ||
        (qobject_cast<QPlainTextEdit*>(area) == nullptr && qobject_cast<QTextEdit*>(area) == nullptr)) {
        return nullptr;
    }
    // Other child widgets of the edit have it as their parent too, so the parent alone proves
    // nothing: the object must be the viewport itself.
    if (viewport && area->viewport() != object) return nullptr;
    return area;
}

// Asked when the event arrives and again from takesPasteNow, because the field may be disabled or
// made read-only while the clipboard is being read. Any widget that is not one of the three edit
// types counts as taking no text.
bool filteredFieldTakesText(const QWidget& field) {
    if (!field.isEnabled()) return false;
    if (const auto* line = qobject_cast<const QLineEdit*>(&field)) return !line->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&field)) {
        return !plain->isReadOnly() && (plain->textInteractionFlags() & Qt::TextEditable);
    }
    if (const auto* rich = qobject_cast<const QTextEdit*>(&field)) {
        return !rich->isReadOnly() && (rich->textInteractionFlags() & Qt::TextEditable);
    }
    return false;
}

bool filteredFieldPastesItself(const QWidget& field) {
    if (field.property(pastesItselfProperty).toBool()) return true;
    // A spin box's editor is marked through its spin box.
    const QWidget* parent = field.parentWidget();
    return parent != nullptr && qobject_cast<const QAbstractSpinBox*>(parent) != nullptr &&
           parent->property(pastesItselfProperty).toBool();
}

// Missing and empty text both count as nothing to paste. The difference from pasting an empty
// string matters: QLineEdit::insert deletes the selection first, so it would erase selected text
// and put nothing in its place.
bool filteredReadingOffersText(const FieldPasteReading& reading) {
    return reading.plainText && !reading.plainText->empty();
}

template <typename Edit>
void insertIntoTextEdit(Edit& edit, std::optional<int> at, const FieldPasteReading& reading) {
    if (at) {
        QTextCursor cursor = edit.textCursor();
        // The text may have shrunk since the place was recorded. characterCount() includes the
        // closing paragraph separator, so the last valid position is one less: "abc" counts 4, and
        // a recorded place of 10 becomes 3.
        cursor.setPosition(std::clamp(*at, 0, std::max(0, edit.document()->characterCount() - 1)));
        // setPosition moved the anchor along with the caret, so any selection is dropped here and
        // the paste adds text at the place instead of replacing the selection.
        edit.setTextCursor(cursor);
    }
    // FieldPasteInsertion is not a QObject, hence dynamic_cast rather than qobject_cast. Such an
    // edit receives the whole reading, even one without plain text, and decides for itself.
    if (auto* own = dynamic_cast<FieldPasteInsertion*>(&edit)) {
        own->insertFieldPaste(reading);
        return;
    }
    // Plain text, as a paste into a plain text edit is; rich text is not read here, so that no
    // picture it names (any local file, or a pipe that never answers) is loaded.
    if (filteredReadingOffersText(reading)) edit.insertPlainText(QString::fromStdString(*reading.plainText));
}

// One paste into one field, as the paste sees it when its reading lands: the field while it lives,
// and the place it goes in (none: the caret as it is then).
class FilteredFieldTarget final : public FieldPasteTarget {
public:
    FilteredFieldTarget(QWidget& field, std::optional<int> at) : field_(&field), at_(at) {}

    // The QPointer turns null when the field is deleted. Focus is required as well, so a field the
    // user has left during the reading gets nothing.
    bool takesPasteNow() const override {
        return field_ != nullptr && field_->hasFocus() && filteredFieldTakesText(*field_);
    }
    void insertPaste(const FieldPasteReading& reading) override {
        if (field_ == nullptr) return;
        if (auto* line = qobject_cast<QLineEdit*>(field_.data())) {
            if (!filteredReadingOffersText(reading)) return;
            if (at_) {
                // insert() replaces a selection, but a paste at a given place must leave the
                // selected text alone, so the selection is cleared first.
                line->deselect();
                // The line may have become shorter since the click: place 8 in a text now 5
                // characters long becomes 5, its end.
                line->setCursorPosition(std::min(*at_, static_cast<int>(line->text().size())));
            }
            line->insert(QString::fromStdString(*reading.plainText));
        } else if (auto* plain = qobject_cast<QPlainTextEdit*>(field_.data())) {
            insertIntoTextEdit(*plain, at_, reading);
        } else if (auto* rich = qobject_cast<QTextEdit*>(field_.data())) {
            insertIntoTextEdit(*rich, at_, reading);
        }
    }

private:
    QPointer<QWidget> field_;
    std::optional<int> at_;
};

// QMenu draws what follows a tab in its shortcut column. The keys are only displayed, not bound to
// the item, so key presses still travel through the event filter. Without a binding on the
// platform the title stands alone.
QString filteredMenuText(const QString& title, QKeySequence::StandardKey key) {
    const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
    return shortcut.isEmpty() ? title : title + QLatin1Char('\t') + shortcut;
}

// The items a field's menu acts with, over a line edit or a text edit.
struct FilteredMenuItems {
    // The flags are a snapshot from when the menu is built. revealsText stays true for text edits,
    // which have no echo mode; only a line edit can clear it.
    bool canUndo = false;
    bool canRedo = false;
    bool hasSelection = false;
    bool revealsText = true;
    bool hasText = false;
    std::function<void()> undo, redo, cut, copy, remove, selectAll;
};

template <typename Edit>
FilteredMenuItems textEditMenuItems(Edit& edit) {
    FilteredMenuItems items;
    QPointer<Edit> field(&edit);
    // Each action is a plain function pointer, so its lambda cannot capture the edit and reaches
    // it only through the guarded pointer. An item triggered after the field is gone does nothing.
    const auto on = [field](void (*act)(Edit&)) {
        return [field, act] {
            if (field != nullptr) act(*field);
        };
    };
    items.canUndo = edit.document()->isUndoAvailable();
    items.canRedo = edit.document()->isRedoAvailable();
    items.hasSelection = edit.textCursor().hasSelection();
    items.hasText = !edit.document()->isEmpty();
    items.undo = on([](Edit& e) { e.undo(); });
    items.redo = on([](Edit& e) { e.redo(); });
    items.cut = on([](Edit& e) { e.cut(); });
    items.copy = on([](Edit& e) { e.copy(); });
    items.remove = on([](Edit& e) {
        // textCursor() returns a copy, so after the removal it is handed back to put the edit's
        // own caret where the text was.
        QTextCursor cursor = e.textCursor();
        cursor.removeSelectedText();
        e.setTextCursor(cursor);
    });
    items.selectAll = on([](Edit& e) { e.selectAll(); });
    return items;
}

FilteredMenuItems lineEditMenuItems(QLineEdit& edit) {
    FilteredMenuItems items;
    QPointer<QLineEdit> field(&edit);
    const auto on = [field](void (*act)(QLineEdit&)) {
        return [field, act] {
            if (field != nullptr) act(*field);
        };
    };
    items.canUndo = edit.isUndoAvailable();
    items.canRedo = edit.isRedoAvailable();
    items.hasSelection = edit.hasSelectedText();
    // In any echo mode but Normal the menu switches Cut and Copy off, so hidden text cannot leave
    // through them. Delete stays available, since it puts nothing on the clipboard.
    items.revealsText = edit.echoMode() == QLineEdit::Normal;
    items.hasText = !edit.text().isEmpty();
    items.undo = on([](QLineEdit& e) { e.undo(); });
    items.redo = on([](QLineEdit& e) { e.redo(); });
    items.cut = on([](QLineEdit& e) { e.cut(); });
    items.copy = on([](QLineEdit& e) { e.copy(); });
    // del() removes the selection, or the character after the caret if there is none; the menu
    // enables the item only with a selection, so just the first case is reached.
    items.remove = on([](QLineEdit& e) { e.del(); });
    items.selectAll = on([](QLineEdit& e) { e.selectAll(); });
    return items;
}

} // namespace

// `selection` may be null, and every use of it is guarded by a check; `clipboard` is used without
// one and must be set.
FieldPasteFilter::FieldPasteFilter(std::shared_ptr<FieldPaste> clipboard, std::shared_ptr<FieldPaste> selection,
                                   QObject* parent)
    : QObject(parent), clipboard_(std::move(clipboard)), selection_(std::move(selection)) {}

FieldPasteFilter::~FieldPasteFilter() = default;

void FieldPasteFilter::pastesItself(QWidget& field) { field.setProperty(pastesItselfProperty, true); }

QMenu* FieldPasteFilter::contextMenu(QWidget& widget) {
    QWidget* field = filteredLineEdit(&widget);
    // A text edit is asked for its menu itself or through its viewport.
    QAbstractScrollArea* area = field == nullptr ? filteredTextEdit(&widget, false) : nullptr;
    if (field == nullptr && area == nullptr) area = filteredTextEdit(&widget, true);
    FilteredMenuItems items;
    if (auto* line = qobject_cast<QLineEdit*>(field)) {
        items = lineEditMenuItems(*line);
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(area)) {
        field = plain;
        items = textEditMenuItems(*plain);
    } else if (auto* rich = qobject_cast<QTextEdit*>(area)) {
        field = rich;
        items = textEditMenuItems(*rich);
    }
    // Null also covers a disabled or read-only field. eventFilter then returns false, and the
    // field shows its usual menu.
    if (field == nullptr || !filteredFieldTakesText(*field)) return nullptr;

    // Parented to the widget that was asked, so the menu is deleted with that widget if its owner
    // has not deleted it sooner.
    auto* menu = new QMenu(&widget);
    const auto add = [menu](const QString& title, bool enabled, const std::function<void()>& act) {
        QAction* item = menu->addAction(title);
        item->setEnabled(enabled);
        QObject::connect(item, &QAction::triggered, menu, act);
        return item;
    };
    add(filteredMenuText(QStringLiteral("&Undo"), QKeySequence::Undo), items.canUndo, items.undo);
    add(filteredMenuText(QStringLiteral("&Redo"), QKeySequence::Redo), items.canRedo, items.redo);
    menu->addSeparator();
    add(filteredMenuText(QStringLiteral("Cu&t"), QKeySequence::Cut), items.hasSelection && items.revealsText,
        items.cut);
    add(filteredMenuText(QStringLiteral("&Copy"), QKeySequence::Copy), items.hasSelection && items.revealsText,
        items.copy);
    // Paste: enabled from what is known of the clipboard's content; when that is not known yet, the
    // item stays off until a reading off the main thread finds text.
    QPointer<QWidget> target(field);
    QAction* paste =
        add(filteredMenuText(QStringLiteral("&Paste"), QKeySequence::Paste), false, [clipboard = clipboard_, target] {
            // No place is given, so the text goes in at the caret as it stands when the reading
            // lands.
            if (target != nullptr) clipboard->pasteKept(std::make_shared<FilteredFieldTarget>(*target, std::nullopt));
        });
    if (const auto known = clipboard_->knownReading()) {
        paste->setEnabled(filteredReadingOffersText(*known));
    } else {
        // The menu, and this item with it, may be closed and deleted before the reading arrives,
        // so the callback holds a guarded pointer.
        QPointer<QAction> item(paste);
        clipboard_->learnContent([item](const FieldPasteReading& reading) {
            if (item != nullptr) item->setEnabled(filteredReadingOffersText(reading));
        });
    }
    add(QStringLiteral("Delete"), items.hasSelection, items.remove);
    menu->addSeparator();
    add(filteredMenuText(QStringLiteral("Select All"), QKeySequence::SelectAll), items.hasText, items.selectAll);
    return menu;
}

bool FieldPasteFilter::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress: {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl+Shift+Insert, X11's key for it, pastes the primary selection (where it is read here).
        const bool fromSelection = selection_ != nullptr && key->key() == Qt::Key_Insert &&
                                   key->modifiers() == (Qt::ControlModifier | Qt::ShiftModifier);
        if (!fromSelection && !key->matches(QKeySequence::Paste)) return false;
        QWidget* field = filteredLineEdit(watched);
        if (field == nullptr) field = filteredTextEdit(watched, false);
        if (field == nullptr || filteredFieldPastesItself(*field) || !filteredFieldTakesText(*field)) return false;
        (fromSelection ? selection_ : clipboard_)
            ->pasteKept(std::make_shared<FilteredFieldTarget>(*field, std::nullopt));
        event->accept();
        // Stops the key here. Passed on, it would make the field paste a second time by Qt's own
        // route.
        return true;
    }
    case QEvent::ContextMenu: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr) return false;
        QWidget* field = filteredLineEdit(widget);
        if (field == nullptr) field = filteredTextEdit(widget, true);
        if (field == nullptr || filteredFieldPastesItself(*field)) return false;
        // When the event comes to a spin box, the box's own menu policy decides, not that of the
        // editor inside it. Any policy but the default means the menu is arranged elsewhere, so
        // the event is passed on.
        const QWidget* policyHolder = qobject_cast<QAbstractSpinBox*>(widget) != nullptr ? widget : field;
        if (policyHolder->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
        QMenu* menu = contextMenu(*widget);
        if (menu == nullptr) return false;
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // popup() returns at once, so no nested event loop runs inside the filter;
        // WA_DeleteOnClose then frees the menu, which nobody here keeps.
        menu->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        event->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        auto* click = static_cast<QMouseEvent*>(event);
        if (selection_ == nullptr || click->button() != Qt::MiddleButton) return false;
        std::optional<int> at;
        QWidget* field = nullptr;
        // A spin box is not resolved to its editor here: the click's position is in the watched
        // object's coordinates, which fit the line edit only when it received the event itself.
        if (auto* line = qobject_cast<QLineEdit*>(watched)) {
            field = line;
            // The place is fixed at the moment of the click, because the text or the caret may
            // change before the reading lands.
            at = line->cursorPositionAt(click->position().toPoint());
        } else if (QAbstractScrollArea* area = filteredTextEdit(watched, true)) {
            field = area;
            if (auto* plain = qobject_cast<QPlainTextEdit*>(area)) {
                at = plain->cursorForPosition(click->position().toPoint()).position();
            } else {
                at = qobject_cast<QTextEdit*>(area)->cursorForPosition(click->position().toPoint()).position();
            }
        }
        // Unlike keys and menu, a middle click is not turned down for a field marked with
        // pastesItself.
        if (field == nullptr || !filteredFieldTakesText(*field)) return false;
        selection_->pasteKept(std::make_shared<FilteredFieldTarget>(*field, at));
        // Qt's fields paste the selection on the release of the middle button, so consuming the
        // release is enough to prevent a double paste; the press has already reached the field.
        event->accept();
        return true;
    }
    default:
        return false;
    }
}

} // namespace velmora
