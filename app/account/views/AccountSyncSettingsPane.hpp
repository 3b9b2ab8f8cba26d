#pragma once

#include "app/account/AccountSyncPaneModel.hpp"
#include "app/account/SyncIssuesDisclosure.hpp"
#include "app/security/secrets/SecretRedactionPolicy.hpp"
#include "app/account/views/RecoveryKitView.hpp"
#include "app/design/views/SettingsComponents.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <set>
#include <memory>
#include <optional>
#include <string>

class QDialog;

class QTimer;

namespace velmora {

class AccountDevicesSectionView;
class AccountIdentitySectionView;
class AccountSyncRetirementNoticeView;
class AccountSyncSectionView;
class DesignLabel;
class SettingsHelpText;
class ScreenObservationMonitor;

// The Account & Sync tab of the settings window: the account's identity, its devices, the iCloud
// removal notice and the sync choice, drawn from AccountSyncPaneModel, with every confirmation
// and sheet the sections ask for. The settings window appends its "Advanced" section below. The
// pane is made anew each time its tab is selected, and with it the account view model.
class AccountSyncSettingsPane : public SettingsForm {
    Q_OBJECT
public:
    // What the sheets and the sync issues need of the application.
    struct Widgets {
        // Shown over a revealed Secret Key; none: the reveal sheet can't open and says so.
        ScreenObservationMonitor* screenMonitor = nullptr;
        // The concealed, self-clearing copy of key material; none: a copy says it could not.
        RecoveryKitView::CopySecret copySecret{};
        // Opens the account website's pages; none: the desktop's browser.
        std::function<void(const std::string&)> openExternalURL{};
        // Where the sync issues' clips are found (the history and the clips excluded from sync,
        // read at each drawing, and how secrets show), and what a row's menu does.
        struct IssueHistory {
            const ClipHistory::ClipList* loaded = nullptr;
            const HistoryRowList* unloaded = nullptr;
            const std::set<std::string>* excluded = nullptr;
            SecretRedactionPolicy redactionPolicy = SecretRedactionPolicy::redactPreview;
        };
        std::function<IssueHistory()> issueHistory{};
        std::function<void(const std::string& id, SyncIssuesDisclosure::RowAction action)> performIssueAction{};
        // Called when the history the issue rows read changes; the pane redraws.
        std::function<std::function<void()>(std::function<void()> changed)> watchHistory{};
    };

    AccountSyncSettingsPane(AccountSyncPaneModel::Sources sources, Widgets widgets, QWidget* parent = nullptr);
    ~AccountSyncSettingsPane() override;

    AccountSyncPaneModel& model() { return *model_; }
    AccountIdentitySectionView* identitySection() const { return identity_; }
    AccountDevicesSectionView* devicesSection() const { return devices_; }
    AccountSyncSectionView* syncSection() const { return sync_; }
    // The sheet of `sheet` while it is up.
    QWidget* sheet(AccountSyncPaneModel::Sheet sheet) const;
    QMessageBox* confirmationBox() const { return confirmation_.data(); }

    // Draws the pane again now (it redraws itself after each change).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleRefresh();
    // A new failure under the status row is scrolled into view once the layout has placed it.
    void bringNewFailureIntoView();
    void scrollFailureIntoView();
    void reconcileConfirmation();
    void reconcileSheets();
    QWidget* makeSheet(AccountSyncPaneModel::Sheet sheet);
    void closeSheet(AccountSyncPaneModel::Sheet sheet);
    void sheetClosedByUser(AccountSyncPaneModel::Sheet sheet, QWidget* which);

    std::unique_ptr<AccountSyncPaneModel> model_;
    Widgets widgets_;
    Executor& main_;
    AccountIdentitySectionView* identity_ = nullptr;
    SettingsSection* unreachable_ = nullptr;
    AccountDevicesSectionView* devices_ = nullptr;
    AccountSyncRetirementNoticeView* notice_ = nullptr;
    AccountSyncSectionView* sync_ = nullptr;
    SettingsHelpText* syncNotice_ = nullptr;
    QTimer* clock_ = nullptr;
    std::map<AccountSyncPaneModel::Sheet, QPointer<QWidget>> sheets_;
    std::string revealedKeyID_;
    QPointer<QMessageBox> confirmation_;
    std::optional<AccountSyncPaneModel::Confirmation> confirmationShown_;
    bool issuesOpen_ = false;
    // The failure the status row shows, once it has been brought into view; empty: none.
    QString failureInView_;
    // Where the pane was scrolled to bring that failure into view; while it stays there, what
    // comes in above the failure (the device list) does not push it out of view.
    std::optional<int> failureScrolledTo_;
    bool refreshPending_ = false;
    std::function<void()> stopWatchingHistory_;
};

} // namespace velmora
