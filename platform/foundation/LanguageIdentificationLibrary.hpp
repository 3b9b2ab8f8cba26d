#pragma once

#include "platform/foundation/ProgramLibrary.hpp"

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// CLD2's language identification, in a library of its own
// (libvelmora_cld2.so beside the program) that is loaded with the first text
// whose language is asked for. Linked in, CLD2's tables are relocated and
// kept resident by every launch, though a launch asks for no language.
class LanguageIdentificationLibrary {
public:
    // The language of `text` (valid UTF-8, `size` bytes, plain text) as CLD2's
    // summary of the whole text names it: its ISO 639 code, or null when CLD2
    // tells no language.
    using Detect = const char* (*)(const char* text, int size);
    // The first of the three languages CLD2's extended summary ranks, with the
    // share of the text in it in percent; null (percent untouched) when it
    // tells no language.
    using RankFirst = const char* (*)(const char* text, int size, int* percent);

    // What a text was told to be: `code` empty when CLD2 tells no language.
    struct Guess {
        std::string code;
        int percent = 0;
    };

    LanguageIdentificationLibrary(std::filesystem::path library, std::string detect, std::string rankFirst);

    // The library beside the running program.
    static LanguageIdentificationLibrary& beside();

    // The text's language as Detect tells it. None, with `failure` saying why,
    // when the library cannot be loaded (every call then fails the same way;
    // it is tried once).
    std::optional<Guess> detect(std::string_view text, std::string& failure);
    // The text's first-ranked language as RankFirst tells it; none as above.
    std::optional<Guess> rankFirst(std::string_view text, std::string& failure);

    // The same, with no language when the library cannot be loaded, and why
    // logged once.
    std::optional<std::string> languageOf(std::string_view text);
    std::optional<Guess> firstRankedOf(std::string_view text);

private:
    // `guess` when it names a language; none when it names none, or when the library could not
    // be had (`failure` is then logged, once).
    std::optional<Guess> namedGuess(std::optional<Guess> guess, const std::string& failure);
    void reportOnce(const std::string& failure);

    ProgramLibrary::LoadedFunction detect_;
    ProgramLibrary::LoadedFunction rankFirst_;
    std::atomic<bool> reported_{false};
};

} // namespace velmora
