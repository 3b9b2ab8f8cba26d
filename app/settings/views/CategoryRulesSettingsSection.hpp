#pragma once

#include "app/design/views/SettingsComponents.hpp"
#include "platform/runtime/Subscription.hpp"

#include <QPointer>

#include <memory>

class QPushButton;
class QVBoxLayout;

namespace velmora {

class CategoryOrganizationCoordinator;
class CategoryRuleEditorSheet;
class CategoryRuleList;
class CategoryRuleRow;
class CategoryRulesSectionModel;
class Executor;
class SettingsEmptyState;
class SettingsHelpText;
class SettingsToggleRow;
class UserDefaults;

// The General pane's "Categories" section: the automatic-sorting switch, the category rules in
// the order they are tried (rebuilt whenever the list publishes), the empty state, "Add Rule…",
// and the rule editor, which the section opens itself as a window-modal sheet, a new one for
// every request.
class CategoryRulesSettingsSection : public SettingsSection {
    Q_OBJECT
public:
    struct Sources {
        Executor* main = nullptr;
        UserDefaults* defaults = nullptr;
        CategoryRuleList* rules = nullptr;
        CategoryOrganizationCoordinator* coordinator = nullptr;
    };

    // Every source is required: without one the section says it is unavailable instead.
    explicit CategoryRulesSettingsSection(Sources sources, QWidget* parent = nullptr);
    ~CategoryRulesSettingsSection() override;

    // Null when a source was missing.
    CategoryRulesSectionModel* model() const { return model_.get(); }
    SettingsToggleRow* sortingToggle() const { return toggle_; }
    QWidget* rulesList() const { return list_; }
    SettingsEmptyState* emptyState() const { return empty_; }
    QPushButton* addButton() const { return add_; }
    QList<CategoryRuleRow*> ruleRows() const;
    SettingsHelpText* footerText() const { return footerText_; }
    // The editor on screen, if any.
    CategoryRuleEditorSheet* editor() const;
    // Re-reads the rules now (it also happens whenever the list publishes).
    void rebuild();

private:
    void presentEditor();

    Sources sources_;
    std::unique_ptr<CategoryRulesSectionModel> model_;
    SettingsToggleRow* toggle_ = nullptr;
    QWidget* list_ = nullptr;
    QVBoxLayout* listLayout_ = nullptr;
    SettingsEmptyState* empty_ = nullptr;
    QPushButton* add_ = nullptr;
    SettingsHelpText* footerText_ = nullptr;
    QPointer<CategoryRuleEditorSheet> editor_;
    Subscription rulesSubscription_;
};

} // namespace velmora
