#pragma once

#include "platform/foundation/ModalAlert.hpp"

#include <QDialog>

#include <vector>

class QLineEdit;
class QPushButton;

namespace velmora {

// An alert in Velmora's own window: a symbol, the title in bold, the
// explanation, an optional line to type into (which has the keyboard) and the
// buttons, the first on the right as the default. Escape answers the last button.
class ModalAlertDialog : public QDialog {
    Q_OBJECT
public:
    explicit ModalAlertDialog(const ModalAlert& alert, QWidget* parent = nullptr);

    // Runs the dialog in front of every window and answers how it was dismissed.
    ModalAlertResponse run();
    // The answer so far: the button pressed (the last until one is) and the typed text.
    ModalAlertResponse response() const;

    QLineEdit* textField() const { return field_; }
    const std::vector<QPushButton*>& buttons() const { return buttons_; }

protected:
    void reject() override;

private:
    QLineEdit* field_ = nullptr;
    std::vector<QPushButton*> buttons_;
    std::size_t chosen_ = 0;
};

} // namespace velmora
