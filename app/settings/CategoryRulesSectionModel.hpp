#pragma once

#include "app/intelligence/categories/CategoryRule.hpp"
#include "app/intelligence/categories/CategoryRuleDraft.hpp"
#include "platform/foundation/Uuid.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class Calendar;
class CategoryOrganizationCoordinator;
class CategoryRuleList;
class Executor;
class UserDefaults;

// What the General pane's "Categories" section shows and does: the automatic-sorting switch,
// one row per category rule in evaluation order (its title, summary, switch and menu), the
// empty state, the footer about the order, drops of one rule onto another, and the request
// that opens the rule editor. Everything it shows is read from the rule list at the time of
// asking; the section holds nothing but the open editor request.
//
// Main thread only. The rule list refuses work that does not run as the main executor's own,
// so every change made here is handed to the main executor (run at once when already there).
class CategoryRulesSectionModel {
public:
    static constexpr std::string_view title = "Categories";
    static constexpr std::string_view footerText =
        "Rules run from the top, and the first that matches files the copy. Drag a rule, or choose Move Up or "
        "Move Down from its menu, to change the order.";
    static constexpr std::string_view aiOrganizationKey = "aiOrganizationEnabled";
    static constexpr bool aiOrganizationDefault = true;
    static constexpr std::string_view aiToggleTitle = "Sort clips into categories automatically";
    static constexpr std::string_view aiToggleSubtitle =
        "Files non-secret text clips into categories like Code, Links, and Notes by their shape and keywords, or "
        "with a local model server when one is set up. Manual categories and Category Rules always stay active.";
    static constexpr std::string_view emptySymbol = "folder.badge.gearshape";
    static constexpr std::string_view emptyHeadline = "No category rules yet";
    static constexpr std::string_view emptyCaption =
        "Add a rule to file matching copies into a category as they come in.";
    static constexpr std::string_view addRuleTitle = "Add Rule…";
    static constexpr std::string_view switchHelpWhileAvailable = "Stop applying this rule without deleting it";

    // One rule as its row shows it.
    struct Row {
        CategoryRule rule{};
        // name " → " category.
        std::string title{};
        std::string summary{};
        bool switchIsOn = false;
        // False while the rule is off and the list is at the enabled-rule limit.
        bool switchIsEnabled = true;
        std::string switchHelp{};
        std::string switchAccessibleLabel{};
        std::string actionsLabel{};
        std::string actionsIdentifier{};
        // Dragging and dropping: only while the list holds more than one rule.
        bool canReorder = false;
        bool canMoveUp = false;
        bool canMoveDown = false;

        bool operator==(const Row&) const = default;
    };

    enum class MenuAction { edit, moveUp, moveDown, remove };
    // One item of a rule's menu; a divider has no action.
    struct MenuItem {
        std::optional<MenuAction> action{};
        std::string title{};
        std::string symbol{};
        bool isEnabled = true;
        bool isDestructive = false;

        bool isDivider() const { return !action.has_value(); }
        bool operator==(const MenuItem&) const = default;
    };

    // A named accessibility action of a row.
    struct AccessibilityAction {
        MenuAction action = MenuAction::edit;
        std::string name{};
        bool operator==(const AccessibilityAction&) const = default;
    };

    // The open editor: a fresh id for every request, so each presentation starts from its draft.
    struct RuleEditorRequest {
        Uuid id = Uuid::random();
        CategoryRuleDraft draft{};
    };

    CategoryRulesSectionModel(Executor& main, UserDefaults& defaults, CategoryRuleList& rules,
                              CategoryOrganizationCoordinator& coordinator);

    // The stored setting; absent reads as on.
    bool aiOrganizationEnabled() const;
    void setAiOrganizationEnabled(bool enabled);

    std::vector<CategoryRule> rules() const;
    bool showsFooter() const;
    bool showsEmptyState() const;
    std::vector<Row> rows(const Calendar& calendar) const;
    static Row row(const CategoryRule& rule, const std::vector<CategoryRule>& all, bool atEnabledCap,
                   const Calendar& calendar);
    // The same list for the actions menu and the context menu.
    std::vector<MenuItem> menuItems(const CategoryRule& rule) const;
    static std::vector<MenuItem> menuItems(const CategoryRule& rule, const std::vector<CategoryRule>& all);
    std::vector<AccessibilityAction> accessibilityActions(const CategoryRule& rule) const;
    static std::string enabledCapHelp();

    // Runs a menu item: edit opens the editor on the rule; the rest go to the list.
    void perform(MenuAction action, const CategoryRule& rule);
    void setEnabled(const CategoryRule& rule, bool enabled);
    // A drop of texts onto `target`'s row: taken (and the rule moved) only when the first text is
    // the id of another rule of the list.
    bool drop(const std::vector<std::string>& texts, const CategoryRule& target);

    // The draft of "Add Rule…": nothing filled in, sizes at 10 KB, on, filed into the first
    // category a rule can file into (none: empty).
    CategoryRuleDraft newRuleDraft() const;
    static CategoryRuleDraft editDraft(const CategoryRule& rule) { return CategoryRuleDraft(rule); }

    const std::optional<RuleEditorRequest>& ruleEditor() const { return ruleEditor_; }
    void requestNewRule();
    void requestEdit(const CategoryRule& rule);
    void dismissEditor() { ruleEditor_.reset(); }
    // Called after each new request (the view presents the editor there).
    void setEditorRequestHandler(std::function<void(const RuleEditorRequest&)> handler) {
        onEditorRequest_ = std::move(handler);
    }

private:
    void onMain(std::function<void()> work);
    void request(CategoryRuleDraft draft);

    Executor& main_;
    UserDefaults& defaults_;
    CategoryRuleList& rules_;
    CategoryOrganizationCoordinator& coordinator_;
    std::optional<RuleEditorRequest> ruleEditor_{};
    std::function<void(const RuleEditorRequest&)> onEditorRequest_{};
};

} // namespace velmora
