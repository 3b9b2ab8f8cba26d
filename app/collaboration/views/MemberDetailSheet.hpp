#pragma once

#include "platform/foundation/ObservationToken.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>

class QComboBox;
class QMessageBox;
class QPushButton;
class QVBoxLayout;

namespace velmora {

class DesignLabel;
class Executor;
class MemberDetailModel;
class SettingsSection;
class VLSpinner;

// "Member Details": who the member is, the role picker with what the picked role may do, and
// "Save Role" while another role is picked for a member who is not the owner. A saved role closes
// the sheet; a refused one shows "Unable to Update Role" with the service's reason.
class MemberDetailSheet : public QDialog {
    Q_OBJECT
public:
    // The model's dismiss must close this sheet (MemberManagementSheet builds it so).
    MemberDetailSheet(Executor& main, std::shared_ptr<MemberDetailModel> model, QWidget* parent = nullptr);
    ~MemberDetailSheet() override;

    const MemberDetailModel& model() const { return *model_; }
    DesignLabel* userIdLabel() const { return userId_; }
    DesignLabel* joinedLabel() const { return joined_; }
    DesignLabel* statusLabel() const { return status_; }
    QComboBox* rolePicker() const { return role_; }
    DesignLabel* roleDescriptionLabel() const { return description_; }
    // The labels of the listed permissions, in order.
    QStringList permissionLabels() const;
    QWidget* saveSection() const { return saveSection_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* closeButton() const { return close_; }
    QMessageBox* alert() const { return alert_; }

private:
    void scheduleRefresh();
    void refresh();

    Executor& main_;
    std::shared_ptr<MemberDetailModel> model_;
    ObservationToken changes_;
    bool refreshQueued_ = false;
    DesignLabel* userId_ = nullptr;
    DesignLabel* joined_ = nullptr;
    DesignLabel* status_ = nullptr;
    QComboBox* role_ = nullptr;
    DesignLabel* description_ = nullptr;
    SettingsSection* permissions_ = nullptr;
    QVBoxLayout* permissionRows_ = nullptr;
    QWidget* permissionList_ = nullptr;
    QWidget* saveSection_ = nullptr;
    QPushButton* save_ = nullptr;
    VLSpinner* spinner_ = nullptr;
    QPushButton* close_ = nullptr;
    QPointer<QMessageBox> alert_;
};

} // namespace velmora
