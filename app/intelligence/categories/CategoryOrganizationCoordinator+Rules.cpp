/*
 * Adds and edits the rules that file clips into categories, from a source app, from a saved search
 * or from the editor's draft, and can run one rule over the loaded clips. Each path checks its
 * input, builds a CategoryRule and writes the whole list back; a rule with the same query and
 * category is replaced in its place. Place matters, because applyRuleToLoadedItems lets rules
 * earlier in the list win. Where a new category is needed, it is created before the rule that
 * names it.
 */
#include "app/intelligence/categories/CategoryDiscoveryEngine.hpp"
#include "app/intelligence/categories/CategoryNames.hpp"
#include "app/intelligence/categories/CategoryOrganizationCoordinator.hpp"
#include "app/intelligence/categories/CategoryRuleDraft.hpp"
#include "app/intelligence/categories/CategoryRuleEngine.hpp"
#include "app/search/Calendar.hpp"
#include "app/search/FacetedQuery.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Clock.hpp"

#include <algorithm>

namespace velmora {

namespace {

constexpr std::int64_t rulesEnabledLimit = static_cast<std::int64_t>(CategoryNames::maxEnabledRules);

std::int64_t rulesEnabledCount(const std::vector<CategoryRule>& rules, const std::optional<Uuid>& besides = {}) {
    // `besides` leaves out the rule about to be replaced, so it is not counted against its own
    // place.
    return std::count_if(rules.begin(), rules.end(),
                         [&](const CategoryRule& rule) { return rule.isEnabled && !(besides && rule.id == *besides); });
}

// The position of a rule with the same query and category, both ignoring case.
std::optional<std::size_t> rulesSameFiling(const std::vector<CategoryRule>& rules, std::string_view query,
                                           std::string_view category) {
    for (std::size_t i = 0; i < rules.size(); ++i) {
        if (CategoryNames::equalIgnoringCase(rules[i].query, query) &&
            CategoryNames::equalIgnoringCase(rules[i].category, category)) {
            return i;
        }
    }
    return std::nullopt;
}

CategoryCreationError rulesError(CategoryCreationError::Kind kind) { return CategoryCreationError::of(kind); }

} // namespace

bool CategoryOrganizationCoordinator::ruleLabelFits(std::string_view label) {
    // Counts UTF-8 bytes, not characters: 48 letters of two bytes each fill the 96. Unlike
    // fitsLabelSlot, it accepts an empty label.
    return label.size() <= CategoryNames::maxLabelBytes && label.find('\0') == std::string_view::npos;
}

std::optional<CategoryRule> CategoryOrganizationCoordinator::createSourceAppRule(std::string_view app,
                                                                                 std::string_view category) {
    const std::string name = CategoryNames::trimmed(app);
    const std::string label = CategoryNames::trimmed(category);
    if (name.empty() || label.empty()) return std::nullopt;
    if (CategoryNames::equalIgnoringCase(label, CategoryNames::otherLabel)) return std::nullopt;
    const std::optional<std::string> quoted = CategoryRule::quotedToken(name);
    if (!quoted) return std::nullopt;

    CategoryRule rule;
    rule.name = name;
    rule.query = "from:" + *quoted;
    rule.category = label;
    rule.isEnabled = true;

    std::vector<CategoryRule> rules = categoryStore_.record().rules;
    if (const auto same = rulesSameFiling(rules, rule.query, rule.category)) {
        // The new rule takes over the old one's position in the list, and with it the precedence.
        rules[*same] = rule;
    } else if (rulesEnabledCount(rules) >= rulesEnabledLimit) {
        return std::nullopt;
    } else {
        rules.push_back(rule);
    }
    if (!categoryStore_.setRules(std::move(rules))) return std::nullopt;
    postChange();
    return rule;
}

CategoryResult<CategoryRule> CategoryOrganizationCoordinator::createSavedSearchRule(std::string_view query,
                                                                                    std::string_view category) {
    const std::string text = CategoryNames::trimmed(query);
    if (FacetedQuery::parse(text).isEmpty()) return rulesError(CategoryCreationError::Kind::invalidName);
    // Checked before createCategory, so a full rule list does not leave behind a category without
    // its rule. With a limit of 32, 31 enabled rules pass and 32 are refused.
    if (rulesEnabledCount(categoryStore_.record().rules) > rulesEnabledLimit - 1) {
        return CategoryCreationError{CategoryCreationError::Kind::ruleCapReached, rulesEnabledLimit, {}};
    }
    CategoryResult<std::string> created = createCategory(category);
    if (auto* error = std::get_if<CategoryCreationError>(&created)) return *error;
    const std::string stored = std::get<std::string>(created);

    CategoryRule rule;
    rule.name = stored;
    rule.query = text;
    rule.category = stored;
    rule.isEnabled = true;
    std::vector<CategoryRule> rules = categoryStore_.record().rules;
    // createSourceAppRule does not look its label up in the category list, so a rule can already
    // name a category that was created just now.
    if (const auto same = rulesSameFiling(rules, rule.query, rule.category)) {
        rules[*same] = rule;
    } else {
        rules.push_back(rule);
    }
    if (!categoryStore_.setRules(std::move(rules)))
        return rulesError(CategoryCreationError::Kind::categoriesUnavailable);
    postChange();
    return rule;
}

CategoryResult<CategoryRule> CategoryOrganizationCoordinator::saveConfiguredCategoryRule(
    const CategoryRuleDraft& draft) {
    const CategoryRuleDraft::Validation validation = draft.validate();
    const auto* valid = std::get_if<CategoryRuleDraft::Valid>(&validation);
    if (valid == nullptr) return rulesError(CategoryCreationError::Kind::invalidRule);
    const std::string query = valid->query;

    const CategoryStore::Record record = categoryStore_.record();
    const auto hasID = [](const std::vector<CategoryRule>& rules, const Uuid& id) {
        return std::any_of(rules.begin(), rules.end(), [&](const CategoryRule& rule) { return rule.id == id; });
    };
    // An edit of a rule that has since been deleted is refused here rather than saved as a new
    // rule.
    if (draft.editingRuleID && !hasID(record.rules, *draft.editingRuleID)) {
        return rulesError(CategoryCreationError::Kind::unknownRule);
    }

    std::string label;
    if (draft.createsNewCategory) {
        // Cleaned this early because the search for an equal rule below needs the final label;
        // createCategory runs later and makes the clash and category cap checks.
        const std::optional<std::string> sanitized =
            CategoryDiscoveryEngine::sanitizeProposedName(draft.newCategoryName, {}, {}, {});
        if (!sanitized) return rulesError(CategoryCreationError::Kind::invalidName);
        label = *sanitized;
    } else {
        const std::string destination = CategoryNames::trimmed(draft.destinationCategory);
        const std::vector<std::string> assignable = assignableLabels(record.categories);
        const auto found = std::find_if(assignable.begin(), assignable.end(), [&](const std::string& candidate) {
            return CategoryNames::equalIgnoringCase(candidate, destination);
        });
        if (found == assignable.end()) return rulesError(CategoryCreationError::Kind::unknownCategory);
        // Takes the spelling in the list, so `work` in the draft becomes `Work` when that is the
        // stored name.
        label = *found;
    }
    if (!ruleLabelFits(label)) return rulesError(CategoryCreationError::Kind::invalidName);

    std::optional<Uuid> target = draft.editingRuleID;
    if (!target) {
        // A new draft that repeats an existing query and category turns into an edit of that rule,
        // so saving twice does not add a second.
        if (const auto same = rulesSameFiling(record.rules, query, label)) target = record.rules[*same].id;
    }
    // With 32 rules enabled, editing one of them counts 31 others and passes, while a new enabled
    // rule counts 32 and is refused. A rule saved as disabled is not held to the limit.
    if (draft.isEnabled && rulesEnabledCount(record.rules, target) >= rulesEnabledLimit) {
        return CategoryCreationError{CategoryCreationError::Kind::ruleCapReached, rulesEnabledLimit, {}};
    }
    // This is the first write to the store; the checks above come before it so that their refusals
    // leave nothing behind.
    if (draft.createsNewCategory) {
        CategoryResult<std::string> created = createCategory(label);
        if (auto* error = std::get_if<CategoryCreationError>(&created)) return *error;
    }

    CategoryRule rule;
    rule.name = CategoryNames::trimmed(draft.ruleName);
    if (rule.name.empty()) rule.name = CategoryRule::defaultName(query, label);
    rule.query = query;
    rule.category = label;
    rule.isEnabled = draft.isEnabled;

    std::vector<CategoryRule> rules = categoryStore_.record().rules;
    // Looked up in a fresh copy of the list; if the target is no longer there, the rule is
    // appended instead of replacing one.
    const auto existing = target ? std::find_if(rules.begin(), rules.end(),
                                                [&](const CategoryRule& stored) { return stored.id == *target; })
                                 : rules.end();
    if (existing != rules.end()) {
        rule.id = *target;
        *existing = rule;
    } else {
        rules.push_back(rule);
    }
    // Passed without a move, because applyRuleToLoadedItems still needs the list to know which
    // rules stand above this one.
    if (!categoryStore_.setRules(rules)) return rulesError(CategoryCreationError::Kind::categoriesUnavailable);
    if (draft.applyToExistingClips && rule.isEnabled) applyRuleToLoadedItems(rule, rules);
    postChange();
    return rule;
}

void CategoryOrganizationCoordinator::applyRuleToLoadedItems(const CategoryRule& rule,
                                                             const std::vector<CategoryRule>& rules) {
    const auto owner = historyOwner_.lock();
    if (!owner || rules.empty()) return;
    const auto position =
        std::find_if(rules.begin(), rules.end(), [&](const CategoryRule& stored) { return stored.id == rule.id; });
    if (position == rules.end()) return;
    // The rule is judged alone and the rules above it as a group. With `A`, `B`, `C` in the list
    // and `B` applied, `A` can hold a clip back from `B`, but `C` is not consulted.
    const std::vector<CategoryRuleEngine::EvaluableRule> alone = CategoryRuleEngine::evaluableRules({rule});
    const std::vector<CategoryRuleEngine::EvaluableRule> higher =
        CategoryRuleEngine::evaluableRules(std::vector<CategoryRule>(rules.begin(), position));
    if (alone.empty()) return;

    // One moment and one calendar serve the whole pass, so conditions on dates are judged alike
    // for all its clips.
    const Date now = Date::fromTimePoint(clock_.wallNow());
    const std::shared_ptr<const Calendar> calendar = Calendar::current();
    bool relabelled = false;
    // A copy of its own: the pass relabels clips as it goes, and a shared list
    // held meanwhile would be copied whole by every reader after each change.
    const std::vector<VelmoraItem> loaded = *owner->loadedItems();
    for (const VelmoraItem& item : loaded) {
        if (isSensitive(item)) continue;
        CategoryRuleEngine::Clip clip;
        clip.contentTypes = item.contentTypes;
        clip.size = item.size;
        clip.sourceApplication = item.metadata ? item.metadata->sourceApplication : std::nullopt;
        clip.content = item.content;
        clip.timestamp = item.timestamp;
        const CategoryRuleEngine::Outcome own = CategoryRuleEngine::evaluate(alone, clip, now, *calendar);
        if (!own.match) continue;
        const CategoryRuleEngine::Outcome above = CategoryRuleEngine::evaluate(higher, clip, now, *calendar);

        // The two labels are settled apart: a match above blocks this one, while the metadata
        // label is blocked only when the rules above supply a metadataCategory.
        if (!above.match && item.contentRuleCategory != own.match->category) {
            owner->setLoadedContentRuleCategory(item.id, own.match->category);
            owner->refreshSnippetCount();
            rewriteContentRuleLabelDurably(item.id, own.match->category);
        }
        const std::optional<std::string> current = item.metadata ? item.metadata->category : std::nullopt;
        // An existing metadata label is overwritten when it differs; an equal one is skipped,
        // which spares the write and the save.
        if (own.metadataCategory && !above.metadataCategory && current != own.metadataCategory) {
            writeCategory(own.metadataCategory, item.id, false, false);
            if (const std::optional<VelmoraItem> updated = owner->loadedItem(item.id)) {
                owner->recordHistoryStoreUpsert(*updated);
            }
            relabelled = true;
        }
    }
    if (relabelled) owner->saveClipboardHistoryAsync();
}

} // namespace velmora
