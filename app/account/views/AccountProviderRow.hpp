#pragma once

#include "app/account/views/AccountWindowParts.hpp"

#include <vector>

class QPushButton;

namespace velmora {

// Under the address step: an "or" separator and one full-width button per identity provider
// the view model offers, each starting that provider's sign-in in the browser. Empty without
// providers. Off while the model works or a provider sign-in runs.
class AccountProviderRow : public AccountWindowForm {
    Q_OBJECT
public:
    AccountProviderRow(AccountWindowContext context, QWidget* parent);
    void refresh() override;

    const std::vector<QPushButton*>& buttons() const { return buttons_; }

private:
    std::vector<QPushButton*> buttons_;
};

} // namespace velmora
