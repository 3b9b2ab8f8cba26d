/*
 * Turns settings texts into search entries and makes the forms used to compare, identify and show
 * them. make() folds the title, context, subtitle and info once with fold(), the same function a
 * query goes through, so later matching is a plain byte search. id() and breadcrumb() work from
 * the unfolded fields, so spelling and accents stay as given there.
 */
#include "app/settings/SettingsSearchEntry.hpp"

#include "platform/foundation/Text.hpp"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace velmora {

namespace SettingsSearchFolding {

std::string fold(std::string_view text) {
    // ICU calls do nothing once the status holds a failure, so one check covers both lookups. On
    // failure the text is still lower-cased and trimmed, but its accents stay.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) return Text::trimmingSpacesAndNewlines(Text::lowercased(text));
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    icu::UnicodeString decomposed = nfd->normalize(source, status);
    if (U_FAILURE(status)) return Text::trimmingSpacesAndNewlines(Text::lowercased(text));
    // Diacritics are the combining marks left after canonical decomposition.
    icu::UnicodeString bare;
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // Only non-spacing marks are dropped: "É" decomposes to "E" plus U+0301, and the "E"
        // stays.
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        // A code point outside the BMP takes two UTF-16 units, so the step is 1 or 2.
        i += U16_LENGTH(c);
    }
    bare.foldCase(U_FOLD_CASE_DEFAULT);
    // Recomposing joins Hangul letters into syllables again; left apart, "하" would match as the
    // beginning of "한".
    const icu::UnicodeString composed = nfc->normalize(bare, status);
    std::string folded;
    (U_FAILURE(status) ? bare : composed).toUTF8String(folded);
    return Text::trimmingSpacesAndNewlines(folded);
}

} // namespace SettingsSearchFolding

SettingsSearchEntry SettingsSearchEntry::make(SettingsTab tab, std::string section, std::string title,
                                              std::optional<std::string> subtitle, std::optional<std::string> info,
                                              std::vector<std::string> keywords) {
    SettingsSearchEntry entry;
    entry.tab = tab;
    // Section "Startup" on the General tab with the keyword "login" gives "Startup General login",
    // folded to "startup general login".
    std::string context = section + " " + SettingsTabs::title(tab);
    for (const auto& keyword : keywords) context += " " + keyword;
    // The folded copies must be made before the moves below, which leave the source strings
    // unspecified.
    entry.foldedTitle = SettingsSearchFolding::fold(title);
    entry.foldedContext = SettingsSearchFolding::fold(context);
    entry.foldedSubtitle = SettingsSearchFolding::fold(subtitle.value_or(std::string()));
    entry.foldedInfo = SettingsSearchFolding::fold(info.value_or(std::string()));
    entry.section = std::move(section);
    entry.title = std::move(title);
    entry.subtitle = std::move(subtitle);
    entry.info = std::move(info);
    entry.keywords = std::move(keywords);
    return entry;
}

// Uses the raw value and not the tab's title, so the id stays the same when Account & Sync is
// shown as "Sync".
std::string SettingsSearchEntry::id() const {
    std::string made(rawValue(tab));
    made += '\x1f';
    made += section;
    made += '\x1f';
    made += title;
    return made;
}

std::string SettingsSearchEntry::breadcrumb() const {
    if (isSectionEntry()) return SettingsTabs::title(tab);
    return SettingsTabs::title(tab) + " \u203A " + section;
}

SettingsSearchAvailability SettingsSearchAvailability::everything() {
    // The values fill the switches by position; a switch added to the struct without a value here
    // would keep its default, false.
    return {true, true, true, true, true, true, true, true, true};
}

} // namespace velmora
