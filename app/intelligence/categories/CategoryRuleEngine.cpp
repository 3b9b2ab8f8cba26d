/*
 * Parses the stored rules into a list once, then tests clips against that list. evaluableRules()
 * drops rules that cannot be used and keeps the order of the rest; evaluate() and
 * firstMatchingLabel() both walk such a list through match(), so they judge a rule alike and the
 * earliest match wins. Nothing is remembered between calls: time and calendar come from the
 * caller.
 */
#include "app/intelligence/categories/CategoryRuleEngine.hpp"

#include "app/intelligence/categories/CategoryNames.hpp"
#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

std::vector<CategoryRuleEngine::EvaluableRule> CategoryRuleEngine::evaluableRules(
    const std::vector<CategoryRule>& rules) {
    std::vector<EvaluableRule> evaluable;
    std::size_t enabledSeen = 0;
    for (const CategoryRule& rule : rules) {
        if (!rule.isEnabled) continue;
        // Counted before the checks below, so an enabled rule with an empty query still uses up a
        // place, while a disabled one does not. Enabled rule 33 is dropped even if an earlier one
        // was skipped.
        if (++enabledSeen > CategoryNames::maxEnabledRules) break;
        FacetedQuery query = FacetedQuery::parse(rule.query);
        if (query.isEmpty()) continue;
        const std::size_t characters = Text::characterCount(query.freeText);
        // Zero characters means a query made of facets only, which stays.
        if (characters > 0 && characters < static_cast<std::size_t>(minimumFreeTextCharacters)) continue;
        std::string category = CategoryNames::trimmed(rule.category);
        if (!CategoryNames::fitsLabelSlot(category)) continue;
        evaluable.push_back({std::move(category), std::move(query)});
    }
    return evaluable;
}

std::optional<CategoryRuleEngine::Match> CategoryRuleEngine::match(const EvaluableRule& rule,
                                                                   const ClipboardContentTypeSet& contentTypes,
                                                                   std::int64_t size,
                                                                   const std::optional<std::string>& sourceApplication,
                                                                   std::string_view content, Date timestamp, Date now,
                                                                   const Calendar& calendar) {
    // The classifiers' catch-all is never a rule's destination.
    if (CategoryNames::equalIgnoringCase(rule.category, CategoryNames::otherLabel)) return std::nullopt;
    const FacetedQuery& query = rule.query;
    if (!query.facetsMatch(contentTypes, size, sourceApplication, content, timestamp, now, calendar)) {
        return std::nullopt;
    }
    if (!query.freeText.empty() && !SearchText::localizedCaseInsensitiveContains(content, query.freeText)) {
        return std::nullopt;
    }
    // Depends on what the query contains, not on which part decided the match: a query with only
    // an app condition gives false, and adding a word of free text gives true.
    const bool readsContent = !query.freeText.empty() || query.kinds.contains(FacetedQuery::Kind::code) ||
                              query.kinds.contains(FacetedQuery::Kind::link);
    return Match{rule.category, readsContent};
}

CategoryRuleEngine::Outcome CategoryRuleEngine::evaluate(const std::vector<EvaluableRule>& rules, const Clip& clip,
                                                         Date now, const Calendar& calendar) {
    Outcome outcome;
    for (const EvaluableRule& rule : rules) {
        auto found = match(rule, clip.contentTypes, clip.size, clip.sourceApplication, clip.content, clip.timestamp,
                           now, calendar);
        if (!found) continue;
        if (!outcome.match) outcome.match = found;
        // Suppose rule 1 matches by free text and rule 2 by app alone: rule 1 becomes the match,
        // rule 2 gives the metadata category, and rule 3 is not tested. If rule 1 reads no
        // content, it fills both and the walk ends there.
        if (!outcome.metadataCategory && !found->readsContent) outcome.metadataCategory = found->category;
        if (outcome.match && outcome.metadataCategory) break;
    }
    return outcome;
}

std::optional<std::string> CategoryRuleEngine::firstMatchingLabel(const std::vector<EvaluableRule>& rules,
                                                                  const ClipboardContentTypeSet& contentTypes,
                                                                  std::int64_t size,
                                                                  const std::optional<std::string>& sourceApplication,
                                                                  std::string_view content, Date now,
                                                                  const Calendar& calendar) {
    for (const EvaluableRule& rule : rules) {
        // `now` is passed both as the clip's timestamp and as the present, so date filters see a
        // clip of age zero.
        if (auto found = match(rule, contentTypes, size, sourceApplication, content, now, now, calendar)) {
            return std::move(found->category);
        }
    }
    return std::nullopt;
}

} // namespace velmora
