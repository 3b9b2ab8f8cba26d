/*
 * Gives each match type its text name and finds the type for a name.
 */
#include "app/search/MatchType.hpp"

#include "app/model/json/RawValue.hpp"

namespace velmora {

std::string_view rawValue(MatchType type) {
    switch (type) {
    case MatchType::semantic:
        return "semantic";
    case MatchType::keyword:
        return "keyword";
    case MatchType::fuzzy:
        return "fuzzy";
    }
    return "keyword";
}

template <>
std::optional<MatchType> fromRawValue<MatchType>(std::string_view raw) {
    // A new enumerator must be listed here too, or its name is not found.
    return memberWithRawValue({MatchType::semantic, MatchType::keyword, MatchType::fuzzy}, raw);
}

} // namespace velmora
