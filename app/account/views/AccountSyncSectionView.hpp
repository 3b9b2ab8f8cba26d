#pragma once

#include "app/account/AccountSyncSectionContent.hpp"
#include "app/design/views/SettingsComponents.hpp"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QPushButton;

namespace velmora {

class BrandLinkButton;
class DesignLabel;
class SettingsChoiceRow;
class SettingsHelpText;
class SymbolView;
class SyncIssuesBlock;

// The "Sync" section of the Account & Sync pane: the choice as a group of radio rows, and under
// it what the content says stands there (a status line, the status row with "Sync Now", its
// failure detail and the sync issues, or the first-run wish). It draws only what it is handed
// and reports presses; the choice itself is the pane's.
class AccountSyncSectionView : public SettingsSection {
    Q_OBJECT
public:
    explicit AccountSyncSectionView(QWidget* parent = nullptr);

    // Shows `content`; the same content as last time changes nothing.
    void display(const AccountSyncSectionContent::Content& content);

    std::function<void(AccountSyncChoice::Row)> onChoose;
    std::function<void()> onSyncNow;
    std::function<void()> onWithdrawFirstRunWish;
    std::function<void(const std::string& itemID, SyncIssuesDisclosure::RowAction)> onIssueAction;
    std::function<void(bool open)> onIssuesToggled;

    // The parts, for the pane's tests.
    const std::vector<SettingsChoiceRow*>& choiceRows() const { return choiceRows_; }
    SettingsChoiceRow* choiceRow(AccountSyncChoice::Row row) const;
    QWidget* belowRow() const { return below_; }
    QWidget* lineView() const { return line_; }
    SymbolView* lineSymbol() const { return lineSymbol_; }
    SettingsHelpText* lineText() const { return lineText_; }
    QWidget* statusView() const { return status_; }
    SymbolView* statusSymbol() const { return statusSymbol_; }
    DesignLabel* statusText() const { return statusText_; }
    BrandLinkButton* syncNowButton() const { return syncNow_; }
    SettingsHelpText* failureDetail() const { return detail_; }
    SyncIssuesBlock* issuesBlock() const { return issues_; }
    QWidget* firstRunView() const { return firstRun_; }
    SettingsHelpText* firstRunText() const { return firstRunText_; }
    BrandLinkButton* withdrawButton() const { return withdraw_; }

protected:
    // Up and Down move the keyboard between the enabled rows of the choice, as in a radio group.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showRows(const std::vector<AccountSyncChoice::ChoiceRow>& rows);
    void showStatusRow(const AccountSyncChoice::StatusRow& row,
                       const std::optional<AccountSyncSectionContent::Issues>& issues);

    QWidget* choices_;
    std::vector<SettingsChoiceRow*> choiceRows_;
    std::vector<AccountSyncChoice::ChoiceRow> shownRows_;
    QWidget* below_;
    QWidget* line_;
    SymbolView* lineSymbol_;
    SettingsHelpText* lineText_;
    QWidget* status_;
    SymbolView* statusSymbol_;
    DesignLabel* statusText_;
    BrandLinkButton* syncNow_;
    SettingsHelpText* detail_;
    SyncIssuesBlock* issues_;
    QWidget* firstRun_;
    SymbolView* firstRunSymbol_;
    SettingsHelpText* firstRunText_;
    BrandLinkButton* withdraw_;
    std::optional<AccountSyncSectionContent::Content> shown_;
};

} // namespace velmora
