#pragma once

#include "app/settings/SettingsSidebarModel.hpp"

#include <QWidget>

#include <memory>

class QLineEdit;
class QListView;
class QStackedWidget;

namespace velmora {

class SettingsEmptyState;
class SettingsResultListModel;
class SettingsTabListModel;
class SettingsWindowModel;

// The settings window's left column: the search field on top and, below it, the tabs in their
// groups or, while the user searches, the matching settings with where each lives. Choosing a tab
// selects its pane; choosing a result (a click, the arrow keys, or Return in the field for the
// first one) opens it. Ctrl+F puts the insertion point in the search field from anywhere in the
// window. The rows of both lists carry their identifiers under `identifierRole`
// ("settings.general-tab", "settings.search-result-0", …).
class SettingsSidebar : public QWidget {
    Q_OBJECT
public:
    static constexpr int identifierRole = Qt::UserRole + 1;
    static constexpr int sidebarWidth = 240;

    explicit SettingsSidebar(SettingsWindowModel& window, QWidget* parent = nullptr);
    ~SettingsSidebar() override;

    // Reads the window's search entries and selection again (the window appeared).
    void refresh();
    // Highlights the selected tab in the tab list.
    void showSelectedTab();

    SettingsSidebarModel& model() { return *model_; }
    QLineEdit* searchField() const { return searchField_; }
    QListView* tabList() const { return tabList_; }
    QListView* resultList() const { return resultList_; }
    SettingsEmptyState* emptyView() const { return emptyView_; }
    bool showsResults() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void queryEdited(const QString& text);
    void showResults();
    void showChosenResult();
    void tabPicked();
    void resultPicked();

    SettingsWindowModel& window_;
    std::unique_ptr<SettingsSidebarModel> model_;
    QLineEdit* searchField_;
    QStackedWidget* lists_;
    QListView* tabList_;
    SettingsTabListModel* tabRows_ = nullptr;
    QWidget* resultPage_;
    QStackedWidget* resultPages_;
    QWidget* emptyPage_;
    QListView* resultList_;
    SettingsResultListModel* resultRows_;
    SettingsEmptyState* emptyView_ = nullptr;
    bool updating_ = false;
};

} // namespace velmora
