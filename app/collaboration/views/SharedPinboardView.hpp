#pragma once

#include "app/collaboration/PinboardBinding.hpp"
#include "app/collaboration/PinboardBrowserSheet.hpp"
#include "app/collaboration/PinboardRowContent.hpp"
#include "app/collaboration/SharedPinboardModel.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/foundation/Uuid.hpp"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace velmora {

class InvitationManager;
class InvitationRowModel;
class PinboardSidebarDelegate;
class PinboardSidebarListModel;
class PinboardWelcomeView;
class SymbolView;
class VLSpinner;

// The windows the browser opens but does not build itself; the shell wires them. A hook left
// empty is not silent: the control that would open it shows a notice that it is not available.
struct SharedPinboardViewHooks {
    // Whoever opened a sheet calls this once the sheet has closed.
    using Closed = std::function<void()>;

    // The detail column's widget for the selected pinboard, made once, the first time a
    // pinboard is selected; it reads and edits the pinboard through `binding`.
    std::function<QWidget*(QWidget* parent, PinboardBinding binding)> makeDetail;
    // The selection moved to another pinboard: the same detail widget stays in place and now
    // shows the pinboard `binding` yields. Empty: the detail widget is made anew for it.
    std::function<void(QWidget* detail, PinboardBinding binding)> rebindDetail;
    // The create-pinboard sheet.
    std::function<void(QWidget* parent, Closed closed)> openCreatePinboard;
    // The join sheet, with no prefilled token; it reports the joined pinboard's id to `joined`.
    std::function<void(QWidget* parent, std::function<void(const Uuid& pinboardID)> joined, Closed closed)>
        openJoinPinboard;
    std::function<void(QWidget* parent, Closed closed)> openCollaborationSettings;
    // The collaboration introduction, which the browser opens by itself while collaboration is off.
    std::function<void(QWidget* parent, Closed closed)> openCollaborationOnboarding;
    // A pinboard row's "Share" and "Manage Members".
    std::function<void(QWidget* parent, const Uuid& pinboardID)> openShare;
    std::function<void(QWidget* parent, const Uuid& pinboardID)> openMemberManagement;
};

// The shared pinboards browser: a split view with the sidebar (search field, the "Filter" and
// "Sort" pickers, one list holding the sections "My Pinboards", "Shared with Me" and "Pending
// Invitations", and the status line) and the detail column (the selected pinboard's detail
// widget, or the welcome view while nothing is selected), with the toolbar menu. Everything it
// shows comes from its SharedPinboardModel, which it observes; each time it comes on screen it
// runs the model's appearance task (one sync, the initial pinboard, the introduction).
//
// Main thread only; the model's executor is the main executor.
class SharedPinboardView final : public QWidget {
    Q_OBJECT
public:
    // Throws std::invalid_argument as the model does for a missing source.
    SharedPinboardView(SharedPinboardModel::Sources sources, std::optional<Uuid> initialPinboardID,
                       SharedPinboardViewHooks hooks, QWidget* parent = nullptr);
    ~SharedPinboardView() override;

    SharedPinboardModel& model() { return *model_; }

    // The parts, for the shell's wiring and for tests.
    QLineEdit* searchField() const { return search_; }
    QComboBox* filterPicker() const { return filter_; }
    QComboBox* sortPicker() const { return sort_; }
    QListView* list() const { return list_; }
    PinboardSidebarListModel* listModel() const { return listModel_; }
    PinboardSidebarDelegate* listDelegate() const { return delegate_; }
    QToolButton* menuButton() const { return menuButton_; }
    QMenu* toolbarMenu() const { return toolbarMenu_; }
    PinboardWelcomeView* welcomeView() const { return welcome_; }
    // The hook's detail widget; null until a pinboard was first selected.
    QWidget* detailWidget() const { return detail_; }
    bool showsWelcome() const;
    // The notice of a control whose window is not available (hidden while there is none).
    QLabel* notice() const { return noticeText_; }
    QLabel* statusText() const { return statusText_; }
    QLabel* lastSyncText() const { return lastSyncText_; }
    // The "Error" alert up now, if any.
    QMessageBox* errorAlert() const { return errorAlert_; }

    // The context menu of a pinboard row (null for other rows); the caller owns it.
    QMenu* makeRowMenu(int row);
    // What a click on an invitation row's "Accept" (true) or "Decline" does.
    void answerInvitation(int row, bool accept);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildSidebar();
    QWidget* buildDetailColumn();
    void scheduleRefresh();
    void refresh();
    void refreshList();
    void refreshStatus();
    void refreshDetail();
    void presentSheets();
    void present(PinboardBrowserSheet sheet);
    void sheetClosed(PinboardBrowserSheet sheet);
    void showNotice(const std::string& text);
    void showError(const std::string& message, std::function<void()> dismissed);
    void chooseRowEntry(const SharedPinboard& pinboard, PinboardRowContent::MenuEntry::Kind kind);
    void invitationRowChanged(const std::shared_ptr<InvitationRowModel>& row);
    void updateSpinner();
    void listSelectionChanged();

    Executor* main_;
    InvitationManager* invitations_;
    SharedPinboardViewHooks hooks_;
    std::unique_ptr<SharedPinboardModel> model_;
    ObservationToken modelChanges_;
    bool refreshQueued_ = false;
    bool syncingSelection_ = false;
    std::array<bool, 4> presented_{};

    QLineEdit* search_ = nullptr;
    QComboBox* filter_ = nullptr;
    QComboBox* sort_ = nullptr;
    QListView* list_ = nullptr;
    PinboardSidebarListModel* listModel_ = nullptr;
    PinboardSidebarDelegate* delegate_ = nullptr;
    VLSpinner* statusSpinner_ = nullptr;
    SymbolView* statusSymbol_ = nullptr;
    QLabel* statusText_ = nullptr;
    QLabel* lastSyncText_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* toolbarMenu_ = nullptr;
    QWidget* noticeBar_ = nullptr;
    QLabel* noticeText_ = nullptr;
    QStackedWidget* detailStack_ = nullptr;
    PinboardWelcomeView* welcome_ = nullptr;
    QWidget* detailHost_ = nullptr;
    QWidget* detailMissing_ = nullptr;
    QWidget* detail_ = nullptr;
    std::optional<Uuid> boundPinboardId_;
    QTimer* spinnerTimer_ = nullptr;
    QTimer* clockTimer_ = nullptr;
    int spinnerPhase_ = 0;
    QPointer<QMessageBox> errorAlert_;
};

} // namespace velmora
