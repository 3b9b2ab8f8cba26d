#pragma once

#include "app/account/views/AccountWindowParts.hpp"

class QLineEdit;

namespace velmora {

class AccountErrorLine;
class AccountProviderRow;
class AccountSubmitBar;
class BrandLinkButton;

// The "New to Velmora?" line with its link to the sign-up page, on both sign-in steps.
class AccountCreateAccountLink : public AccountWindowForm {
    Q_OBJECT
public:
    AccountCreateAccountLink(AccountWindowContext context, QWidget* parent);
    void refresh() override {}
    BrandLinkButton* button() const { return button_; }

private:
    BrandLinkButton* button_;
};

// The first sign-in step: the address, then "Continue". It opens with the focus in the address
// field and an address already there (the one last used) selected, so that typing replaces it
// and Return continues with it.
class AccountAddressStepView : public AccountWindowForm {
    Q_OBJECT
public:
    AccountAddressStepView(AccountWindowContext context, QWidget* parent);
    void refresh() override;

    QLineEdit* emailField() const { return email_; }
    AccountErrorLine* errorLine() const { return error_; }
    AccountSubmitBar* submitBar() const { return bar_; }
    AccountCreateAccountLink* createAccountLink() const { return createAccount_; }
    AccountProviderRow* providerRow() const { return providers_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();

    QLineEdit* email_;
    AccountErrorLine* error_;
    AccountSubmitBar* bar_;
    AccountCreateAccountLink* createAccount_;
    AccountProviderRow* providers_;
};

} // namespace velmora
