#pragma once

#include "app/model/json/Json.hpp"
#include "app/search/Calendar.hpp"
#include "app/search/FacetedQuery.hpp"
#include "platform/foundation/Uuid.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// One stored category rule: clips matching `query` (the history search's
// faceted syntax) are filed into `category`. A list of rules is evaluated in
// its order; disabled rules are kept but never evaluated.
struct CategoryRule {
    Uuid id = Uuid::random();
    std::string name{};
    std::string query{};
    std::string category{};
    bool isEnabled = true;

    bool operator==(const CategoryRule&) const = default;

    // {"id", "name", "query", "category", "isEnabled"}, the id as its UUID text.
    Json toJson() const;
    // All five keys are required; unknown keys are ignored. Throws DecodingError.
    static CategoryRule fromJson(const Json& value, const std::string& path = "");

    // `text` as one query token: in double quotes when it has none, else in
    // single quotes when it has none of those; absent when it has both.
    static std::optional<std::string> quotedToken(std::string_view text);

    // The name a rule gets when the user gives none: the first app of the
    // query, else the first 24 characters of its free text, else its kinds
    // ("Text or Image"), else the category.
    static std::string defaultName(std::string_view query, std::string_view category);

    // The query for people, its conditions joined by " · ":
    // "From “Notes” · Type: Text · Larger than 1 KB". A query that reads as
    // empty comes back trimmed and unchanged.
    static std::string summary(std::string_view query, const Calendar& calendar);

    // The display name of a content kind ("Rich text" for rtf).
    static std::string_view displayName(FacetedQuery::Kind kind);

private:
    static std::string describe(const FacetedQuery::DateFilter& filter, const Calendar& calendar);
};

} // namespace velmora
