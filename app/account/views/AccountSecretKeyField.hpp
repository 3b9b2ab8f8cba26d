#pragma once

#include "app/account/views/AccountWindowParts.hpp"

class QLineEdit;

namespace velmora {

class BrandLinkButton;
class DesignLabel;

// The Secret Key block of the sign-in step and the unlock form: the field, where the key is
// found, the Emergency Kit import (choose or drop a kit), the help link, and the note shown
// while the field holds the key a Setup Code filled in. The field keeps the text as typed.
class AccountSecretKeyField : public AccountWindowForm {
    Q_OBJECT
public:
    static constexpr const char* title = "Secret Key";
    static constexpr const char* placeholder = "V1-XXXXXX-XXXXXX-…";
    static constexpr const char* whereToFind = "It's on your Emergency Kit. A computer you've signed in on before won't ask again.";
    static constexpr const char* useKitTitle = "Use Emergency Kit PDF…";
    static constexpr const char* helpTitle = "Can't find your Secret Key?";
    static constexpr const char* helpUnavailable = "The Secret Key help is not available here.";
    static constexpr const char* setupCodeNote =
        "Filled in from a Setup Code. Check that it matches the Secret Key on your Emergency Kit.";
    static constexpr const char* heldKeyNote =
        "This computer still holds a Secret Key for this account. Leave the field empty to use it again.";

    AccountSecretKeyField(AccountWindowContext context, QWidget* parent);
    void refresh() override;

    QLineEdit* field() const { return field_; }
    BrandLinkButton* useKitButton() const { return useKit_; }
    BrandLinkButton* helpButton() const { return help_; }
    DesignLabel* setupCodeNoteLabel() const { return setupCodeNote_; }
    DesignLabel* helpUnavailableLabel() const { return helpUnavailable_; }
    DesignLabel* heldKeyNoteLabel() const { return heldKeyNote_; }

signals:
    // Return in the field.
    void submitted();

private:
    QLineEdit* field_;
    BrandLinkButton* useKit_;
    BrandLinkButton* help_;
    DesignLabel* helpUnavailable_;
    DesignLabel* setupCodeNote_;
    DesignLabel* heldKeyNote_;
};

} // namespace velmora
