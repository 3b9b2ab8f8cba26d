#pragma once

#include "app/model/ClipboardContentTypeSet.hpp"
#include "app/model/json/RawValue.hpp"
#include "app/model/VelmoraItem.hpp"
#include "app/search/Calendar.hpp"
#include "app/search/SearchText.hpp"
#include "platform/foundation/Dates.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

// The query language of the history search: one typed line read into facets
// (content kind, size, source application, date) and the remaining free text.
//
//   is:image size:>1.5MB from:"Script Editor" date:>=7d invoice
//
// Parsing never fails: a token that does not read as a facet stays in the free
// text, whole and as typed, so it still has to occur in the clip.
class FacetedQuery {
public:
    // The content kinds "is:" can ask for, in this order.
    enum class Kind { text, image, link, file, code, rtf, html };
    static constexpr std::array<Kind, 7> allKinds = {Kind::text, Kind::image, Kind::link, Kind::file,
                                                     Kind::code, Kind::rtf,   Kind::html};
    // Reads a kind word: case-insensitive, raw values plus their plurals and synonyms.
    static std::optional<Kind> parseKind(std::string_view text);

    enum class FacetOp { greater, greaterOrEqual, less, lessOrEqual, equal };

    struct SizeFilter {
        FacetOp op = FacetOp::equal;
        std::int64_t bytes = 0;
        bool operator==(const SizeFilter&) const = default;
    };

    // The day a date facet refers to.
    struct DaysAgo {
        int days = 0; // 0 to 36525
        bool operator==(const DaysAgo&) const = default;
    };
    struct Day {
        int year = 0;
        int month = 0;
        int day = 0;
        bool operator==(const Day&) const = default;
    };
    struct Today {
        bool operator==(const Today&) const = default;
    };
    struct Yesterday {
        bool operator==(const Yesterday&) const = default;
    };
    using DateAnchor = std::variant<DaysAgo, Day, Today, Yesterday>;

    struct DateFilter {
        FacetOp op = FacetOp::equal;
        DateAnchor anchor = Today{};
        bool operator==(const DateFilter&) const = default;

        // The first instant of the anchor's day in `calendar`; absent when the
        // calendar cannot make that day.
        std::optional<Date> startOfAnchorDay(Date now, const Calendar& calendar) const;
        // The first instant of the following day.
        std::optional<Date> endOfAnchorDay(Date now, const Calendar& calendar) const;
    };

    // What a clip is tested with, apart from the query itself.
    struct MatchContext {
        Date now;
        std::shared_ptr<const Calendar> calendar;
        // The current date and the user's calendar.
        static MatchContext current();
    };

    std::set<Kind> kinds;
    std::vector<SizeFilter> sizeFilters;
    std::vector<std::string> fromSubstrings;
    std::vector<DateFilter> dateFilters;
    std::string freeText;

    // Equal when the five fields are equal.
    bool operator==(const FacetedQuery& other) const;

    static FacetedQuery parse(std::string_view text);

    bool isEmpty() const;

    // Whether a clip matches the whole query. `scannableContent` is the part of
    // the clip's content the caller is willing to scan.
    bool matches(const VelmoraItem& item, std::string_view scannableContent, const MatchContext& context) const;
    // With the current date and the user's calendar; a caller testing many
    // clips takes one MatchContext::current() and passes it to each test.
    bool matches(const VelmoraItem& item, std::string_view scannableContent) const {
        return matches(item, scannableContent, MatchContext::current());
    }

    // The facet part of matching alone, for a clip that is still being built.
    bool facetsMatch(const ClipboardContentTypeSet& contentTypes, std::int64_t size,
                     const std::optional<std::string>& sourceApplication, std::string_view content, Date timestamp,
                     Date now, const Calendar& calendar) const;

    // Splits a line into tokens: white space separates, a quote (double or
    // single) groups until the same quote closes it; quotes are not kept.
    static std::vector<std::string> tokenize(std::string_view text);
    static std::optional<SizeFilter> parseSize(std::string_view value);
    static std::optional<DateFilter> parseDate(std::string_view value);

private:
    // The free text folded once by parse(), used while `freeText` still equals `source`.
    struct FoldedFreeText {
        std::string source;
        SearchText::FoldedNeedle needle;
    };
    std::shared_ptr<const FoldedFreeText> folded_;
};

std::string_view rawValue(FacetedQuery::Kind kind);
std::string_view rawValue(FacetedQuery::FacetOp op);
template <>
std::optional<FacetedQuery::Kind> fromRawValue<FacetedQuery::Kind>(std::string_view raw);
template <>
std::optional<FacetedQuery::FacetOp> fromRawValue<FacetedQuery::FacetOp>(std::string_view raw);

} // namespace velmora
