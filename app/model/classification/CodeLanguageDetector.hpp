#pragma once

#include <string>
#include <string_view>

namespace velmora {

// Guesses the programming or data language of a text. Every grammar of a fixed table
// is scored against the first 8,000 characters, lower-cased: a distinctive phrase
// weighs 3, a common keyword 1, a required structural test (CSS rule set, JSON, XML,
// YAML mapping, SQL statement, Dockerfile) 4, and a forbidden token rules a grammar out.
// The best score wins when it is above 1; ties go to the earlier grammar.
class CodeLanguageDetector {
public:
    CodeLanguageDetector() = delete;

    // A lower-case identifier such as "swift", "python" or "json", or "plaintext" when
    // the evidence is too weak.
    static std::string detectLanguage(std::string_view text);

    // The name shown for an identifier, whatever its letter case ("cpp" -> "C++");
    // an unknown identifier comes back capitalised word by word.
    static std::string displayName(std::string_view identifier);
};

} // namespace velmora
