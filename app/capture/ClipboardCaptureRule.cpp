/*
 * Supplies the one shared table of clean-up rules, each pairing an id and a defaults key with its
 * wording and the representations it may touch.
 */
#include "app/capture/ClipboardCaptureRule.hpp"

namespace velmora {

const std::vector<ClipboardCaptureRule>& ClipboardCaptureRule::all() {
    // Built on the first call and reused afterwards. Position matters: a new entry's place here
    // decides when it runs.
    static const std::vector<ClipboardCaptureRule> rules{
        {"stripTrackingParameters", "captureRuleStripTrackingParameters", "Strip tracking parameters from links",
         "Removes utm_*, fbclid, gclid and similar. The rest of the link is left byte-for-byte alone.",
         Scope::allRepresentations},
        {"trimWhitespace", "captureRuleTrimWhitespace", "Trim leading and trailing whitespace",
         "Trims the start and end of the whole capture, never individual lines — indentation is preserved.",
         Scope::plainTextOnly},
        {"normalizeLineEndings", "captureRuleNormalizeLineEndings", "Normalize line endings",
         "Converts Windows (CRLF) and classic Mac (CR) line endings to Unix (LF).", Scope::plainTextOnly},
    };
    return rules;
}

} // namespace velmora
