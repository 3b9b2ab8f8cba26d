#pragma once

#include "app/account/views/AccountWindowParts.hpp"

class QLineEdit;

namespace velmora {

class AccountErrorLine;
class AccountSubmitBar;
class BrandLinkButton;
class SettingsCard;

// The form of the needsVaultKey phase: signed in, but no vault key here, so the Emergency Kit's
// Recovery Key opens the vault. The kit can be chosen or dropped on the card.
class AccountVaultKeyFormView : public AccountWindowForm {
    Q_OBJECT
public:
    static constexpr const char* title = "Unlock your vault";
    static constexpr const char* explanation =
        "You're signed in. Because your clips are encrypted with a key only you can unlock, signing in isn't enough "
        "to open them — enter your Emergency Kit recovery key.";
    static constexpr const char* fieldTitle = "Emergency Kit recovery key";
    static constexpr const char* useKitTitle = "Use Emergency Kit PDF…";
    static constexpr const char* submitTitle = "Unlock";
    static constexpr const char* signOutTitle = "Sign Out";

    AccountVaultKeyFormView(AccountWindowContext context, QWidget* parent);
    void refresh() override;

    QLineEdit* recoveryKeyField() const { return field_; }
    BrandLinkButton* useKitButton() const { return useKit_; }
    SettingsCard* card() const { return card_; }
    AccountErrorLine* errorLine() const { return error_; }
    AccountSubmitBar* submitBar() const { return bar_; }
    BrandLinkButton* signOutButton() const { return signOut_; }

private:
    void submit();

    SettingsCard* card_;
    QLineEdit* field_;
    BrandLinkButton* useKit_;
    AccountErrorLine* error_;
    AccountSubmitBar* bar_;
    BrandLinkButton* signOut_;
};

} // namespace velmora
