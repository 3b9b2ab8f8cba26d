#pragma once

#include "app/design/views/SettingsComponents.hpp"
#include "platform/runtime/Subscription.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <memory>
#include <vector>

class QComboBox;
class QVBoxLayout;

namespace velmora {

class AdminPolicyManager;
class AuditLogExporter;
class AuditQuickExportModel;
class Clock;
class DesignLabel;
class EnterpriseDashboardModel;
class EnterprisePolicyManager;
class Executor;
class Uuid;
struct AdminPolicy;

// The Enterprise tab: the administrator dashboard over the policy managers and the audit
// exporter, in five sections ("Organization", "Members & Roles", "Admin Policy", "Audit Logs",
// "Single Sign-On"). Every switch and the level picker store and apply the local policy at once;
// the tab redraws when the policy, its resolution or the exporter publish a change.
class EnhancedAdminDashboardView : public SettingsForm {
    Q_OBJECT
public:
    struct Sources {
        Executor* main = nullptr;
        AdminPolicyManager* adminPolicy = nullptr;
        EnterprisePolicyManager* enterprisePolicy = nullptr;
        // The managed policy read now.
        std::function<std::optional<AdminPolicy>()> managedPolicy;
        const Clock* clock = nullptr;
        std::shared_ptr<AuditLogExporter> exporter;
        std::function<std::optional<Uuid>()> organizationId;
        // Shows a file in the file manager; false when it could not be asked.
        // Asks the file manager to show the file; `shown` once it has answered (main thread).
        std::function<void(const std::filesystem::path&, std::function<void(bool shown)>)> revealInFileManager;
    };

    // Throws std::invalid_argument without the main executor, the policy managers or the exporter.
    explicit EnhancedAdminDashboardView(Sources sources, QWidget* parent = nullptr);
    ~EnhancedAdminDashboardView() override;

    EnterpriseDashboardModel& model() { return *model_; }

    // Re-reads every service and redraws the dynamic rows.
    void refresh();

private:
    SettingsSection* makeOverviewSection();
    SettingsSection* makeRolesSection();
    SettingsSection* makePolicySection();
    SettingsSection* makeAuditSection();
    SettingsSection* makeSingleSignOnSection();
    void refreshOverview();
    void refreshPolicy();
    void refreshAudit();
    void openExportSheet();
    void startQuickExport();

    Sources sources_;
    std::unique_ptr<EnterpriseDashboardModel> model_;
    std::shared_ptr<AuditQuickExportModel> quickExport_;
    std::vector<Subscription> watches_;
    QVBoxLayout* overviewRows_ = nullptr;
    QWidget* resolvedBox_ = nullptr;
    DesignLabel* resolvedSource_ = nullptr;
    DesignLabel* resolvedAt_ = nullptr;
    // Beside "Apply Policy Now": what the last press did.
    DesignLabel* applyOutcome_ = nullptr;
    QWidget* resolvedOrganizationRow_ = nullptr;
    DesignLabel* resolvedOrganization_ = nullptr;
    std::vector<SettingsToggleRow*> switches_;
    SettingsToggleRow* overridesSwitch_ = nullptr;
    QComboBox* levelPicker_ = nullptr;
    QWidget* managedWarning_ = nullptr;
    QVBoxLayout* auditRows_ = nullptr;
};

} // namespace velmora
