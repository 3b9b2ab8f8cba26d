#include "platform/foundation/DataDetector.hpp"

#include "platform/foundation/LinkFinder.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/PhoneNumberLibrary.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/locid.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>

namespace velmora {

namespace {

TextRange rangeOfBytes(std::string_view text, std::size_t offset, std::size_t length) {
    TextRange range;
    range.utf8Offset = offset;
    range.utf8Length = length;
    range.utf16Location = Text::utf16Offset(text, offset);
    range.utf16Length = Text::utf16Offset(text, offset + length) - range.utf16Location;
    return range;
}

std::string_view scanWindow(std::string_view text) {
    if (text.size() <= DataDetector::scanLimitBytes) return text;
    // Never cut a UTF-8 sequence in two.
    std::size_t end = DataDetector::scanLimitBytes;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

std::vector<DataDetector::Match> linkMatches(std::string_view text) {
    std::vector<DataDetector::Match> found;
    for (LinkFinder::Link& link : LinkFinder::findLinks(text)) {
        DataDetector::Match match;
        match.range = link.range;
        match.url = std::move(link.url);
        found.push_back(std::move(match));
    }
    return found;
}

// Telephone numbers as libphonenumber reads them (PhoneNumberLibrary): possible
// numbers (not only numbers valid in today's numbering plan, so "555-123-4567"
// counts), in the user's region unless the text gives a country code. Without
// the library no number is found, and why is logged once.
std::vector<DataDetector::Match> phoneMatches(std::string_view text) {
    const std::string window(scanWindow(Text::isValidUtf8(text) ? text : std::string_view{}));
    std::vector<DataDetector::Match> found;
    if (window.empty()) return found;
    std::string failure;
    const std::optional<std::vector<std::string>> raws =
        PhoneNumberLibrary::beside().matches(window, DataDetector::defaultRegion(), failure);
    if (!raws) {
        static std::atomic<bool> reported{false};
        if (!reported.exchange(true)) {
            Logger("DataDetector").error("No telephone number can be found in a text: {}", {pub(failure)});
        }
        return found;
    }
    std::size_t searchFrom = 0;
    for (const std::string& raw : *raws) {
        if (raw.empty()) continue;
        // Locate the number by its text: the matcher's offsets are not documented
        // as byte offsets.
        std::size_t at = window.find(raw, searchFrom);
        if (at == std::string::npos) continue;
        DataDetector::Match result;
        result.range = rangeOfBytes(window, at, raw.size());
        found.push_back(std::move(result));
        searchFrom = at + raw.size();
    }
    return found;
}

int monthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> months = {"jan", "feb", "mar", "apr", "may", "jun",
                                                                "jul", "aug", "sep", "oct", "nov", "dec"};
    if (name.size() < 3) return 0;
    std::string prefix;
    for (std::size_t i = 0; i < 3; ++i) prefix.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(name[i]))));
    for (std::size_t i = 0; i < months.size(); ++i) {
        if (months[i] == prefix) return static_cast<int>(i) + 1;
    }
    return 0;
}

int numberAt(std::string_view text, const std::optional<TextRange>& range) {
    if (!range) return 0;
    return std::atoi(std::string(text.substr(range->utf8Offset, range->utf8Length)).c_str());
}

struct DatePattern {
    Regex regex;
    // Which groups hold the year, month (number or name) and day; 0 when absent.
    int year = 0;
    int month = 0;
    int day = 0;
    // For d/m/y and m/d/y texts either order is accepted.
    bool eitherOrder = false;
};

const std::vector<DatePattern>& datePatterns() {
    static const std::vector<DatePattern> patterns = [] {
        // Month and weekday names are written with a capital ("may 5" in a sentence is no date).
        const Regex::Options options;
        // A date is written on one line: its parts are apart by spaces and tabs
        // only (\h), never by a line break, so "2" at the end of one line and
        // "May" at the start of a later one are not read as "2 May".
        // An optional time after a date: "10:30", "4pm", "4:30 p.m.", "at 16:00".
        const std::string time =
            R"((?:(?:,?\h+at)?\h*(?:T|\h)\d{1,2}(?::\d{2}){1,2}(?:\h*[AaPp]\.?[Mm]\.?)?|(?:,?\h+at)?\h+\d{1,2}\h*[AaPp]\.?[Mm]\.?\b)?)";
        const std::string month =
            R"(((?:Jan(?:uary)?|Feb(?:ruary)?|Mar(?:ch)?|Apr(?:il)?|May|June?|July?|Aug(?:ust)?|Sep(?:t(?:ember)?)?|Oct(?:ober)?|Nov(?:ember)?|Dec(?:ember)?)\b\.?))";
        const std::string weekday =
            R"((?:(?:Mon|Tues?|Wed(?:nes)?|Thu(?:rs)?|Fri|Sat(?:ur)?|Sun)(?:day)?\b\.?,?\h+)?)";
        std::vector<DatePattern> list;
        // 2026-12-17, 2026-12-17T10:30
        list.push_back({Regex(R"(\b(\d{4})-(\d{1,2})-(\d{1,2})(?![0-9]))" + time, options), 1, 2, 3, false});
        // 17/12/2026, 12/17/26, 17.12.2026
        list.push_back({Regex(R"(\b(\d{1,2})[/.](\d{1,2})[/.](\d{4}|\d{2})\b)" + time, options), 3, 1, 2, true});
        // Dec 17, 2026 / Thursday, December 17th 2026 / Dec 17
        list.push_back({Regex("\\b" + weekday + month + R"(\h+(\d{1,2})(?:st|nd|rd|th)?\b(?:,?\h+(\d{4})\b)?)" + time,
                              options),
                        3, 1, 2, false});
        // 17 Dec 2026 / 17th of December
        list.push_back({Regex("\\b" + weekday + R"((\d{1,2})(?:st|nd|rd|th)?\h+(?:of\h+)?)" + month +
                                  R"((?:,?\h+(\d{4})\b)?)" + time,
                              options),
                        3, 2, 1, false});
        return list;
    }();
    return patterns;
}

bool plausibleDate(std::string_view text, const DatePattern& pattern, const Regex::Match& match) {
    const std::optional<TextRange>& monthGroup = match.ranges[static_cast<std::size_t>(pattern.month)];
    int month = 0;
    if (monthGroup) {
        const std::string_view monthText = text.substr(monthGroup->utf8Offset, monthGroup->utf8Length);
        month = std::isdigit(static_cast<unsigned char>(monthText.front())) != 0 ? numberAt(text, monthGroup)
                                                                                 : monthNumber(monthText);
    }
    const int day = numberAt(text, match.ranges[static_cast<std::size_t>(pattern.day)]);
    const bool dayMonth = month >= 1 && month <= 12 && day >= 1 && day <= 31;
    if (dayMonth) return true;
    // 12/17/2026: the other order.
    return pattern.eitherOrder && day >= 1 && day <= 12 && month >= 1 && month <= 31;
}

std::vector<DataDetector::Match> dateMatches(std::string_view text) {
    const std::string_view window = scanWindow(text);
    std::vector<DataDetector::Match> found;
    for (const DatePattern& pattern : datePatterns()) {
        try {
            pattern.regex.visitMatches(window, [&](const Regex::Match& match) {
                if (plausibleDate(window, pattern, match)) {
                    DataDetector::Match result;
                    result.range = match.range();
                    found.push_back(std::move(result));
                }
                return true;
            });
        } catch (const RegexTimeout&) {
            // What was found before the limit stands.
        }
    }
    // Text order; where two forms overlap, the earlier and then longer one wins.
    std::sort(found.begin(), found.end(), [](const DataDetector::Match& a, const DataDetector::Match& b) {
        if (a.range.utf8Offset != b.range.utf8Offset) return a.range.utf8Offset < b.range.utf8Offset;
        return a.range.utf8Length > b.range.utf8Length;
    });
    std::vector<DataDetector::Match> kept;
    for (DataDetector::Match& match : found) {
        if (!kept.empty() && match.range.utf8Offset < kept.back().range.utf8End()) continue;
        kept.push_back(std::move(match));
    }
    return kept;
}

} // namespace

std::vector<DataDetector::Match> DataDetector::matches(Kind kind, std::string_view text) {
    if (text.empty()) return {};
    switch (kind) {
    case Kind::link: return linkMatches(text);
    case Kind::phoneNumber: return phoneMatches(text);
    case Kind::date: return dateMatches(text);
    case Kind::address: return {};
    }
    return {};
}

std::optional<DataDetector::Match> DataDetector::firstMatch(Kind kind, std::string_view text) {
    std::vector<Match> all = matches(kind, text);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}

std::string DataDetector::defaultRegion() {
    const char* country = icu::Locale::getDefault().getCountry();
    if (country == nullptr || std::strlen(country) != 2) return "US";
    return country;
}

std::string urlScheme(std::string_view url) {
    const std::size_t colon = url.find(':');
    if (colon == std::string_view::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool allowed = std::isalnum(static_cast<unsigned char>(c)) != 0 || (i > 0 && (c == '+' || c == '-' || c == '.'));
        if (!allowed || (i == 0 && std::isalpha(static_cast<unsigned char>(c)) == 0)) return {};
        scheme.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    return scheme;
}

} // namespace velmora
