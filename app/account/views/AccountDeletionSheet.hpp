#pragma once

#include "platform/runtime/Subscription.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QPushButton;

namespace velmora {

class AccountDeletionModel;
class AccountErrorLine;
class DesignLabel;
class Executor;
class VLSpinner;

// The sheet of the Account & Sync settings in which the account is deleted for good. It says what
// deletion removes and what stays, asks for the account's e-mail (or the word DELETE when none is
// known) to be typed, shows the e-mailed code step when the service asks for one, and runs the
// deletion through the deletion model. The typed confirmation is the sheet's own (the pane makes a new
// sheet for every opening); the code step, the typed code, the busy state and the error are the
// model's. No button answers Return.
//
// `onClose` is how the sheet asks to be closed: after "Cancel" (or Escape, or the window's close
// button), and once the account is gone (the phase is signed out). The presenter may delete the
// sheet from it; without one the sheet closes itself. Whenever the sheet hides, the model's code
// step is reset.
class AccountDeletionSheet : public QDialog {
    Q_OBJECT
public:
    AccountDeletionSheet(std::shared_ptr<AccountDeletionModel> model, Executor& main, std::function<void()> onClose,
                         QWidget* parent = nullptr);
    ~AccountDeletionSheet() override;

    QLineEdit* confirmationField() const { return confirmation_; }
    QLineEdit* codeField() const { return code_; }
    QPushButton* resendButton() const { return resend_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* deleteButton() const { return delete_; }
    QString promptText() const;
    // Empty while the error line is hidden.
    QString errorText() const;
    bool showsCodeBlock() const;
    bool isSpinning() const;
    bool isBusy() const;

    // Escape and the window's close button: as "Cancel".
    void reject() override;

protected:
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void cancel();
    void startDeletion();
    void resend();
    void closeSheet(int result);

    std::shared_ptr<AccountDeletionModel> model_;
    Executor& main_;
    std::function<void()> onClose_;
    std::vector<Subscription> watches_;
    // The e-mail of the last redraw outside the working phase: the prompt keeps naming it while a
    // deletion runs rather than asking for DELETE.
    std::string accountEmail_;
    bool closing_ = false;

    DesignLabel* prompt_;
    QLineEdit* confirmation_;
    QWidget* codeBlock_;
    QLineEdit* code_;
    QPushButton* resend_;
    AccountErrorLine* error_;
    VLSpinner* spinner_;
    QPushButton* cancel_;
    QPushButton* delete_;
};

} // namespace velmora
