#pragma once

#include "app/collaboration/AccountDetailsModel.hpp"

#include <QDialog>

#include <memory>
#include <vector>

class QPushButton;

namespace velmora {

class DesignLabel;
class SettingsEmptyState;
class SettingsForm;

// The collaboration account sheet: "Profile" (name, e-mail address, user id) and "Statistics"
// (member since, owned and shared pinboards) of its manager's current user, titled "Account
// Details" with "Done". Without a current user it shows nothing: no form, title or "Done" (the
// sheet then closes with Escape or its window's close button). It follows the manager's changes.
class AccountDetailsView : public QDialog {
    Q_OBJECT
public:
    // `sources.dismiss` is replaced: "Done" closes this sheet.
    explicit AccountDetailsView(AccountDetailsModel::Sources sources, QWidget* parent = nullptr);
    ~AccountDetailsView() override;

    AccountDetailsModel& model() const { return *model_; }
    // What is shown now: the form, its title and "Done", and each row's value by its label.
    bool showsForm() const;
    // Shown in the form's place while there is no current user.
    SettingsEmptyState* emptyState() const { return empty_; }
    DesignLabel* titleLabel() const { return title_; }
    QPushButton* doneButton() const { return done_; }
    QString valueOf(const QString& label) const;

private:
    void scheduleRefresh();
    void refresh();

    std::unique_ptr<AccountDetailsModel> model_;
    ObservationToken watch_;
    bool refreshQueued_ = false;
    QWidget* header_;
    DesignLabel* title_;
    QPushButton* done_;
    SettingsForm* form_;
    QWidget* emptyHolder_;
    SettingsEmptyState* empty_;
    std::vector<std::pair<QString, DesignLabel*>> values_;
};

} // namespace velmora
