#pragma once

#include "app/collaboration/CollaborationSettingsModel.hpp"
#include "platform/foundation/Dates.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace velmora {

class AccountDetailsView;
class Clock;
class CollaborationManagerFactory;
class CollaborationManagerProtocol;
class DesignLabel;
class Executor;
class SettingsRow;
class SymbolView;
class UserDefaults;
class VLSwitch;

// What the settings sheet opens that belongs to other windows.
struct CollaborationSettingsHooks {
    // Makes the page "Security Audit Log" pushes (the sheet owns it once pushed). Empty: the link
    // says that the log cannot be opened from here.
    std::function<QWidget*()> makeSecurityAuditPage;
};

// The collaboration settings sheet: a navigation stack whose root is the form "Collaboration
// Settings" (Account, Notifications, Default Settings, Privacy & Security, Data Management, Sync
// Status) with "Done", and the pages it pushes (privacy, the audit log, encryption, sync errors).
// It presents the account sheet and the deletion confirmation. Every text, count and state comes
// from `CollaborationSettingsModel`, which owns the sheet's manager; the sheet follows its changes.
// A control with nothing behind it in this version says so in a notice under it.
class CollaborationSettingsView : public QWidget {
    Q_OBJECT
public:
    struct Collaborators {
        Executor* main = nullptr;
        const Clock* clock = nullptr;
        UserDefaults* defaults = nullptr;
        CollaborationManagerProtocol* containerManager = nullptr;
        const CollaborationManagerFactory* managers = nullptr;
        // The account sheet's "Member Since"; a plain ISO 8601 text when none.
        std::function<std::string(Date)> formatDateTime{};
    };

    // Throws std::invalid_argument naming a missing collaborator.
    explicit CollaborationSettingsView(Collaborators collaborators, CollaborationSettingsHooks hooks = {},
                                       QWidget* parent = nullptr);
    ~CollaborationSettingsView() override;

    CollaborationSettingsModel& model() const { return *model_; }

    // The navigation stack: the page on top, its title, and the pages pushed over the form.
    QWidget* currentPage() const;
    QString currentTitle() const;
    int depth() const;
    QPushButton* backButton() const { return back_; }
    QPushButton* doneButton() const { return done_; }
    void popPage();

    // The account sheet and the deletion confirmation while they are up.
    AccountDetailsView* accountDetails() const;
    QMessageBox* deleteConfirmation() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* buildForm();
    void pushPage(QWidget* page, const QString& title);
    void openLink(CollaborationSettingsModel::Page page);
    void showNotice(DesignLabel* notice, CollaborationSettingsModel::UnavailableAction action);
    void scheduleRefresh();
    void refresh();
    void presentAccountDetails();
    void presentDeleteConfirmation();

    Collaborators collaborators_;
    CollaborationSettingsHooks hooks_;
    std::unique_ptr<CollaborationSettingsModel> model_;
    ObservationToken watch_;
    bool refreshQueued_ = false;
    QTimer* clockTick_ = nullptr;

    QPushButton* back_ = nullptr;
    DesignLabel* title_ = nullptr;
    QPushButton* done_ = nullptr;
    QStackedWidget* stack_ = nullptr;
    std::vector<QString> titles_;

    // Account
    QWidget* userRow_ = nullptr;
    DesignLabel* userName_ = nullptr;
    DesignLabel* userEmail_ = nullptr;
    SymbolView* status_ = nullptr;
    QPushButton* accountDetailsButton_ = nullptr;
    QPushButton* setUpButton_ = nullptr;
    DesignLabel* accountNotice_ = nullptr;
    // Notifications
    VLSwitch* notificationsEnabled_ = nullptr;
    QWidget* kinds_ = nullptr;
    std::vector<VLSwitch*> kindSwitches_;
    // Default Settings
    QComboBox* defaultRole_ = nullptr;
    VLSwitch* autoAccept_ = nullptr;
    VLSwitch* shareByDefault_ = nullptr;
    QLineEdit* memberLimit_ = nullptr;
    // Privacy & Security
    DesignLabel* privacyNotice_ = nullptr;
    // Data Management
    SettingsRow* totalPinboards_ = nullptr;
    SettingsRow* activeInvitations_ = nullptr;
    QPushButton* export_ = nullptr;
    QPushButton* deleteAll_ = nullptr;
    DesignLabel* dataNotice_ = nullptr;
    // Sync Status
    SettingsRow* lastSync_ = nullptr;
    QWidget* syncingRow_ = nullptr;
    QPushButton* syncNow_ = nullptr;
    QPushButton* syncErrors_ = nullptr;

    QPointer<AccountDetailsView> accountDetails_;
    QPointer<QMessageBox> confirmation_;
};

} // namespace velmora
