/*
 * Connects the settings sections, a confirmation box and a set of modal sheets to one pane model.
 * Presses in the sections become calls on the model; its onChange, the history watcher and a timer
 * lead to scheduleRefresh(), which posts one refresh() on main_. That refresh reads the model's
 * state again, hands each visible section its content, and then opens or closes the confirmation
 * and the sheets until they match the model. sheets_ and confirmation_ record what is up, and
 * their entries are removed before a widget goes, so that late signals from it are ignored.
 */
#include "app/account/views/AccountSyncSettingsPane.hpp"

#include "app/account/AccountSyncSectionContent.hpp"
#include "app/account/views/AccountDeletionSheet.hpp"
#include "app/account/views/AccountDevicesSectionView.hpp"
#include "app/account/views/AccountIdentitySectionView.hpp"
#include "app/account/views/AccountSyncRetirementNoticeView.hpp"
#include "app/account/views/AccountSyncSectionView.hpp"
#include "app/account/views/AccountWindows.hpp"
#include "app/account/views/AddSecretKeySheet.hpp"
#include "app/account/views/MasterPasswordReauthSheet.hpp"
#include "app/account/views/MasterPasswordSheet.hpp"
#include "app/account/views/PasswordlessReauthSheet.hpp"
#include "app/account/views/SecretKeyRevealSheet.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/sync/SyncStatusStore.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Executor.hpp"

#include <QCloseEvent>
#include <QDialog>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QTimeZone>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>
#include <stdexcept>
#include <utility>

namespace velmora {

namespace {

using Sheet = AccountSyncPaneModel::Sheet;

// Made on first use and kept for the rest of the run.
const Logger& paneLog() {
    static const Logger logger("AccountSettings");
    return logger;
}

Date nowDate() { return Date::fromTimePoint(std::chrono::system_clock::now()); }

std::string currentLocale() { return QLocale::system().name().toStdString(); }

// The account window as a sheet of the settings window. Escape and the window's close do nothing
// while an Emergency Kit is on it: it must be handed over through the window's own buttons. A
// plain window rather than a dialog, so that Return in a field belongs to the form alone and never
// presses some default button of the window.
class AccountWindowSheet : public QWidget {
public:
    // Qt::Dialog makes this a window of its own although it has a parent, and WindowModal blocks
    // that parent window while it is up. An empty allowsDismissal counts as permission.
    AccountWindowSheet(std::function<bool()> allowsDismissal, std::function<void()> onDismiss, QWidget* parent)
        : QWidget(parent, Qt::Dialog), allowsDismissal_(std::move(allowsDismissal)), onDismiss_(std::move(onDismiss)) {
        setObjectName("settings.account.window-sheet");
        setWindowTitle(QStringLiteral("Velmora Account"));
        setWindowModality(Qt::WindowModal);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // Adding the widget to the layout makes it a child of this window, so it is destroyed together
    // with it.
    void setContent(QWidget* content) { layout()->addWidget(content); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Just the bare key is caught; Escape with a modifier goes to the base class like other
        // keys.
        if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
            dismissIfAllowed();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        // Closed from the pane (hidden, then deleted) or by the user through the window's frame.
        event->ignore();
        // The ignored event keeps Qt from hiding the window by itself. It goes away when
        // onDismiss_ has the pane hide and delete it, so a refused dismissal leaves it on screen.
        dismissIfAllowed();
    }

private:
    void dismissIfAllowed() {
        if (allowsDismissal_ && !allowsDismissal_()) return;
        // Works on a copy, so the function being run stays alive whatever the dismissal does to
        // this object and its members.
        const std::function<void()> dismiss = onDismiss_;
        if (dismiss) dismiss();
    }

    std::function<bool()> allowsDismissal_;
    std::function<void()> onDismiss_;
};

} // namespace

AccountSyncSettingsPane::AccountSyncSettingsPane(AccountSyncPaneModel::Sources sources, Widgets widgets,
                                                 QWidget* parent)
    : SettingsForm(parent), widgets_(std::move(widgets)), main_(*sources.main) {
    // The sources are moved here and not earlier, because the initialiser list still reads
    // sources.main from them. That pointer is dereferenced there and must not be null.
    model_ = std::make_unique<AccountSyncPaneModel>(std::move(sources));
    setObjectName("settings.accountSync-pane");

    identity_ = new AccountIdentitySectionView;
    addSection(identity_);
    unreachable_ = new SettingsSection(QStringLiteral("Velmora Account"));
    unreachable_->setObjectName("settings.account.unreachable");
    auto* unreachableText = new SettingsHelpText(QString::fromUtf8(AccountSyncPaneModel::unreachableText));
    unreachable_->addRow(unreachableText);
    addSection(unreachable_);
    devices_ = new AccountDevicesSectionView;
    addSection(devices_);
    notice_ = new AccountSyncRetirementNoticeView;
    addSection(notice_);
    sync_ = new AccountSyncSectionView;
    addSection(sync_);
    // A "Sync Now" or an update that can't run here says so under the section.
    syncNotice_ = new SettingsHelpText(QString());
    syncNotice_->setObjectName("settings.sync.refusal");
    syncNotice_->hide();
    addWidget(syncNotice_);

    // The hooks hold a QPointer instead of `this`. It turns null when the pane is destroyed, and a
    // hook called after that does nothing.
    QPointer<AccountSyncSettingsPane> guard(this);
    identity_->onAction = [guard](AccountIdentitySection::Action action, bool switchOn) {
        if (guard) guard->model_->perform(action, switchOn);
    };
    devices_->onRemove = [guard](const std::string& id) {
        if (guard) guard->model_->requestDeviceRemoval(id);
    };
    devices_->onSignOutOthers = [guard] {
        if (guard) guard->model_->requestSignOutOtherDevices();
    };
    notice_->onDismiss = [guard] {
        if (guard) guard->model_->dismissRetirementNotice();
    };
    sync_->onChoose = [guard](AccountSyncChoice::Row row) {
        if (guard) guard->model_->choose(row);
    };
    sync_->onSyncNow = [guard] {
        if (!guard) return;
        // The inputs are read again at the press, so whether an update is required is judged by
        // the present state and not by what was last drawn.
        const auto inputs = guard->model_->syncInputs(nowDate());
        guard->model_->syncNow(AccountSyncChoice::updateRequired(inputs.detail));
    };
    sync_->onWithdrawFirstRunWish = [guard] {
        if (guard) guard->model_->withdrawFirstRunWish();
    };
    sync_->onIssuesToggled = [guard](bool open) {
        if (!guard) return;
        // The open state is kept in the pane, since the section draws what it is given. refresh()
        // passes it back as issuesOpen, and without the scheduled refresh the toggle would not
        // show until some other change.
        guard->issuesOpen_ = open;
        guard->scheduleRefresh();
    };
    sync_->onIssueAction = [guard](const std::string& id, SyncIssuesDisclosure::RowAction action) {
        if (!guard) return;
        if (guard->widgets_.performIssueAction) {
            guard->widgets_.performIssueAction(id, action);
        } else {
            paneLog().error("A sync issue's action has nowhere to go");
        }
        guard->scheduleRefresh();
    };
    // The watcher is optional and returns the function that ends the watching, which the
    // destructor calls.
    if (widgets_.watchHistory) {
        stopWatchingHistory_ = widgets_.watchHistory([guard] {
            if (guard) guard->scheduleRefresh();
        });
    }

    model_->onChange = [guard] {
        if (guard) guard->scheduleRefresh();
    };
    // Relative times ("synced a minute ago", "last seen …") stay current.
    clock_ = new QTimer(this);
    clock_->setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(AccountSyncChoice::statusRefreshInterval));
    // The timer is set up here but runs between showEvent() and hideEvent(), so a hidden pane is
    // not refreshed by the clock.
    connect(clock_, &QTimer::timeout, this, [this] { scheduleRefresh(); });
    // Called directly, so the sections have their content before the pane is first shown.
    refresh();
}

AccountSyncSettingsPane::~AccountSyncSettingsPane() {
    // Detached first, so that nothing the teardown does to the model, disappeared() included,
    // schedules a refresh of a pane that is going away.
    model_->onChange = nullptr;
    if (stopWatchingHistory_) stopWatchingHistory_();
    // Sheets and dialogs belong to the tab and close with it, without answering for the user.
    auto sheets = std::exchange(sheets_, {});
    // The map was emptied beforehand, so a dismissal hook that runs during the deletion finds no
    // entry in sheetClosedByUser() and does not report to the model. A sheet already destroyed
    // with its parent window has become a null QPointer, and deleting null does nothing.
    for (auto& [kind, widget] : sheets) delete widget.data();
    delete confirmation_.data();
    model_->disappeared();
}

// Null means either that no sheet was recorded or that its widget has since been destroyed.
// reconcileSheets() treats both as not up and makes a new one if it is wanted.
QWidget* AccountSyncSettingsPane::sheet(Sheet which) const {
    const auto found = sheets_.find(which);
    return found == sheets_.end() ? nullptr : found->second.data();
}

void AccountSyncSettingsPane::showEvent(QShowEvent* event) {
    SettingsForm::showEvent(event);
    // Spontaneous events come from the window system, for example when the window is restored
    // after being minimised. They do not count as the pane appearing, and hideEvent() makes the
    // same distinction so that appeared() and disappeared() stay matched.
    if (event->spontaneous()) return;
    model_->appeared();
    clock_->start();
    bringNewFailureIntoView();
}

void AccountSyncSettingsPane::hideEvent(QHideEvent* event) {
    SettingsForm::hideEvent(event);
    if (event->spontaneous()) return;
    clock_->stop();
    model_->disappeared();
    // Shown again, the pane brings a failure it still shows into view again.
    failureInView_.clear();
    failureScrolledTo_.reset();
}

// Joins requests: three changes before the posted task runs give one refresh. Posting also matters
// for the section hooks, because a refresh may delete the very row whose press led here.
void AccountSyncSettingsPane::scheduleRefresh() {
    if (refreshPending_) return;
    refreshPending_ = true;
    QPointer<AccountSyncSettingsPane> guard(this);
    main_.post([guard] {
        if (!guard) return;
        // Cleared before refresh(), so that a change reported while refreshing schedules another
        // round instead of being lost.
        guard->refreshPending_ = false;
        guard->refresh();
    });
}

void AccountSyncSettingsPane::refresh() {
    const AccountSyncPaneModel::Sections sections = model_->sections();
    // Identity and the unreachable notice exclude each other: if the account is both present and
    // unreachable, just the notice shows.
    const bool hasModel = sections.account && !sections.accountUnreachable;
    identity_->setVisible(hasModel);
    unreachable_->setVisible(sections.accountUnreachable);
    devices_->setVisible(sections.devices);
    notice_->setVisible(sections.retirementNotice);
    sync_->setVisible(sections.sync);

    // One moment serves both devices and sync, so their relative times agree within a refresh.
    const Date now = nowDate();
    if (hasModel) {
        AccountIdentitySection::State state = model_->identityState();
        state.locale = currentLocale();
        state.timeZone = QTimeZone::systemTimeZoneId().toStdString();
        identity_->display(AccountIdentitySection::present(state));
    }
    if (sections.devices) devices_->display(AccountDevicesSection::present(model_->devicesState(now)));
    if (sections.retirementNotice) notice_->display(model_->retirementNotice());
    // Filled even while the section is hidden, unlike the sections above.
    AccountSyncSectionContent::Inputs sync = model_->syncInputs(now);
    sync.locale = currentLocale();
    sync.issuesOpen = issuesOpen_;
    // Without a history source these fields keep what syncInputs() put in them.
    if (widgets_.issueHistory) {
        const Widgets::IssueHistory history = widgets_.issueHistory();
        sync.loaded = history.loaded;
        sync.unloaded = history.unloaded;
        sync.excluded = history.excluded;
        sync.redactionPolicy = history.redactionPolicy;
    }
    sync_->display(AccountSyncSectionContent::make(sync));
    const auto& refusal = model_->syncNotice();
    syncNotice_->setText(refusal ? QString::fromStdString(*refusal) : QString());
    syncNotice_->setVisible(refusal.has_value());
    // Comes after sync_->display(), because it reads the failure label that call fills.
    bringNewFailureIntoView();

    // The hooks open no dialogs themselves. Both calls compare what the model wants with what is
    // up, so they may run on every refresh and change nothing when the two agree.
    reconcileConfirmation();
    reconcileSheets();
}

// Scrolls to a failure the first time its text appears while the pane is visible. failureInView_
// holds the text already dealt with, and failureScrolledTo_ the scroll position reached for it. If
// the text goes from "A" to "B" there is one new scroll; if "A" stays, the pane follows it just as
// long as the scroll bar has not moved.
void AccountSyncSettingsPane::bringNewFailureIntoView() {
    SettingsHelpText* detail = sync_->failureDetail();
    // isVisibleTo(this) leaves the pane's own visibility out, so a hidden pane with a failure
    // differs from one without. The first returns without recording the text, and the call in
    // showEvent() picks it up.
    const QString failure = detail->isVisibleTo(this) ? detail->text() : QString();
    // Only once the pane is on screen, and once per failure: the user may scroll away from it.
    if (failure.isEmpty() || !isVisible()) {
        // With the failure gone its text is forgotten, so the same words appearing later count as
        // new.
        if (failure.isEmpty()) {
            failureInView_.clear();
            failureScrolledTo_.reset();
        }
        return;
    }
    if (failure == failureInView_) {
        // Still where it was scrolled to, the user has not moved it: a section above that grew
        // since (the device list arriving) does not push the failure out of view.
        if (failureScrolledTo_ && verticalScrollBar()->value() == *failureScrolledTo_) scrollFailureIntoView();
        return;
    }
    // Recorded before the search test below, so a failure passed over for a search is not scrolled
    // to by the next refresh either.
    failureInView_ = failure;
    failureScrolledTo_.reset();
    // A settings search that scrolls the pane to a section of its own is left alone.
    if (scrollTarget()) return;
    scrollFailureIntoView();
}

void AccountSyncSettingsPane::scrollFailureIntoView() {
    QPointer<AccountSyncSettingsPane> guard(this);
    // Waits for the next turn of the event loop, so that the layout can take in the texts just set
    // before positions are measured. By then the pane may be gone or the status row hidden, hence
    // the two checks.
    QTimer::singleShot(0, this, [guard] {
        if (!guard) return;
        QWidget* status = guard->sync_->statusView();
        if (!status->isVisibleTo(guard)) return;
        // The failure under the status line, and the status line too where both fit.
        guard->ensureWidgetVisible(status, 0, DesignStyle::points(12));
        // Made visible second, so the detail wins where the status row is too tall for both to
        // fit.
        QWidget* detail = guard->sync_->failureDetail();
        if (detail->isVisibleTo(guard)) guard->ensureWidgetVisible(detail, 0, DesignStyle::points(12));
        // The position actually reached, which bringNewFailureIntoView() compares with the scroll
        // bar to see whether the user has moved it.
        guard->failureScrolledTo_ = guard->verticalScrollBar()->value();
    });
}

void AccountSyncSettingsPane::reconcileConfirmation() {
    const auto wanted = model_->confirmation();
    // The same question leaves the open box alone, so a periodic refresh does not rebuild it under
    // the user's hand.
    if (confirmation_ && confirmationShown_ == wanted) return;
    if (confirmation_) {
        // Another dialog, or none: the one up goes without an answer.
        QMessageBox* box = confirmation_.data();
        // Cleared before the box goes, so a finished signal that still arrives from it fails the
        // comparison in the handler and gives no answer.
        confirmation_ = nullptr;
        box->deleteLater();
    }
    confirmationShown_ = wanted;
    if (!wanted) return;
    auto* box = new QMessageBox(window());
    box->setObjectName("settings.account.confirmation");
    box->setIcon(wanted->destructive ? QMessageBox::Warning : QMessageBox::Information);
    // The frame's title stays short; the question itself leads the box, in bold (a device's name
    // in it is text, never markup).
    box->setWindowTitle(QStringLiteral("Velmora"));
    box->setTextFormat(Qt::RichText);
    box->setText(QStringLiteral("<b>%1</b>").arg(QString::fromStdString(wanted->title).toHtmlEscaped()));
    box->setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel { min-width: 340px; }"));
    box->setInformativeText(QString::fromStdString(wanted->message));
    QPushButton* confirm = box->addButton(QString::fromStdString(wanted->confirmTitle),
                                          wanted->destructive ? QMessageBox::DestructiveRole : QMessageBox::AcceptRole);
    confirm->setObjectName("settings.account.confirmation.confirm");
    QPushButton* cancel = box->addButton(QString::fromUtf8(AccountSyncPaneModel::Confirmation::cancelTitle),
                                         QMessageBox::RejectRole);
    cancel->setObjectName("settings.account.confirmation.cancel");
    // Cancel is both the default and the Escape button, so neither Return on the freshly opened
    // box nor Escape confirms.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    box->setWindowModality(Qt::WindowModal);
    confirmation_ = box;
    QPointer<AccountSyncSettingsPane> guard(this);
    // Copied for the handler, because `wanted` ends with this function while the box stays open.
    const auto kind = wanted->kind;
    connect(box, &QMessageBox::finished, this, [guard, box, confirm, kind](int) {
        // The signal counts only from the box still recorded as up.
        if (!guard || guard->confirmation_ != box) return;
        const bool confirmed = box->clickedButton() == confirm;
        // The record is cleared before answer(), so if the model then asks the same question
        // again, reconcileConfirmation() sees no box and makes a new one.
        guard->confirmation_ = nullptr;
        guard->confirmationShown_.reset();
        box->deleteLater();
        guard->model_->answer(kind, confirmed);
    });
    // Returns at once; the result comes through finished.
    box->open();
}

// Compares each kind of sheet with what the model wants shown. The list leaves out webDAV, which
// this pane does not make.
void AccountSyncSettingsPane::reconcileSheets() {
    for (Sheet which : {Sheet::signIn, Sheet::masterPassword, Sheet::addSecretKey, Sheet::secretKeyReveal,
                        Sheet::deleteAccount, Sheet::reauth}) {
        const bool wanted = model_->isShowing(which);
        QWidget* up = sheet(which);
        if (wanted && up && which == Sheet::secretKeyReveal) {
            // Keyed by the revealed key: a new reveal is a new sheet.
            const auto revealed = model_->viewModel()->secretKey().revealedSecretKey.get();
            // If key 1 is on the sheet and the model now reveals key 2, the old sheet is closed
            // and, with `up` set to null, the branch below makes another in the same pass.
            if (revealed && revealed->id != revealedKeyID_) {
                closeSheet(which);
                up = nullptr;
            }
        }
        if (wanted && !up) {
            QWidget* made = makeSheet(which);
            // makeSheet() may return null. Nothing is recorded then, and the next refresh tries
            // again if the sheet is still wanted.
            if (made) sheets_[which] = made;
        } else if (!wanted && up) {
            closeSheet(which);
        }
    }
}

// Closes a sheet on the program's side. The entry is erased before the widget is hidden, so a
// dismissal hook set off by this finds nothing, and the model is not told of a dismissal by the
// user. Deletion is deferred because the call may come from one of the sheet's own signals.
void AccountSyncSettingsPane::closeSheet(Sheet which) {
    const auto found = sheets_.find(which);
    if (found == sheets_.end()) return;
    QPointer<QWidget> widget = found->second;
    sheets_.erase(found);
    if (!widget) return;
    widget->hide();
    widget->deleteLater();
}

// The counterpart of closeSheet() for a sheet the user dismissed: here the model is told.
void AccountSyncSettingsPane::sheetClosedByUser(Sheet which, QWidget* closing) {
    const auto found = sheets_.find(which);
    // Closed from here already, or a sheet that was replaced.
    if (found == sheets_.end() || found->second.data() != closing) return;
    sheets_.erase(found);
    closing->hide();
    closing->deleteLater();
    // Comes last, when the entry is gone, so that the model's reaction meets a pane without this
    // sheet.
    model_->sheetDismissed(which);
}

// Makes and shows the sheet, and returns it for reconcileSheets() to record. Null means that
// nothing was put up.
QWidget* AccountSyncSettingsPane::makeSheet(Sheet which) {
    const std::shared_ptr<AccountViewModel> model = model_->viewModel();
    if (!model) return nullptr;
    QPointer<AccountSyncSettingsPane> guard(this);
    QWidget* parent = window();
    // Filled once the sheet exists, for the dismissal hooks the sheets are made with.
    auto made = std::make_shared<QPointer<QWidget>>();
    auto dismissed = [guard, which, made] {
        // Does nothing until `made` is filled. The pointer is shared because the hook is copied
        // into a sheet before that sheet exists, and the QPointer inside does not keep the widget
        // alive.
        if (guard && *made) guard->sheetClosedByUser(which, made->data());
    };
    QDialog* dialog = nullptr;
    switch (which) {
    case Sheet::signIn: {
        auto* holder = new AccountWindowSheet(
            [guard] { return !guard || guard->model_->signInSheetAllowsInteractiveDismissal(); }, dismissed, parent);
        AccountWindowSources window;
        window.viewModel = model;
        window.main = &main_;
        window.onCancel = dismissed;
        window.openExternalURL = widgets_.openExternalURL;
        window.copySecret = widgets_.copySecret;
        holder->setContent(makeAccountWindow(std::move(window)));
        *made = holder;
        // Shown with show(), since this is a plain widget without a dialog's open(). It returns
        // here and skips the dialog steps at the end.
        holder->show();
        return holder;
    }
    case Sheet::masterPassword:
        dialog = new MasterPasswordSheet(masterPasswordSheetModels(model), main_, dismissed, parent);
        break;
    case Sheet::addSecretKey:
        // The sheet holds its screen's model through the view model, which its hooks call back into.
        dialog = new AddSecretKeySheet(std::shared_ptr<AccountMasterPasswordModel>(model, &model->masterPassword()),
                                       main_, dismissed, parent);
        break;
    case Sheet::secretKeyReveal: {
        const auto revealed = model->secretKey().revealedSecretKey.get();
        if (!revealed) return nullptr;
        if (!widgets_.screenMonitor) {
            // The model refuses a reveal without the monitor; a key here anyway is dropped.
            paneLog().error("A revealed Secret Key has no screen monitor to show under: it is not shown");
            // Telling the model ends its wish for the sheet; otherwise the next refresh would come
            // back here and log again.
            model_->sheetDismissed(which);
            return nullptr;
        }
        // Remembered so that reconcileSheets() can tell a later reveal from this one.
        revealedKeyID_ = revealed->id;
        auto* reveal = new SecretKeyRevealSheet(*revealed, *widgets_.screenMonitor, main_, widgets_.copySecret, dismissed,
                                                parent);
        dialog = reveal;
        break;
    }
    case Sheet::deleteAccount:
        // This form of shared_ptr points at the deletion model but shares ownership of the whole
        // view model. The sheet thus keeps the owner alive for as long as it uses the part.
        dialog = new AccountDeletionSheet(std::shared_ptr<AccountDeletionModel>(model, &model->deletion()), main_,
                                          dismissed, parent);
        break;
    case Sheet::reauth: {
        // The kind is read when the sheet is made; a later change from code to password comes
        // through the signal below.
        if (model_->reauthSheetKind() == AccountSyncPaneModel::ReauthSheetKind::passwordless) {
            auto* codeSheet = new PasswordlessReauthSheet(std::shared_ptr<AccountReauthModel>(model, &model->reauth()),
                                                          main_, parent);
            // The account has a master password after all: the master password sheet takes over.
            connect(codeSheet, &PasswordlessReauthSheet::masterPasswordRequired, this, [guard, codeSheet] {
                if (!guard) return;
                auto found = guard->sheets_.find(Sheet::reauth);
                // Ignores a request from a code sheet that is no longer the recorded one.
                if (found == guard->sheets_.end() || found->second.data() != codeSheet) return;
                // closeSheet() does not report a dismissal, so the model still waits for the
                // reauthentication while the sheets are swapped. If the old sheet finishes late,
                // its pointer does not match the new entry.
                guard->closeSheet(Sheet::reauth);
                const std::shared_ptr<AccountViewModel> vm = guard->model_->viewModel();
                auto* passwordSheet = new MasterPasswordReauthSheet(
                    std::shared_ptr<AccountReauthModel>(vm, &vm->reauth()), guard->main_, guard->window());
                guard->sheets_[Sheet::reauth] = passwordSheet;
                // Guards against a finished signal that arrives when the sheet is already
                // destroyed.
                QPointer<QWidget> replaced(passwordSheet);
                connect(passwordSheet, &QDialog::finished, guard.data(), [guard, replaced](int) {
                    if (guard && replaced) guard->sheetClosedByUser(Sheet::reauth, replaced.data());
                });
                passwordSheet->setWindowModality(Qt::WindowModal);
                passwordSheet->open();
            });
            dialog = codeSheet;
        } else {
            dialog = new MasterPasswordReauthSheet(std::shared_ptr<AccountReauthModel>(model, &model->reauth()), main_,
                                                   parent);
        }
        // These two close themselves once no action waits; either way the pane is told.
        connect(dialog, &QDialog::finished, this, [dismissed](int) { dismissed(); });
        break;
    }
    case Sheet::webDAV: return nullptr; // the settings window's Advanced section holds it
    }
    *made = dialog;
    // `made` is filled by now, so the dismissal hook can name the sheet. open() returns at once,
    // and the sheet's outcome arrives later through that hook.
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return dialog;
}

} // namespace velmora
