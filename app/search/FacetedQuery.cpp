/*
 * Holds the parts of FacetedQuery that need no parsing of a whole line: the text names of kinds
 * and operators, the reading of an "is:" word, and comparison. rawValue() gives the name of an
 * enumerator and fromRawValue() looks one up by name. parseKind() builds on that lookup and adds
 * further spellings.
 */
#include "app/search/FacetedQuery.hpp"

#include "platform/foundation/Text.hpp"

#include "app/model/json/RawValue.hpp"

namespace velmora {

std::string_view rawValue(FacetedQuery::Kind kind) {
    switch (kind) {
    case FacetedQuery::Kind::text:
        return "text";
    case FacetedQuery::Kind::image:
        return "image";
    case FacetedQuery::Kind::link:
        return "link";
    case FacetedQuery::Kind::file:
        return "file";
    case FacetedQuery::Kind::code:
        return "code";
    case FacetedQuery::Kind::rtf:
        return "rtf";
    case FacetedQuery::Kind::html:
        return "html";
    }
    // Reached only by a value that is none of the enumerators.
    return "text";
}

std::string_view rawValue(FacetedQuery::FacetOp op) {
    switch (op) {
    case FacetedQuery::FacetOp::greater:
        return ">";
    case FacetedQuery::FacetOp::greaterOrEqual:
        return ">=";
    case FacetedQuery::FacetOp::less:
        return "<";
    case FacetedQuery::FacetOp::lessOrEqual:
        return "<=";
    case FacetedQuery::FacetOp::equal:
        return "=";
    }
    return "=";
}

template <>
std::optional<FacetedQuery::Kind> fromRawValue<FacetedQuery::Kind>(std::string_view raw) {
    return memberWithRawValue<FacetedQuery::Kind>(FacetedQuery::allKinds, raw);
}

template <>
std::optional<FacetedQuery::FacetOp> fromRawValue<FacetedQuery::FacetOp>(std::string_view raw) {
    // Operators have no array like allKinds, so a new one must be added to this list as well or
    // its name will not be found.
    return memberWithRawValue({FacetedQuery::FacetOp::greater, FacetedQuery::FacetOp::greaterOrEqual,
                               FacetedQuery::FacetOp::less, FacetedQuery::FacetOp::lessOrEqual,
                               FacetedQuery::FacetOp::equal},
                              raw);
}

// Raw names are tried first, then the other spellings: "HTML" gives html and "Photos" gives image.
// An unlisted word such as "texts" gives nothing, which makes parse() keep its token as free text.
std::optional<FacetedQuery::Kind> FacetedQuery::parseKind(std::string_view text) {
    const std::string word = Text::lowercased(text);
    if (auto kind = fromRawValue<Kind>(word)) return kind;
    if (word == "images" || word == "photo" || word == "photos") return Kind::image;
    if (word == "url" || word == "urls" || word == "links") return Kind::link;
    if (word == "files") return Kind::file;
    return std::nullopt;
}

// Leaves out folded_, which is only derived from the free text. The vectors compare in order, so
// the same two size filters typed the other way round make an unequal query, while kinds is a set
// and ignores order.
bool FacetedQuery::operator==(const FacetedQuery& other) const {
    return kinds == other.kinds && sizeFilters == other.sizeFilters && fromSubstrings == other.fromSubstrings &&
           dateFilters == other.dateFilters && freeText == other.freeText;
}

bool FacetedQuery::isEmpty() const {
    return kinds.empty() && sizeFilters.empty() && fromSubstrings.empty() && dateFilters.empty() && freeText.empty();
}

FacetedQuery::MatchContext FacetedQuery::MatchContext::current() { return {Date::now(), Calendar::current()}; }

} // namespace velmora
