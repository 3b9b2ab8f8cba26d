#pragma once

#include "app/security/secrets/SecretConfidence.hpp"
#include "app/security/secrets/SecretKind.hpp"

#include <cstdint>

namespace velmora {

// A half-open range [lowerBound, upperBound) of UTF-16 code-unit offsets into a scanned text.
struct SecretRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    std::int64_t length() const { return upperBound - lowerBound; }
    bool isEmpty() const { return upperBound <= lowerBound; }
    // Both non-empty and each starts before the other ends.
    bool overlaps(const SecretRange& other) const {
        return !isEmpty() && !other.isEmpty() && lowerBound < other.upperBound && other.lowerBound < upperBound;
    }
    bool operator==(const SecretRange&) const = default;
};

// One secret found in a text: what it is, how sure the scanner is, and where it lies.
struct SecretFinding {
    SecretKind kind = SecretKind::genericCredential;
    SecretConfidence confidence = SecretConfidence::medium;
    SecretRange range;

    bool operator==(const SecretFinding&) const = default;
};

} // namespace velmora
