/*
 * Turns one typed search line into a FacetedQuery. parse() has the line cut into tokens, splits
 * each at its first colon and hands the value to the reader for that key; a reader answers with
 * nothing when the value does not fit, and parse() then puts the token into the free text. The
 * size and date readers share takeOperator() for the comparison sign, then read what is left as a
 * number, a word or a calendar day. No state outlives a call except one C locale object made on
 * first use.
 */
#include "app/search/FacetedQuery.hpp"

#include "app/search/SearchText.hpp"
#include "platform/foundation/Text.hpp"

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace velmora {

namespace {

bool isWhiteSpaceCharacter(std::string_view character) {
    auto first = Text::firstCodePoint(character);
    return first && Text::isWhiteSpaceProperty(*first);
}

// Takes the operator off the front of a size or date value.
FacetedQuery::FacetOp takeOperator(std::string& value) {
    // Two-character signs stand before their first characters: with ">" tried first, ">=5" would
    // leave "=5", which neither reader accepts.
    static constexpr std::pair<std::string_view, FacetedQuery::FacetOp> prefixes[] = {
        {">=", FacetedQuery::FacetOp::greaterOrEqual}, {"<=", FacetedQuery::FacetOp::lessOrEqual},
        {">", FacetedQuery::FacetOp::greater},         {"<", FacetedQuery::FacetOp::less},
        {"=", FacetedQuery::FacetOp::equal},
    };
    for (const auto& [prefix, op] : prefixes) {
        if (value.starts_with(prefix)) {
            value.erase(0, prefix.size());
            return op;
        }
    }
    // A value without a sign reads as equal, so "5KB" gives the same filter as "=5KB".
    return FacetedQuery::FacetOp::equal;
}

// A whole text read as a double the way the platform's text-to-number conversion
// does: C locale, no leading white space, nothing left over.
std::optional<double> readDouble(const std::string& text) {
    // strtod skips leading white space by itself, so it has to be refused beforehand.
    if (text.empty() || Text::isWhiteSpaceProperty(static_cast<unsigned char>(text.front()))) return std::nullopt;
    // The C locale fixes "." as the decimal point; in a locale with a decimal comma, "1.5" would
    // stop at the point. Made once and kept.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    char* end = nullptr;
    errno = 0;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    // Also refuses text without any number, where end stays at the start, and text with an
    // embedded null character, where strtod stops early.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// An optional sign and decimal digits, fitting a 64-bit integer.
std::optional<std::int64_t> readInteger(std::string_view text) {
    std::size_t i = 0;
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        i = 1;
    }
    if (i == text.size()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests before multiplying that the new magnitude stays within 2^63, one more than
        // INT64_MAX, so that INT64_MIN can be read. At 922337203685477580 a next digit of 8 still
        // passes and 9 does not.
        if (magnitude > (static_cast<std::uint64_t>(INT64_MAX) + 1 - digit) / 10) return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    if (!negative && magnitude > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    // Negating in unsigned arithmetic avoids signed overflow for INT64_MIN, whose magnitude has no
    // positive int64_t.
    return negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
}

} // namespace

// A quote does not end a token, so from:"Script Editor" becomes the single token from:Script
// Editor. Inside one kind of quote the other is an ordinary character, and an empty pair of quotes
// alone gives no token.
std::vector<std::string> FacetedQuery::tokenize(std::string_view text) {
    std::vector<std::string> tokens;
    std::string current;
    std::optional<std::string_view> openQuote;
    for (std::string_view character : SearchText::characters(text)) {
        if (openQuote) {
            if (character == *openQuote) {
                openQuote.reset();
            } else {
                current += character;
            }
        } else if (character == "\"" || character == "'") {
            openQuote = character;
        } else if (isWhiteSpaceCharacter(character)) {
            if (!current.empty()) tokens.push_back(std::move(current));
            // A moved-from string has unspecified content, so it is emptied before the next token.
            current.clear();
        } else {
            current += character;
        }
    }
    // The last token has no white space after it; an unclosed quote also ends here, with the rest
    // of the line in its token.
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

std::optional<FacetedQuery::SizeFilter> FacetedQuery::parseSize(std::string_view value) {
    std::string rest = Text::trimmingSpaces(value);
    if (rest.empty()) return std::nullopt;
    const FacetOp op = takeOperator(rest);
    rest = Text::uppercased(rest);

    static constexpr std::pair<std::string_view, double> units[] = {
        {"GB", 1073741824.0}, {"MB", 1048576.0}, {"KB", 1024.0}, {"G", 1073741824.0},
        {"M", 1048576.0},     {"K", 1024.0},     {"B", 1.0},
    };
    double multiplier = 1.0;
    // The first match wins, so "B" must come last: tried earlier, it would turn "5GB" into "5G",
    // which is not a number.
    for (const auto& [unit, factor] : units) {
        if (rest.ends_with(unit)) {
            rest.erase(rest.size() - unit.size());
            multiplier = factor;
            break;
        }
    }
    auto number = readDouble(Text::trimmingSpaces(rest));
    // NaN is tested by name because it would pass the sign test: strtod reads "nan" as a number.
    if (!number || std::isnan(*number) || *number < 0) return std::nullopt;
    // "1.5MB" gives 1.5 * 1048576 = 1572864; a fraction of a byte is rounded, not cut off.
    const double bytes = std::round(*number * multiplier);
    // 2^63 itself does not fit; infinity fails the same test.
    if (!(bytes < 9223372036854775808.0)) return std::nullopt;
    return SizeFilter{op, static_cast<std::int64_t>(bytes)};
}

std::optional<FacetedQuery::DateFilter> FacetedQuery::parseDate(std::string_view value) {
    std::string rest = Text::trimmingSpaces(value);
    if (rest.empty()) return std::nullopt;
    const FacetOp op = takeOperator(rest);
    rest = Text::lowercased(Text::trimmingSpaces(rest));
    if (rest.empty()) return std::nullopt;

    if (rest == "today") return DateFilter{op, Today{}};
    if (rest == "yesterday") return DateFilter{op, Yesterday{}};

    if (rest.ends_with('d')) {
        auto count = readInteger(std::string_view(rest).substr(0, rest.size() - 1));
        // The upper bound also keeps the cast to int exact. Text ending in "d" is settled here: a
        // bare "d" has no digits and fails.
        if (!count || *count < 0 || *count > 36525) return std::nullopt;
        return DateFilter{op, DaysAgo{static_cast<int>(*count)}};
    }

    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // Keeps empty parts, so "2024--05" yields three parts and is refused by the length test below.
    while (true) {
        const std::size_t dash = rest.find('-', start);
        parts.push_back(
            std::string_view(rest).substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    if (parts.size() != 3) return std::nullopt;
    static constexpr std::size_t lengths[] = {4, 2, 2};
    std::int64_t fields[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        if (SearchText::characterCount(parts[i]) != lengths[i]) return std::nullopt;
        auto field = readInteger(parts[i]);
        if (!field) return std::nullopt;
        fields[i] = *field;
    }
    // The lengths above limit each field to four digits, so the casts to int below cannot
    // overflow.
    if (fields[1] < 1 || fields[1] > 12 || fields[2] < 1 || fields[2] > 31) return std::nullopt;
    const Day day{static_cast<int>(fields[0]), static_cast<int>(fields[1]), static_cast<int>(fields[2])};
    // The ranges alone would let 2023-02-31 pass, so the calendar is asked whether it can make the
    // day.
    if (!Calendar::gregorianUTC().startOfDay(day.year, day.month, day.day)) return std::nullopt;
    return DateFilter{op, day};
}

FacetedQuery FacetedQuery::parse(std::string_view text) {
    FacetedQuery query;
    std::string freeText;
    auto addFreeText = [&](const std::string& token) {
        if (!freeText.empty()) freeText += ' ';
        freeText += token;
    };

    for (const std::string& token : tokenize(text)) {
        // Only the first colon splits: from:a:b has the value "a:b".
        const std::size_t colon = token.find(':');
        if (colon == std::string::npos) {
            addFreeText(token);
            continue;
        }
        const std::string key = Text::lowercased(std::string_view(token).substr(0, colon));
        const std::string_view value = std::string_view(token).substr(colon + 1);
        bool taken = false;
        if (key == "is") {
            if (auto kind = parseKind(value)) {
                query.kinds.insert(*kind);
                taken = true;
            }
        } else if (key == "size") {
            if (auto size = parseSize(value)) {
                query.sizeFilters.push_back(*size);
                taken = true;
            }
        } else if (key == "from") {
            std::string source = Text::trimmingSpaces(value);
            if (!source.empty()) {
                // The fragment keeps its case and inner spacing as typed.
                query.fromSubstrings.push_back(std::move(source));
                taken = true;
            }
        } else if (key == "date") {
            if (auto date = parseDate(value)) {
                query.dateFilters.push_back(*date);
                taken = true;
            }
        }
        if (!taken) addFreeText(token);
    }
    query.freeText = Text::trimmingSpaces(freeText);
    if (!query.freeText.empty()) {
        // Folding happens once per parse, and copies of the query share the immutable result. The
        // source text is stored beside it so that a later change to freeText can be noticed.
        query.folded_ = std::make_shared<const FoldedFreeText>(
            FoldedFreeText{query.freeText, SearchText::foldNeedle(query.freeText)});
    }
    return query;
}

} // namespace velmora
