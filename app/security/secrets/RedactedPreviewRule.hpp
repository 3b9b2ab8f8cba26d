#pragma once

#include "app/security/secrets/SecretRedactionPolicy.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class UserDefaults;

// What a clip preview shows: the text to draw and whether it is a masked form. A masked
// presentation never holds the clear text of a secret it masks.
struct RedactedPreviewPresentation {
    std::string text;
    bool isMasked = false;
    bool operator==(const RedactedPreviewPresentation&) const = default;
};

// One piece of a preview as it is set: a maximal run of "•" characters (monospaced, so that a
// mask keeps its width whatever the font) or a maximal run of other characters.
struct RedactedPreviewRun {
    std::string text;
    bool monospaced = false;
    bool operator==(const RedactedPreviewRun&) const = default;
};

// How every list that shows a clip's preview masks the secrets in it. Stateless and
// synchronous: the policy is read and, without a prepared masked form, the scanner runs each
// time a presentation is asked for; callers that draw often pass the masked form they
// prepared off the drawing path.
namespace RedactedPreviewRule {

// The presentation of `content`:
// 1. revealed by the user: the clear text;
// 2. the policy only flags secrets: the clear text;
// 3. a masked form prepared by the caller: that form, masked;
// 4. nothing found by content or in the registry of remembered secrets: the clear text;
// 5. else the redacted text, or twelve "•" when the redaction could replace nothing; masked.
RedactedPreviewPresentation presentation(std::string_view content, bool isRevealed, SecretRedactionPolicy policy,
                                         const std::optional<std::string>& maskedText);
// The same, with the policy stored in `defaults` (read now).
RedactedPreviewPresentation presentation(std::string_view content, bool isRevealed, const UserDefaults& defaults,
                                         const std::optional<std::string>& maskedText);

// Steps 4 and 5 alone: the masked form of `content` when the scanner finds a secret in it,
// else none. Never the clear text: a redaction that leaves the text as it was gives the
// whole-text mask.
std::optional<std::string> maskedForm(std::string_view content);
// Step 5 alone, for a text already found to hold a secret: the redacted text, or the
// whole-text mask when the redaction replaces nothing.
std::string maskedSecretText(std::string_view content);

// The runs a presentation is set in: the clear text is one run in the text's own font (even
// when it holds "•"); a masked text is split, start to end, into "•" runs and other runs.
// An empty text has no runs.
std::vector<RedactedPreviewRun> runs(const RedactedPreviewPresentation& presentation);

} // namespace RedactedPreviewRule

} // namespace velmora
