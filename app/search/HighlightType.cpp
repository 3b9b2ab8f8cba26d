/*
 * Maps each highlight kind to its text name and looks a kind up again from such a name.
 */
#include "app/search/HighlightType.hpp"

#include "app/model/json/RawValue.hpp"

namespace velmora {

std::string_view rawValue(HighlightType type) {
    switch (type) {
    case HighlightType::exactMatch:
        return "exactMatch";
    case HighlightType::partialMatch:
        return "partialMatch";
    case HighlightType::semantic:
        return "semantic";
    }
    // Reached only by a value that is none of the enumerators.
    return "exactMatch";
}

template <>
std::optional<HighlightType> fromRawValue<HighlightType>(std::string_view raw) {
    return memberWithRawValue({HighlightType::exactMatch, HighlightType::partialMatch, HighlightType::semantic}, raw);
}

} // namespace velmora
