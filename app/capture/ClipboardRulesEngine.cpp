/*
 * Rewrites a copy's text by the capture rules switched on in the defaults, then brings its HTML
 * and RTF into line. apply works on a local string, rule after rule, and writes to the
 * ClipboardData once the result differs from the original and the original has passed the secret
 * test. The link replacements found on the way are replayed on HTML and RTF by reconcile, which
 * lets stillCarriesStrippedParameter judge the outcome. An empty Outcome means the data was left
 * as it was.
 */
#include "app/capture/ClipboardRulesEngine.hpp"

#include "app/capture/ClipboardCaptureRule.hpp"
#include "app/capture/TrackingParameterStripper.hpp"
#include "app/model/preview/LinkTitleSources.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

const Logger& clipboardRulesEngineLogger() {
    static const Logger instance("ClipboardRules");
    return instance;
}

// Replacements run in list order, each over the result of the one before.
std::string applying(std::string text, const std::vector<TrackingParameterStripper::Replacement>& replacements) {
    for (const auto& replacement : replacements) text = LinkTitleSources::replacingAll(text, replacement.original, replacement.cleaned);
    return text;
}

// The representation rewritten with the replacements; nothing (dropped) when a
// tracking parameter is still in it.
std::optional<Bytes> reconcile(const Bytes& data, const std::vector<TrackingParameterStripper::Replacement>& replacements,
                               bool& dropped) {
    const std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    // Bytes that are not valid UTF-8 are not rewritten: they pass through unchanged or, with a
    // parameter name in them, are dropped.
    if (!Text::isValidUtf8(raw)) {
        dropped = ClipboardRulesEngine::stillCarriesStrippedParameter(data);
        if (dropped) return std::nullopt;
        return data;
    }
    const auto rewritten = applying(std::string(raw), replacements);
    Bytes bytes(rewritten.begin(), rewritten.end());
    dropped = ClipboardRulesEngine::stillCarriesStrippedParameter(bytes);
    if (dropped) return std::nullopt;
    return bytes;
}

} // namespace

ClipboardRulesEngine::SecretTest ClipboardRulesEngine::defaultSecretTest(const CaptureSecretScreen& screen) {
    // The screen is captured by value, so the returned test does not refer to the caller's object.
    return [screen](std::string_view text) { return screen.contentFinding(text) || screen.registeredSecret(text); };
}

bool ClipboardRulesEngine::stillCarriesStrippedParameter(const Bytes& data) {
    std::string lowered(data.size(), '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto byte = data[i];
        // Adding 32 turns 'A' (65) into 'a' (97), so "UTM_Source" is searched as "utm_source".
        lowered[i] = byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte + 32) : static_cast<char>(byte);
    }
    // Bytes above 0x7F lower-case to other Latin-1 letters, never to ASCII, so
    // an ASCII search over the raw bytes is the same test.
    if (lowered.find("utm_") != std::string::npos) return true;
    for (const auto& name : TrackingParameterStripper::trackingParameterNames()) {
        if (lowered.find(name) != std::string::npos) return true;
    }
    return false;
}

ClipboardRulesEngine::Outcome ClipboardRulesEngine::apply(ClipboardData& data, const UserDefaults& defaults,
                                                          const SecretTest& isSecret) {
    std::vector<const ClipboardCaptureRule*> enabled;
    for (const auto& rule : ClipboardCaptureRule::all()) {
        if (defaults.boolForKey(rule.defaultsKey)) enabled.push_back(&rule);
    }
    if (enabled.empty() || !data.text || data.text->empty()) return {};

    const std::string original = *data.text;
    std::string current = original;
    Outcome outcome;
    std::vector<TrackingParameterStripper::Replacement> replacements;
    // Rules run in the order of ClipboardCaptureRule::all(), each on the text the earlier ones
    // left.
    for (const auto* rule : enabled) {
        if (rule->id == "stripTrackingParameters") {
            auto found = TrackingParameterStripper::replacements(current);
            if (!found.empty()) {
                current = applying(std::move(current), found);
                outcome.appliedRuleIDs.push_back(rule->id);
                replacements = std::move(found);
            }
        } else if (rule->id == "trimWhitespace") {
            auto trimmed = Text::trimmingSpacesAndNewlines(current);
            if (trimmed != current) {
                current = std::move(trimmed);
                outcome.appliedRuleIDs.push_back(rule->id);
            }
        } else if (rule->id == "normalizeLineEndings") {
            // The inner call turns "\r\n" into "\n" before the outer one handles a lone "\r":
            // "a\r\nb\rc" becomes "a\nb\nc". The other way round, "\r\n" would end up as two line
            // breaks.
            auto normalized = LinkTitleSources::replacingAll(LinkTitleSources::replacingAll(current, "\r\n", "\n"), "\r", "\n");
            if (normalized != current) {
                current = std::move(normalized);
                outcome.appliedRuleIDs.push_back(rule->id);
            }
        }
    }
    if (current == original) return {};
    // The test reads the text as copied and runs before data is written, so a secret keeps its
    // text, HTML and RTF untouched. An empty isSecret skips the test.
    if (isSecret && isSecret(original)) {
        clipboardRulesEngineLogger().info("Capture rules skipped: content classified as secret");
        return {};
    }
    data.text = current;
    outcome.strippedLinkCount = static_cast<int>(replacements.size());
    // Trimming and line-ending changes alone do not touch HTML or RTF.
    if (!replacements.empty()) {
        bool dropped = false;
        if (data.html) {
            // A dropped representation comes back as nothing, which clears the field. reconcile
            // sets dropped on every path, so the RTF call starts afresh.
            data.html = reconcile(*data.html, replacements, dropped);
            if (dropped) outcome.droppedRepresentations.push_back("html");
        }
        if (data.rtf) {
            data.rtf = reconcile(*data.rtf, replacements, dropped);
            if (dropped) outcome.droppedRepresentations.push_back("rtf");
        }
        if (!outcome.droppedRepresentations.empty()) {
            std::string names;
            for (const auto& name : outcome.droppedRepresentations) names += (names.empty() ? "" : ",") + name;
            clipboardRulesEngineLogger().info("Capture rules dropped representations that could not be reconciled: {}", {pub(names)});
        }
    }
    return outcome;
}

} // namespace velmora
