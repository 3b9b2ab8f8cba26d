#pragma once

#include "platform/runtime/Subscription.hpp"

#include <QDialog>

#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;

namespace velmora {

class AccountErrorLine;
class AccountSheetButtons;
class AccountReauthModel;
class DesignLabel;
class Executor;

// Asks for an e-mailed code before a guarded account action, for an account without a master
// password. The code step (none asked yet, waiting for a code, a new one needed), the busy flag
// and the error are the re-authentication model's; the sheet keeps only the typed code. It closes
// itself once no action waits. When the service answers that the account has a master password after all, the
// model moves the action to the master password prompt and the sheet says so through
// `masterPasswordRequired`, for its presenter to put the master password sheet in its place.
class PasswordlessReauthSheet : public QDialog {
    Q_OBJECT
public:
    PasswordlessReauthSheet(std::shared_ptr<AccountReauthModel> model, Executor& main, QWidget* parent = nullptr);
    ~PasswordlessReauthSheet() override;

    QLineEdit* codeField() const { return code_; }
    QPushButton* verifyButton() const;
    QPushButton* cancelButton() const;
    QPushButton* resendButton() const { return resend_; }
    QString subtitleText() const;
    QString errorText() const;
    bool isBusy() const;

    void reject() override;

Q_SIGNALS:
    void masterPasswordRequired();

private:
    void refresh();
    void verify();
    void resend();
    void followPendingAction();

    std::shared_ptr<AccountReauthModel> model_;
    Executor& main_;
    std::vector<Subscription> watches_;
    bool handedOver_ = false;

    DesignLabel* subtitle_;
    QLineEdit* code_;
    QPushButton* resend_;
    AccountErrorLine* error_;
    AccountSheetButtons* buttons_;
};

} // namespace velmora
