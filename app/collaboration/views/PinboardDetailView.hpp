#pragma once

#include "app/collaboration/PinboardBinding.hpp"
#include "app/collaboration/PinboardDetailModel.hpp"
#include "platform/foundation/ObservationToken.hpp"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListView;
class QMenu;
class QMessageBox;
class QModelIndex;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace velmora {

class ActivityListModel;
class DesignLabel;
class PinboardSettingsSheet;
class SharedItemListModel;
class SymbolView;

// The sheets of other windows the detail view opens, each given the view as parent and the
// pinboard's id (its upper-case UUID text). A hook left empty makes its control say that it is
// not available.
struct PinboardDetailHooks {
    std::function<void(QWidget* parent, const std::string& pinboardID)> openMemberManagement;
    std::function<void(QWidget* parent, const std::string& pinboardID)> openShare;
};

// The detail column of the pinboard browser: the toolbar (search, activity feed, members,
// share, settings and the menu), the header with the access badge, the statistics, the
// members active now and the Filter and Sort pickers, then the pinboard's clips (loading,
// empty or the list with its selection toolbar) and, on request, the activity sidebar.
//
// Everything shown comes from a PinboardDetailModel; the widget re-reads it on the turn after
// each change. The pinboard is reached through a binding that `rebind` can point at another
// pinboard: the view stays, with its search, pickers, selection and sidebar, and no new load
// starts. The content loads once, when the view first comes on screen.
class PinboardDetailView : public QWidget {
    Q_OBJECT
public:
    // Throws std::invalid_argument when a source the model needs is missing.
    PinboardDetailView(PinboardDetailModel::Sources sources, PinboardBinding pinboard, PinboardDetailHooks hooks = {},
                       QWidget* parent = nullptr);
    ~PinboardDetailView() override;

    // Shows another pinboard (or the same one, edited) in place.
    void rebind(PinboardBinding pinboard);

    PinboardDetailModel& model() const { return *model_; }
    // The subtitle the window of the view shows under the pinboard's name.
    QString windowSubtitle() const { return windowSubtitle_; }
    // The context menu of the listed clip at `row` (not shown); empty for no row.
    QMenu* itemContextMenu(int row);
    QListView* itemList() const { return itemList_; }
    QListView* activityList() const { return activityList_; }
    PinboardSettingsSheet* settingsSheet() const { return settingsSheet_; }
    QMessageBox* errorAlert() const { return errorAlert_; }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* makeToolbar();
    QWidget* makeHeader();
    QWidget* makeBody();
    QWidget* makeContentPages();
    QWidget* makeSidebar();

    void scheduleRefresh();
    void refresh();
    void refreshHeader();
    void refreshToolbar();
    void refreshContent();
    void refreshSidebar();
    void refreshAlert();
    void placeSelectionToolbar();
    void takeSelectionFromList();
    void putSelectionIntoList();

    void pressToolbar(PinboardDetailModel::ToolbarButton::Kind kind);
    void openSettingsSheet();
    void showNotice(const std::string& text);
    void start(Task<void> task);

    PinboardDetailModel::Sources sources_;
    std::shared_ptr<PinboardBinding> current_;
    PinboardDetailHooks hooks_;
    std::shared_ptr<PinboardDetailModel> model_;
    ObservationToken observation_;
    bool refreshPending_ = false;
    bool loaded_ = false;
    bool syncingSelection_ = false;
    QString windowSubtitle_;
    // What the menu and the avatar row were last built from.
    std::optional<std::vector<PinboardDetailModel::MenuItem>> shownMenu_;
    std::optional<PinboardDetailModel::ActiveMembersStrip> shownStrip_;

    // Toolbar.
    QLineEdit* search_ = nullptr;
    QToolButton* activityButton_ = nullptr;
    QToolButton* membersButton_ = nullptr;
    QToolButton* shareButton_ = nullptr;
    QToolButton* settingsButton_ = nullptr;
    QToolButton* menuButton_ = nullptr;
    QMenu* menu_ = nullptr;

    // Header.
    QWidget* iconTile_ = nullptr;
    DesignLabel* name_ = nullptr;
    QWidget* badge_ = nullptr;
    SymbolView* badgeSymbol_ = nullptr;
    DesignLabel* badgeLabel_ = nullptr;
    DesignLabel* description_ = nullptr;
    DesignLabel* modified_ = nullptr;
    DesignLabel* synced_ = nullptr;
    std::vector<QWidget*> statTiles_;
    QWidget* activeStrip_ = nullptr;
    DesignLabel* activeCount_ = nullptr;
    QWidget* avatarRow_ = nullptr;
    QComboBox* filter_ = nullptr;
    QComboBox* sort_ = nullptr;
    QWidget* noticeRow_ = nullptr;
    DesignLabel* notice_ = nullptr;

    // Body.
    QStackedWidget* contentPages_ = nullptr;
    QWidget* loadingPage_ = nullptr;
    QWidget* emptyPage_ = nullptr;
    QWidget* listPage_ = nullptr;
    QWidget* addContent_ = nullptr;
    QListView* itemList_ = nullptr;
    SharedItemListModel* items_ = nullptr;
    QWidget* selectionToolbar_ = nullptr;
    DesignLabel* selectionCount_ = nullptr;
    QWidget* selectionCopy_ = nullptr;
    QWidget* selectionDelete_ = nullptr;
    QWidget* sidebarDivider_ = nullptr;
    QWidget* sidebar_ = nullptr;
    QListView* activityList_ = nullptr;
    ActivityListModel* activities_ = nullptr;

    QPointer<PinboardSettingsSheet> settingsSheet_;
    QPointer<QMessageBox> errorAlert_;
};

// For the browser's detail column: a PinboardDetailView of the binding's pinboard.
QWidget* makePinboardDetailView(QWidget* parent, PinboardBinding pinboard, PinboardDetailModel::Sources sources,
                                PinboardDetailHooks hooks = {});
// Points a view made by makePinboardDetailView at another pinboard; false for any other widget.
bool rebindPinboardDetailView(QWidget* detail, PinboardBinding pinboard);

} // namespace velmora
