#pragma once

#include "app/intelligence/categories/CategoryRule.hpp"
#include "app/search/FacetedQuery.hpp"
#include "platform/foundation/Uuid.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

// What the rule editor works on: a few structured conditions (source app,
// kind, text, size) plus an advanced query in the faceted syntax, joined into
// one query by validate().
struct CategoryRuleDraft {
    enum class SizeLimit { any, largerThan, smallerThan };
    static constexpr std::array<SizeLimit, 3> allSizeLimits = {SizeLimit::any, SizeLimit::largerThan,
                                                               SizeLimit::smallerThan};
    static constexpr int minimumTextCharacters = 3;
    static constexpr int minimumKilobytes = 1;
    static constexpr int maximumKilobytes = 102400;

    // The outcome of validate(): the query to store, or why there is none.
    struct Valid {
        std::string query{};
        bool operator==(const Valid&) const = default;
    };
    struct TextTooShort {
        int minimumCharacters = minimumTextCharacters;
        bool operator==(const TextTooShort&) const = default;
    };
    struct MissingCondition {
        bool operator==(const MissingCondition&) const = default;
    };
    struct AppNameHasBothQuotes {
        bool operator==(const AppNameHasBothQuotes&) const = default;
    };
    struct TextHasBothQuotes {
        bool operator==(const TextHasBothQuotes&) const = default;
    };
    struct TextReadsAsCondition {
        bool operator==(const TextReadsAsCondition&) const = default;
    };
    using Validation = std::variant<Valid, TextTooShort, MissingCondition, AppNameHasBothQuotes, TextHasBothQuotes,
                                    TextReadsAsCondition>;

    std::optional<Uuid> editingRuleID{};
    std::string ruleName{};
    std::string sourceApp{};
    std::optional<FacetedQuery::Kind> contentKind{};
    std::string containsText{};
    SizeLimit sizeLimit = SizeLimit::any;
    int sizeKilobytes = 10;
    std::string advancedQuery{};
    std::string destinationCategory{};
    bool createsNewCategory = false;
    std::string newCategoryName{};
    bool isEnabled = true;
    bool applyToExistingClips = false;

    CategoryRuleDraft() = default;
    // A stored rule reopened: in the structured fields when its query is
    // exactly what they would make, else whole as the advanced query.
    explicit CategoryRuleDraft(const CategoryRule& editing);

    bool operator==(const CategoryRuleDraft&) const = default;

    Validation validate() const;

    // The note the rule editor shows under the conditions.
    static std::string note(const Validation& validation, const Calendar& calendar);
};

std::string_view rawValue(CategoryRuleDraft::SizeLimit limit);
template <>
std::optional<CategoryRuleDraft::SizeLimit> fromRawValue<CategoryRuleDraft::SizeLimit>(std::string_view raw);

} // namespace velmora
