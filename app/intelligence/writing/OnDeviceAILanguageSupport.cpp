/*
 * Detects the main language of a text and gives the name of a language, either for a refusal or
 * for the model's prompt. Detection rejects structured content and texts with too few letters
 * before asking the identification library, then drops weak answers. unsupportedLanguageName
 * builds on dominantLanguage and names the language in the default locale, whereas englishName
 * uses US English.
 */
#include "app/intelligence/ClipStructuralClassifier.hpp"
#include "app/intelligence/writing/OnDeviceAIWriting.hpp"
#include "platform/foundation/LanguageIdentificationLibrary.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>

namespace velmora::OnDeviceAILanguageSupport {

namespace {

// Combining marks count along with letters, so vowel signs written as marks add to the letter
// count.
bool languageIsLetter(char32_t c) {
    return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

int languageLetterCount(std::string_view text, int enough) {
    int count = 0;
    std::size_t offset = 0;
    // Stops once `enough` is reached, so a long text need not be read to its end; the result is
    // never above `enough`.
    while (offset < text.size() && count < enough) {
        if (languageIsLetter(Text::nextCodePoint(text, offset))) ++count;
    }
    return count;
}

icu::Locale languageLocale(const std::string& code) {
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(code, status);
    if (U_FAILURE(status) || locale.isBogus()) return icu::Locale(code.c_str());
    return locale;
}

// The language's name in `display`, or none when ICU knows no name (it then
// hands back the code itself).
std::optional<std::string> languageDisplayName(const std::string& code, const icu::Locale& display) {
    const icu::Locale language = languageLocale(code);
    icu::UnicodeString name;
    language.getDisplayLanguage(display, name);
    std::string utf8;
    name.toUTF8String(utf8);
    if (utf8.empty()) return std::nullopt;
    const std::string bare = language.getLanguage();
    // Compared with both the full tag and its language part, since for "zh-Hant" the echoed name
    // could be just "zh".
    if (Text::lowercased(utf8) == Text::lowercased(code) || Text::lowercased(utf8) == Text::lowercased(bare)) {
        return std::nullopt;
    }
    return utf8;
}

} // namespace

const std::vector<std::string>& nonNaturalStructuralCategories() {
    static const std::vector<std::string> categories{"Code", "Links", "Numbers & IDs"};
    return categories;
}

std::optional<std::string> dominantLanguage(std::string_view text) {
    const auto structural = ClipStructuralClassifier::classify(text, {});
    if (structural) {
        const auto& excluded = nonNaturalStructuralCategories();
        if (std::find(excluded.begin(), excluded.end(), *structural) != excluded.end()) return std::nullopt;
    }
    if (languageLetterCount(text, minimumLetterCount) < minimumLetterCount) return std::nullopt;

    // Invalid UTF-8 is repaired first, so the library is given valid text only.
    const std::string valid = Text::isValidUtf8(text) ? std::string(text) : Text::repairedUtf8(text);
    const auto top = LanguageIdentificationLibrary::beside().firstRankedOf(valid);
    if (!top) return std::nullopt;
    // `percent` is on a scale to 100: 85 is compared as 0.85.
    if (static_cast<double>(top->percent) / 100.0 < minimumProbability) return std::nullopt;
    if (top->code == "un") return std::nullopt;
    return top->code;
}

std::optional<std::string> unsupportedLanguageName(std::string_view text,
                                                   const std::function<bool(const std::string&)>& supportsLocale) {
    const auto code = dominantLanguage(text);
    if (!code) return std::nullopt;
    // Without a predicate no language is refused; nullopt therefore means supported, undetected or
    // not checked.
    if (!supportsLocale || supportsLocale(*code)) return std::nullopt;
    return languageDisplayName(*code, icu::Locale::getDefault()).value_or(*code);
}

std::optional<std::string> englishName(const std::string& languageCode) {
    return languageDisplayName(languageCode, icu::Locale("en_US"));
}

} // namespace velmora::OnDeviceAILanguageSupport
