/*
 * Checks language identification through a library loaded at run time. detect and rankFirst report
 * a load failure through a string, while languageOf and firstRankedOf fold every lack of an answer
 * into an empty optional. The first two tests share the object that beside() returns; the last
 * builds its own objects from names that must fail, so the shared one is not involved.
 */
#include "platform/foundation/LanguageIdentificationLibrary.hpp"

#include "tests/support/LibraryLoadFailures.hpp"

#include <gtest/gtest.h>

namespace velmora::language_identification_tests {

constexpr const char* english = "The quick brown fox jumps over the lazy dog while the children watch from the garden "
                                "and their parents prepare dinner in the kitchen.";
constexpr const char* french = "Le renard brun rapide saute par-dessus le chien paresseux pendant que les enfants "
                               "regardent depuis le jardin et que leurs parents préparent le dîner.";
constexpr const char* german = "Der schnelle braune Fuchs springt über den faulen Hund, während die Kinder aus dem "
                               "Garten zusehen und ihre Eltern in der Küche das Abendessen vorbereiten.";

// This program does not link CLD2: both functions come from the library beside
// it, loaded with the first text asked about.
TEST(LanguageIdentificationLibraryTest, TheLibraryBesideTheProgramTellsEachTextsLanguage) {
    const struct {
        const char* text;
        const char* detected; // "" where CLD2 tells none
        const char* rankedFirst;
    } cases[] = {
        {english, "en", "en"},
        {french, "fr", "fr"},
        {german, "de", "de"},
        // With no letters CLD2's summary falls back to English, its ranking names nothing.
        {"", "en", ""},
        {"1234 5678 ++ -- 42", "en", ""},
    };
    auto& library = LanguageIdentificationLibrary::beside();
    for (const auto& test : cases) {
        SCOPED_TRACE(test.text);
        std::string failure;
        // An engaged result means only that the library answered; its code may still be empty. An
        // empty optional means the call failed, so the assertion must come before the dereference
        // and prints the reason.
        const auto detected = library.detect(test.text, failure);
        ASSERT_TRUE(detected.has_value()) << failure;
        EXPECT_EQ(detected->code, test.detected);
        EXPECT_EQ(library.languageOf(test.text),
                  *test.detected != '\0' ? std::optional<std::string>(test.detected) : std::nullopt);

        const auto ranked = library.rankFirst(test.text, failure);
        ASSERT_TRUE(ranked.has_value()) << failure;
        EXPECT_EQ(ranked->code, test.rankedFirst);
        // The share is checked only where a language is named. The two rows without letters expect
        // an empty code, for which no percentage is promised here.
        if (*test.rankedFirst != '\0') {
            EXPECT_GT(ranked->percent, 50);
        }
        // The short form turns an empty code into no value: for "1234 5678 ++ -- 42" rankFirst
        // still returns a result, with code "", but firstRankedOf returns none.
        EXPECT_EQ(library.firstRankedOf(test.text).has_value(), *test.rankedFirst != '\0');
    }
}

TEST(LanguageIdentificationLibraryTest, MixedTextsShareIsTheFirstLanguagesShareOnly) {
    std::string failure;
    const std::string mixed = std::string(english) + " " + french;
    // The two sentences are of similar length, so either language may rank first with roughly half
    // the text. The bounds 20 and 80 leave room for the estimate, yet reject a percentage that
    // covers both languages together, which would be near 100.
    const auto ranked = LanguageIdentificationLibrary::beside().rankFirst(mixed, failure);
    ASSERT_TRUE(ranked.has_value()) << failure;
    EXPECT_TRUE(ranked->code == "en" || ranked->code == "fr") << ranked->code;
    EXPECT_GT(ranked->percent, 20);
    EXPECT_LT(ranked->percent, 80);
}

TEST(LanguageIdentificationLibraryTest, ALibraryThatCannotBeLoadedTellsNoLanguageAndSaysWhich) {
    const auto cases = velmora::testing::libraryLoadFailures("libvelmora_cld2.so", "libvelmora_no_such_identifier.so",
                                                             "velmora_no_such_identifier",
                                                             "the language identification library is not available");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        // The same function name stands in for both entry points, so detect and rankFirst meet the
        // same failure.
        LanguageIdentificationLibrary library(test.library, test.function, test.function);
        // The second round checks that a failed load is reported again with its reason, not only
        // on the first call.
        for (int attempt = 0; attempt < 2; ++attempt) {
            std::string failure;
            EXPECT_FALSE(library.detect(english, failure).has_value());
            EXPECT_NE(failure.find(test.said), std::string::npos) << failure;
            // Cleared so that the words looked for next must come from rankFirst and cannot be
            // left over from detect.
            failure.clear();
            EXPECT_FALSE(library.rankFirst(english, failure).has_value());
            EXPECT_NE(failure.find(test.said), std::string::npos) << failure;
            EXPECT_FALSE(library.languageOf(english).has_value());
            EXPECT_FALSE(library.firstRankedOf(english).has_value());
        }
    }
}

} // namespace velmora::language_identification_tests
