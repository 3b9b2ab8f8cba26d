#pragma once

#include "app/account/views/AccountWindowParts.hpp"

namespace velmora {

class AccountEmailRow;
class AccountErrorLine;
class AccountSubmitBar;
class BrandLinkButton;
class DesignLabel;
class PasswordStrengthMeterView;
class RevealableSecureField;

// The consent sentence under a button that creates an account, with its two links: on one
// line when it fits the width, else the lead-in over the links.
class AccountTermsNotice : public QWidget {
    Q_OBJECT
public:
    AccountTermsNotice(const std::string& actionTitle, std::function<void(const std::string&)> openExternalURL,
                       QWidget* parent);

    bool isOneLine() const { return oneLine_->isVisibleTo(this); }
    // The terms and privacy links of the arrangement shown.
    BrandLinkButton* termsLink() const;
    BrandLinkButton* privacyLink() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* oneLine_;
    QWidget* twoLines_;
    BrandLinkButton* terms_[2];
    BrandLinkButton* privacy_[2];
};

// The create-account form of the needsMasterPassword phase: the new master password, its
// confirmation and strength, the consent sentence and "Create Account".
class AccountMasterPasswordFormView : public AccountWindowForm {
    Q_OBJECT
public:
    AccountMasterPasswordFormView(AccountWindowContext context, std::string email, QWidget* parent);
    void refresh() override;
    // The error line's room, and the strength meter's and the hints' that show as the password
    // is typed.
    int heightReserve() const override;

    RevealableSecureField* passwordField() const { return password_; }
    RevealableSecureField* confirmField() const { return confirm_; }
    PasswordStrengthMeterView* strengthMeter() const { return meter_; }
    DesignLabel* lengthHint() const { return lengthHint_; }
    DesignLabel* mismatchHint() const { return mismatchHint_; }
    AccountErrorLine* errorLine() const { return error_; }
    AccountSubmitBar* submitBar() const { return bar_; }
    BrandLinkButton* differentEmailButton() const { return differentEmail_; }
    AccountTermsNotice* termsNotice() const { return terms_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void submit();
    // The password field takes the focus back once a creation started here has ended (its
    // fields are disabled meanwhile, which moves the focus on).
    bool refocusPassword_ = false;
    bool busySinceSubmit_ = false;

    std::string email_;
    AccountEmailRow* emailRow_;
    RevealableSecureField* password_;
    PasswordStrengthMeterView* meter_;
    RevealableSecureField* confirm_;
    DesignLabel* lengthHint_;
    DesignLabel* mismatchHint_;
    AccountErrorLine* error_;
    AccountSubmitBar* bar_;
    AccountTermsNotice* terms_;
    BrandLinkButton* differentEmail_;
};

} // namespace velmora
