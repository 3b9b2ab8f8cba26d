/*
 * Converts between numbers and the text typed into a settings field. A committed draft is trimmed,
 * stripped of grouping marks, checked and parsed, then clamped to the field's range; a draft that
 * is no number yields the clamped fallback instead of an error. Decimal drafts are first rewritten
 * to use "." so that parsing doesn't depend on the locale. The two factory functions at the end
 * bind these conversions to a field's read and write functions, with the current value as the
 * fallback.
 */
#include "app/settings/SettingsNumericField.hpp"

#include <array>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <locale.h>
#include <vector>

namespace velmora {

namespace {

// White space and line breaks beyond ASCII, as UTF-8: no-break space, next line, the Unicode
// spaces U+1680, U+2000…U+200A, narrow no-break space, medium mathematical space, the line and
// paragraph separators and the ideographic space.
constexpr std::array<std::string_view, 19> unicodeSpaces{
    "\u00A0", "\u0085", "\u1680", "\u2000", "\u2001", "\u2002", "\u2003", "\u2004", "\u2005", "\u2006",
    "\u2007", "\u2008", "\u2009", "\u200A", "\u202F", "\u205F", "\u2028", "\u2029", "\u3000"};

// Strips one space character per pass, first from the front and then from the back, until a pass
// removes nothing. The Unicode spaces take several bytes, so they are compared and removed as
// whole sequences. The result is a view into the caller's text and must not outlive it.
std::string_view trimNumericDraft(std::string_view text) {
    const auto isAsciiSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    bool trimmed = true;
    while (trimmed && !text.empty()) {
        trimmed = false;
        if (isAsciiSpace(text.front())) {
            text.remove_prefix(1);
            trimmed = true;
            continue;
        }
        for (auto space : unicodeSpaces) {
            if (text.starts_with(space)) {
                text.remove_prefix(space.size());
                trimmed = true;
                break;
            }
        }
    }
    trimmed = true;
    while (trimmed && !text.empty()) {
        trimmed = false;
        if (isAsciiSpace(text.back())) {
            text.remove_suffix(1);
            trimmed = true;
            continue;
        }
        for (auto space : unicodeSpaces) {
            if (text.ends_with(space)) {
                text.remove_suffix(space.size());
                trimmed = true;
                break;
            }
        }
    }
    return text;
}

// `what` must not be empty: an empty prefix matches without shortening the text, and the loop
// would never end.
std::string removeAll(std::string_view text, std::string_view what) {
    std::string result;
    result.reserve(text.size());
    while (!text.empty()) {
        if (text.starts_with(what)) {
            text.remove_prefix(what.size());
        } else {
            result += text.front();
            text.remove_prefix(1);
        }
    }
    return result;
}

// Keeps empty parts, so "5." split at "." gives "5" and "", and a text without the separator gives
// one part. The separator must not be empty, or `start` would never advance.
std::vector<std::string> splitAll(std::string_view text, std::string_view separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto found = text.find(separator, start);
        if (found == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, found - start));
        start = found + separator.size();
    }
}

// Two parts mean exactly one separator: "1,5" becomes "1.5", while "1,2,3" is refused.
std::optional<std::string> joinedIfTwoParts(std::string_view text, std::string_view separator) {
    const auto parts = splitAll(text, separator);
    if (parts.size() != 2) return std::nullopt;
    return parts[0] + "." + parts[1];
}

// The standard conversion, independent of the process locale: "." is the decimal point, and the
// whole text must be used.
std::optional<double> parseWholeDouble(const std::string& text) {
    // Created on the first call and kept for the life of the process, so later calls share it.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (text.empty() || !cLocale) return std::nullopt;
    // strtod would skip leading white space; the draft keeps none, but inner text must not pass.
    if (text.front() == ' ' || (text.front() >= '\t' && text.front() <= '\r')) return std::nullopt;
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale);
    // Trailing text such as the "x" in "12x" leaves `end` short of the end and refuses the draft.
    // strtod also accepts words such as "inf" and "nan", and turns "1e400" into infinity, so
    // callers must handle those results.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

} // namespace

std::string SettingsIntValue::format(std::int64_t value) { return std::to_string(value); }

// A sign alone is refused, because at least one digit must follow it.
bool SettingsIntValue::isSignedDigitsOnly(std::string_view text) {
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::int64_t SettingsIntValue::resolveCommittedValue(std::string_view draft, std::int64_t fallback,
                                                     const std::function<std::int64_t(std::int64_t)>& clamp) {
    // Commas are dropped wherever they stand, so "1,500" is read as 1500.
    const auto text = removeAll(trimNumericDraft(draft), ",");
    if (text.empty()) return clamp(fallback);
    // Only an optional sign and ASCII digits are a number; the rest falls back.
    if (!isSignedDigitsOnly(text)) return clamp(fallback);
    std::string_view digits = text;
    // from_chars accepts a leading minus but not a plus.
    if (digits.front() == '+') digits.remove_prefix(1);
    std::int64_t parsed = 0;
    // With only digits left after the sign, the one way to fail is a value out of range. A draft
    // of twenty nines then becomes the largest 64-bit value, and `clamp` brings it to the field's
    // limit.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (error == std::errc() && end == digits.data() + digits.size()) return clamp(parsed);
    // Too long for 64 bits.
    return clamp(text.front() == '-' ? std::numeric_limits<std::int64_t>::min()
                                     : std::numeric_limits<std::int64_t>::max());
}

std::string SettingsDoubleValue::format(double value, std::string_view decimalSeparator) {
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    // Large enough for any finite double: the longest has 309 digits before the point, plus a
    // sign, the point and four decimals.
    char buffer[512];
    // %.4f rounds the exact binary value to four places, half to even on ties.
    const int length = std::snprintf(buffer, sizeof buffer, "%.4f", value);
    if (length <= 0 || static_cast<std::size_t>(length) >= sizeof buffer) return std::to_string(value);
    std::string text(buffer, static_cast<std::size_t>(length));
    if (const auto point = text.find('.'); point != std::string::npos) {
        while (text.back() == '0') text.pop_back();
        // Trailing zeros go first, then a bare point: 1.5 goes from "1.5000" to "1.5", and 2 from
        // "2.0000" through "2." to "2".
        if (text.back() == '.') text.pop_back();
    }
    // A tiny negative such as -0.00001 rounds to "-0.0000" and is trimmed to "-0".
    if (text == "-0") text = "0";
    const std::string_view separator = decimalSeparator.empty() ? std::string_view(".") : decimalSeparator;
    if (const auto point = text.find('.'); point != std::string::npos && separator != ".") {
        text.replace(point, 1, separator);
    }
    return text;
}

// Finds the decimal mark by position: when both marks occur, the later one is the decimal mark and
// the other is grouping. With "," as the other mark, "1,234.5" and "1.234,5" both become "1234.5".
// A mark that stands alone and occurs once is taken as the decimal mark, and one that repeats, as
// in "1.234.567", gives none.
std::optional<std::string> SettingsDoubleValue::normalizeDecimalDraft(std::string_view text,
                                                                      std::string_view decimalSeparator) {
    const std::string_view separator = decimalSeparator.empty() ? std::string_view(".") : decimalSeparator;
    const std::string_view other = separator == "." ? std::string_view(",") : separator;
    const auto lastDot = text.rfind('.');
    const auto lastOther = text.rfind(other);
    const bool hasDot = lastDot != std::string_view::npos;
    const bool hasOther = lastOther != std::string_view::npos;
    if (!hasDot && !hasOther) return std::string(text);
    if (!hasDot) return joinedIfTwoParts(text, other);
    if (!hasOther) {
        if (splitAll(text, ".").size() == 2) return std::string(text);
        return std::nullopt;
    }
    if (lastDot > lastOther) {
        auto withoutGrouping = removeAll(text, other);
        // Still needed after grouping is removed: "1.2,3.4" becomes "1.23.4", which has two points
        // and is refused.
        if (splitAll(withoutGrouping, ".").size() == 2) return withoutGrouping;
        return std::nullopt;
    }
    return joinedIfTwoParts(removeAll(text, "."), other);
}

double SettingsDoubleValue::resolveCommittedValue(std::string_view draft, double fallback, DoubleFieldRange range,
                                                  std::string_view decimalSeparator) {
    // The two no-break spaces are also removed inside the number, where they can serve as
    // grouping. An ordinary space inside stays and makes the parse fail, so "1 234" falls back.
    const auto text = removeAll(removeAll(trimNumericDraft(draft), "\u00A0"), "\u202F");
    if (text.empty()) return range.clamp(fallback);
    const auto normalized = normalizeDecimalDraft(text, decimalSeparator);
    if (!normalized) return range.clamp(fallback);
    const auto parsed = parseWholeDouble(*normalized);
    if (!parsed || std::isnan(*parsed)) return range.clamp(fallback);
    // An infinite result, typed or overflowed, goes straight to the matching end of the range.
    if (std::isinf(*parsed)) return *parsed > 0 ? range.upper : range.lower;
    return range.clamp(*parsed);
}

SettingsIntCommittedField makeIntCommittedField(std::function<std::int64_t()> read,
                                                std::function<void(std::int64_t)> write, IntFieldRange range) {
    return SettingsIntCommittedField(
        std::move(read), std::move(write), 0, [](const std::int64_t& value, const int&) { return SettingsIntValue::format(value); },
        [range](const std::string& draft, const std::int64_t& current, const int&) {
            // `current` is the fallback, so committing an empty draft gives the present value,
            // clamped if it lay outside the range.
            return SettingsIntValue::resolveCommittedValue(draft, current,
                                                           [range](std::int64_t value) { return range.clamp(value); });
        });
}

SettingsDoubleCommittedField makeDoubleCommittedField(std::function<double()> read, std::function<void(double)> write,
                                                      DoubleFieldRange range, std::string decimalSeparator) {
    return SettingsDoubleCommittedField(
        std::move(read), std::move(write), std::move(decimalSeparator),
        [](const double& value, const std::string& separator) { return SettingsDoubleValue::format(value, separator); },
        [range](const std::string& draft, const double& current, const std::string& separator) {
            // Uses the same separator as the formatter above, so the text shown can be read back.
            return SettingsDoubleValue::resolveCommittedValue(draft, current, range, separator);
        });
}

} // namespace velmora
