#pragma once

#include "app/intelligence/categories/CategoryRule.hpp"
#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/search/Calendar.hpp"
#include "app/search/FacetedQuery.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Turns stored rules into parsed queries and tests a clip against them. Pure
// functions over values: any thread may call them.
class CategoryRuleEngine {
public:
    // A rule ready to be tested: its trimmed category and its parsed query.
    struct EvaluableRule {
        std::string category{};
        FacetedQuery query{};
    };

    struct Match {
        std::string category{};
        // The match depended on reading the clip's content (free text, or the
        // code and link kinds, which are decided from the content).
        bool readsContent = false;
        bool operator==(const Match&) const = default;
    };

    // The walk of a rule list for one clip.
    struct Outcome {
        // The first matching rule.
        std::optional<Match> match{};
        // The category of the first matching rule that reads no content.
        std::optional<std::string> metadataCategory{};
        bool operator==(const Outcome&) const = default;
    };

    // What a clip is tested with.
    struct Clip {
        ClipboardContentTypeSet contentTypes{};
        std::int64_t size = 0;
        std::optional<std::string> sourceApplication{};
        std::string_view content{};
        Date timestamp{};
    };

    static constexpr int minimumFreeTextCharacters = 3;

    // The enabled rules up to and including the 32nd, in order, without those
    // whose query is empty or has free text under 3 characters and those whose
    // trimmed category is empty, over 96 bytes or holds a zero byte.
    static std::vector<EvaluableRule> evaluableRules(const std::vector<CategoryRule>& rules);

    // Tests one rule: the facets, then the free text (case-insensitive in the
    // user's locale). A rule filing into "Other" (any case) never matches.
    static std::optional<Match> match(const EvaluableRule& rule, const ClipboardContentTypeSet& contentTypes,
                                      std::int64_t size, const std::optional<std::string>& sourceApplication,
                                      std::string_view content, Date timestamp, Date now, const Calendar& calendar);

    // The category of the first rule that matches the clip taken as made now.
    static std::optional<std::string> firstMatchingLabel(const std::vector<EvaluableRule>& rules,
                                                         const ClipboardContentTypeSet& contentTypes, std::int64_t size,
                                                         const std::optional<std::string>& sourceApplication,
                                                         std::string_view content, Date now, const Calendar& calendar);

    // Walks `rules` in order, stopping once both parts of the outcome are set;
    // an earlier match is never replaced by a later one.
    static Outcome evaluate(const std::vector<EvaluableRule>& rules, const Clip& clip, Date now,
                            const Calendar& calendar);
};

} // namespace velmora
