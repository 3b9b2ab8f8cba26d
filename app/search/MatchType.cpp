#include "app/search/MatchType.hpp"

namespace velmora {

std::string_view rawValue(MatchType type) {
    switch (type) {
    case MatchType::semantic: return "semantic";
    case MatchType::keyword: return "keyword";
    case MatchType::fuzzy: return "fuzzy";
    }
    return "keyword";
}

template <>
std::optional<MatchType> fromRawValue<MatchType>(std::string_view raw) {
    for (MatchType type : {MatchType::semantic, MatchType::keyword, MatchType::fuzzy}) {
        if (rawValue(type) == raw) return type;
    }
    return std::nullopt;
}

} // namespace velmora
