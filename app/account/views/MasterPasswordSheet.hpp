#pragma once

#include "platform/runtime/Subscription.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <vector>

class QLineEdit;
class QPushButton;

namespace velmora {

class AccountErrorLine;
class AccountKeyBackupModel;
class AccountMasterPasswordModel;
class AccountRecoveryKitModel;
class AccountSheetButtons;
class DesignLabel;
class Executor;
class PasswordStrengthMeterView;
class RevealableSecureField;

// Adds a master password to an account without one, or changes the one it has. Which of the two
// follows the shared state's `hasMasterPassword` on every update, so the sheet turns into the
// change form when the service answers that a password exists. The sheet keeps only the four
// texts typed; the add mode's e-mailed code step, the busy flag and the error are the model's.
// `onDismiss` closes it (the presenter owns whether it shows); without one it closes itself.
class MasterPasswordSheet : public QDialog {
    Q_OBJECT
public:
    // The sheet's model, and the two whose state it names: the vault key's backup switch (its
    // explanation and note) and the kit on show (whose address the strength meter weighs).
    struct Models {
        std::shared_ptr<AccountMasterPasswordModel> masterPassword;
        std::shared_ptr<AccountKeyBackupModel> keyBackup;
        std::shared_ptr<AccountRecoveryKitModel> recoveryKit;
    };

    // Throws std::invalid_argument without any of the three models.
    MasterPasswordSheet(Models models, Executor& main, std::function<void()> onDismiss, QWidget* parent = nullptr);
    ~MasterPasswordSheet() override;

    RevealableSecureField* currentPasswordField() const { return current_; }
    RevealableSecureField* newPasswordField() const { return new_; }
    RevealableSecureField* confirmPasswordField() const { return confirm_; }
    QLineEdit* verificationCodeField() const { return code_; }
    QPushButton* resendButton() const { return resend_; }
    QPushButton* submitButton() const;
    QPushButton* cancelButton() const;
    QString title() const;
    QString explanationText() const;
    // The backup note under the explanation; empty while none shows.
    QString backupNoteText() const;
    // The hints and the error line as shown; empty while hidden.
    QString lengthHintText() const;
    QString mismatchHintText() const;
    QString errorText() const;
    bool showsStrengthMeter() const;
    bool showsCodeSection() const;
    bool isBusy() const;
    PasswordStrengthMeterView* strengthMeter() const { return meter_; }

    // Escape and the window's close button: as Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void fieldEdited();
    void submit();
    void resend();
    void dismiss();

    Models models_;
    Executor& main_;
    std::function<void()> onDismiss_;
    std::vector<Subscription> watches_;
    bool dismissing_ = false;

    DesignLabel* title_;
    DesignLabel* explanation_;
    DesignLabel* backupNote_;
    RevealableSecureField* current_;
    RevealableSecureField* new_;
    PasswordStrengthMeterView* meter_;
    RevealableSecureField* confirm_;
    QWidget* codeSection_;
    QLineEdit* code_;
    QPushButton* resend_;
    QWidget* hints_;
    DesignLabel* lengthHint_;
    DesignLabel* mismatchHint_;
    AccountErrorLine* error_;
    AccountSheetButtons* buttons_;
};

} // namespace velmora
