/*
 * Asks two C functions, looked up in a shared library, which language a text is in. The lower
 * pair, detect and rankFirst, keep two outcomes apart: no Guess when the function could not be
 * had, and a Guess with an empty code when no language was told. The upper pair, languageOf and
 * firstRankedOf, pass that result through namedGuess, which turns both outcomes into none and logs
 * the first kind once per object.
 */
#include "platform/foundation/LanguageIdentificationLibrary.hpp"

#include "platform/foundation/Logger.hpp"

#include <climits>

namespace velmora {

namespace {

// CLD2 takes lengths as int: a longer text is told by its first INT_MAX bytes.
int cappedSize(std::string_view text) {
    // The comparison is made in size_t, before the cast: a text of 3,000,000,000 bytes gives
    // INT_MAX, where a plain cast would give a negative length.
    return text.size() > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(text.size());
}

} // namespace

// The path is copied into detect_ and moved into rankFirst_. This relies on detect_ being declared
// first in the class, since members are initialised in declaration order.
LanguageIdentificationLibrary::LanguageIdentificationLibrary(std::filesystem::path library, std::string detect,
                                                             std::string rankFirst)
    : detect_(library, std::move(detect), "the language identification library"),
      rankFirst_(std::move(library), std::move(rankFirst), "the language identification library") {}

// Built on the first call and shared by all callers, so they also share one reported_ flag.
LanguageIdentificationLibrary& LanguageIdentificationLibrary::beside() {
    static LanguageIdentificationLibrary library(ProgramLibrary::programFolder() / "libvelmora_cld2.so",
                                                 "velmora_language_detect", "velmora_language_rank_first");
    return library;
}

std::optional<LanguageIdentificationLibrary::Guess> LanguageIdentificationLibrary::detect(std::string_view text,
                                                                                          std::string& failure) {
    const auto function = reinterpret_cast<Detect>(detect_.address(failure));
    if (function == nullptr) return std::nullopt;
    const char* code = function(text.data(), cappedSize(text));
    // This function gives no share of the text, so percent stays 0.
    return Guess{code != nullptr ? std::string(code) : std::string(), 0};
}

std::optional<LanguageIdentificationLibrary::Guess> LanguageIdentificationLibrary::rankFirst(std::string_view text,
                                                                                             std::string& failure) {
    const auto function = reinterpret_cast<RankFirst>(rankFirst_.address(failure));
    if (function == nullptr) return std::nullopt;
    // Set beforehand because the function leaves it untouched when it tells no language.
    int percent = 0;
    const char* code = function(text.data(), cappedSize(text), &percent);
    return code != nullptr ? Guess{std::string(code), percent} : Guess{};
}

std::optional<LanguageIdentificationLibrary::Guess> LanguageIdentificationLibrary::namedGuess(
    std::optional<Guess> guess, const std::string& failure) {
    if (!guess) {
        reportOnce(failure);
        return std::nullopt;
    }
    // An empty code is an ordinary answer, not a failure, so it is not logged.
    if (guess->code.empty()) return std::nullopt;
    return guess;
}

std::optional<std::string> LanguageIdentificationLibrary::languageOf(std::string_view text) {
    std::string failure;
    std::optional<Guess> detected = detect(text, failure);
    auto guess = namedGuess(std::move(detected), failure);
    if (!guess) return std::nullopt;
    return std::move(guess->code);
}

std::optional<LanguageIdentificationLibrary::Guess> LanguageIdentificationLibrary::firstRankedOf(
    std::string_view text) {
    std::string failure;
    std::optional<Guess> ranked = rankFirst(text, failure);
    return namedGuess(std::move(ranked), failure);
}

void LanguageIdentificationLibrary::reportOnce(const std::string& failure) {
    // exchange returns the old value, so when several threads fail at once just one of them sees
    // false and logs.
    if (!reported_.exchange(true)) {
        Logger("LanguageIdentification").error("No text's language can be told: {}", {pub(failure)});
    }
}

} // namespace velmora
