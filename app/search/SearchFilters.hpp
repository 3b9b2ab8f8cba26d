#pragma once

#include "app/model/ClipboardContentType.hpp"
#include "app/search/ContentCategory.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Published.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velmora {

// What narrows a semantic search. Every field is observable; a new object has
// no filter set, and empty sets and lists restrict nothing. No validation:
// a minimum above the maximum is kept as given.
class SearchFilters {
public:
    // A value copy of the fields the search applies (the size bounds only
    // distinguish cache keys).
    struct Snapshot {
        std::set<ContentCategory> categories;
        std::vector<ClipboardContentType> contentTypes;
        std::optional<Date> startDate;
        std::optional<Date> endDate;
        std::optional<bool> pinnedOnly;
    };

    SearchFilters() = default;
    SearchFilters(const SearchFilters&) = delete;
    SearchFilters& operator=(const SearchFilters&) = delete;

    Published<std::set<ContentCategory>> categories{{}};
    Published<std::vector<ClipboardContentType>> contentTypes{{}};
    Published<std::optional<Date>> startDate{std::nullopt};
    Published<std::optional<Date>> endDate{std::nullopt};
    Published<std::optional<std::int64_t>> minSize{std::nullopt};
    Published<std::optional<std::int64_t>> maxSize{std::nullopt};
    Published<std::optional<bool>> pinnedOnly{std::nullopt};

    Snapshot snapshot() const;

    // "cat:Code,URL|type:html,text|start:1704067200|end:...|minSize:10|maxSize:2048|pinned:true",
    // each part only when its field is set; "" with no filter.
    std::string cacheKey() const;

    // Whether any field restricts or distinguishes a search.
    bool hasActiveFilters() const;
};

} // namespace velmora
