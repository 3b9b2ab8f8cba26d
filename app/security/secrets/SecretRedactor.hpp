#pragma once

#include "app/security/secrets/SecretFinding.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Masks the secrets the scanner finds in preview text. A masked span shows 4, 8
// or 12 bullets by its length (up to 4, up to 8, 9 or more UTF-16 units), so a
// masked preview tells the secret's length only in those three steps.
struct SecretRedactor {
    // The findings' ranges sorted by start and merged where they overlap; ranges
    // that only touch stay apart.
    static std::vector<SecretRange> mergedSpans(const std::vector<SecretFinding>& findings);
    // The text with every merged secret span replaced by its mask; unchanged when
    // the scanner finds nothing.
    static std::string redactedPreview(std::string_view text);
    // A preview cut from the start of `source`, masked by the findings of the
    // source: a secret cut off by the preview's end is masked up to that end, with
    // the mask of its whole length.
    static std::string redactedPreview(std::string_view preview, std::string_view source);
    // The bullets for a span of `length` UTF-16 units.
    static std::u16string_view mask(std::int64_t length);
};

} // namespace velmora
