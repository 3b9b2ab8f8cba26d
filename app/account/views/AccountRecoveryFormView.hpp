#pragma once

#include "app/account/AccountRecoveryForm.hpp"
#include "app/account/views/AccountWindowParts.hpp"

#include <optional>
#include <utility>

class QLineEdit;
class QTimer;

namespace velmora {

class AccountEmailRow;
class AccountErrorLine;
class AccountSubmitBar;
class BrandLinkButton;
class DesignLabel;
class OnboardingHeaderIcon;
class PasswordStrengthMeterView;
class RevealableSecureField;

// The form of the recoveryRequest and recoveryRedeem phases: the address the reset code goes
// to, then the code, the Emergency Kit's Recovery Key and a new master password, one step at a
// time. A press carries the step it was drawn for, so a late second press cannot skip a step.
class AccountRecoveryFormView : public AccountWindowForm {
    Q_OBJECT
public:
    AccountRecoveryFormView(AccountWindowContext context, QWidget* parent);
    void refresh() override;
    // The error line's room, and the strength meter's and the hints' that show as the password
    // is typed.
    int heightReserve() const override;

    OnboardingHeaderIcon* header() const { return header_; }
    QLineEdit* emailField() const { return email_; }
    AccountEmailRow* emailRow() const { return emailRow_; }
    QLineEdit* codeField() const { return code_; }
    BrandLinkButton* resendButton() const { return resend_; }
    QLineEdit* recoveryKeyField() const { return recoveryKey_; }
    BrandLinkButton* useKitButton() const { return useKit_; }
    RevealableSecureField* newPasswordField() const { return newPassword_; }
    RevealableSecureField* confirmPasswordField() const { return confirm_; }
    DesignLabel* mismatchHint() const { return mismatch_; }
    DesignLabel* newPasswordHint() const { return hint_; }
    AccountErrorLine* errorLine() const { return error_; }
    AccountSubmitBar* submitBar() const { return bar_; }
    BrandLinkButton* backButton() const { return back_; }

private:
    void submit(AccountOnboardingModel::RedeemStep pressedOn);
    void refreshResend();
    void focusStepField(bool requesting, const AccountRecoveryForm::Inputs& inputs);

    OnboardingHeaderIcon* header_;
    QWidget* request_;
    DesignLabel* requestPrompt_;
    QLineEdit* email_;
    AccountEmailRow* emailRow_;
    QWidget* codeStep_;
    DesignLabel* codeText_;
    QLineEdit* code_;
    BrandLinkButton* resend_;
    QWidget* keyStep_;
    QLineEdit* recoveryKey_;
    BrandLinkButton* useKit_;
    QWidget* passwordStep_;
    RevealableSecureField* newPassword_;
    PasswordStrengthMeterView* meter_;
    RevealableSecureField* confirm_;
    DesignLabel* hint_;
    DesignLabel* mismatch_;
    AccountErrorLine* error_;
    AccountSubmitBar* bar_;
    BrandLinkButton* back_;
    QTimer* resendClock_;
    // The redeem step the bar and the back link were last drawn for.
    AccountOnboardingModel::RedeemStep drawnStep_ = AccountOnboardingModel::RedeemStep::code;
    // The step whose first field last took the focus; none before the first drawing.
    std::optional<std::pair<bool, AccountOnboardingModel::RedeemStep>> focusedStep_;
};

} // namespace velmora
