/*
 * Replaces the secrets in a text by bullets, working on a UTF-16 copy because the findings count
 * UTF-16 units. Both redactedPreview overloads scan, pass the findings through mergedSpans,
 * replace the spans from last to first and convert back to UTF-8.
 */
#include "app/security/secrets/SecretRedactor.hpp"

#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>

namespace velmora {

std::u16string_view SecretRedactor::mask(std::int64_t length) {
    static constexpr std::u16string_view twelve = u"••••••••••••";
    if (length <= 4) return twelve.substr(0, 4);
    if (length <= 8) return twelve.substr(0, 8);
    return twelve;
}

std::vector<SecretRange> SecretRedactor::mergedSpans(const std::vector<SecretFinding>& findings) {
    std::vector<SecretRange> spans;
    spans.reserve(findings.size());
    for (const SecretFinding& finding : findings) spans.push_back(finding.range);
    std::stable_sort(spans.begin(), spans.end(),
                     [](const SecretRange& a, const SecretRange& b) { return a.lowerBound < b.lowerBound; });
    std::vector<SecretRange> merged;
    for (const SecretRange& span : spans) {
        // The strict comparison joins [0, 5) and [3, 9) into [0, 9) but keeps [0, 5) and [5, 9)
        // apart. Sorting by start makes a look at the last merged span enough.
        if (!merged.empty() && span.lowerBound < merged.back().upperBound) {
            // The maximum keeps the outer end when a span lies inside the previous one, as [2, 4)
            // in [0, 9).
            merged.back().upperBound = std::max(merged.back().upperBound, span.upperBound);
        } else {
            merged.push_back(span);
        }
    }
    return merged;
}

std::string SecretRedactor::redactedPreview(std::string_view text) {
    const auto findings = SecretScanner::scan(text);
    if (findings.empty()) return std::string(text);
    std::u16string copy = Text::toUtf16(text);
    const auto spans = mergedSpans(findings);
    // Backwards, because a mask can differ in length from its span: twelve bullets for the span
    // [10, 30) shift what follows by 8 units, while earlier offsets stay valid.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        if (it->lowerBound < 0 || it->upperBound > static_cast<std::int64_t>(copy.size()) || it->isEmpty()) continue;
        copy.replace(static_cast<std::size_t>(it->lowerBound), static_cast<std::size_t>(it->length()),
                     mask(it->length()));
    }
    return Text::fromUtf16(copy);
}

std::string SecretRedactor::redactedPreview(std::string_view preview, std::string_view source) {
    // Scans the source, since a secret cut short by the preview's end might no longer be
    // recognised there.
    const auto findings = SecretScanner::scan(source);
    if (findings.empty()) return std::string(preview);
    std::u16string copy = Text::toUtf16(preview);
    const auto spans = mergedSpans(findings);
    for (auto it = spans.rbegin(); it != spans.rend(); ++it) {
        const auto length = static_cast<std::int64_t>(copy.size());
        if (it->lowerBound < 0 || it->lowerBound >= length || it->isEmpty()) continue;
        // For the span [10, 40) in a preview of 25 units, 15 units are replaced, yet the mask is
        // chosen for 30.
        const std::int64_t replaced = std::min(it->length(), length - it->lowerBound);
        copy.replace(static_cast<std::size_t>(it->lowerBound), static_cast<std::size_t>(replaced), mask(it->length()));
    }
    return Text::fromUtf16(copy);
}

} // namespace velmora
