#pragma once

#include "app/account/views/AccountWindowParts.hpp"

namespace velmora {

class AccountCreateAccountLink;
class AccountEmailRow;
class AccountErrorLine;
class AccountSecretKeyField;
class AccountSubmitBar;
class BrandLinkButton;
class DesignLabel;
class RevealableSecureField;

// The second sign-in step: the address read-only with "Change", the Secret Key block while this
// computer does not hold the key, the master password, and "Sign In". While a sign-in runs the
// bar's Cancel stops it; when the step goes away during one, the attempt is cancelled.
class AccountCredentialsStepView : public AccountWindowForm {
    Q_OBJECT
public:
    AccountCredentialsStepView(AccountWindowContext context, QWidget* parent);
    ~AccountCredentialsStepView() override;
    void refresh() override;

    AccountEmailRow* emailRow() const { return emailRow_; }
    BrandLinkButton* changeButton() const { return change_; }
    AccountSecretKeyField* secretKeyField() const { return secretKey_; }
    RevealableSecureField* passwordField() const { return password_; }
    AccountErrorLine* errorLine() const { return error_; }
    DesignLabel* slowSignInLabel() const { return slow_; }
    AccountSubmitBar* submitBar() const { return bar_; }
    BrandLinkButton* forgotPasswordButton() const { return forgot_; }
    DesignLabel* providerHintLabel() const { return providerHint_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();

    AccountEmailRow* emailRow_;
    BrandLinkButton* change_;
    AccountSecretKeyField* secretKey_;
    RevealableSecureField* password_;
    AccountErrorLine* error_;
    DesignLabel* slow_;
    AccountSubmitBar* bar_;
    BrandLinkButton* forgot_;
    AccountCreateAccountLink* createAccount_;
    DesignLabel* providerHint_;
};

} // namespace velmora
