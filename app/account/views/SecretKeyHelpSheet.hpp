#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QPushButton;

namespace velmora {

class BrandLinkButton;
class Executor;

// "Where to find your Secret Key": the places a Secret Key can be found, what is left when none
// has it, and a link to the account-deletion page, which it hands to `openExternalURL` (it opens
// nothing itself and stays open). "Done", Return and Escape end it through `onDismiss`.
class SecretKeyHelpSheet : public QDialog {
    Q_OBJECT
public:
    SecretKeyHelpSheet(Executor& main, std::function<void(const std::string& url)> openExternalURL,
                       std::function<void()> onDismiss, QWidget* parent = nullptr);

    BrandLinkButton* deleteAccountLink() const { return link_; }
    QPushButton* doneButton() const { return done_; }

    void reject() override;

private:
    std::function<void(const std::string& url)> openExternalURL_;
    std::function<void()> onDismiss_;
    BrandLinkButton* link_ = nullptr;
    QPushButton* done_ = nullptr;
};

} // namespace velmora
