/*
 * Turns the rule list into rows, menus and accessibility actions, and sends the user's changes
 * back to it. Reads take a fresh copy of the rules, so positions and limits reflect the list at
 * that moment. Changes to the list go through onMain(), which runs them at once on the main
 * executor or posts them there. Editing takes another path: request() stores a draft under a new
 * id and then tells the view's handler. The automatic-sorting switch lives apart from the rules,
 * in the user defaults.
 */
#include "app/settings/CategoryRulesSectionModel.hpp"

#include "app/intelligence/categories/CategoryNames.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/categories/CategoryRuleList.hpp"
#include "app/search/Calendar.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Executor.hpp"

#include <algorithm>

namespace velmora {

namespace {

bool sectionRuleHasId(const std::vector<CategoryRule>& rules, const Uuid& id) {
    return std::any_of(rules.begin(), rules.end(), [&](const CategoryRule& rule) { return rule.id == id; });
}

// Gives the rule's place in evaluation order, 0 being the top. Nothing is found for a rule deleted
// since the caller obtained it, and the callers then offer no move.
std::optional<std::size_t> sectionIndexOf(const std::vector<CategoryRule>& rules, const Uuid& id) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (rules[i].id == id) return i;
    }
    return std::nullopt;
}

} // namespace

CategoryRulesSectionModel::CategoryRulesSectionModel(Executor& main, UserDefaults& defaults, CategoryRuleList& rules,
                                                     CategoryOrganizationCoordinator& coordinator)
    : main_(main), defaults_(defaults), rules_(rules), coordinator_(coordinator) {}

bool CategoryRulesSectionModel::aiOrganizationEnabled() const {
    const std::string key(aiOrganizationKey);
    // Absence has to be tested separately, because a bool alone cannot tell a setting that was
    // never stored from one switched off.
    if (!defaults_.objectForKey(key)) return aiOrganizationDefault;
    return defaults_.boolForKey(key);
}

void CategoryRulesSectionModel::setAiOrganizationEnabled(bool enabled) {
    defaults_.set(std::string(aiOrganizationKey), enabled);
}

std::vector<CategoryRule> CategoryRulesSectionModel::rules() const { return rules_.rules.get(); }

bool CategoryRulesSectionModel::showsFooter() const { return rules().size() >= 2; }

bool CategoryRulesSectionModel::showsEmptyState() const { return rules().empty(); }

std::string CategoryRulesSectionModel::enabledCapHelp() {
    return std::to_string(CategoryNames::maxEnabledRules) + " rules are on, the most that run. Switch one off first.";
}

// Works only from its arguments, so `all` and `atEnabledCap` should describe the same state of the
// list. The limit does not affect the rule's stored state, only whether its switch can be used.
CategoryRulesSectionModel::Row CategoryRulesSectionModel::row(const CategoryRule& rule,
                                                              const std::vector<CategoryRule>& all,
                                                              bool atEnabledCap, const Calendar& calendar) {
    Row row;
    row.rule = rule;
    row.title = rule.name + " → " + rule.category;
    row.summary = CategoryRule::summary(rule.query, calendar);
    row.switchIsOn = rule.isEnabled;
    // At the limit a running rule can still be switched off, which is how room is made; only rules
    // that are off get locked, and they show the help text about the limit.
    row.switchIsEnabled = rule.isEnabled || !atEnabledCap;
    row.switchHelp = row.switchIsEnabled ? std::string(switchHelpWhileAvailable) : enabledCapHelp();
    row.switchAccessibleLabel = "Enable rule " + rule.name;
    row.actionsLabel = "Actions for rule " + rule.name;
    row.actionsIdentifier = "general.category-rule-actions-" + rule.id.uuidString();
    row.canReorder = all.size() > 1;
    const std::optional<std::size_t> index = sectionIndexOf(all, rule.id);
    // In a list of three, index 0 can only move down, index 1 both ways and index 2 only up. A
    // missing rule has no index and can do neither.
    row.canMoveUp = index && *index > 0;
    row.canMoveDown = index && *index + 1 < all.size();
    return row;
}

std::vector<CategoryRulesSectionModel::Row> CategoryRulesSectionModel::rows(const Calendar& calendar) const {
    // One copy serves all rows, so their move flags agree with each other. Each row searches that
    // copy for its own index, so the work grows with the square of the number of rules.
    const std::vector<CategoryRule> all = rules();
    const bool atCap = rules_.isAtEnabledCap();
    std::vector<Row> result;
    result.reserve(all.size());
    for (const CategoryRule& rule : all) result.push_back(row(rule, all, atCap, calendar));
    return result;
}

// A single rule gets three items: Edit, a divider and Delete. From two rules on there are six,
// with the moves in a group of their own; a move that is impossible at the edge is shown disabled
// instead of left out.
std::vector<CategoryRulesSectionModel::MenuItem> CategoryRulesSectionModel::menuItems(
    const CategoryRule& rule, const std::vector<CategoryRule>& all) {
    std::vector<MenuItem> items;
    items.push_back({MenuAction::edit, "Edit…", "pencil", true, false});
    if (all.size() >= 2) {
        const std::optional<std::size_t> index = sectionIndexOf(all, rule.id);
        // A default MenuItem has no action, which is what makes it a divider.
        items.push_back({});
        items.push_back({MenuAction::moveUp, "Move Up", "arrow.up", index && *index > 0, false});
        items.push_back({MenuAction::moveDown, "Move Down", "arrow.down", index && *index + 1 < all.size(), false});
    }
    items.push_back({});
    items.push_back({MenuAction::remove, "Delete", "trash", true, true});
    return items;
}

std::vector<CategoryRulesSectionModel::MenuItem> CategoryRulesSectionModel::menuItems(
    const CategoryRule& rule) const {
    return menuItems(rule, rules());
}

std::vector<CategoryRulesSectionModel::AccessibilityAction> CategoryRulesSectionModel::accessibilityActions(
    const CategoryRule& rule) const {
    std::vector<AccessibilityAction> actions = {{MenuAction::edit, "Edit rule " + rule.name},
                                                {MenuAction::remove, "Delete rule " + rule.name}};
    // Unlike the menu, which disables an impossible move, this leaves it out, and it asks the list
    // itself instead of a copy.
    if (rules_.canMoveUp(rule)) actions.push_back({MenuAction::moveUp, "Move rule " + rule.name + " up"});
    if (rules_.canMoveDown(rule)) actions.push_back({MenuAction::moveDown, "Move rule " + rule.name + " down"});
    return actions;
}

// Work may finish before this returns or still be waiting afterwards, so callers cannot rely on
// the list having changed. Already being on the main executor is judged by Executor::current(),
// not by the thread.
void CategoryRulesSectionModel::onMain(std::function<void()> work) {
    if (Executor::current() == &main_) {
        work();
        return;
    }
    main_.post(std::move(work));
}

void CategoryRulesSectionModel::perform(MenuAction action, const CategoryRule& rule) {
    // The posted work captures the list and a copy of the rule, not `this` or the caller's
    // reference, so it does not depend on this model or the row still existing. The list itself
    // must outlive the work.
    CategoryRuleList& list = rules_;
    switch (action) {
    case MenuAction::edit:
        requestEdit(rule);
        return;
    case MenuAction::moveUp:
        onMain([&list, rule] { list.moveUp(rule); });
        return;
    case MenuAction::moveDown:
        onMain([&list, rule] { list.moveDown(rule); });
        return;
    case MenuAction::remove:
        onMain([&list, rule] { list.remove(rule); });
        return;
    }
}

void CategoryRulesSectionModel::setEnabled(const CategoryRule& rule, bool enabled) {
    CategoryRuleList& list = rules_;
    // Only the id travels, so the list applies the switch to the rule as it stands when the work
    // runs, not to the row's older copy.
    onMain([&list, id = rule.id, enabled] { list.setEnabled(enabled, id); });
}

bool CategoryRulesSectionModel::drop(const std::vector<std::string>& texts, const CategoryRule& target) {
    if (texts.empty()) return false;
    const std::optional<Uuid> dragged = Uuid::parse(texts.front());
    // Text that is not an id, and a rule dropped on itself, are turned down before the list is
    // read.
    if (!dragged || *dragged == target.id) return false;
    const std::vector<CategoryRule> all = rules();
    // Any text may happen to be a well-formed id, and the target row may be out of date, so both
    // must be in the list now. True means the drop was accepted; a posted move may still be
    // pending.
    if (!sectionRuleHasId(all, *dragged) || !sectionRuleHasId(all, target.id)) return false;
    CategoryRuleList& list = rules_;
    onMain([&list, from = *dragged, onto = target.id] { list.moveRule(from, onto); });
    return true;
}

CategoryRuleDraft CategoryRulesSectionModel::newRuleDraft() const {
    CategoryRuleDraft draft;
    const std::vector<std::string> assignable = coordinator_.actionAffordances().assignableCategories;
    // front() on an empty vector is undefined, hence the check; the empty destination is left for
    // the editor to deal with.
    draft.destinationCategory = assignable.empty() ? std::string() : assignable.front();
    return draft;
}

void CategoryRulesSectionModel::request(CategoryRuleDraft draft) {
    // Stored before the handler runs, so ruleEditor() already answers with the new request inside
    // it. A request still open is replaced. The handler's argument refers to the stored value, so
    // it must not be used after dismissEditor() or another request.
    ruleEditor_ = RuleEditorRequest{Uuid::random(), std::move(draft)};
    if (onEditorRequest_) onEditorRequest_(*ruleEditor_);
}

void CategoryRulesSectionModel::requestNewRule() { request(newRuleDraft()); }

void CategoryRulesSectionModel::requestEdit(const CategoryRule& rule) { request(editDraft(rule)); }

} // namespace velmora
