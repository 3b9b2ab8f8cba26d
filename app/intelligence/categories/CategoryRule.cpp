/*
 * Converts category rules to and from JSON and puts their search queries into words for display.
 * Both summary and defaultName parse the query into facets; summary turns each facet into a phrase
 * and joins them, while defaultName picks a single facet. Small helpers word the kinds, byte sizes
 * and dates, and a query without recognised facets is shown as typed. The code keeps no state
 * between calls except one date formatter.
 */
#include "app/intelligence/categories/CategoryRule.hpp"

#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonObjectReader.hpp"
#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/Text.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmora {

namespace {

// The separator goes only between parts, so an empty list gives an empty string and a single part
// comes back unchanged.
std::string joinedRuleParts(const std::vector<std::string>& parts, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) text += separator;
        text += parts[i];
    }
    return text;
}

std::string kindNames(const std::set<FacetedQuery::Kind>& kinds) {
    std::vector<std::string> names;
    // Walks the fixed list of kinds rather than the set, so the wording follows that list's order.
    for (FacetedQuery::Kind kind : FacetedQuery::allKinds) {
        if (kinds.contains(kind)) names.emplace_back(CategoryRule::displayName(kind));
    }
    return joinedRuleParts(names, " or ");
}

// A byte count in binary units (1 KB = 1024 bytes): whole bytes and kilobytes,
// one fraction digit for megabytes and two from gigabytes up, trailing zeros dropped.
std::string binaryByteCount(std::int64_t bytes) {
    if (bytes == 0) return "Zero KB";
    if (bytes == 1) return "1 byte";
    // Both bounds are exclusive: 1023 gives "1023 bytes", while 1024 moves on to the units and
    // gives "1 KB". Negative counts are treated alike by magnitude.
    if (bytes < 1024 && bytes > -1024) return std::to_string(bytes) + " bytes";
    static constexpr std::array<const char*, 5> units = {"KB", "MB", "GB", "TB", "PB"};
    double value = static_cast<double>(bytes) / 1024.0;
    std::size_t unit = 0;
    // The loop stops at the last unit, so larger values stay in PB and the index remains in range.
    // For 1572864 bytes the value starts at 1536 KB, is divided once more to 1.5, and ends as "1.5
    // MB".
    while (std::fabs(value) >= 1024.0 && unit + 1 < units.size()) {
        value /= 1024.0;
        ++unit;
    }
    const int digits = unit == 0 ? 0 : (unit == 1 ? 1 : 2);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, value);
    std::string number = buffer;
    // Zeros are dropped only after a decimal point; without this test "100" KB would shrink to
    // "1". "1.50" becomes "1.5", and "2.00" loses its zeros and then the bare point, leaving "2".
    if (number.find('.') != std::string::npos) {
        while (number.back() == '0') number.pop_back();
        if (number.back() == '.') number.pop_back();
    }
    return number + " " + units[unit];
}

std::string sizeText(const FacetedQuery::SizeFilter& filter) {
    std::string prefix;
    // Each operator has its own wording so that inclusive and exclusive bounds stay distinct:
    // greater gives "Larger than 1 KB", greaterOrEqual "At least 1 KB".
    switch (filter.op) {
    case FacetedQuery::FacetOp::greater:
        prefix = "Larger than ";
        break;
    case FacetedQuery::FacetOp::greaterOrEqual:
        prefix = "At least ";
        break;
    case FacetedQuery::FacetOp::less:
        prefix = "Smaller than ";
        break;
    case FacetedQuery::FacetOp::lessOrEqual:
        prefix = "At most ";
        break;
    case FacetedQuery::FacetOp::equal:
        prefix = "Exactly ";
        break;
    }
    return prefix + binaryByteCount(filter.bytes);
}

} // namespace

// The keys must match those fromJson asks for, since it requires all five.
Json CategoryRule::toJson() const {
    Json value = Json::object();
    value["id"] = id.uuidString();
    value["name"] = name;
    value["query"] = query;
    value["category"] = category;
    value["isEnabled"] = isEnabled;
    return value;
}

CategoryRule CategoryRule::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    CategoryRule rule;
    const std::string idText = reader.requiredString("id");
    const auto id = Uuid::parse(idText);
    // A malformed id is reported with its path in the document, so the caller can tell which rule
    // failed to decode.
    if (!id) throw DecodingError(DecodingError::Kind::dataCorrupted, reader.pathOf("id"), "Not a UUID");
    rule.id = *id;
    rule.name = reader.requiredString("name");
    rule.query = reader.requiredString("query");
    rule.category = reader.requiredString("category");
    rule.isEnabled = reader.requiredBool("isEnabled");
    return rule;
}

// Picks a quote character that the text does not contain, because nothing is escaped. Text with
// double quotes is wrapped in single ones; text holding both kinds cannot be quoted, and the
// caller gets none.
std::optional<std::string> CategoryRule::quotedToken(std::string_view text) {
    if (text.find('"') == std::string_view::npos) return "\"" + std::string(text) + "\"";
    if (text.find('\'') == std::string_view::npos) return "'" + std::string(text) + "'";
    return std::nullopt;
}

std::string_view CategoryRule::displayName(FacetedQuery::Kind kind) {
    switch (kind) {
    case FacetedQuery::Kind::text:
        return "Text";
    case FacetedQuery::Kind::image:
        return "Image";
    case FacetedQuery::Kind::link:
        return "Link";
    case FacetedQuery::Kind::file:
        return "File";
    case FacetedQuery::Kind::code:
        return "Code";
    case FacetedQuery::Kind::rtf:
        return "Rich text";
    case FacetedQuery::Kind::html:
        return "HTML";
    }
    // Reached only by a value outside the listed kinds. A new kind needs its own case, or its name
    // will be blank in summaries.
    return "";
}

std::string CategoryRule::defaultName(std::string_view query, std::string_view category) {
    const FacetedQuery parsed = FacetedQuery::parse(query);
    // The first facet present wins, in the order app, free text, kinds. Of several apps only the
    // first is used, and free text is cut to 24 characters. A query with only size or date filters
    // takes the category's name.
    if (!parsed.fromSubstrings.empty()) return parsed.fromSubstrings.front();
    if (!parsed.freeText.empty()) return Text::prefix(parsed.freeText, 24);
    if (!parsed.kinds.empty()) return kindNames(parsed.kinds);
    return std::string(category);
}

std::string CategoryRule::summary(std::string_view query, const Calendar& calendar) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(query);
    const FacetedQuery parsed = FacetedQuery::parse(trimmed);
    // With nothing to describe, the user's own words are returned; a blank query gives an empty
    // string.
    if (parsed.isEmpty()) return trimmed;

    std::vector<std::string> parts;
    if (!parsed.fromSubstrings.empty()) {
        std::vector<std::string> apps;
        for (const std::string& app : parsed.fromSubstrings) apps.push_back("\u201C" + app + "\u201D");
        // A single app is named directly, as in From “Editor”; several are joined with "and" after
        // a longer lead-in.
        parts.push_back(apps.size() == 1 ? "From " + apps.front()
                                         : "From an app whose name contains " + joinedRuleParts(apps, " and "));
    }
    if (!parsed.kinds.empty()) parts.push_back("Type: " + kindNames(parsed.kinds));
    if (!parsed.freeText.empty()) parts.push_back("Contains \u201C" + parsed.freeText + "\u201D");
    for (const auto& filter : parsed.sizeFilters) parts.push_back(sizeText(filter));
    for (const auto& filter : parsed.dateFilters) parts.push_back(describe(filter, calendar));
    // Parts keep the fixed order app, kind, text, size, date, whatever order the query used, for
    // example: From “Editor” · Type: Image · At least 1 MB.
    return joinedRuleParts(parts, " \u00B7 ");
}

std::string CategoryRule::describe(const FacetedQuery::DateFilter& filter, const Calendar& calendar) {
    // Null for the relative anchors. The pointer both selects the wording for equality and marks
    // the anchors that have a numeric fallback.
    const auto* day = std::get_if<FacetedQuery::Day>(&filter.anchor);
    std::string prefix;
    switch (filter.op) {
    case FacetedQuery::FacetOp::greater:
        prefix = "Copied after ";
        break;
    case FacetedQuery::FacetOp::greaterOrEqual:
        prefix = "Copied since ";
        break;
    case FacetedQuery::FacetOp::less:
        prefix = "Copied before ";
        break;
    case FacetedQuery::FacetOp::lessOrEqual:
        prefix = "Copied on or before ";
        break;
    case FacetedQuery::FacetOp::equal:
        // A calendar day reads "Copied on" plus the date, while a relative anchor needs no
        // preposition: "Copied yesterday".
        prefix = day != nullptr ? "Copied on " : "Copied ";
        break;
    }

    std::string anchor;
    if (const auto* ago = std::get_if<FacetedQuery::DaysAgo>(&filter.anchor)) {
        // Zero and one get their own wording, which avoids "0 days ago" and "1 days ago".
        if (ago->days == 0) {
            anchor = "today";
        } else if (ago->days == 1) {
            anchor = "1 day ago";
        } else {
            anchor = std::to_string(ago->days) + " days ago";
        }
    } else if (std::holds_alternative<FacetedQuery::Today>(filter.anchor)) {
        anchor = "today";
    } else if (std::holds_alternative<FacetedQuery::Yesterday>(filter.anchor)) {
        anchor = "yesterday";
    } else if (calendar.startOfDay(day->year, day->month, day->day)) {
        // The calendar vouches for the day; it is shown as that calendar day
        // whatever the formatter's zone, so it is built and formatted in UTC.
        const auto utcDay = Calendar::gregorianUTC().startOfDay(day->year, day->month, day->day);
        // Built on first use and shared by later calls; its zone must match the UTC calendar
        // above, or the date shown could slip to a neighbouring day.
        static const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::none, {}, "UTC");
        if (utcDay) anchor = formatter.format(*utcDay);
    }
    // Covers a day that the calendar does not accept, so the phrase never ends after its prefix.
    // Year 2024, month 2, day 30 is then shown as "2024-02-30".
    if (anchor.empty() && day != nullptr) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", day->year, day->month, day->day);
        anchor = buffer;
    }
    return prefix + anchor;
}

} // namespace velmora
