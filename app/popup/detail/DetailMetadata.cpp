/*
 * Turns a preview panel into two ordered lists of display rows, the clip's figures and its
 * "Information" group. Size comes first, and later rows are added only when their value exists and
 * may be shown, so a row has to be found by label or identifier and not by position. Two
 * conditions control privacy: concealsShape drops the counts and hash, while an obscured screen
 * alone masks the category and drops the device. Dates, counts and scores become text here,
 * through the caller's formatters or the defaults.
 */
#include "app/popup/detail/DetailMetadata.hpp"

#include "app/design/VLColors.hpp"
#include "app/model/ClipByteCount.hpp"
#include "app/popup/ClipboardItemMetadataFormatter.hpp"
#include "app/popup/PopupDetailPane.hpp"
#include "app/popup/PopupFilterMenuRules.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/DateFormatter.hpp"

#include <unicode/unum.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora {

namespace {

// The plus goes on after formatting, so a capped 5000 that formats as "5,000" becomes "5,000+".
std::string metadataCountText(const DetailPreviewPanel::BoundedCount& count,
                              const std::function<std::string(std::int64_t)>& integer) {
    return integer(count.count) + (count.isCapped ? "+" : "");
}

} // namespace

std::string DetailMetadata::defaultDate(Date date) {
    // Built on the first call and reused by later ones.
    static const DateFormatter formatter(DateFormatter::Style::mediumStyle, DateFormatter::Style::shortStyle);
    return formatter.format(date);
}

std::string DetailMetadata::defaultInteger(std::int64_t value) {
    UErrorCode status = U_ZERO_ERROR;
    // The null locale selects ICU's default one. If ICU fails here or while formatting, the result
    // falls back to plain digits without grouping.
    UNumberFormat* format = unum_open(UNUM_DECIMAL, nullptr, 0, nullptr, nullptr, &status);
    if (U_FAILURE(status) || format == nullptr) return std::to_string(value);
    UChar buffer[64];
    const int32_t length = unum_formatInt64(format, value, buffer, 64, nullptr, &status);
    // Closed before the result is checked, so the failure return below does not leak the format.
    unum_close(format);
    // ICU reports the length it needs, which can exceed the buffer. Exactly 64 units is accepted
    // without a terminator, because the loop below goes by length.
    if (U_FAILURE(status) || length <= 0 || length > 64) return std::to_string(value);
    std::string text;
    // Digits, signs and grouping separators; the few non-ASCII separators are written as UTF-8.
    for (int32_t index = 0; index < length; ++index) {
        const char16_t unit = buffer[index];
        if (unit < 0x80) {
            text.push_back(static_cast<char>(unit));
        } else if (unit < 0x800) {
            // Two bytes: a no-break space, U+00A0, becomes C2 A0.
            text.push_back(static_cast<char>(0xC0 | (unit >> 6)));
            text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        } else {
            // Three bytes: a narrow no-break space, U+202F, becomes E2 80 AF.
            text.push_back(static_cast<char>(0xE0 | (unit >> 12)));
            text.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
            text.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
    }
    return text;
}

std::optional<std::string> DetailMetadata::searchScoreText(float score) {
    if (!std::isfinite(score)) return std::nullopt;
    const float hundredfold = score * 100.0f;
    const float limit = static_cast<float>(std::numeric_limits<std::int32_t>::max());
    // As a float the limit rounds up to 2147483648, so comparing with >= turns away everything the
    // cast below could not hold; such a cast would be undefined. A finite score that overflows to
    // infinity when multiplied is caught here too.
    if (std::fabs(hundredfold) >= limit) return std::nullopt;
    return std::to_string(static_cast<std::int32_t>(hundredfold)) + "%";
}

DetailMetadata DetailMetadata::make(const DetailPreviewPanel& panel, const Formatters& formatters) {
    // Each formatter falls back on its own, so a caller may set just one. Calling an empty
    // std::function would throw.
    const auto formatDate = formatters.date ? formatters.date : std::function<std::string(Date)>(&defaultDate);
    const auto formatInteger =
        formatters.integer ? formatters.integer : std::function<std::string(std::int64_t)>(&defaultInteger);
    const VelmoraItem& item = panel.item;
    DetailMetadata metadata;
    // The size is the one every other view shows for the clip, its content's own bytes, also for a
    // hidden or secret clip: the sealed payload's figure would be a second, wrong size for the same
    // clip. The word and line counts and the hash say more of a secret's shape: none for those.
    const bool concealsShape = panel.isSecret || panel.isRedacted || panel.isScreenObscured;
    metadata.rows.push_back({"Size", ByteCountFormatter::formatFileSize(shownByteCount(item)), {}, std::nullopt, {}});
    if (const auto edit = DetailPreviewPanel::editLine(item)) {
        metadata.rows.push_back({edit->label, formatDate(edit->date), {}, std::nullopt, {}});
    }
    if (!concealsShape) {
        // Any clip whose types include an image goes without word and line counts but still gets
        // its hash row.
        if (!item.contentTypes.contains(ClipboardContentType::image)) {
            metadata.rows.push_back(
                {"Words", metadataCountText(DetailPreviewPanel::wordCount(item.content), formatInteger), {}, {}, {}});
            metadata.rows.push_back(
                {"Lines", metadataCountText(DetailPreviewPanel::lineCount(item.content), formatInteger), {}, {}, {}});
        }
        // A clip without a content hash shows its checksum in the same short form.
        const std::string& hash = item.contentHash ? *item.contentHash : item.checksum;
        metadata.rows.push_back({"Hash", ClipboardItemMetadataFormatter::shortHash(hash), {}, std::nullopt, {}});
    }

    if (const auto category = PopupDetailPane::aiLabel(item)) {
        // A custom category's name is the user's own words: masked while the screen is observed.
        metadata.information.push_back({"Category", PopupFilterMenuRules::shownLabel(*category, panel.isScreenObscured),
                                        "sparkles", std::nullopt, "detail-panel.category"});
    }
    if (panel.searchScore) {
        // A score that cannot be written as a percentage drops the whole row, so no empty value
        // appears.
        if (const auto score = searchScoreText(*panel.searchScore)) {
            metadata.information.push_back(
                {"Search match", *score, "sparkle", std::nullopt, "detail-panel.search-score"});
        }
    }
    // Unlike the category, which stays as a masked row, the device row is left out entirely while
    // the screen is obscured. A secret clip on an unobscured screen still shows it.
    if (!panel.isScreenObscured && panel.originDeviceLabel) {
        metadata.information.push_back(
            {"Copied on", *panel.originDeviceLabel, "laptopcomputer", std::nullopt, "detail-panel.copied-on"});
    }
    // Depends only on the caption, so it also appears for secret clips and on an obscured screen.
    // It is the one row that sets its own tint.
    if (panel.syncIssueCaption) {
        metadata.information.push_back({"Not synced", *panel.syncIssueCaption,
                                        "exclamationmark.arrow.triangle.2.circlepath", VLStatus::attention,
                                        "detail-panel.sync-issue"});
    }
    return metadata;
}

} // namespace velmora
