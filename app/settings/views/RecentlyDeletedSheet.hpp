#pragma once

#include "app/settings/RemovalSheetsHistory.hpp"

#include <QDialog>

#include <functional>
#include <memory>

class QMessageBox;
class QPushButton;
class QTableView;

namespace velmora {

class Executor;
class RecentlyDeletedSheetModel;
class RecentlyDeletedTableModel;
class SettingsBodyText;
class SettingsEmptyState;
class UserDefaults;

// The sheet in which the user looks into Recently Deleted and restores clips, erases some at
// once or empties the bin. A thin view over a RecentlyDeletedSheetModel built for this showing:
// the table follows the manager's bin, the Preview column reads only the rows on screen and
// forgets those that scroll away, the notice says what a restore left behind. "Done", Return
// and Escape close it. Window-modal over its parent's window.
class RecentlyDeletedSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 560;
    static constexpr int minimumHeight = 360;

    // `onDone` runs when the user closes the sheet with "Done" (the pane passes none).
    RecentlyDeletedSheet(RemovalSheetsHistory history, Executor& main, UserDefaults& defaults,
                         QWidget* parent = nullptr, std::function<void()> onDone = {});
    ~RecentlyDeletedSheet() override;

    RecentlyDeletedSheetModel& model() const { return *model_; }
    QTableView* table() const { return table_; }
    RecentlyDeletedTableModel* tableModel() const { return tableModel_; }
    SettingsEmptyState* emptyState() const { return empty_; }
    SettingsBodyText* noticeLabel() const { return notice_; }
    QPushButton* restoreButton() const { return restore_; }
    QPushButton* deleteNowButton() const { return deleteNow_; }
    QPushButton* emptyButton() const { return emptyBinButton_; }
    QPushButton* doneButton() const { return done_; }
    // The erase confirmation while it is open, else null.
    QMessageBox* eraseConfirmation() const { return confirmation_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    void reloadRows();
    void selectionChangedInTable();
    void showSelectionInTable();
    void updateVisiblePreviews();
    void askToErase();

    std::unique_ptr<RecentlyDeletedSheetModel> model_;
    std::function<void()> onDone_;
    RecentlyDeletedTableModel* tableModel_ = nullptr;
    QTableView* table_ = nullptr;
    SettingsEmptyState* empty_ = nullptr;
    SettingsBodyText* notice_ = nullptr;
    QPushButton* restore_ = nullptr;
    QPushButton* deleteNow_ = nullptr;
    QPushButton* emptyBinButton_ = nullptr;
    QPushButton* done_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
    bool applyingSelection_ = false;
};

} // namespace velmora
