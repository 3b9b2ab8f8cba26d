#pragma once

#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <QPointer>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace velmora {

class BrandProminentButton;
class Clock;
class DesignLabel;
class Executor;
class InvitationCardView;
class JoinPinboardModel;
class PermissionsPreviewView;
class PinboardTileView;
class ProcessingOverlayView;

// The join-pinboard window's content over its model: the code-entry screen
// (the code or link field, the pending invitations, "Cancel" and "Continue")
// and the invitation screen (the pinboard's card, the password when the
// pinboard asks for one, the permissions, "Back" and "Join Pinboard"). A
// service call under way lays the processing overlay over both; a failure
// shows the "Error" alert. What any control shows comes from the model.
//
// When the content first comes on screen it tells the model, which submits a
// prefilled code once. The model's tasks run on `main`.
class JoinPinboardView : public QWidget {
    Q_OBJECT
public:
    JoinPinboardView(std::shared_ptr<JoinPinboardModel> model, Executor& main, const Clock& clock,
                     QWidget* parent = nullptr);
    ~JoinPinboardView() override;

    JoinPinboardModel& model() const { return *model_; }

    // The controls, for the window's host and its tests.
    QLineEdit* codeField() const { return codeField_; }
    QPushButton* cancelButton() const { return cancelButton_; }
    QPushButton* continueButton() const;
    InvitationCardView* pendingInvitations() const { return pendingList_; }
    QWidget* pendingSection() const { return pendingSection_; }
    QWidget* invitationScreen() const { return detailsScreen_; }
    QWidget* tokenScreen() const { return tokenScreen_; }
    QLineEdit* passwordField() const { return passwordField_; }
    QToolButton* passwordToggle() const { return passwordToggle_; }
    QWidget* passwordSection() const { return passwordSection_; }
    QPushButton* backButton() const { return backButton_; }
    QPushButton* joinButton() const;
    PermissionsPreviewView* permissions() const { return permissions_; }
    ProcessingOverlayView* overlay() const { return overlay_; }
    // The "Error" alert while it is up.
    QMessageBox* errorAlert() const;

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildTokenScreen();
    QWidget* buildDetailsScreen();
    void scheduleRefresh();
    void refresh();
    void refreshAlert();
    void start(Task<void> task);

    std::shared_ptr<JoinPinboardModel> model_;
    Executor& main_;
    const Clock& clock_;
    ObservationToken subscription_;
    bool refreshScheduled_ = false;

    QStackedWidget* screens_ = nullptr;
    QWidget* tokenScreen_ = nullptr;
    QLineEdit* codeField_ = nullptr;
    QWidget* pendingSection_ = nullptr;
    InvitationCardView* pendingList_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    BrandProminentButton* continueButton_ = nullptr;

    QWidget* detailsScreen_ = nullptr;
    PinboardTileView* tile_ = nullptr;
    DesignLabel* nameLabel_ = nullptr;
    DesignLabel* descriptionLabel_ = nullptr;
    DesignLabel* invitedByLabel_ = nullptr;
    DesignLabel* memberCountLabel_ = nullptr;
    DesignLabel* roleLabel_ = nullptr;
    QWidget* passwordSection_ = nullptr;
    QLineEdit* passwordField_ = nullptr;
    QToolButton* passwordToggle_ = nullptr;
    PermissionsPreviewView* permissions_ = nullptr;
    DesignLabel* alreadyMemberNote_ = nullptr;
    QPushButton* backButton_ = nullptr;
    BrandProminentButton* joinButton_ = nullptr;

    ProcessingOverlayView* overlay_ = nullptr;
    QPointer<QMessageBox> alert_;
};

} // namespace velmora
