#pragma once

#include "app/collaboration/SharePinboardModel.hpp"
#include "app/collaboration/SharedPinboard.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

class QDateEdit;
class QListView;
class QMessageBox;
class QPushButton;
class QToolButton;

namespace velmora {

class Clock;
class CollaborationManager;
class DesignLabel;
class Executor;
class ShareListModel;
class ShareRowDelegate;
class VLSpinner;
class VLSwitch;

// "Share Pinboard": the pinboard's name and item count, the next link's options (editing,
// expiry day), "Share Link" (a new link each time, copied concealed at once), the six-digit share
// code to copy, "Show QR Code", and the pinboard's active links with a trash button each. A copy
// that does not reach the clipboard and an action this build lacks say so under the buttons.
class ShareSheet : public QDialog {
    Q_OBJECT
public:
    struct Sources {
        Executor* main = nullptr; // required
        CollaborationManager* collaborationManager = nullptr;
        const Clock* clock = nullptr; // required
        // The concealed copy (the clipboard manager's copyToClipboard, answering whether it wrote).
        SharePinboardModel::CopyText copy;
        SharePinboardModel::DrawBelow draw;
    };

    // Throws std::invalid_argument without a main executor or a clock.
    ShareSheet(Sources sources, SharedPinboard pinboard, QWidget* parent = nullptr);
    ~ShareSheet() override;

    const SharePinboardModel& model() const { return *model_; }
    DesignLabel* nameLabel() const { return name_; }
    DesignLabel* itemCountLabel() const { return count_; }
    DesignLabel* descriptionLabel() const { return description_; }
    VLSwitch* allowEditSwitch() const { return allowEdit_; }
    QDateEdit* expiryPicker() const { return expiry_; }
    QPushButton* shareLinkButton() const { return shareLink_; }
    QPushButton* copyCodeButton() const { return copyCode_; }
    QPushButton* qrCodeButton() const { return qrCode_; }
    QWidget* notice() const { return notice_; }
    DesignLabel* noticeText() const { return noticeText_; }
    QToolButton* noticeClose() const { return noticeClose_; }
    QWidget* activeSharesSection() const { return sharesCard_; }
    QListView* activeSharesList() const { return shares_; }
    ShareListModel* activeShareRows() const { return rows_; }
    QPushButton* cancelButton() const { return cancel_; }
    QMessageBox* alert() const { return alert_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void scheduleRefresh();
    void refresh();
    void start(Task<void> task);
    void revoke(int row);

    Sources sources_;
    std::shared_ptr<SharePinboardModel> model_;
    ObservationToken changes_;
    bool refreshQueued_ = false;
    DesignLabel* name_ = nullptr;
    DesignLabel* count_ = nullptr;
    DesignLabel* description_ = nullptr;
    VLSwitch* allowEdit_ = nullptr;
    QDateEdit* expiry_ = nullptr;
    QPushButton* shareLink_ = nullptr;
    VLSpinner* spinner_ = nullptr;
    QPushButton* copyCode_ = nullptr;
    QPushButton* qrCode_ = nullptr;
    QWidget* notice_ = nullptr;
    DesignLabel* noticeText_ = nullptr;
    QToolButton* noticeClose_ = nullptr;
    QWidget* sharesCard_ = nullptr;
    QListView* shares_ = nullptr;
    ShareListModel* rows_ = nullptr;
    ShareRowDelegate* delegate_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPointer<QMessageBox> alert_;
};

// Opens the share sheet of the pinboard with this id, as the collaboration manager holds it.
// Without a manager, or when it holds no such pinboard, an "Error" alert says "Pinboard not
// found" over `parent` and nothing else opens (answer: none).
ShareSheet* openShareSheet(QWidget* parent, ShareSheet::Sources sources, const std::string& pinboardID);

} // namespace velmora
