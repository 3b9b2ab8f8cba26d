/*
 * Decides whether a clip's preview is drawn clear or masked, and cuts the chosen text into runs
 * for drawing. Both presentation overloads end in one ladder of early returns, which reaches
 * maskedForm only when the caller brought no masked text. maskedForm asks the scanner and hands a
 * hit to maskedSecretText for the replacement. The outcome then goes to runs, which trusts the
 * isMasked flag and not the characters.
 */
#include "app/security/secrets/RedactedPreviewRule.hpp"

#include "app/security/secrets/PreviewMask.hpp"
#include "app/security/secrets/SecretRedactor.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/UserDefaults.hpp"

namespace velmora::RedactedPreviewRule {

namespace {

constexpr std::string_view previewBullet = "\u2022";

} // namespace

RedactedPreviewPresentation presentation(std::string_view content, bool isRevealed, SecretRedactionPolicy policy,
                                         const std::optional<std::string>& maskedText) {
    // Tested before maskedText, so a prepared mask is ignored for a revealed clip. doNotStore has
    // no case of its own here and masks like redactPreview.
    if (isRevealed || policy == SecretRedactionPolicy::flagOnly) return {std::string(content), false};
    if (maskedText) return {*maskedText, true};
    if (auto masked = maskedForm(content)) return {std::move(*masked), true};
    return {std::string(content), false};
}

RedactedPreviewPresentation presentation(std::string_view content, bool isRevealed, const UserDefaults& defaults,
                                         const std::optional<std::string>& maskedText) {
    return presentation(content, isRevealed, currentSecretRedactionPolicy(defaults), maskedText);
}

std::optional<std::string> maskedForm(std::string_view content) {
    // The registry is asked only when the content scan found nothing.
    if (!SecretScanner::firstContentFinding(content) && !SecretScanner::registryFinding(content)) return std::nullopt;
    return maskedSecretText(content);
}

std::string maskedSecretText(std::string_view content) {
    std::string redacted = SecretRedactor::redactedPreview(content);
    // The redactor masks only what SecretScanner::scan reports, so a text flagged on other grounds
    // can come back unchanged.
    if (redacted == content) return std::string(PreviewMask::text);
    return redacted;
}

std::vector<RedactedPreviewRun> runs(const RedactedPreviewPresentation& presentation) {
    const std::string& text = presentation.text;
    if (text.empty()) return {};
    if (!presentation.isMasked) return {RedactedPreviewRun{text, false}};
    std::vector<RedactedPreviewRun> pieces;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const bool bullet = text.compare(offset, previewBullet.size(), previewBullet) == 0;
        std::size_t end = offset;
        if (bullet) {
            // Steps by whole bullets of three UTF-8 bytes each: "ab••" gives the runs [0, 2) and
            // [2, 8).
            while (end < text.size() && text.compare(end, previewBullet.size(), previewBullet) == 0)
                end += previewBullet.size();
        } else {
            // Up to the next bullet; a bullet's bytes never start inside another character.
            end = text.find(previewBullet, offset);
            if (end == std::string::npos) end = text.size();
        }
        pieces.push_back(RedactedPreviewRun{text.substr(offset, end - offset), bullet});
        // Both branches leave end past offset, so the loop always advances.
        offset = end;
    }
    return pieces;
}

} // namespace velmora::RedactedPreviewRule
