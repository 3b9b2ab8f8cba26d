#pragma once

#include "app/account/views/AccountWindowParts.hpp"

namespace velmora {

class AccountEmailRow;
class AccountErrorLine;
class AccountSecretKeyField;
class AccountSubmitBar;
class BrandLinkButton;
class RevealableSecureField;

// The form of the locked phase: the master password (and the Secret Key when the account asks
// for it) opens the vault; "Forgot password?" starts recovery; "Sign Out" ends the session.
class AccountUnlockFormView : public AccountWindowForm {
    Q_OBJECT
public:
    AccountUnlockFormView(AccountWindowContext context, std::string email, QWidget* parent);
    void refresh() override;

    AccountEmailRow* emailRow() const { return emailRow_; }
    AccountSecretKeyField* secretKeyField() const { return secretKey_; }
    RevealableSecureField* passwordField() const { return password_; }
    AccountErrorLine* errorLine() const { return error_; }
    AccountSubmitBar* submitBar() const { return bar_; }
    BrandLinkButton* forgotPasswordButton() const { return forgot_; }
    BrandLinkButton* signOutButton() const { return signOut_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submitFromKeyboard();
    void unlock();

    AccountEmailRow* emailRow_;
    AccountSecretKeyField* secretKey_;
    RevealableSecureField* password_;
    AccountErrorLine* error_;
    AccountSubmitBar* bar_;
    BrandLinkButton* forgot_;
    BrandLinkButton* signOut_;
};

} // namespace velmora
