#pragma once

#include "app/collaboration/SharedPinboard.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

class QComboBox;
class QLineEdit;
class QMessageBox;
class QPlainTextEdit;
class QPushButton;

namespace velmora {

class CollaborationManager;
class DesignLabel;
class Executor;
class InviteMemberModel;
class VLSpinner;

// "Invite Member": the address, the role picker, the personal message, what the picked role may
// do, and "Send Invitation", which hands the invitation to the collaboration manager. The outcome
// shows in an alert; a sent invitation's "OK" closes the sheet, a failed one's keeps the input.
class InviteMemberSheet : public QDialog {
    Q_OBJECT
public:
    // The model's dismiss closes this sheet; build it with make().
    InviteMemberSheet(Executor& main, std::shared_ptr<InviteMemberModel> model, QWidget* parent = nullptr);
    ~InviteMemberSheet() override;

    // A sheet over its own model for `pinboard`; it deletes itself once closed.
    static InviteMemberSheet* make(Executor& main, const SharedPinboard& pinboard, CollaborationManager* manager,
                                   QWidget* parent);

    const InviteMemberModel& model() const { return *model_; }
    QLineEdit* emailField() const { return email_; }
    QComboBox* rolePicker() const { return role_; }
    QPlainTextEdit* messageField() const { return message_; }
    DesignLabel* rolePermissionsLabel() const { return permissions_; }
    QPushButton* sendButton() const { return send_; }
    QPushButton* closeButton() const { return close_; }
    // The alert up now, if any.
    QMessageBox* alert() const { return alert_; }

private:
    void scheduleRefresh();
    void refresh();
    void send();

    Executor& main_;
    std::shared_ptr<InviteMemberModel> model_;
    ObservationToken changes_;
    bool refreshQueued_ = false;
    QLineEdit* email_ = nullptr;
    QComboBox* role_ = nullptr;
    QPlainTextEdit* message_ = nullptr;
    DesignLabel* permissions_ = nullptr;
    QPushButton* send_ = nullptr;
    VLSpinner* spinner_ = nullptr;
    QPushButton* close_ = nullptr;
    QPointer<QMessageBox> alert_;
};

} // namespace velmora
