// The popup's action panel and right-click menu: the overlay that shows
// them over the content, the run loop their timings end on, the layout pass
// count, and reopening the menu on a row when a right press lands beside it.

#include "app/popup/PopupActionsPane.hpp"
#include "app/popup/PopupPanes.hpp"
#include "app/popup/list/ClipboardItemsList.hpp"
#include "app/popup/list/ClipboardItemsListSections.hpp"
#include "app/popup/list/PopupActionTiming.hpp"
#include "app/popup/menus/PopupConstraintsPassMonitor.hpp"
#include "app/popup/views/ClipboardItemsListView.hpp"
#include "app/popup/views/PopupActionOverlay.hpp"
#include "app/popup/views/PopupItemsListModel.hpp"
#include "app/popup/views/QtPopupRunLoop.hpp"
#include "app/popup/views/VelmoraClipboardPopup.hpp"

#include <QApplication>
#include <QEvent>

#include <chrono>

namespace velmora {

namespace {

double menusUptimeSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Counts each time Qt lays the popup out.
class MenusLayoutPassWatcher final : public QObject {
public:
    MenusLayoutPassWatcher(PopupConstraintsPassMonitor& monitor, QObject* parent) : QObject(parent), monitor_(monitor) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::LayoutRequest) monitor_.notePass();
        return false;
    }

private:
    PopupConstraintsPassMonitor& monitor_;
};

} // namespace

void VelmoraClipboardPopup::installMenus(Executor& main) {
    auto runLoop = std::make_shared<QtPopupRunLoop>();
    panes_.actions.useRunLoop(runLoop);
    panes_.actions.doubleClickInterval() = [] { return QApplication::doubleClickInterval() / 1000.0; };

    layoutPasses_ = std::make_unique<PopupConstraintsPassMonitor>(runLoop);
    installEventFilter(new MenusLayoutPassWatcher(*layoutPasses_, this));

    actionOverlay_ = new PopupActionOverlay(panes_, main, runLoop, this);
    actionOverlay_->uptimeNow = menusUptimeSeconds;
    actionOverlay_->onSecondaryPressBeneath = [this](PopupPoint point) {
        if (list_ == nullptr || !list_->isVisible() || list_->itemsModel() == nullptr) return;
        const QPoint inViewport =
            list_->viewport()->mapFrom(window(), QPoint(static_cast<int>(point.x), static_cast<int>(point.y)));
        if (!list_->viewport()->rect().contains(inViewport)) return;
        const int row = list_->entryAt(inViewport);
        const ClipboardItemsListEntry* entry = list_->itemsModel()->entryAt(row);
        if (entry == nullptr || entry->kind != ClipboardItemsListEntry::Kind::row) return;
        // The clip the row showed when drawn, wherever the display list holds it now.
        const std::string* shownID = list_->itemsModel()->clipIDAt(row);
        if (shownID == nullptr) return;
        PopupActionTiming::pendingClickUptime = menusUptimeSeconds();
        list_->list().rightClick(*shownID, point);
    };
}

} // namespace velmora
