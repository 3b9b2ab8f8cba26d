#pragma once

#include "platform/runtime/Subscription.hpp"

#include <QWidget>

#include <memory>
#include <vector>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velmora {

class ClipboardItemsListView;
class ClipboardPopupFooter;
class ClipboardPopupViewModel;
class ClipboardSearchBar;
class Executor;
class KeyboardNavSearchField;
class NotificationCenter;
class PopupActionOverlay;
class PopupBannerFrame;
class PopupConstraintsPassMonitor;
class PopupEmptyStateView;
class PopupRootModel;
class UserDefaults;

// The popup's root view: the list column from top to bottom — the banner
// slot, the search row, the title row, the list zone (the clip list, or the
// empty state that stands in its place), the reachability row and the footer.
// It draws what its root model and the popup's view model say, hands the
// user's keys to the root model before any control sees them, and redraws
// when either changes. Built once with the panel; lives as long as it.
class VelmoraClipboardPopup final : public QWidget {
    Q_OBJECT
public:
    // The root's accessibility identifier; its parts are "velmora-popup." + name.
    static constexpr const char* identifier = "velmoraClipboardPopup";

    // `settings` keeps the search help's tip state; it must outlive the popup.
    VelmoraClipboardPopup(ClipboardPopupViewModel& viewModel, std::unique_ptr<PopupRootModel> root, Executor& main,
                          NotificationCenter& center, UserDefaults& settings, QWidget* parent = nullptr);
    ~VelmoraClipboardPopup() override;

    PopupRootModel& rootModel() const { return *root_; }
    KeyboardNavSearchField* searchField() const { return searchField_; }
    QListView* listView() const;
    ClipboardItemsListView* itemsList() const { return list_; }
    PopupBannerFrame* bannerFrame() const { return banner_; }
    PopupEmptyStateView* emptyStateView() const { return emptyState_; }
    // menus: the action panel and the right-click menu over the content
    PopupActionOverlay* actionOverlay() const { return actionOverlay_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildSearchRow(NotificationCenter& center, UserDefaults& settings);
    QWidget* buildTitleRow();
    QWidget* buildListZone(Executor& main);
    QWidget* buildReachabilityRow();
    QWidget* divider();
    void observe(Executor& main);
    // Re-reads the models into the widgets.
    void refresh();
    void restyle();
    void refreshBanner();
    void refreshListZone();
    void refreshListInputs();
    // menus
    void installMenus(Executor& main);
    PopupActionOverlay* actionOverlay_ = nullptr;
    std::unique_ptr<PopupConstraintsPassMonitor> layoutPasses_;

    ClipboardPopupViewModel& viewModel_;
    std::unique_ptr<PopupRootModel> root_;
    QWidget* bannerSlot_ = nullptr;
    PopupBannerFrame* banner_ = nullptr;
    ClipboardSearchBar* searchBar_ = nullptr;
    KeyboardNavSearchField* searchField_ = nullptr;
    QLabel* countBadge_ = nullptr;
    QStackedWidget* listZone_ = nullptr;
    ClipboardItemsListView* list_ = nullptr;
    PopupEmptyStateView* emptyState_ = nullptr;
    QWidget* reachabilityRow_ = nullptr;
    QWidget* reachabilityDivider_ = nullptr;
    QLabel* reachabilityNote_ = nullptr;
    QPushButton* showMore_ = nullptr;
    ClipboardPopupFooter* footer_ = nullptr;
    std::vector<Subscription> subscriptions_;
};

} // namespace velmora
