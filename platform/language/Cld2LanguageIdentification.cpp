// CLD2 behind LanguageIdentificationLibrary's functions: this file is the
// library libvelmora_cld2.so, which the program loads with the first text
// whose language it asks for.

#include "platform/foundation/LanguageIdentificationLibrary.hpp"

#include <cld2/public/compact_lang_det.h>
#include <cld2/public/encodings.h>

#include <type_traits>

// Returns CLD2's code for the language even when CLD2 marks the guess as unreliable, as `reliable`
// is not looked at; null stands for an unknown language.
extern "C" __attribute__((visibility("default"))) const char* velmora_language_detect(const char* text, int size) {
    // The function is found by its unmangled name at run time, where a changed signature would go
    // unnoticed, so the compiler compares the types here.
    static_assert(std::is_same_v<decltype(&velmora_language_detect), velmora::LanguageIdentificationLibrary::Detect>);
    bool reliable = false;
    const CLD2::Language language = CLD2::DetectLanguage(text, size, true, &reliable);
    if (language == CLD2::UNKNOWN_LANGUAGE) return nullptr;
    return CLD2::LanguageCode(language);
}

// Null leaves *percent unwritten, so callers may rely on it only with a non-null result. For a
// text CLD2 judges 70% German and 30% English, it returns the German code and sets 70.
extern "C" __attribute__((visibility("default"))) const char* velmora_language_rank_first(const char* text, int size,
                                                                                          int* percent) {
    static_assert(
        std::is_same_v<decltype(&velmora_language_rank_first), velmora::LanguageIdentificationLibrary::RankFirst>);
    CLD2::Language languages[3] = {CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE, CLD2::UNKNOWN_LANGUAGE};
    int percents[3] = {0, 0, 0};
    double scores[3] = {0, 0, 0};
    int textBytes = 0;
    bool reliable = false;
    CLD2::ExtDetectLanguageSummary(text, size, true, nullptr, CLD2::UNKNOWN_ENCODING, CLD2::UNKNOWN_LANGUAGE, languages,
                                   percents, scores, &textBytes, &reliable);
    const CLD2::Language top = languages[0];
    if (top == CLD2::UNKNOWN_LANGUAGE || top == CLD2::TG_UNKNOWN_LANGUAGE) return nullptr;
    *percent = percents[0];
    return CLD2::LanguageCode(top);
}
