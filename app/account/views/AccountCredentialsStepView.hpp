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
    BrandLinkButton* emailCodeButton() const { return emailCode_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();

    // The password field takes the focus back once a sign-in started here has ended (it is
    // disabled meanwhile, which moves the focus on).
    bool refocusPassword_ = false;
    bool workingSinceSubmit_ = false;
    AccountEmailRow* emailRow_;
    BrandLinkButton* change_;
    AccountSecretKeyField* secretKey_;
    RevealableSecureField* password_;
    AccountErrorLine* error_;
    DesignLabel* slow_;
    AccountSubmitBar* bar_;
    BrandLinkButton* forgot_;
    AccountCreateAccountLink* createAccount_;
    BrandLinkButton* emailCode_;
    DesignLabel* providerHint_;
};

// The step that signs in with a code mailed to the address: where the code went, the "Code"
// field (focused when the step shows), "Sign In", and "Back" and "Send Again".
class AccountSignInCodeStepView : public AccountWindowForm {
    Q_OBJECT
public:
    AccountSignInCodeStepView(AccountWindowContext context, QWidget* parent);
    void refresh() override;

    DesignLabel* sentLabel() const { return sent_; }
    QLineEdit* codeField() const { return code_; }
    AccountErrorLine* errorLine() const { return error_; }
    AccountSubmitBar* submitBar() const { return bar_; }
    BrandLinkButton* backButton() const { return back_; }
    BrandLinkButton* sendAgainButton() const { return sendAgain_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();

    DesignLabel* sent_;
    QLineEdit* code_;
    AccountErrorLine* error_;
    AccountSubmitBar* bar_;
    BrandLinkButton* back_;
    BrandLinkButton* sendAgain_;
    // The code field takes the focus back once a request or check started here has ended.
    bool refocusCode_ = false;
};

} // namespace velmora
