/*
 * Runs the account window: it asks the onboarding model which form is due, builds that form and
 * sizes the window to it. Changes in the watched fields and in the model meet in
 * scheduleRefresh(), which gathers them into one posted refresh(). That either replaces the form,
 * when the form, step or e-mail to show has changed, or lets the present one update itself. Forms
 * act back through a context of callbacks, including three ways to hand in an Emergency Kit file,
 * all of which end in the model's deliverKitFile().
 */
#include "app/account/views/AccountOnboardingView.hpp"

#include "app/account/EmergencyKitFileIntake.hpp"
#include "app/account/views/AccountAddressStepView.hpp"
#include "app/account/views/AccountCredentialsStepView.hpp"
#include "app/account/views/AccountFormControls.hpp"
#include "app/account/views/AccountMasterPasswordFormView.hpp"
#include "app/account/views/AccountRecoveryFormView.hpp"
#include "app/account/views/AccountUnlockFormView.hpp"
#include "app/account/views/AccountVaultKeyFormView.hpp"
#include "app/account/views/AccountWindowParts.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/desktop/views/DesktopLinks.hpp"
#include "platform/qt/FileDialogStartFolder.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>
#include <QKeyEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {
namespace {

using WindowForm = AccountOnboardingModel::Form;
using WindowStep = AccountOnboardingModel::Step;

// In place of the Emergency Kit view when the window was given none: the kit is still pending,
// and the window says it cannot show it rather than going blank.
QWidget* kitUnavailableForm(Executor& main, QWidget* parent) {
    // This is a plain widget and not an AccountWindowForm, so refresh() leaves its content alone
    // and fitHeight() adds no reserve.
    auto* form = new QWidget(parent);
    QVBoxLayout* layout = accountFormStack(form);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new OnboardingHeaderIcon(main, QStringLiteral("Save your Emergency Kit"), form));
    auto* line = new AccountErrorLine(form);
    line->setMessage(std::string(AccountOnboardingView::kitViewUnavailable));
    layout->addWidget(line);
    return form;
}

} // namespace

AccountOnboardingView::AccountOnboardingView(std::shared_ptr<AccountViewModel> viewModel, Executor& main,
                                             std::function<void()> onCancel,
                                             std::function<void(const std::string& url)> openExternalURL,
                                             MakeRecoveryKitView makeRecoveryKitView, ShowSecretKeyHelp showSecretKeyHelp,
                                             QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), main_(main), onCancel_(std::move(onCancel)),
      openExternalURL_(std::move(openExternalURL)), makeRecoveryKitView_(std::move(makeRecoveryKitView)),
      showSecretKeyHelp_(std::move(showSecretKeyHelp)),
      model_(AccountOnboardingModel::make(viewModel_, main)),
      kitReader_(SerialQueue::makeShared("AccountOnboardingView.kitReader")) {
    setObjectName("account.onboarding");
    if (!openExternalURL_) {
        // The terms and privacy pages open in the desktop's browser unless the caller opens them.
        openExternalURL_ = &AccountOnboardingView::openInDesktopBrowser;
    }
    setFixedWidth(DesignStyle::points(accountWindowWidth));
    layout_ = new QVBoxLayout(this);
    const int inset = DesignStyle::points(24);
    layout_->setContentsMargins(inset, inset, inset, inset);
    layout_->setSpacing(0);
    layout_->setAlignment(Qt::AlignTop);

    // The model and the subscriptions hold callbacks into this view, so they go through a
    // QPointer, which turns null when the view is destroyed.
    QPointer<AccountOnboardingView> guard(this);
    model_->setOnChange([guard] {
        if (guard) guard->scheduleRefresh();
    });
    // A form sees a change made elsewhere only if something schedules a refresh for it. A new form
    // that reads another field of the view model needs that field watched here, unless the model's
    // own change callback reports it.
    AccountViewModel& vm = *viewModel_;
    watch(vm.phase);
    watch(vm.errorMessage);
    watch(vm.recoveryKit().recoveryKeyHex);
    watch(vm.email);
    watch(vm.signIn().password);
    watch(vm.signIn().secretKeyInput);
    watch(vm.signIn().needsSecretKey);
    watch(vm.signIn().secretKeyHeldHere);
    watch(vm.recovery().recoveryBusy);
    watch(vm.recovery().recoveryCodeLastSentAt);
    watch(vm.signup().signupBusy);
    watch(vm.recovery().recoveryOTP);
    watch(vm.recovery().recoveryKeyInput);
    watch(vm.recovery().newPassword);
    watch(vm.biometricUnlock().biometricPromptBusy);
    watch(vm.signIn().unlockBusy);
    watch(vm.signIn().signInInFlight);
    watch(vm.signIn().slowSignInMessage);
    watch(vm.signIn().providerBusy);
    watch(vm.signIn().signInCode);
    watch(vm.signIn().signInCodeSentTo);
    watch(vm.signIn().signInCodeResent);
    watch(vm.signIn().signInCodeBusy);
    // Called directly rather than scheduled, so the window has a form and a height before it is
    // first shown.
    refresh();
}

AccountOnboardingView::~AccountOnboardingView() {
    // Subscriptions and the change callback are dropped first, so that nothing the closing form
    // does schedules another refresh. The form is then deleted by hand because QWidget would
    // delete its children only after this class's members, model_ among them, had been released.
    subscriptions_.clear();
    model_->setOnChange({});
    // The forms go first: a sign-in step that closes with an attempt running still reaches the model.
    delete current_.data();
}

// The new value is ignored: refresh() reads the current state afresh, so one handler serves fields
// of different types.
template <typename Field>
void AccountOnboardingView::watch(Field& field) {
    QPointer<AccountOnboardingView> guard(this);
    subscriptions_.push_back(field.subscribe(main_, [guard](const auto&) {
        if (guard) guard->scheduleRefresh();
    }));
}

bool AccountOnboardingView::allowsInteractiveDismissal() const {
    return !viewModel_->recoveryKit().recoveryKeyHex.get().has_value();
}

void AccountOnboardingView::scheduleRefresh() {
    // Changes that arrive together cost one refresh: if phase, errorMessage and signInInFlight
    // change before the posted call runs, the first posts it and the other two return here.
    if (refreshPending_) return;
    refreshPending_ = true;
    QPointer<AccountOnboardingView> guard(this);
    main_.post([guard] {
        if (!guard) return;
        // Cleared before refreshing, so a change made during the refresh posts a new one instead
        // of being lost.
        guard->refreshPending_ = false;
        guard->refresh();
    });
}

// The result is the identity of the form: refresh() rebuilds whenever it differs. Step and e-mail
// are filled in only for the forms that depend on them and otherwise keep their defaults, so a
// changed e-mail does not rebuild the recovery form and lose its widgets.
AccountOnboardingView::Shown AccountOnboardingView::shown() const {
    Shown now;
    now.form = model_->form();
    if (now.form == WindowForm::signIn) now.step = model_->visibleStep();
    if (now.form == WindowForm::unlock || now.form == WindowForm::masterPassword) now.email = viewModel_->phase.get().email;
    return now;
}

QWidget* AccountOnboardingView::makeForm(const Shown& shown) {
    // The callbacks guard the view with a QPointer because a form may call them late, while the
    // model is handed over as a shared pointer.
    AccountWindowContext context;
    context.window = model_;
    context.main = &main_;
    context.onCancel = onCancel_;
    context.openExternalURL = openExternalURL_;
    context.mailSender = recoveryMailSender;
    QPointer<AccountOnboardingView> guard(this);
    context.chooseKitFile = [guard](AccountOnboardingModel::KitTarget target) {
        if (guard) guard->chooseKit(target);
    };
    context.readDroppedKitFile = [guard](AccountOnboardingModel::KitTarget target, const QString& path) {
        if (guard) guard->readDroppedKit(target, path);
    };
    context.takeDroppedKitData = [guard](AccountOnboardingModel::KitTarget target, const QByteArray& data) {
        if (guard) guard->takeDroppedKitData(target, data);
    };
    // Without a help hook the context's callback is left unset, which a form can test for.
    if (showSecretKeyHelp_) {
        context.showSecretKeyHelp = [guard] {
            if (!guard) return;
            // The dismiss callback belongs to whoever shows the help and may outlive this window,
            // so it holds the model weakly and does nothing once the model is gone.
            std::weak_ptr<AccountOnboardingModel> weak = guard->model_;
            guard->showSecretKeyHelp_(guard.data(), [weak] {
                if (auto model = weak.lock()) model->setShowingSecretKeyHelp(false);
            });
        };
    }

    switch (shown.form) {
    case WindowForm::recoveryKit: {
        const AccountViewModel& vm = *viewModel_;
        if (!makeRecoveryKitView_) return kitUnavailableForm(main_, this);
        const std::optional<AccountRecoveryKitModel::RecoveryKitAddress> address =
            vm.recoveryKit().recoveryKitAddress.get();
        // The address is passed on only when its kind is `account`; with another kind, or none,
        // the kit gets an empty e-mail.
        const std::string email = address && address->kind == AccountRecoveryKitModel::RecoveryKitAddress::Kind::account
                                      ? address->address
                                      : "";
        // Held weakly so that a kit view does not keep the view model alive. Acknowledging the key
        // is what ends the pending kit.
        std::weak_ptr<AccountViewModel> weak = viewModel_;
        QWidget* kit = makeRecoveryKitView_(vm.recoveryKit().recoveryKeyHex.get().value_or(""), email,
                                            vm.recoveryKit().recoveryKitSecretKey.get(),
                                            vm.screen().hasMasterPassword.get(), [weak] {
                                                if (auto model = weak.lock())
                                                    model->recoveryKit().acknowledgeRecoveryKey();
                                            });
        // The hook may be present and still return no view; the fallback form then stands in, as
        // it does when there is no hook.
        if (!kit) return kitUnavailableForm(main_, this);
        // Gives the window ownership of a widget that the hook may have created without a parent.
        kit->setParent(this);
        return kit;
    }
    case WindowForm::unlock: return new AccountUnlockFormView(context, shown.email, this);
    case WindowForm::recovery: return new AccountRecoveryFormView(context, this);
    case WindowForm::vaultKey: return new AccountVaultKeyFormView(context, this);
    case WindowForm::masterPassword: return new AccountMasterPasswordFormView(context, shown.email, this);
    case WindowForm::signIn:
        if (shown.step == WindowStep::credentials) return new AccountCredentialsStepView(context, this);
        if (shown.step == WindowStep::emailCode) return new AccountSignInCodeStepView(context, this);
        return new AccountAddressStepView(context, this);
    }
    // Reached only if the form holds a value outside the cases above; the address step is the
    // fallback.
    return new AccountAddressStepView(context, this);
}

void AccountOnboardingView::refresh() {
    const Shown now = shown();
    // A form is built the first time, when the identity changes, or when the widget has been
    // destroyed elsewhere, which empties the QPointer.
    if (!shown_ || !(*shown_ == now) || !current_) {
        // A pending kit is built once for the key it shows; the other forms follow the phase.
        if (current_) {
            // Hidden at once, since a layout leaves hidden widgets out and the old form must not
            // count in the new height. Deletion waits for the event loop, so a handler of the old
            // form that is still running does not lose its object.
            current_->hide();
            current_->deleteLater();
        }
        shown_ = now;
        // Zero tells fitHeight() to measure from scratch, so the new form does not inherit the
        // height of the one before.
        steadyHeight_ = 0;
        current_ = makeForm(now);
        layout_->addWidget(current_);
        // Must come before fitHeight(), because a form that is still hidden would be measured as
        // nothing.
        current_->show();
    } else if (auto* form = qobject_cast<AccountWindowForm*>(current_.data())) {
        form->refresh();
    }
    fitHeight();
}

void AccountOnboardingView::fitHeight() {
    // Applies pending layout changes first, so the measurement includes what the form has just
    // shown or hidden.
    layout_->activate();
    const int width = this->width() > 0 ? this->width() : DesignStyle::points(accountWindowWidth);
    const int needed =
        layout_->hasHeightForWidth() ? layout_->totalHeightForWidth(width) : layout_->totalSizeHint().height();
    // The reserve is added once per form. If a form needs 420 and reserves 80, the window gets
    // 500; a later need of 470 leaves it at 500, and 530 raises it to 530.
    if (steadyHeight_ == 0) {
        const auto* form = qobject_cast<const AccountWindowForm*>(current_.data());
        steadyHeight_ = needed + (form ? form->heightReserve() : 0);
    }
    steadyHeight_ = std::max(steadyHeight_, needed);
    // Skipped when the height already holds, which spares a needless round of layout.
    if (height() != steadyHeight_ || minimumHeight() != steadyHeight_) setFixedHeight(steadyHeight_);
}

void AccountOnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    fitHeight();
    // A window may be hidden and shown again; the height is fitted each time, but the model's
    // appear task starts only on the first.
    if (appeared_) return;
    appeared_ = true;
    spawn(main_, model_->appear());
}

void AccountOnboardingView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // A pending kit keeps the window until it is saved; otherwise Escape is the window's Cancel.
        if (allowsInteractiveDismissal() && onCancel_) onCancel_();
        // Escape is consumed even when it does nothing. Passed on, it could reach a surrounding
        // dialog, which would close on it despite the pending kit.
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AccountOnboardingView::openInDesktopBrowser(const std::string& url) { DesktopLinks::open(url); }

std::optional<std::filesystem::path> AccountOnboardingView::runKitFileDialog(QWidget* parent) {
    QFileDialog dialog(parent, QString::fromUtf8(chooseKitTitle));
    FileDialogStartFolder::apply(dialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilter(QStringLiteral("Emergency Kit (*.pdf *.txt)"));
    dialog.setAccessibleDescription(QString::fromUtf8(chooseKitMessage));
    dialog.setToolTip(QString::fromUtf8(chooseKitMessage));
    // Closing the dialog and accepting it without a file both count as no choice.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().constFirst().toStdString());
}

void AccountOnboardingView::chooseKit(AccountOnboardingModel::KitTarget target) {
    const std::optional<std::filesystem::path> chosen =
        chooseEmergencyKitFile ? chooseEmergencyKitFile(this) : runKitFileDialog(this);
    // A cancelled choice delivers nothing, so the model does not hear of it. A chosen file is read
    // right here, on the calling thread, unlike a dropped one.
    if (!chosen) return;
    model_->deliverKitFile(target, EmergencyKitFileIntake::read(*chosen));
}

void AccountOnboardingView::readDroppedKit(AccountOnboardingModel::KitTarget target, const QString& path) {
    // The file is checked and read on the reader's queue; only its outcome comes back to main.
    std::weak_ptr<AccountOnboardingModel> weak = model_;
    // Copying the executor's address keeps `this` out of the job: the window may close during the
    // read, and the result is then discarded if the model has gone too.
    Executor* main = &main_;
    std::filesystem::path file(path.toStdString());
    kitReader_->post([weak, main, target, file = std::move(file)] {
        EmergencyKitFileIntake::Result read = EmergencyKitFileIntake::read(file);
        main->post([weak, target, read = std::move(read)] {
            if (auto model = weak.lock()) model->deliverKitFile(target, read);
        });
    });
}

void AccountOnboardingView::takeDroppedKitData(AccountOnboardingModel::KitTarget target, const QByteArray& data) {
    EmergencyKitFileIntake::Result read;
    // Looks at the dropped bytes without copying them, so oversized data is refused before any
    // copy is made.
    const std::string_view bytes(data.constData(), static_cast<std::size_t>(data.size()));
    // Data of exactly the maximum size is still accepted. The kit check sees at most the first
    // 4096 bytes; substr() shortens that for smaller data, empty data included.
    if (bytes.size() > EmergencyKitFileIntake::maximumSize) {
        read.refusal = EmergencyKitFileIntake::tooLargeText;
    } else if (!EmergencyKitFileIntake::looksLikeKit(bytes.substr(0, 4096))) {
        read.refusal = EmergencyKitFileIntake::notAKitText;
    } else {
        // An owned copy is needed, since `bytes` only points into the caller's array.
        read.bytes = std::string(bytes);
    }
    // Refusals are delivered the same way as contents, so the model learns of either outcome.
    model_->deliverKitFile(target, read);
}

} // namespace velmora
