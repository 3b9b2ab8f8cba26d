#pragma once

#include "platform/runtime/Subscription.hpp"

#include <QDialog>

#include <memory>
#include <vector>

class QPushButton;

namespace velmora {

class AccountErrorLine;
class AccountSheetButtons;
class AccountReauthModel;
class DesignLabel;
class Executor;
class RevealableSecureField;

// Asks for the master password before a guarded account action (removing a device, signing out
// the other devices, making a new Emergency Kit). It shows while the re-authentication model has
// an action waiting and closes itself once none waits: after the proof, or after Cancel forgot the
// action.
// While a proof or the action runs, Cancel, Escape and the window's close are refused.
class MasterPasswordReauthSheet : public QDialog {
    Q_OBJECT
public:
    MasterPasswordReauthSheet(std::shared_ptr<AccountReauthModel> model, Executor& main, QWidget* parent = nullptr);
    ~MasterPasswordReauthSheet() override;

    RevealableSecureField* passwordField() const { return password_; }
    QPushButton* continueButton() const;
    QPushButton* cancelButton() const;
    QString subtitleText() const;
    // The error line as shown; empty while hidden.
    QString errorText() const;
    bool isBusy() const;

    void reject() override;

private:
    void refresh();
    void confirm();
    void followPendingAction();

    std::shared_ptr<AccountReauthModel> model_;
    Executor& main_;
    std::vector<Subscription> watches_;

    DesignLabel* subtitle_;
    RevealableSecureField* password_;
    AccountErrorLine* error_;
    AccountSheetButtons* buttons_;
};

} // namespace velmora
