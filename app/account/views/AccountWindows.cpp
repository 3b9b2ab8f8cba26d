/*
 * Builds the account window together with the views it opens on demand. makeAccountWindow turns
 * its sources into factories: one makes the Emergency Kit view, one shows the Secret Key help, and
 * the kit view gets a further one for its master password sheet. The factories refer to the main
 * executor without owning it, so the executor has to outlive the window. Each kit view is also
 * given a follower that carries later model changes into it.
 */
#include "app/account/views/AccountWindows.hpp"

#include "app/account/AccountViewModel.hpp"
#include "app/account/views/MasterPasswordSheet.hpp"
#include "app/account/views/SecretKeyHelpSheet.hpp"
#include "platform/runtime/Subscription.hpp"

#include <QObject>
#include <QPointer>

#include <stdexcept>
#include <vector>

namespace velmora {
namespace {

// Keeps an Emergency Kit view on show in step with the model: a regenerated kit or a master
// password added from the kit's own sheet. Lives as a child of the view.
class RecoveryKitFollower : public QObject {
public:
    // Subscribes to the five model values the kit view is drawn from. Whichever one changes, the
    // whole view is set again from the model, so the order in which the changes arrive does not
    // matter.
    RecoveryKitFollower(RecoveryKitView* kit, const std::shared_ptr<AccountViewModel>& model, Executor& main)
        : QObject(kit) {
        QPointer<RecoveryKitView> view(kit);
        // The follower adds no ownership of the view model; once the view or the model is gone, an
        // update does nothing.
        std::weak_ptr<AccountViewModel> weak = model;
        auto follow = [view, weak] {
            const auto vm = weak.lock();
            if (!view || !vm) return;
            const auto hex = vm->recoveryKit().recoveryKeyHex.get();
            // An acknowledged kit leaves the window, which then drops this view.
            if (!hex) return;
            const auto address = vm->recoveryKit().recoveryKitAddress.get();
            // Only an address of kind `account` is passed on as the e-mail. With no address, or
            // one of another kind, the view gets an empty string.
            const std::string email =
                address && address->kind == AccountRecoveryKitModel::RecoveryKitAddress::Kind::account
                    ? address->address
                    : "";
            view->setKit(*hex, email, vm->recoveryKit().recoveryKitSecretKey.get());
            view->setHasMasterPassword(vm->screen().hasMasterPassword.get());
            view->setAfterRecovery(vm->recoveryKit().recoveryKitOccasion.get() ==
                                   AccountRecoveryKitModel::RecoveryKitOccasion::secretKeyReplaced);
        };
        subscriptions_.push_back(
            model->recoveryKit().recoveryKeyHex.subscribe(main, [follow](const auto&) { follow(); }));
        subscriptions_.push_back(
            model->recoveryKit().recoveryKitSecretKey.subscribe(main, [follow](const auto&) { follow(); }));
        subscriptions_.push_back(
            model->recoveryKit().recoveryKitAddress.subscribe(main, [follow](const auto&) { follow(); }));
        subscriptions_.push_back(
            model->screen().hasMasterPassword.subscribe(main, [follow](const bool&) { follow(); }));
        subscriptions_.push_back(
            model->recoveryKit().recoveryKitOccasion.subscribe(main, [follow](const auto&) { follow(); }));
    }

private:
    std::vector<Subscription> subscriptions_;
};

} // namespace

MasterPasswordSheet::Models masterPasswordSheetModels(const std::shared_ptr<AccountViewModel>& model) {
    // The aliasing constructor makes each pointer refer to a part inside the view model while
    // counting as an owner of the whole, so holding any one of the three keeps all of it alive.
    // `model` must not be null.
    return {std::shared_ptr<AccountMasterPasswordModel>(model, &model->masterPassword()),
            std::shared_ptr<AccountKeyBackupModel>(model, &model->keyBackup()),
            std::shared_ptr<AccountRecoveryKitModel>(model, &model->recoveryKit())};
}

AccountOnboardingView* makeAccountWindow(AccountWindowSources sources, QWidget* parent) {
    // Checked before the first dereference, so a missing source fails here and not in a factory
    // called later.
    if (!sources.viewModel || !sources.main) throw std::invalid_argument("The account window needs its model and main executor");
    Executor& main = *sources.main;
    const std::shared_ptr<AccountViewModel> model = sources.viewModel;

    // Capturing `main` by reference binds to the executor itself, not to a local of this function,
    // so the factory stays valid after the return. The handlers are copied into each view, which
    // lets the factory be called again.
    AccountOnboardingView::MakeRecoveryKitView makeKit =
        [model, &main, copy = sources.copySecret, save = sources.performSavePDF, print = sources.performPrint](
            const std::string& hex, const std::string& email, const std::optional<std::string>& secretKey,
            bool hasMasterPassword, std::function<void()> onSaved) -> QWidget* {
        RecoveryKitView::MasterPasswordSheetFactory addMasterPassword =
            [model, &main](std::function<void()> onDismiss) -> QWidget* {
            return new MasterPasswordSheet(masterPasswordSheetModels(model), main, std::move(onDismiss));
        };
        auto* kit = new RecoveryKitView(hex, email, secretKey, hasMasterPassword, std::move(onSaved), main, copy,
                                        std::move(addMasterPassword));
        kit->performSavePDF = save;
        kit->performPrint = print;
        // Set here for the first drawing, as the constructor takes no such argument; the follower
        // repeats it on later changes.
        kit->setAfterRecovery(model->recoveryKit().recoveryKitOccasion.get() ==
                              AccountRecoveryKitModel::RecoveryKitOccasion::secretKeyReplaced);
        // Needs no variable: the kit is its Qt parent and deletes it.
        new RecoveryKitFollower(kit, model, main);
        return kit;
    };

    std::function<void(const std::string&)> openURL = sources.openExternalURL;
    if (!openURL) {
        openURL = &AccountOnboardingView::openInDesktopBrowser;
    }
    AccountOnboardingView::ShowSecretKeyHelp showHelp = [&main, openURL](QWidget* window,
                                                                         std::function<void()> onDismiss) {
        // open() returns at once, so the sheet lives on the heap and frees itself on closing.
        // Window modality blocks the window it belongs to, not unrelated ones.
        auto* sheet = new SecretKeyHelpSheet(main, openURL, std::move(onDismiss), window);
        sheet->setAttribute(Qt::WA_DeleteOnClose);
        sheet->setWindowModality(Qt::WindowModal);
        sheet->open();
    };

    return new AccountOnboardingView(model, main, std::move(sources.onCancel), openURL, std::move(makeKit),
                                     std::move(showHelp), parent);
}

} // namespace velmora
