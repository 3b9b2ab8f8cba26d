/*
 * Checks what the rules section shows and how its actions reach the rule list: rows, menus,
 * accessibility actions, drops, editor requests and the sorting switch. Changes to rules are
 * posted to the manual executor, so a test has to call queue.runUntilIdle() before it can see
 * them. After that it fetches rules by index again, since moves and deletions shift the positions.
 * Editor requests take no such detour and can be read from ruleEditor() at once.
 */
#include "app/settings/CategoryRulesSectionModel.hpp"

#include "app/search/Calendar.hpp"
#include "tests/app/settings_categories/CategoriesSettingsTestSupport.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Action = CategoryRulesSectionModel::MenuAction;

class CategoryRulesSection : public testing::CategoriesSettingsFixture {
public:
    // The base fixture is built first, so the list, defaults and coordinator exist when they are
    // bound here; the model is also destroyed before them.
    CategoryRulesSectionModel model{queue, *defaults, *list, *coordinator};
    std::shared_ptr<const Calendar> calendar = Calendar::current();

    // Returns a copy, which stays usable after the list changes. at() throws on a bad index
    // instead of reading past the end.
    CategoryRule ruleAt(std::size_t index) const { return list->rules.get().at(index); }
    // The menu as "title[enabled]" words, dividers as "|".
    std::vector<std::string> menuWords(const CategoryRule& rule) const {
        std::vector<std::string> words;
        for (const auto& item : model.menuItems(rule)) {
            words.push_back(item.isDivider() ? "|" : item.title + (item.isEnabled ? "" : "[off]"));
        }
        return words;
    }
};

TEST_F(CategoryRulesSection, TheFooterEmptyStateAndMenusFollowTheNumberOfRules) {
    struct Case {
        std::size_t rules;
        bool footer;
        bool empty;
        std::vector<std::string> firstMenu;
        std::vector<std::string> lastMenu;
    };
    // A single rule has no move items at all. From two rules on both are shown, and the one that
    // would leave the list is disabled.
    const std::vector<Case> cases = {
        {0, false, true, {}, {}},
        {1, false, false, {"Edit…", "|", "Delete"}, {"Edit…", "|", "Delete"}},
        {2, true, false, {"Edit…", "|", "Move Up[off]", "Move Down", "|", "Delete"},
         {"Edit…", "|", "Move Up", "Move Down[off]", "|", "Delete"}},
        {3, true, false, {"Edit…", "|", "Move Up[off]", "Move Down", "|", "Delete"},
         {"Edit…", "|", "Move Up", "Move Down[off]", "|", "Delete"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        // Replaces the whole set of rules, so no case builds on the one before.
        storeRules(c.rules, c.rules);
        EXPECT_EQ(model.showsFooter(), c.footer);
        EXPECT_EQ(model.showsEmptyState(), c.empty);
        const auto rows = model.rows(*calendar);
        ASSERT_EQ(rows.size(), c.rules);
        // With no rules, c.rules - 1 would wrap around and front() would have no row to return.
        if (c.rules == 0) continue;
        EXPECT_EQ(menuWords(ruleAt(0)), c.firstMenu);
        EXPECT_EQ(menuWords(ruleAt(c.rules - 1)), c.lastMenu);
        for (const auto& row : rows) EXPECT_EQ(row.canReorder, c.rules > 1);
        EXPECT_FALSE(rows.front().canMoveUp);
        EXPECT_FALSE(rows.back().canMoveDown);
    }
}

TEST_F(CategoryRulesSection, ARowShowsItsRuleAndNamesItsControls) {
    storeRules(1, 1);
    const CategoryRule rule = ruleAt(0);
    const auto row = model.rows(*calendar).at(0);
    EXPECT_EQ(row.title, "rule 1 → Notes");
    EXPECT_EQ(row.summary, CategoryRule::summary("from:App1", *calendar));
    EXPECT_NE(row.summary, "");
    EXPECT_TRUE(row.switchIsOn);
    EXPECT_TRUE(row.switchIsEnabled);
    EXPECT_EQ(row.switchHelp, "Stop applying this rule without deleting it");
    // The word is doubled because the rule itself is named "rule 1".
    EXPECT_EQ(row.switchAccessibleLabel, "Enable rule rule 1");
    EXPECT_EQ(row.actionsLabel, "Actions for rule rule 1");
    // Built from the id, not the name, so two rules with the same name still get different
    // identifiers.
    EXPECT_EQ(row.actionsIdentifier, "general.category-rule-actions-" + rule.id.uuidString());
    const auto items = model.menuItems(rule);
    EXPECT_EQ(items.front().symbol, "pencil");
    EXPECT_EQ(items.back().symbol, "trash");
    EXPECT_TRUE(items.back().isDestructive);
}

TEST_F(CategoryRulesSection, AtTheEnabledRuleLimitOnlyTheSwitchesOfOffRulesAreHeldBack) {
    // The first 32 rules are on, which is the limit, and the rules at index 32 and 33 are off.
    storeRules(34, 32);
    auto rows = model.rows(*calendar);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.rule.name);
        // Rules that are on must stay switchable at the limit, or there would be no way to get
        // below it.
        EXPECT_EQ(row.switchIsEnabled, row.rule.isEnabled);
        EXPECT_EQ(row.switchHelp, row.rule.isEnabled ? "Stop applying this rule without deleting it"
                                                     : "32 rules are on, the most that run. Switch one off first.");
    }

    // Enabling an off rule at the limit is refused by the list even when asked.
    model.setEnabled(ruleAt(33), true);
    queue.runUntilIdle();
    EXPECT_FALSE(ruleAt(33).isEnabled);

    // Switching one off frees every off rule's switch; the switch works from outside the
    // main executor's own work too (the change is handed to it).
    model.setEnabled(ruleAt(0), false);
    // The change has only been posted, so the old value still shows until the queue runs.
    EXPECT_TRUE(ruleAt(0).isEnabled);
    queue.runUntilIdle();
    EXPECT_FALSE(ruleAt(0).isEnabled);
    rows = model.rows(*calendar);
    for (const auto& row : rows) EXPECT_TRUE(row.switchIsEnabled) << row.rule.name;
    // 31 rules are on at this point, so this one is accepted and brings the list back to its limit
    // of 32.
    model.setEnabled(ruleAt(33), true);
    queue.runUntilIdle();
    EXPECT_TRUE(ruleAt(33).isEnabled);
    EXPECT_TRUE(list->isAtEnabledCap());
}

TEST_F(CategoryRulesSection, MenuActionsMoveAndDeleteThroughTheList) {
    storeRules(3, 3);
    model.perform(Action::moveDown, ruleAt(0));
    queue.runUntilIdle();
    EXPECT_EQ(ruleNames(), (std::vector<std::string>{"rule 2", "rule 1", "rule 3"}));
    // Index 2 is rule 3 after the first move, so it goes above rule 1, and the removal below then
    // takes rule 3 from index 1.
    model.perform(Action::moveUp, ruleAt(2));
    queue.runUntilIdle();
    EXPECT_EQ(ruleNames(), (std::vector<std::string>{"rule 2", "rule 3", "rule 1"}));
    model.perform(Action::remove, ruleAt(1));
    queue.runUntilIdle();
    EXPECT_EQ(ruleNames(), (std::vector<std::string>{"rule 2", "rule 1"}));
    EXPECT_EQ(store->record().rules.size(), 2U);
    // Both removals are requested before the queue runs, so index 1 on the next line still means
    // the second rule. They carry the rule and not its position, so the first deletion does not
    // mislead the second.
    model.perform(Action::remove, ruleAt(0));
    model.perform(Action::remove, ruleAt(1));
    queue.runUntilIdle();
    EXPECT_TRUE(model.showsEmptyState());
    EXPECT_FALSE(model.ruleEditor().has_value());
}

TEST_F(CategoryRulesSection, AccessibilityActionsOfferOnlyTheMovesThatArePossible) {
    // With two rules each has exactly one possible move. The impossible one is left out here,
    // whereas the menu shows it disabled.
    storeRules(2, 2);
    const auto names = [this](const CategoryRule& rule) {
        std::vector<std::string> result;
        for (const auto& action : model.accessibilityActions(rule)) result.push_back(action.name);
        return result;
    };
    EXPECT_EQ(names(ruleAt(0)),
              (std::vector<std::string>{"Edit rule rule 1", "Delete rule rule 1", "Move rule rule 1 down"}));
    EXPECT_EQ(names(ruleAt(1)), (std::vector<std::string>{"Edit rule rule 2", "Delete rule rule 2", "Move rule rule 2 up"}));
}

TEST_F(CategoryRulesSection, ADropIsTakenOnlyForAnotherRuleOfTheList) {
    storeRules(3, 3);
    const CategoryRule first = ruleAt(0);
    const CategoryRule third = ruleAt(2);
    struct Case {
        const char* name;
        std::vector<std::string> texts;
    };
    // Only the first text is looked at, so a valid id in second place does not help. The queue is
    // run after each refusal to show that no move was posted either.
    const std::vector<Case> refused = {
        {"nothing", {}},
        {"not an id", {"rule 1"}},
        {"its own id", {third.id.uuidString()}},
        {"an id of no rule", {Uuid::random().uuidString()}},
        {"a rule id only in the second text", {"hello", first.id.uuidString()}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(model.drop(c.texts, third));
        queue.runUntilIdle();
        EXPECT_EQ(ruleNames(), (std::vector<std::string>{"rule 1", "rule 2", "rule 3"}));
    }
    // Downwards the dragged rule lands below the target, upwards above it.
    EXPECT_TRUE(model.drop({first.id.uuidString()}, third));
    queue.runUntilIdle();
    EXPECT_EQ(ruleNames(), (std::vector<std::string>{"rule 2", "rule 3", "rule 1"}));
    // Rule 1 is now last and rule 2 is at index 0, so this drags upwards and restores the first
    // order.
    EXPECT_TRUE(model.drop({first.id.uuidString()}, ruleAt(0)));
    queue.runUntilIdle();
    EXPECT_EQ(ruleNames(), (std::vector<std::string>{"rule 1", "rule 2", "rule 3"}));
    EXPECT_EQ(store->record().rules.front().name, "rule 1");
}

TEST_F(CategoryRulesSection, EachEditorRequestIsFreshAndStartsFromItsDraft) {
    std::vector<Uuid> presented;
    model.setEditorRequestHandler([&](const auto& request) { presented.push_back(request.id); });

    model.requestNewRule();
    ASSERT_TRUE(model.ruleEditor().has_value());
    const CategoryRuleDraft draft = model.ruleEditor()->draft;
    CategoryRuleDraft blank;
    // A new rule starts at the first assignable category, so the expected draft takes its
    // destination from the coordinator as well.
    blank.destinationCategory = coordinator->actionAffordances().assignableCategories.front();
    EXPECT_EQ(draft, blank);
    EXPECT_EQ(draft.sizeKilobytes, 10);
    EXPECT_EQ(draft.sizeLimit, CategoryRuleDraft::SizeLimit::any);
    EXPECT_TRUE(draft.isEnabled);
    EXPECT_FALSE(draft.applyToExistingClips);
    EXPECT_FALSE(draft.editingRuleID.has_value());
    EXPECT_EQ(draft.destinationCategory, "Prompts");

    // Asked for while the first request is still open. It gets an id of its own, so the two can be
    // told apart even though their drafts start out alike.
    model.requestNewRule();
    storeRules(1, 1);
    model.perform(Action::edit, ruleAt(0));
    ASSERT_EQ(presented.size(), 3U);
    EXPECT_NE(presented[0], presented[1]);
    EXPECT_EQ(model.ruleEditor()->id, presented[2]);
    EXPECT_EQ(model.ruleEditor()->draft.editingRuleID, ruleAt(0).id);
    // The stored query from:App1 is taken apart again to fill the app field of the form.
    EXPECT_EQ(model.ruleEditor()->draft.sourceApp, "App1");
    model.dismissEditor();
    EXPECT_FALSE(model.ruleEditor().has_value());
}

TEST_F(CategoryRulesSection, TheSortingSwitchIsStoredUnderItsKey) {
    EXPECT_TRUE(model.aiOrganizationEnabled());
    model.setAiOrganizationEnabled(false);
    EXPECT_FALSE(defaults->boolForKey("aiOrganizationEnabled"));
    // A false value alone could also come from a key that was never written; this shows that the
    // choice was really stored.
    EXPECT_TRUE(defaults->objectForKey("aiOrganizationEnabled").has_value());
    // The coordinator follows the same switch, so turning it off here also stops its labelling.
    EXPECT_FALSE(coordinator->aiLabellingEnabled());
    EXPECT_FALSE(model.aiOrganizationEnabled());
}

} // namespace
} // namespace velmora
