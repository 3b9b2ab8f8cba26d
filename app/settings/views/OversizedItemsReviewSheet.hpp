#pragma once

#include "app/settings/RemovalSheetsHistory.hpp"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QMessageBox;
class QPushButton;
class QTableView;

namespace velmora {

class DesignLabel;
class Executor;
class OversizedItemsReviewModel;
class OversizedItemsTableModel;
class SettingsBodyText;
class SettingsHelpText;
class UserDefaults;

// The review of large stored items: the items of the history's storage review, largest first,
// which the user selects and deletes after a confirmation that says where the content goes.
// Pinned items and snippets are listed but never stay selected. A thin view over an
// OversizedItemsReviewModel built for this showing; it follows the storage review
// and closes itself when a deletion leaves nothing to list. "Done" and Escape close it, except
// while a deletion runs. Window-modal over its parent's window.
class OversizedItemsReviewSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int minimumWidth = 520;
    static constexpr int minimumHeight = 420;
    using Announce = std::function<void(const std::string& text, int priority)>;

    // `announce` posts accessibility announcements (none: the protection notice is only shown,
    // and that is logged); `onDone` runs when the user presses "Done" (the pane passes none).
    OversizedItemsReviewSheet(RemovalSheetsHistory history, Executor& main, UserDefaults& defaults,
                              QWidget* parent = nullptr, Announce announce = {}, std::function<void()> onDone = {});
    ~OversizedItemsReviewSheet() override;

    OversizedItemsReviewModel& model() const { return *model_; }
    QTableView* table() const { return table_; }
    OversizedItemsTableModel* tableModel() const { return tableModel_; }
    SettingsBodyText* headerLabel() const { return header_; }
    SettingsHelpText* durableNotice() const { return durableNotice_; }
    SettingsHelpText* refusalLabel() const { return refusal_; }
    QLabel* selectionSummaryLabel() const;
    QPushButton* doneButton() const { return done_; }
    QPushButton* deleteButton() const { return delete_; }
    // The delete confirmation while it is open, else null.
    QMessageBox* deleteConfirmation() const { return confirmation_; }

public slots:
    // Escape and the window's close: refused while a deletion runs.
    void reject() override;

private:
    void build();
    void refresh();
    void selectionChangedInTable();
    void showSelectionInTable();
    void askToDelete();

    std::unique_ptr<OversizedItemsReviewModel> model_;
    std::function<void()> onDone_;
    OversizedItemsTableModel* tableModel_ = nullptr;
    QTableView* table_ = nullptr;
    SettingsBodyText* header_ = nullptr;
    SettingsHelpText* durableNotice_ = nullptr;
    SettingsHelpText* refusal_ = nullptr;
    SettingsBodyText* emptySummary_ = nullptr;
    DesignLabel* summary_ = nullptr;
    QPushButton* done_ = nullptr;
    QPushButton* delete_ = nullptr;
    QMessageBox* confirmation_ = nullptr;
    bool applyingSelection_ = false;
};

} // namespace velmora
