/*
 * Builds the recovery key form and ties it to the recovery part of the account view model. The key
 * reaches the model by typing or from a kit file that is chosen or dropped, and refresh() then
 * shows the model's value in the field. Whether unlocking or signing out is possible is asked of
 * the window model, both when drawing and again when acting. Return and the submit button share
 * submit(), which starts the unlock as a task and does not wait for it.
 */
#include "app/account/views/AccountVaultKeyFormView.hpp"

#include "app/account/views/AccountFormControls.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingsComponents.hpp"

#include <QLineEdit>
#include <QVBoxLayout>

namespace velmora {

AccountVaultKeyFormView::AccountVaultKeyFormView(AccountWindowContext context, QWidget* parent)
    : AccountWindowForm(std::move(context), parent) {
    QVBoxLayout* layout = accountFormStack(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OnboardingHeaderIcon(*this->context().main, QString::fromUtf8(title), this));
    layout->addWidget(accountExplanation(QString::fromUtf8(explanation), this));

    card_ = new SettingsCard(this);
    QVBoxLayout* column = accountCardColumn(card_, 4);
    field_ = accountTextField(QString::fromUtf8(fieldTitle), card_, true);
    field_->setObjectName("account.onboarding.vault-recovery-key");
    column->addWidget(field_);
    useKit_ = accountLinkButton(QString::fromUtf8(useKitTitle), card_, true);
    useKit_->setObjectName("account.onboarding.vault-use-kit");
    column->addWidget(useKit_, 0, Qt::AlignLeft);
    // Drops on the card carry the same kit target as the "use kit" button, so both routes ask the
    // window for the same kind of kit.
    acceptEmergencyKitDrops(*card_, this->context(), AccountOnboardingModel::KitTarget::recovery);
    layout->addWidget(card_);

    error_ = new AccountErrorLine(this);
    layout->addWidget(error_);
    bar_ = new AccountSubmitBar(this);
    layout->addWidget(bar_);
    signOut_ = accountLinkButton(QString::fromUtf8(signOutTitle), this);
    signOut_->setObjectName("account.onboarding.vault-sign-out");
    layout->addWidget(signOut_, 0, Qt::AlignHCenter);

    // Only the user's own edits arrive here. A key put in by refresh() through setText() does not
    // emit textEdited, so it leaves the error message standing.
    connect(field_, &QLineEdit::textEdited, this, [this](const QString& text) {
        viewModel().recovery().recoveryKeyInput.set(text.toStdString());
        viewModel().screen().clearErrorMessage();
    });
    connect(field_, &QLineEdit::returnPressed, this, &AccountVaultKeyFormView::submit);
    connect(useKit_, &QPushButton::clicked, this, [this] {
        if (this->context().chooseKitFile) this->context().chooseKitFile(AccountOnboardingModel::KitTarget::recovery);
    });
    connect(bar_, &AccountSubmitBar::primaryPressed, this, &AccountVaultKeyFormView::submit);
    connect(bar_, &AccountSubmitBar::cancelPressed, this, [this] {
        if (this->context().onCancel) this->context().onCancel();
    });
    connect(signOut_, &QPushButton::clicked, this, [this] {
        // Asked again at the click, since the button's enabled state is only as recent as the last
        // refresh().
        if (window().vaultKeyActionsDisabled()) return;
        Task<void> leave = viewModel().recovery().cancelVaultKeyPrompt();
        this->context().start(std::move(leave));
    });
    refresh();
}

void AccountVaultKeyFormView::submit() {
    // Return in the field gets here even while the submit bar is disabled, so the check has to be
    // made here as well.
    if (window().isVaultKeyUnlockDisabled()) return;
    Task<void> unlock = viewModel().recovery().unlockWithEmergencyKit();
    context().start(std::move(unlock));
}

void AccountVaultKeyFormView::refresh() {
    const AccountViewModel& vm = viewModel();
    const std::string& key = vm.recovery().recoveryKeyInput.get();
    // Must be worked out before showText(), which makes the two texts equal. If the field is empty
    // and the model holds "ABC", this is true; if the user typed "ABC", the model already matches
    // and it is false. An empty key does not count, so clearing the model's key never pulls the
    // focus here.
    const bool keyFilledIn = !key.empty() && field_->text() != QString::fromStdString(key);
    showText(*field_, vm.recovery().recoveryKeyInput.get());
    // A key filled in from a kit file takes the focus back to its field, so Return unlocks from there.
    if (keyFilledIn && !field_->hasFocus()) field_->setFocus(Qt::OtherFocusReason);
    error_->setMessage(vm.errorMessage.get());
    // One answer governs both Cancel and Sign Out, so the two ways out of the form are switched
    // off and on together.
    const bool off = window().vaultKeyActionsDisabled();
    AccountSubmitBar::State bar;
    bar.title = QString::fromUtf8(submitTitle);
    bar.disabled = window().isVaultKeyUnlockDisabled();
    bar.spinner = vm.recovery().recoveryBusy.get();
    bar.cancel = context().cancelSlot();
    bar.cancelDisabled = off;
    bar_->setState(bar);
    signOut_->setEnabled(!off);
}

} // namespace velmora
