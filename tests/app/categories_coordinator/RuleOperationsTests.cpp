/*
 * Checks how category rules are created, replaced, limited and applied to clips. Rules arrive by
 * three routes, from a source app, from a saved search and from a configured draft, and each has
 * its own answer to duplicates and to the limit of 32 enabled rules. The tests compare the
 * returned rule or error with what the store then holds. The last one applies rules to loaded
 * clips and follows two separate labels, contentRuleCategory on the item and the category in its
 * metadata.
 */
#include "app/intelligence/categories/CategoryRuleDraft.hpp"
#include "tests/app/categories_coordinator/CoordinatorTestSupport.hpp"

namespace velmora::testing {
namespace {

class RuleOperations : public CoordinatorFixture {
public:
    // ASSERT_TRUE needs a void function, and on failure it returns only from this helper; the
    // calling test goes on.
    void fillWithEnabledRules(int count) {
        std::vector<CategoryRule> rules;
        for (int i = 0; i < count; ++i)
            rules.push_back(makeRule("r" + std::to_string(i), "soup" + std::to_string(i), "Home"));
        ASSERT_TRUE(store->setRules(std::move(rules)));
    }
    // Metadata is set even without a category, since the app name that from: rules look at is
    // stored there. The reference points into history->items, so use it before the next push,
    // which may move the elements.
    VelmoraItem& clipFrom(const std::string& id, const std::string& app, const std::string& content,
                          std::optional<std::string> category = std::nullopt) {
        VelmoraItem item = textClip(id, content);
        item.metadata =
            ClipboardMetadata(id, "text", Date::fromTimeIntervalSince1970(1'000), 10, "sum", 0, std::nullopt, app,
                              std::nullopt, std::move(category), std::nullopt, false, std::nullopt);
        history->items.push_back(item);
        return history->items.back();
    }
    // Other fields keep their defaults: editingRuleID is empty, so the draft is not tied to a
    // stored rule by id, and the rule counts as enabled.
    static CategoryRuleDraft draftFrom(const std::string& app, const std::string& destination) {
        CategoryRuleDraft draft;
        draft.sourceApp = app;
        draft.destinationCategory = destination;
        return draft;
    }
};

TEST_F(RuleOperations, SourceApplicationRulesAreReplacedInPlaceAndRefusedWhenTheyCannotBeStored) {
    // Refused in turn are the label Other, whatever its case or outer spaces, an app name holding
    // both a double quote and an apostrophe, and a blank app name.
    EXPECT_EQ(coordinator->createSourceAppRule("Terminal", " other "), std::nullopt);
    EXPECT_EQ(coordinator->createSourceAppRule("Say \"it's\"", "Work"), std::nullopt);
    EXPECT_EQ(coordinator->createSourceAppRule("  ", "Work"), std::nullopt);
    EXPECT_TRUE(store->record().rules.empty());

    const auto first = coordinator->createSourceAppRule(" Terminal ", "Work");
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->query, "from:\"Terminal\"");
    EXPECT_EQ(first->name, "Terminal");
    // The label is matched without regard to case, so this replaces the first rule: the count
    // stays at one, but the id is new.
    const auto again = coordinator->createSourceAppRule("Terminal", "WORK");
    ASSERT_TRUE(again.has_value());
    ASSERT_EQ(store->record().rules.size(), 1u);
    EXPECT_NE(store->record().rules[0].id, first->id);
    ASSERT_TRUE(coordinator->createSourceAppRule("Terminal", "Home").has_value());
    EXPECT_EQ(store->record().rules.size(), 2u);
    // Not added to the user's categories.
    EXPECT_TRUE(store->record().categories.empty());
}

TEST_F(RuleOperations, TheEnabledRuleLimitRefusesNewRulesButNotReplacements) {
    fillWithEnabledRules(32);
    EXPECT_EQ(coordinator->createSourceAppRule("Terminal", "Work"), std::nullopt);
    EXPECT_EQ(coordinator->createSourceAppRule("Anything", "Home"), std::nullopt);
    std::vector<CategoryRule> rules = store->record().rules;
    // Swaps one rule for a Terminal rule, so the list stays at 32. The call below then replaces
    // that rule, which adds nothing to the count and is allowed.
    rules[0] = makeRule("Terminal", "from:\"Terminal\"", "Work");
    ASSERT_TRUE(store->setRules(rules));
    EXPECT_TRUE(coordinator->createSourceAppRule("Terminal", "work").has_value());

    // A saved search is refused before its category is made.
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->createSavedSearchRule("invoice", "Billing")),
              (CategoryCreationError{CategoryCreationError::Kind::ruleCapReached, 32, {}}));
    EXPECT_TRUE(store->record().categories.empty());

    // A disabled draft never hits the limit; an enabled edit of an enabled rule does not count itself.
    CategoryRuleDraft disabled = draftFrom("Mail", "Notes");
    disabled.isEnabled = false;
    EXPECT_TRUE(std::holds_alternative<CategoryRule>(coordinator->saveConfiguredCategoryRule(disabled)));
    CategoryRuleDraft edit = draftFrom("Safari", "Links");
    // With an id set, the draft changes that rule where it stands: id and position stay, and the
    // enabled count remains 32.
    edit.editingRuleID = store->record().rules[1].id;
    const auto edited = coordinator->saveConfiguredCategoryRule(edit);
    ASSERT_TRUE(std::holds_alternative<CategoryRule>(edited));
    EXPECT_EQ(std::get<CategoryRule>(edited).id, *edit.editingRuleID);
    EXPECT_EQ(store->record().rules[1].query, std::get<CategoryRule>(edited).query);
    // The disabled Mail rule is stored on top of the 32 enabled ones without counting, so a
    // further enabled rule is still one too many.
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->saveConfiguredCategoryRule(draftFrom("Notes", "Code"))),
              (CategoryCreationError{CategoryCreationError::Kind::ruleCapReached, 32, {}}));
}

TEST_F(RuleOperations, SavedSearchesMakeANewCategoryAndItsRule) {
    // A blank search gives invalidName, the same kind as an unusable category name.
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->createSavedSearchRule("   ", "Billing")),
              CategoryCreationError::of(CategoryCreationError::Kind::invalidName));
    const auto saved = coordinator->createSavedSearchRule(" invoice ", "billing");
    ASSERT_TRUE(std::holds_alternative<CategoryRule>(saved));
    EXPECT_EQ(std::get<CategoryRule>(saved).query, "invoice");
    EXPECT_EQ(std::get<CategoryRule>(saved).category, "Billing");
    EXPECT_EQ(store->record().categories, std::vector<std::string>{"Billing"});
    // This route has to make a new category, so an existing label is refused rather than reused,
    // and no second rule is stored.
    EXPECT_EQ(std::get<CategoryCreationError>(coordinator->createSavedSearchRule("receipt", "Billing")),
              CategoryCreationError::duplicate("Billing"));
    EXPECT_EQ(store->record().rules.size(), 1u);
}

TEST_F(RuleOperations, ConfiguredRulesCheckTheirDestinationAndTarget) {
    struct Case {
        const char* name;
        std::function<CategoryRuleDraft()> draft;
        // Holds the stored label when the save should succeed, or the error when it should be
        // refused.
        std::variant<std::string, CategoryCreationError> expected;
    };
    // The 97-character label exists as a category, so its case below is refused for its length and
    // not as unknown: x is one byte, and 97 is one over the limit of 96.
    setCategories({"Work", std::string(97, 'x')});
    const std::vector<Case> cases = {
        {"starter label in lower case", [] { return draftFrom("Xcode", "code"); }, std::string("Code")},
        {"user category", [] { return draftFrom("Xcode", " work "); }, std::string("Work")},
        {"other", [] { return draftFrom("Xcode", "Other"); },
         CategoryCreationError::of(CategoryCreationError::Kind::unknownCategory)},
        {"no such category", [] { return draftFrom("Xcode", "Garden"); },
         CategoryCreationError::of(CategoryCreationError::Kind::unknownCategory)},
        {"label over 96 bytes", [] { return draftFrom("Xcode", std::string(97, 'x')); },
         CategoryCreationError::of(CategoryCreationError::Kind::invalidName)},
        {"no condition", [] { return draftFrom("", "Work"); },
         CategoryCreationError::of(CategoryCreationError::Kind::invalidRule)},
        {"deleted meanwhile",
         [] {
             CategoryRuleDraft draft = draftFrom("Xcode", "Work");
             // A random id matches no stored rule, just as if the rule had been deleted while the
             // draft was open.
             draft.editingRuleID = Uuid::random();
             return draft;
         },
         CategoryCreationError::of(CategoryCreationError::Kind::unknownRule)},
    };
    // Order matters: the first two cases save rules that stay in the store, and the Code rule,
    // saved first, is the one expected at index 0 after the loop.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = coordinator->saveConfiguredCategoryRule(c.draft());
        if (const auto* label = std::get_if<std::string>(&c.expected)) {
            ASSERT_TRUE(std::holds_alternative<CategoryRule>(result));
            EXPECT_EQ(std::get<CategoryRule>(result).category, *label);
        } else {
            ASSERT_TRUE(std::holds_alternative<CategoryCreationError>(result));
            EXPECT_EQ(std::get<CategoryCreationError>(result), std::get<CategoryCreationError>(c.expected));
        }
    }
    // The same query and category again updates that rule and keeps its id.
    const auto before = store->record().rules;
    const auto again = coordinator->saveConfiguredCategoryRule(draftFrom("Xcode", "CODE"));
    ASSERT_TRUE(std::holds_alternative<CategoryRule>(again));
    EXPECT_EQ(store->record().rules.size(), before.size());
    EXPECT_EQ(std::get<CategoryRule>(again).id, before[0].id);
}

TEST_F(RuleOperations, ApplyingARuleFilesMatchingLoadedClipsUnlessAHigherRuleOrASecretSaysOtherwise) {
    clipFrom("terminal", "Terminal", "ls -la in the home folder", "Chosen By Hand");
    clipFrom("mail", "Mail", "Dinner on friday with the team");
    clipFrom("terminal-higher", "Terminal", "pinned soup recipe for the week");
    clipFrom("terminal-secret", "Terminal", "ls -la of the secret folder").metadata->hasSensitiveData = true;

    // Order is priority: Soup stands first and outranks Terminal. The whole list is passed along
    // with the rule, because the content-rule label depends on what ranks above it.
    const std::vector<CategoryRule> rules = {makeRule("Soup", "soup", "Home"),
                                             makeRule("Terminal", "from:Terminal", "Work")};
    ASSERT_TRUE(store->setRules(rules));
    coordinator->applyRuleToLoadedItems(rules[1], rules);
    // The filing runs on the queue, so it has to drain before the labels are checked.
    queue.runUntilIdle();

    // A content-free rule sets both labels, replacing a hand-made choice.
    EXPECT_EQ(history->find("terminal")->contentRuleCategory, "Work");
    EXPECT_EQ(history->metadataCategory("terminal"), "Work");
    EXPECT_EQ(history->find("mail")->contentRuleCategory, std::nullopt);
    // The higher free-text rule matches: the content-rule label stays; the metadata label still comes from this rule.
    EXPECT_EQ(history->find("terminal-higher")->contentRuleCategory, std::nullopt);
    EXPECT_EQ(history->metadataCategory("terminal-higher"), "Work");
    EXPECT_EQ(history->find("terminal-secret")->contentRuleCategory, std::nullopt);
    EXPECT_EQ(history->metadataCategory("terminal-secret"), std::nullopt);
    // Two clips got a new metadata label, terminal and terminal-higher, yet the history is saved
    // once.
    EXPECT_EQ(history->saves, 1);

    // A rule with free text sets only the content-rule label.
    history->saves = 0;
    const std::vector<CategoryRule> freeText = {makeRule("Dinner", "dinner", "Home")};
    ASSERT_TRUE(store->setRules(freeText));
    coordinator->applyRuleToLoadedItems(freeText[0], freeText);
    queue.runUntilIdle();
    EXPECT_EQ(history->find("mail")->contentRuleCategory, "Home");
    EXPECT_EQ(history->metadataCategory("mail"), std::nullopt);
    // The content-rule label is set on the item without a save; in the first half it was the
    // metadata change that led to one.
    EXPECT_EQ(history->saves, 0);
}

} // namespace
} // namespace velmora::testing
