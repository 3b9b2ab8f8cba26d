/*
 * Turns the rule editor's fields into one query string and a stored rule back into fields.
 * validate() gathers tokens in a fixed order, joins them with spaces and parses the result again,
 * so its verdict covers what the advanced query adds. The constructor uses validate() as its own
 * test: a stored query opens in the structured fields only if rebuilding it from them parses to
 * the same conditions. note() puts either outcome into words.
 */
#include "app/intelligence/categories/CategoryRuleDraft.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <vector>

namespace velmora {

namespace {

std::string_view kindToken(FacetedQuery::Kind kind) { return rawValue(kind); }

// The parts of two parsed queries that decide what they match.
bool sameConditions(const FacetedQuery& a, const FacetedQuery& b) {
    // Compares parsed parts instead of query text, so a stored query spelled differently from the
    // rebuilt one can still count as the same.
    return a.kinds == b.kinds && a.sizeFilters == b.sizeFilters && a.fromSubstrings == b.fromSubstrings &&
           a.dateFilters == b.dateFilters && a.freeText == b.freeText;
}

} // namespace

std::string_view rawValue(CategoryRuleDraft::SizeLimit limit) {
    switch (limit) {
    case CategoryRuleDraft::SizeLimit::any:
        return "any";
    case CategoryRuleDraft::SizeLimit::largerThan:
        return "largerThan";
    case CategoryRuleDraft::SizeLimit::smallerThan:
        return "smallerThan";
    }
    return "any";
}

template <>
std::optional<CategoryRuleDraft::SizeLimit> fromRawValue<CategoryRuleDraft::SizeLimit>(std::string_view raw) {
    return memberWithRawValue<CategoryRuleDraft::SizeLimit>(CategoryRuleDraft::allSizeLimits, raw);
}

CategoryRuleDraft::Validation CategoryRuleDraft::validate() const {
    std::vector<std::string> tokens;

    const std::string app = Text::trimmingSpacesAndNewlines(sourceApp);
    if (!app.empty()) {
        auto quoted = CategoryRule::quotedToken(app);
        if (!quoted) return AppNameHasBothQuotes{};
        tokens.push_back("from:" + *quoted);
    }

    if (contentKind) tokens.push_back("is:" + std::string(kindToken(*contentKind)));

    const std::string text = Text::trimmingSpacesAndNewlines(containsText);
    if (!text.empty()) {
        auto quoted = CategoryRule::quotedToken(text);
        if (!quoted) return TextHasBothQuotes{};
        // Quotes only group characters into one token: "is:image" in quotes
        // still reads as a kind, and would silently become a condition.
        const FacetedQuery alone = FacetedQuery::parse(*quoted);
        // The token must come back as exactly the typed text with every facet list empty. A change
        // in freeText alone is refused too, since the rule would then search for something else.
        if (!alone.kinds.empty() || !alone.sizeFilters.empty() || !alone.fromSubstrings.empty() ||
            !alone.dateFilters.empty() || alone.freeText != text) {
            return TextReadsAsCondition{};
        }
        tokens.push_back(*quoted);
    }

    if (sizeLimit != SizeLimit::any) {
        // Out-of-range sizes are pulled in, not refused: 0 gives "size:>1K" and 200000 gives
        // "size:>102400K". The draft's own field keeps the typed number.
        const int kilobytes = std::clamp(sizeKilobytes, minimumKilobytes, maximumKilobytes);
        tokens.push_back(std::string(sizeLimit == SizeLimit::largerThan ? "size:>" : "size:<") +
                         std::to_string(kilobytes) + "K");
    }

    const std::string advanced = Text::trimmingSpacesAndNewlines(advancedQuery);
    // Added without quotes, so the facets and quotes inside it keep their meaning.
    if (!advanced.empty()) tokens.push_back(advanced);

    std::string query;
    for (const std::string& token : tokens) {
        if (!query.empty()) query += ' ';
        query += token;
    }
    const FacetedQuery parsed = FacetedQuery::parse(query);
    if (parsed.isEmpty()) return MissingCondition{};
    // The minimum applies to the free text of the whole query. Zero characters pass, because a
    // facet alone is a condition; "ab" alone does not.
    const std::size_t characters = Text::characterCount(parsed.freeText);
    if (characters > 0 && characters < static_cast<std::size_t>(minimumTextCharacters)) return TextTooShort{};
    return Valid{query};
}

CategoryRuleDraft::CategoryRuleDraft(const CategoryRule& editing) {
    editingRuleID = editing.id;
    ruleName = editing.name;
    destinationCategory = editing.category;
    isEnabled = editing.isEnabled;

    const FacetedQuery parsed = FacetedQuery::parse(editing.query);
    // Copied after the rule's id, name, category and switch are set, so both outcomes below keep
    // them.
    CategoryRuleDraft candidate = *this;
    candidate.sourceApp = parsed.fromSubstrings.empty() ? "" : parsed.fromSubstrings.front();
    if (!parsed.kinds.empty()) candidate.contentKind = *parsed.kinds.begin();
    candidate.containsText = parsed.freeText;
    if (!parsed.sizeFilters.empty()) {
        const auto& filter = parsed.sizeFilters.front();
        const std::int64_t kilobytes = filter.bytes / 1024;
        // 10240 bytes becomes 10 kilobytes. 1500 bytes is no whole number of kilobytes, so the
        // limit stays at any, the comparison below fails and the query opens as advanced.
        if (filter.bytes % 1024 == 0 && kilobytes >= minimumKilobytes && kilobytes <= maximumKilobytes) {
            candidate.sizeKilobytes = static_cast<int>(kilobytes);
            if (filter.op == FacetedQuery::FacetOp::greater) candidate.sizeLimit = SizeLimit::largerThan;
            if (filter.op == FacetedQuery::FacetOp::less) candidate.sizeLimit = SizeLimit::smallerThan;
        }
    }

    if (parsed.fromSubstrings.size() <= 1 && parsed.kinds.size() <= 1 && parsed.sizeFilters.size() <= 1) {
        const Validation validation = candidate.validate();
        if (const auto* valid = std::get_if<Valid>(&validation)) {
            // Date filters have no structured field, so a query with one ends up in the advanced
            // query.
            if (sameConditions(FacetedQuery::parse(valid->query), parsed)) {
                *this = candidate;
                return;
            }
        }
    }
    // The structured fields are still at their defaults here, so no condition is added twice.
    advancedQuery = Text::trimmingSpacesAndNewlines(editing.query);
}

std::string CategoryRuleDraft::note(const Validation& validation, const Calendar& calendar) {
    if (const auto* valid = std::get_if<Valid>(&validation)) {
        return "Matches copies: " + CategoryRule::summary(valid->query, calendar) + ".";
    }
    if (const auto* tooShort = std::get_if<TextTooShort>(&validation)) {
        return "Text to match needs at least " + std::to_string(tooShort->minimumCharacters) + " characters.";
    }
    if (std::holds_alternative<MissingCondition>(validation)) return "Add at least one condition.";
    if (std::holds_alternative<AppNameHasBothQuotes>(validation)) {
        return "An app name can contain \" or ', but not both.";
    }
    if (std::holds_alternative<TextHasBothQuotes>(validation)) {
        return "Text to match can contain \" or ', but not both.";
    }
    // TextReadsAsCondition is the one alternative left; a new alternative would get this sentence
    // too unless it is tested above.
    return "That text reads as a search condition. Put conditions in Advanced query.";
}

} // namespace velmora
