/*
 * Decides whether one clip satisfies a faceted query. The facets are tested first and free text is
 * searched only if they all hold. Kinds are alternatives, whereas size, source and date filters
 * must each be met; a facet without entries accepts everything. Date filters compare against whole
 * days, whose bounds come from the calendar passed in and the given current time.
 */
#include "app/search/FacetedQuery.hpp"

#include "app/model/classification/ContentClassifier.hpp"
#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

bool looksLikeWebLink(std::string_view content) {
    // Only leading white space matters, so trim a bounded stretch of it.
    std::size_t offset = 0;
    while (offset < content.size()) {
        std::size_t next = offset;
        // Decoding advances next; offset follows only past white space, so it ends at the first
        // other character. Text of white space alone leaves an empty rest, which is no link.
        const char32_t c = Text::nextCodePoint(content, next);
        if (!Text::isSpaceOrNewline(c)) break;
        offset = next;
    }
    const std::string_view rest = content.substr(offset);
    return rest.starts_with("http://") || rest.starts_with("https://");
}

// Link and code also look at the content when the recorded types do not say so; the other kinds
// rely on the types alone.
bool isOfKind(FacetedQuery::Kind kind, const ClipboardContentTypeSet& types, std::string_view content) {
    switch (kind) {
    case FacetedQuery::Kind::text:
        return types.contains(ClipboardContentType::text);
    case FacetedQuery::Kind::image:
        return types.contains(ClipboardContentType::image);
    case FacetedQuery::Kind::link:
        return types.contains(ClipboardContentType::url) || types.contains(ClipboardContentType::webLink) ||
               looksLikeWebLink(content);
    case FacetedQuery::Kind::file:
        return types.contains(ClipboardContentType::file);
    case FacetedQuery::Kind::code:
        // The detector runs only when the type is missing, and on a limited prefix, which bounds
        // its cost for long clips.
        return types.contains(ClipboardContentType::code) ||
               ContentClassifier::isCode(SearchText::prefix(content, 5000));
    case FacetedQuery::Kind::rtf:
        return types.contains(ClipboardContentType::rtf);
    case FacetedQuery::Kind::html:
        return types.contains(ClipboardContentType::html);
    }
    return false;
}

// A fixed day does not depend on the current time; the relative anchors count from the start of
// today. An absent result means the calendar could not give that day.
std::optional<Date> anchorStart(const FacetedQuery::DateAnchor& anchor, Date now, const Calendar& calendar) {
    if (const auto* day = std::get_if<FacetedQuery::Day>(&anchor)) {
        return calendar.startOfDay(day->year, day->month, day->day);
    }
    auto today = calendar.startOfDay(now);
    if (!today) return std::nullopt;
    if (std::holds_alternative<FacetedQuery::Today>(anchor)) return today;
    if (std::holds_alternative<FacetedQuery::Yesterday>(anchor)) return calendar.addingDays(*today, -1);
    const auto& ago = std::get<FacetedQuery::DaysAgo>(anchor);
    // The day's own start, not the instant n days back (that may differ by an hour).
    auto shifted = calendar.addingDays(*today, -ago.days);
    if (!shifted) return std::nullopt;
    return calendar.startOfDay(*shifted);
}

} // namespace

std::optional<Date> FacetedQuery::DateFilter::startOfAnchorDay(Date now, const Calendar& calendar) const {
    return anchorStart(anchor, now, calendar);
}

std::optional<Date> FacetedQuery::DateFilter::endOfAnchorDay(Date now, const Calendar& calendar) const {
    auto start = startOfAnchorDay(now, calendar);
    if (!start) return std::nullopt;
    auto next = calendar.addingDays(*start, 1);
    if (!next) return std::nullopt;
    // The end is exclusive: it is the first instant of the next day. The second startOfDay matters
    // where a zone skips midnight: a day starting at 01:00 plus one day lands on 01:00, and this
    // brings it back to 00:00.
    return calendar.startOfDay(*next);
}

bool FacetedQuery::facetsMatch(const ClipboardContentTypeSet& contentTypes, std::int64_t size,
                               const std::optional<std::string>& sourceApplication, std::string_view content,
                               Date timestamp, Date now, const Calendar& calendar) const {
    if (!kinds.empty()) {
        bool any = false;
        // The content-type tests first: the code detector is the expensive one.
        for (Kind kind : kinds) {
            if (kind != Kind::code && kind != Kind::link && isOfKind(kind, contentTypes, content)) any = true;
        }
        // Link goes before code, so the detector runs only when no other requested kind has
        // matched.
        for (Kind kind : {Kind::link, Kind::code}) {
            if (!any && kinds.contains(kind) && isOfKind(kind, contentTypes, content)) any = true;
        }
        if (!any) return false;
    }

    // Filters combine to a range: greater than 100 with at most 200 keeps sizes 101 to 200.
    for (const SizeFilter& filter : sizeFilters) {
        bool holds = false;
        switch (filter.op) {
        case FacetOp::greater:
            holds = size > filter.bytes;
            break;
        case FacetOp::greaterOrEqual:
            holds = size >= filter.bytes;
            break;
        case FacetOp::less:
            holds = size < filter.bytes;
            break;
        case FacetOp::lessOrEqual:
            holds = size <= filter.bytes;
            break;
        case FacetOp::equal:
            holds = size == filter.bytes;
            break;
        }
        if (!holds) return false;
    }

    if (!fromSubstrings.empty()) {
        // A clip without a known source fails a source filter; with one, every fragment has to
        // occur in it.
        if (!sourceApplication || sourceApplication->empty()) return false;
        for (const std::string& fragment : fromSubstrings) {
            if (!SearchText::localizedCaseInsensitiveContains(*sourceApplication, fragment)) return false;
        }
    }

    for (const DateFilter& filter : dateFilters) {
        auto start = filter.startOfAnchorDay(now, calendar);
        auto end = filter.endOfAnchorDay(now, calendar);
        // An anchor without bounds, such as a day that does not exist, matches no clip instead of
        // being ignored.
        if (!start || !end) return false;
        bool holds = false;
        // The anchor counts as a whole day. For 2024-05-10, greater starts at 00:00 on 11 May,
        // lessOrEqual includes all of 10 May, and equal runs from its first instant up to but
        // excluding 11 May.
        switch (filter.op) {
        case FacetOp::greater:
            holds = timestamp >= *end;
            break;
        case FacetOp::greaterOrEqual:
            holds = timestamp >= *start;
            break;
        case FacetOp::less:
            holds = timestamp < *start;
            break;
        case FacetOp::lessOrEqual:
            holds = timestamp < *end;
            break;
        case FacetOp::equal:
            holds = *start <= timestamp && timestamp < *end;
            break;
        }
        if (!holds) return false;
    }
    return true;
}

bool FacetedQuery::matches(const VelmoraItem& item, std::string_view scannableContent,
                           const MatchContext& context) const {
    const std::optional<std::string> source =
        item.metadata ? item.metadata->sourceApplication : std::optional<std::string>{};
    // Without a calendar in the context, days are cut at UTC midnight, which can place a clip on a
    // different day than local time would.
    const Calendar& calendar = context.calendar ? *context.calendar : Calendar::gregorianUTC();
    if (!facetsMatch(item.contentTypes, item.size, source, scannableContent, item.timestamp, context.now, calendar)) {
        return false;
    }
    if (freeText.empty()) return true;

    // The stored folded needle is used only if it was made from the present free text; otherwise
    // the text is folded for this call. foldedHere is declared outside the branch because needle
    // may point to it until the function returns.
    SearchText::FoldedNeedle foldedHere;
    const SearchText::FoldedNeedle* needle = nullptr;
    if (folded_ && folded_->source == freeText) {
        needle = &folded_->needle;
    } else {
        foldedHere = SearchText::foldNeedle(freeText);
        needle = &foldedHere;
    }
    // Each field is searched on its own, so "foo bar" does not match a title "foo" with a label
    // "bar".
    auto holds = [needle](std::string_view field) { return SearchText::containsFolded(field, *needle); };
    if (item.title && holds(*item.title)) return true;
    if (item.linkTitle && holds(*item.linkTitle)) return true;
    for (const std::string& label : item.imageLabels) {
        if (holds(label)) return true;
    }
    if (source && holds(*source)) return true;
    // The scannable content comes last and is searched only when no other field has matched.
    return holds(item.preview.text) || holds(scannableContent);
}

} // namespace velmora
