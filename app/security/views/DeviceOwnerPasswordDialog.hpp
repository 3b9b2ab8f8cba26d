#pragma once

#include "app/security/auth/DeviceOwnerPasswordPrompt.hpp"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

// The device-owner password prompt: the reason, the account, a password
// field, Cancel and OK. Closing it any way but OK is a cancel. The typed text
// leaves the field once read.
class DeviceOwnerPasswordDialog : public QDialog {
    Q_OBJECT
public:
    DeviceOwnerPasswordDialog(const DeviceOwnerPasswordPrompt::Request& request, QWidget* parent = nullptr);

    // Called once: with the password on OK, none otherwise.
    DeviceOwnerPasswordPrompt::Answer onAnswer;

    QLineEdit* passwordField() const { return field_; }
    QPushButton* okButton() const { return ok_; }
    QPushButton* cancelButton() const { return cancel_; }

protected:
    void done(int result) override;

private:
    QLineEdit* field_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    bool answered_ = false;
};

// The prompt of the desktop session: one dialog per request, raised and
// given the keyboard, closed (as cancelled) when the reveal gate stops
// waiting. Refuses (returns false) without a screen to show it on.
class QtDeviceOwnerPasswordPrompt final : public DeviceOwnerPasswordPrompt {
public:
    bool ask(Request request, Answer answer) override;
};

} // namespace velmora
