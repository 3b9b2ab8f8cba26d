/*
 * Adds a trailing action to a line edit that is visible only while there is text and empties the
 * field when triggered. A helper object, parented to the field, watches its events and redraws the
 * icon in the current placeholder colour.
 */
#include "app/design/views/FieldClearButton.hpp"

#include "app/design/views/SymbolIcons.hpp"

#include <QAction>
#include <QEvent>
#include <QLineEdit>

namespace velmora {

namespace {

// Tints the button again when the field's palette changes (a light or dark scheme chosen).
class ClearButtonTint final : public QObject {
public:
    ClearButtonTint(QLineEdit& field, QAction& button) : QObject(&field), field_(field), button_(button) {
        tint();
        field.installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &field_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
            tint();
        }
        // Never consumes the event: the field still has to handle its own palette or style change.
        return false;
    }

private:
    void tint() { button_.setIcon(SymbolIcons::icon("xmark.circle.fill", field_.palette().color(QPalette::PlaceholderText))); }

    QLineEdit& field_;
    QAction& button_;
};

} // namespace

void FieldClearButton::addTo(QLineEdit& field) {
    QAction* button = field.addAction(QIcon(), QLineEdit::TrailingPosition);
    button->setText(QStringLiteral("Clear"));
    button->setToolTip(QStringLiteral("Clear"));
    // textChanged reports only later changes, so a field that is already filled needs its starting
    // state set here.
    button->setVisible(!field.text().isEmpty());
    new ClearButtonTint(field, *button);
    QObject::connect(&field, &QLineEdit::textChanged, button,
                     [button](const QString& text) { button->setVisible(!text.isEmpty()); });
    QLineEdit* edited = &field;
    QObject::connect(button, &QAction::triggered, &field, [edited] {
        if (edited->text().isEmpty()) return;
        edited->clear();
        // clear() emits textChanged but not textEdited, so the latter is sent by hand.
        emit edited->textEdited(QString());
    });
}

} // namespace velmora
