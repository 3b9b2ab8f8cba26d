#pragma once

#include "app/account/AccountOnboardingModel.hpp"
#include "app/account/AccountViewModel.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Subscription.hpp"

#include <QPointer>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVBoxLayout;

namespace velmora {

class AccountWindowForm;
class SerialQueue;

// The account window: one view that takes a user from no account on this computer to an open
// vault. The view model's phase picks the form (unlock, recovery, the Emergency Kit unlock,
// master-password setup, or the two sign-in steps), and a pending Emergency Kit replaces every
// form until it is acknowledged. 400 points wide; its height follows the form. The settings
// pane shows it as a sheet and closes it once the vault is open and no kit is pending.
class AccountOnboardingView : public QWidget {
    Q_OBJECT
public:
    // Builds the Emergency Kit view shown while a Recovery Key waits to be handed over: the key
    // as hex, the e-mail printed on the kit ("" when withheld or absent), the Secret Key, whether
    // the account has a master password, and what to call once the kit is saved.
    using MakeRecoveryKitView = std::function<QWidget*(const std::string& recoveryKeyHex, const std::string& email,
                                                       const std::optional<std::string>& secretKey,
                                                       bool hasMasterPassword, std::function<void()> onSaved)>;
    // Presents the Secret Key help over `window`; `onDismiss` is called when it closes.
    using ShowSecretKeyHelp = std::function<void(QWidget* window, std::function<void()> onDismiss)>;
    // Asks for an Emergency Kit file; none when the user cancelled.
    using ChooseKitFile = std::function<std::optional<std::filesystem::path>(QWidget* parent)>;

    static constexpr const char* chooseKitTitle = "Choose Emergency Kit";
    static constexpr const char* chooseKitMessage = "Select your Velmora Emergency Kit PDF.";
    static constexpr const char* kitViewUnavailable = "The Emergency Kit can't be shown here.";

    // `onCancel` absent: the forms show no ordinary Cancel. `openExternalURL` opens the terms and
    // privacy pages (absent: the desktop's browser). Either view hook may be absent; the window
    // then says that part is missing.
    AccountOnboardingView(std::shared_ptr<AccountViewModel> viewModel, Executor& main, std::function<void()> onCancel,
                          std::function<void(const std::string& url)> openExternalURL,
                          MakeRecoveryKitView makeRecoveryKitView, ShowSecretKeyHelp showSecretKeyHelp,
                          QWidget* parent = nullptr);
    ~AccountOnboardingView() override;

    // The file chooser (a file dialog unless replaced, as tests do).
    ChooseKitFile chooseEmergencyKitFile;
    // The address the account service's e-mails come from, named by the recovery code step.
    std::string recoveryMailSender = "no-reply@velmora.app";

    AccountOnboardingModel& model() const { return *model_; }
    // The form on show now (an AccountWindowForm, or the Emergency Kit view).
    QWidget* currentForm() const { return current_; }
    // Escape and the like may close the sheet: not while an Emergency Kit is pending.
    bool allowsInteractiveDismissal() const;

    // Opens a web page in the desktop's browser: what the window and its sheets use unless the
    // presenter gives an opener of its own.
    static void openInDesktopBrowser(const std::string& url);

    // The file dialog the window runs for "Use Emergency Kit PDF…".
    static std::optional<std::filesystem::path> runKitFileDialog(QWidget* parent);

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Shown {
        AccountOnboardingModel::Form form = AccountOnboardingModel::Form::signIn;
        AccountOnboardingModel::Step step = AccountOnboardingModel::Step::address;
        std::string email;
        friend bool operator==(const Shown&, const Shown&) = default;
    };

    void scheduleRefresh();
    void refresh();
    Shown shown() const;
    QWidget* makeForm(const Shown& shown);
    void fitHeight();
    void chooseKit(AccountOnboardingModel::KitTarget target);
    void readDroppedKit(AccountOnboardingModel::KitTarget target, const QString& path);
    void takeDroppedKitData(AccountOnboardingModel::KitTarget target, const QByteArray& data);
    template <typename Field>
    void watch(Field& field);

    std::shared_ptr<AccountViewModel> viewModel_;
    Executor& main_;
    std::function<void()> onCancel_;
    std::function<void(const std::string&)> openExternalURL_;
    MakeRecoveryKitView makeRecoveryKitView_;
    ShowSecretKeyHelp showSecretKeyHelp_;
    std::shared_ptr<AccountOnboardingModel> model_;
    std::shared_ptr<SerialQueue> kitReader_;
    std::vector<Subscription> subscriptions_;

    QVBoxLayout* layout_;
    QPointer<QWidget> current_;
    std::optional<Shown> shown_;
    bool refreshPending_ = false;
    bool appeared_ = false;
    // The height the shown form was given: it only grows while that form stays, so a line that
    // comes and goes never moves the window under the pointer.
    int steadyHeight_ = 0;
};

} // namespace velmora
