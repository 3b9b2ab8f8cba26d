/*
 * Works out the byte count to show for a clip, where needed by reading a formatted size such as
 * "12 KB" back into a number. Texts are measured by their content, while images prefer a recorded
 * count, then the one stated in their preview. The parser uses decimal units and integer
 * arithmetic throughout, and it answers none for malformed or overflowing input instead of a wrong
 * number.
 */
#include "app/model/ClipByteCount.hpp"

#include "app/model/VelmoraItem.hpp"

#include <algorithm>
#include <array>
#include <limits>

namespace velmora {

namespace {

constexpr std::int64_t clipByteCountMax = std::numeric_limits<std::int64_t>::max();

bool areByteCountDigits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Digits as a number, none when they do not fit.
std::optional<std::int64_t> byteCountDigitsValue(std::string_view digits) {
    std::int64_t value = 0;
    for (const char c : digits) {
        const int digit = c - '0';
        // Tests before multiplying, as signed overflow is undefined. With 922337203685477580 read
        // so far, a further 7 gives exactly the maximum and passes, while an 8 is refused. The
        // caller has made sure that there are only digits.
        if (value > (clipByteCountMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// The byte count an image clip's preview closes with, "… (12 KB)"; none when it closes with anything else.
std::optional<std::int64_t> statedImageByteCount(const VelmoraItem& item) {
    if (item.preview.type != ClipboardContentType::image) return std::nullopt;
    const std::string_view text = item.preview.text;
    if (text.empty() || text.back() != ')') return std::nullopt;
    const std::size_t open = text.rfind('(');
    if (open == std::string_view::npos) return std::nullopt;
    // The length leaves out both brackets: in "x (12 KB)", 9 characters with the bracket at 2, it
    // takes 5 characters from 3, "12 KB".
    return byteCountFromFormattedText(text.substr(open + 1, text.size() - open - 2));
}

} // namespace

std::optional<std::int64_t> byteCountFromFormattedText(std::string_view text) {
    if (text == "Zero KB") return 0;
    if (text == "1 byte") return 1;
    const std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::string_view number = text.substr(0, space);
    const std::string_view unit = text.substr(space + 1);
    if (unit == "bytes") return areByteCountDigits(number) ? byteCountDigitsValue(number) : std::nullopt;

    static constexpr std::array<std::string_view, 6> units = {"KB", "MB", "GB", "TB", "PB", "EB"};
    const auto found = std::find(units.begin(), units.end(), unit);
    if (found == units.end()) return std::nullopt;
    std::int64_t unitSize = 1000;
    // One factor of 1000 for each unit before the one found: "GB" takes two steps, from 1000 to
    // 1000000000. The largest, "EB", is 10 to the 18th and still fits.
    for (auto step = units.begin(); step != found; ++step) unitSize *= 1000;

    const std::size_t point = number.find('.');
    const std::string_view whole = number.substr(0, point);
    const std::string_view fraction = point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    const bool hasFraction = point != std::string_view::npos;
    // Digits are required on both sides of a point, so "5. KB" and ".5 KB" give none, as does a
    // comma.
    if (!areByteCountDigits(whole) || (hasFraction && !areByteCountDigits(fraction))) return std::nullopt;
    const std::optional<std::int64_t> wholeValue = byteCountDigitsValue(whole);
    if (!wholeValue || *wholeValue > clipByteCountMax / unitSize) return std::nullopt;
    std::int64_t bytes = *wholeValue * unitSize;
    std::int64_t place = unitSize;
    // Adds the fraction digit by digit without floating point. For "1.5 MB" the whole part gives
    // 1000000 and the 5 adds 5 × 100000, making 1500000. A digit worth less than one byte, such as
    // the fourth in "1.2345 KB", gives none.
    for (const char c : fraction) {
        place /= 10;
        if (place == 0) return std::nullopt;
        const std::int64_t part = (c - '0') * place;
        if (bytes > clipByteCountMax - part) return std::nullopt;
        bytes += part;
    }
    return bytes;
}

// A clip that holds an image counts as an image even if it also holds a file. File clips, texts
// with empty content and images without a known count fall back to the stored size, with negative
// values shown as 0.
std::int64_t shownByteCount(const VelmoraItem& item) {
    const bool isImage = item.contentTypes.contains(ClipboardContentType::image);
    const bool isItsText = !isImage && !item.contentTypes.contains(ClipboardContentType::file);
    if (isItsText && !item.content.empty()) return static_cast<std::int64_t>(item.content.size());
    if (isImage) {
        if (item.preview.imageByteCount) return std::max<std::int64_t>(*item.preview.imageByteCount, 0);
        if (const std::optional<std::int64_t> stated = statedImageByteCount(item)) return *stated;
    }
    return std::max<std::int64_t>(item.size, 0);
}

} // namespace velmora
