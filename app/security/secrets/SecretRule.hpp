#pragma once

#include "app/security/secrets/SecretKind.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// One entry of the scanner's rule table: which texts it runs on, what it matches,
// how a match is confirmed and which part of it is the secret.
struct SecretRule {
    using Validator = bool (*)(std::string_view);

    SecretKind kind = SecretKind::genericCredential;
    // The rule runs only when one of these occurs in the text (any letter case); empty: always.
    std::vector<std::string> keywords;
    // ICU syntax, compiled with no options (flags stand inside the pattern).
    std::string pattern;
    // Applied to one capture of each match; null when the rule has no validator.
    Validator checksumValidates = nullptr;
    // The capture handed to the validator; absent: the whole match.
    std::optional<int> checksumGroup;
    // A match whose validation fails (or whose group took no part) is dropped
    // when true, and kept at medium confidence when false.
    bool requireValidChecksum = false;
    // The capture that is the secret itself; the finding covers only it.
    std::optional<int> secretGroup;
    // The secret must have a Shannon entropy strictly above this, in bits per character.
    std::optional<double> minSecretEntropy;
    // A secret that any of these matches is not a secret.
    std::vector<std::string> rejectSecretPatterns;
    // A match overlapping an earlier finding of the same kind is merged into it.
    bool backstop = false;
};

} // namespace velmora
