#pragma once

#include "platform/runtime/Subscription.hpp"

#include <QDialog>

#include <functional>
#include <memory>

class QPushButton;

namespace velmora {

class AccountErrorLine;
class AccountMasterPasswordModel;
class AccountSheetButtons;
class Executor;
class RevealableSecureField;

// The sheet that adds a Secret Key to an account without one: it asks for the master password and
// hands the work to the account model, which then shows the new Emergency Kit. Success empties
// the field and ends the sheet through `onDismiss`; so do "Cancel" and Escape. Failures show in
// the model's error line.
class AddSecretKeySheet : public QDialog {
    Q_OBJECT
public:
    AddSecretKeySheet(std::shared_ptr<AccountMasterPasswordModel> model, Executor& main,
                      std::function<void()> onDismiss, QWidget* parent = nullptr);

    RevealableSecureField* passwordField() const { return password_; }
    QPushButton* addButton() const;
    QPushButton* cancelButton() const;
    AccountErrorLine* errorLine() const { return error_; }
    bool isSpinning() const;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();
    void refreshButton();
    // After the model's answer: a success empties the field and ends the sheet.
    void finishSubmit(bool added);
    friend class AddSecretKeySheetSubmission;

    std::shared_ptr<AccountMasterPasswordModel> model_;
    Executor& main_;
    std::function<void()> onDismiss_;
    RevealableSecureField* password_ = nullptr;
    AccountErrorLine* error_ = nullptr;
    AccountSheetButtons* buttons_ = nullptr;
    bool busy_ = false;
    Subscription errorSubscription_;
    Subscription busySubscription_;
};

} // namespace velmora
