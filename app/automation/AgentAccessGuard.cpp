/*
 * Decides whether automation may reach the clipboard history, screens clip payloads for secrets
 * and turns clips into redacted text. authorize throws when denialReason finds a refusal; serve
 * and logAction do not ask again, so permission has to be settled before they are called.
 * checkPayload runs every text of scannableTexts through holdsSecret before it turns to the image,
 * which goes to text recognition or, for a PDF, to checkPDF. redaction supplies both the served
 * text and the text that matches searches, so the two cannot drift apart. Refusals, served clips
 * and logged actions end in audit, while a payload verdict is only returned to the caller.
 */
#include "app/automation/AgentAccessGuard.hpp"

#include "app/automation/PDFReader.hpp"
#include "app/automation/PDFReading.hpp"
#include "app/automation/PayloadImageReader.hpp"
#include "app/model/preview/RtfPlainText.hpp"
#include "app/security/validation/ContentValidator.hpp"
#include "app/security/secrets/PreviewMask.hpp"
#include "app/security/secrets/SecretRedactor.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/RegexError.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Each alternative has its own group: 1 for a double-quoted href or src value, 2 for a
// single-quoted one, 3 for an unquoted one and 4 for an RTF HYPERLINK field. A group captures at
// most 4096 characters; in the quoted forms the rest up to the closing quote is matched but not
// captured. The possessive quantifiers never give characters back, which keeps backtracking small
// on long markup.
constexpr std::string_view linkTargetSource =
    R"((?i)\b(?:href|src)\s*=\s*(?:"([^"]{1,4096}+)[^"]*+"|'([^']{1,4096}+)[^']*+'|([^\s"'>]{1,4096}+))|HYPERLINK\s+"([^"]{1,4096}+)[^"]*+")";

const Regex* linkTargetPattern() {
    // Compiled once, on first use; the initialization of a local static is thread-safe, which
    // matters because linkTargets may run on any thread. A failed compilation is kept as null for
    // the life of the process, so callers have to test the pointer.
    static const std::unique_ptr<Regex> pattern = []() -> std::unique_ptr<Regex> {
        try {
            return std::make_unique<Regex>(linkTargetSource);
        } catch (const RegexError&) {
            Logger("AgentAccessGuard").fault("The link-target pattern does not compile; links in markup are not read");
            return nullptr;
        }
    }();
    return pattern.get();
}

// Tells where droppingCutToken may cut. Characters such as '/', ':', '=', '-' and '.' are not
// boundaries, so a path or a key=value pair without spaces counts as a single token.
bool isCutBoundary(char32_t c) {
    static constexpr std::array<char32_t, 13> punctuation = {U'"', U'\'', U'`', U',', U';', U'(', U')',
                                                             U'[', U']',  U'{', U'}', U'<', U'>'};
    return Text::isSpaceOrNewline(c) || std::find(punctuation.begin(), punctuation.end(), c) != punctuation.end();
}

bool startsWithByteOrderMark(const Bytes& data) {
    return data.size() >= 2 && ((data[0] == 0xFF && data[1] == 0xFE) || (data[0] == 0xFE && data[1] == 0xFF));
}

// UTF-16 with a leading byte-order mark; none when it does not decode.
std::optional<std::string> decodedUtf16(const Bytes& data) {
    // This test also guarantees two bytes, without which the pointer offset and the subtraction
    // below would run past the data.
    if (!startsWithByteOrderMark(data)) return std::nullopt;
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()) + 2, data.size() - 2);
    // The mark itself is already skipped; a first byte of 0xFE means big-endian, 0xFF
    // little-endian.
    return Text::fromUtf16Bytes(bytes, data[0] == 0xFE);
}

// Works on bytes: "%41" becomes "A", while a '%' without two hex digits after it, as in "5%" or
// "%zz", is copied unchanged. The result need not be valid UTF-8, since an escape can yield any
// byte value.
std::string guardPercentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The components of a file URL's path, the root "/" first.
std::vector<std::string> guardFileURLComponents(std::string_view url) {
    std::string_view path = url;
    if (path.starts_with("file://")) {
        path.remove_prefix(7);
        const auto slash = path.find('/');
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash);
    }
    // Decoding comes before splitting, so an escaped slash separates components too: "a%2Fb"
    // yields "a" and "b".
    const std::string decoded = guardPercentDecoded(path);
    std::vector<std::string> components;
    if (decoded.starts_with('/')) components.emplace_back("/");
    std::size_t start = 0;
    while (start <= decoded.size()) {
        // At the last component find returns npos, which min turns into the length; start then
        // becomes length + 1 and ends the loop. Empty components from doubled or trailing slashes
        // are skipped.
        const auto end = std::min(decoded.find('/', start), decoded.size());
        if (end > start) components.push_back(decoded.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

bool flaggedSensitive(const VelmoraItem& item) {
    return item.metadata && item.metadata->hasSensitiveData.value_or(false);
}

std::string guardDetailText(const AgentAccessGuard::DetailValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    // The variant has just two alternatives, so a value that is not a text is a count and this get
    // cannot throw.
    return std::to_string(std::get<std::int64_t>(value));
}

} // namespace

bool AgentAccessSetting::isAllowed(const UserDefaults& defaults) {
    const auto value = defaults.objectForKey(key);
    if (!value) return false;
    const auto* allowed = value->getIf<bool>();
    return allowed != nullptr && *allowed;
}

// The environment keeps a reference to the user defaults and a plain pointer to the image codec,
// so both must outlive the guard.
AgentAccessGuard::AgentAccessGuard(Environment environment) : environment_(std::move(environment)) {}

std::string_view AgentAccessGuard::rawValue(Tool tool) {
    switch (tool) {
    case Tool::pasteLastClip:
        return "pasteLastClip";
    case Tool::searchClipboard:
        return "searchClipboard";
    case Tool::clearHistory:
        return "clearHistory";
    case Tool::securityStatus:
        return "securityStatus";
    case Tool::summarizeClip:
        return "summarizeClip";
    case Tool::showClipboardHistory:
        return "showClipboardHistory";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new tool is left without a name.
    return "";
}

std::string_view AgentAccessGuard::rawValue(DenialReason reason) {
    return reason == DenialReason::adminPolicy ? "admin_policy" : "user_setting";
}

std::string_view AgentAccessGuard::decisionText(ActionDecision decision) {
    switch (decision) {
    case ActionDecision::served:
        return "served";
    case ActionDecision::refused:
        return "refused";
    case ActionDecision::empty:
        return "empty";
    case ActionDecision::failed:
        return "failed";
    }
    return "";
}

std::string_view AgentAccessGuard::reasonText(ActionDecision decision) {
    // Only served gets a reason of its own; the other decisions repeat their word, so a refused
    // action is audited with decision "refused" and reason "refused".
    return decision == ActionDecision::served ? "ok" : decisionText(decision);
}

std::optional<AgentAccessGuard::DenialReason> AgentAccessGuard::denialReason() const {
    // Without the administrator's policy nobody can say it allows automation.
    if (!environment_.adminPolicy) return DenialReason::adminPolicy;
    const AdminPolicy policy = environment_.adminPolicy();
    // The administrator is asked before the user's switch, so when both refuse, the refusal is
    // reported as the administrator's. A policy that is not enabled restricts nothing here,
    // whatever its allowAIIntegration says.
    if (policy.isEnabled && !policy.allowAIIntegration) return DenialReason::adminPolicy;
    if (!AgentAccessSetting::isAllowed(environment_.defaults)) return DenialReason::userSetting;
    return std::nullopt;
}

void AgentAccessGuard::authorize(Tool tool) const {
    const auto reason = denialReason();
    if (!reason) return;
    // Audited before the throw, so the refusal is recorded whatever the caller does with the
    // exception. A granted request leaves no entry here.
    audit(tool, "denied", rawValue(*reason), {});
    if (*reason == DenialReason::userSetting) {
        logger_.notice("Agent tool {} denied: turned off in Settings", {pub(rawValue(tool))});
    } else {
        logger_.notice("Agent tool {} denied: admin policy", {pub(rawValue(tool))});
    }
    throw AgentAccessError(*reason);
}

bool AgentAccessGuard::holdsSecret(std::string_view text) {
    if (SecretScanner::firstContentFinding(text)) return true;
    return !text.empty() && SecretScanner::registryFinding(text).has_value();
}

std::string AgentAccessGuard::markupText(const Bytes& data) {
    // Bytes that carry a byte-order mark but do not decode as UTF-16 fall through to the UTF-8
    // repair, so the caller gets a text to scan in either case.
    if (auto wide = decodedUtf16(data)) return std::move(*wide);
    return Text::repairedUtf8(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

std::vector<std::string> AgentAccessGuard::linkTargets(std::string_view text) {
    std::vector<std::string> targets;
    const Regex* pattern = linkTargetPattern();
    if (pattern == nullptr) return targets;
    try {
        pattern->visitMatches(text, [&](const Regex::Match& match) {
            // Group 0 is the whole match and is skipped. The alternatives exclude each other, so
            // one match adds one target: href="a/b" adds a/b from group 1, and src=logo.png adds
            // logo.png from group 3.
            for (std::size_t group = 1; group < match.ranges.size() && group <= 4; ++group) {
                if (const auto& range = match.ranges[group]) {
                    targets.emplace_back(text.substr(range->utf8Offset, range->utf8Length));
                }
            }
            return true;
        });
    } catch (const RegexError&) {
        // A match that ran out of time (or of backtracking memory) adds no more targets; the ones found stand.
        Logger("AgentAccessGuard").notice("Reading link targets stopped early: {}; the {} found stand",
                                          {pub(currentExceptionTypeName()), pub(targets.size())});
    }
    return targets;
}

// Gathers the same content in several forms, because a secret may be recognisable in one and not
// in another. Absent fields add nothing; duplicates are kept, as they cost only a second scan.
std::vector<std::string> AgentAccessGuard::scannableTexts(const ClipboardData& data) {
    std::vector<std::string> texts;
    const auto add = [&texts](const std::optional<std::string>& value) {
        if (value) texts.push_back(*value);
    };
    add(data.text);
    add(data.url);
    if (data.ocrResult) texts.push_back(data.ocrResult->recognizedText());
    add(data.title);
    add(data.linkTitle);
    add(data.note);
    if (data.fileURLs) {
        std::vector<std::string> components;
        for (const auto& url : *data.fileURLs) {
            for (auto& component : guardFileURLComponents(url)) components.push_back(std::move(component));
        }
        // Copied rather than moved, because the loop below still reads the components.
        texts.insert(texts.end(), components.begin(), components.end());
        for (const auto& component : components) {
            if (component.find(':') == std::string::npos) continue;
            // A component with colons is scanned a second time with slashes in their place: "a:b"
            // stays in the list and "a/b" joins it.
            std::string swapped = component;
            std::replace(swapped.begin(), swapped.end(), ':', '/');
            texts.push_back(std::move(swapped));
        }
    }
    if (data.rtf) {
        const std::string_view raw(reinterpret_cast<const char*>(data.rtf->data()), data.rtf->size());
        add(RtfPlainText::extract(raw));
        std::string markup = markupText(*data.rtf);
        // The targets are taken before the markup is moved into the list; after the move there
        // would be nothing left to search.
        auto targets = linkTargets(markup);
        texts.push_back(std::move(markup));
        texts.insert(texts.end(), targets.begin(), targets.end());
    }
    if (data.html) {
        std::string markup = markupText(*data.html);
        auto targets = linkTargets(markup);
        // The tag-free text is scanned beside the raw markup, which still holds what stripping
        // removes, such as attribute values.
        std::string stripped = ContentValidator::shared().stripHTMLTags(markup);
        texts.push_back(std::move(markup));
        texts.push_back(std::move(stripped));
        texts.insert(texts.end(), targets.begin(), targets.end());
    }
    for (const auto& [type, value] : data.customData) {
        // Custom data has no declared encoding: a byte-order mark selects UTF-16, otherwise the
        // bytes must be valid UTF-8. A value that fails its decoding adds no text.
        if (startsWithByteOrderMark(value)) {
            add(decodedUtf16(value));
            continue;
        }
        const std::string_view raw(reinterpret_cast<const char*>(value.data()), value.size());
        if (Text::isValidUtf8(raw)) texts.emplace_back(raw);
    }
    return texts;
}

// The clip, the item and the recogniser are taken by value, so they live in the coroutine's frame
// while it is suspended. The PDF reader is only referenced and must outlive the task. Checks run
// from cheap to costly: the stored flags, then the texts, then the image, and the first secret
// ends the check.
Task<AgentAccessGuard::PayloadCheck> AgentAccessGuard::checkPayload(ClipboardData data, VelmoraItem item,
                                                                    RecognizeText recognizeText,
                                                                    PDFReader& pdfReader) const {
    if (data.hasSensitiveData.value_or(false)) co_return PayloadCheck::secret;
    if (flaggedSensitive(item)) co_return PayloadCheck::secret;
    for (const auto& text : scannableTexts(data)) {
        if (holdsSecret(text)) co_return PayloadCheck::secret;
    }
    if (!data.image) co_return PayloadCheck::clean;
    const Bytes& image = *data.image;
    // Either sign is enough: the declared format, or the leading bytes "%PDF" when the format is
    // absent or names something else.
    const bool isPDF = data.imageFormatRaw == std::optional<std::string>("pdf") ||
                       (image.size() >= 4 && image[0] == '%' && image[1] == 'P' && image[2] == 'D' && image[3] == 'F');
    if (isPDF) {
        // checkPDF takes references into this frame; they stay valid because the frame remains
        // suspended until the check finishes.
        auto checking = checkPDF(image, item, recognizeText, pdfReader);
        co_return co_await std::move(checking);
    }
    // The recognised text was already scanned as part of scannableTexts, so recognition is not
    // repeated. The test comes after the PDF branch, so a PDF is read even when it carries such a
    // result.
    if (data.ocrResult) co_return PayloadCheck::clean;
    if (const auto size = PayloadImageReader::pixelSize(environment_.imageCodec, image)) {
        // An image whose shorter side is at most 2 pixels skips recognition: 500 by 2 is passed, 3
        // by 3 goes on. An image of unknown size goes on as well.
        if (std::min(size->first, size->second) <= 2) co_return PayloadCheck::clean;
    }
    // An image that cannot be examined is reported as unreadable, never as clean; the same holds
    // for a failed recognition below.
    if (!recognizeText) co_return PayloadCheck::unreadable;
    auto recognizing = recognizeText(image, item.id);
    const auto result = co_await std::move(recognizing);
    if (!result) co_return PayloadCheck::unreadable;
    co_return holdsSecret(result->recognizedText()) ? PayloadCheck::secret : PayloadCheck::clean;
}

Task<AgentAccessGuard::PayloadCheck> AgentAccessGuard::checkPDF(const Bytes& pdf, const VelmoraItem& item,
                                                                const RecognizeText& recognizeText,
                                                                PDFReader& pdfReader) const {
    auto reading = pdfReader.read(pdf);
    const auto outcome = co_await std::move(reading);
    using Kind = PDFReader::Outcome::Kind;
    using ReadingKind = PDFReading::Kind;
    // busy is kept apart from unreadable so the caller can tell an occupied reader from a document
    // that could not be read.
    if (outcome.kind == Kind::busy) co_return PayloadCheck::busy;
    if (outcome.kind != Kind::read) co_return PayloadCheck::unreadable;
    // The reader can report a secret by itself; only the pages it hands back still need text
    // recognition.
    if (outcome.reading.kind == ReadingKind::secret) co_return PayloadCheck::secret;
    if (outcome.reading.kind == ReadingKind::unreadable) co_return PayloadCheck::unreadable;
    for (const auto& page : outcome.reading.pages) {
        // Tested inside the loop, so a PDF that leaves no pages to recognise is clean even without
        // a recogniser.
        if (!recognizeText) co_return PayloadCheck::unreadable;
        auto recognizing = recognizeText(page, item.id);
        const auto result = co_await std::move(recognizing);
        // One failed page settles the verdict for the whole document, and later pages are not
        // tried.
        if (!result) co_return PayloadCheck::unreadable;
        if (holdsSecret(result->recognizedText())) co_return PayloadCheck::secret;
    }
    co_return PayloadCheck::clean;
}

// Removes the last token of a shortened preview, since a secret cut in half may no longer look
// like one to the scanner. Working on code points keeps multi-byte characters whole.
std::string AgentAccessGuard::droppingCutToken(std::string_view preview) {
    const auto points = Text::codePoints(preview);
    for (std::size_t i = points.size(); i > 0; --i) {
        if (!isCutBoundary(points[i - 1])) continue;
        std::string kept;
        // Stops before the boundary itself: in "key abc" the space is found at i = 4, and points 0
        // to 2 give "key". A preview without any boundary is one cut token and yields an empty
        // text.
        for (std::size_t j = 0; j + 1 < i; ++j) Text::appendCodePoint(kept, points[j]);
        return kept;
    }
    return {};
}

std::pair<std::string, bool> AgentAccessGuard::redaction(const VelmoraItem& item) {
    const std::string& preview = item.preview.text;
    const std::string trimmed = item.preview.isTruncated ? droppingCutToken(preview) : preview;
    // The full content is scanned, not just the preview, so a secret beyond the shown part also
    // marks the clip. The preview gets its own scan only when it differs from the content.
    const bool clean =
        !flaggedSensitive(item) && !holdsSecret(item.content) && (preview == item.content || !holdsSecret(preview));
    if (clean) return {trimmed, false};
    // When the trimmed preview is the beginning of the content, the redactor also receives the
    // content and can take into account what follows the cut.
    std::string masked = item.content.starts_with(trimmed) ? SecretRedactor::redactedPreview(trimmed, item.content)
                                                           : SecretRedactor::redactedPreview(trimmed);
    // The clip is known to be sensitive here, so if the redactor changed nothing, the whole text
    // gives way to the fixed mask instead of going out as it was.
    if (masked != trimmed) return {std::move(masked), true};
    return {std::string(PreviewMask::text), true};
}

bool AgentAccessGuard::matches(const VelmoraItem& item, std::string_view query) {
    const std::string needle = Text::lowercased(query);
    if (item.metadata && item.metadata->sourceApplication &&
        Text::lowercased(*item.metadata->sourceApplication).find(needle) != std::string::npos) {
        return true;
    }
    // The query is compared with the redacted text, so searching for a masked value does not
    // reveal that the clip holds it. An empty query is found in every text and matches each item.
    return Text::lowercased(redaction(item).first).find(needle) != std::string::npos;
}

// The exact opposite of the clean test in redaction, without building the text. The two have to
// change together, or a clip could be served masked and yet not count as secret.
bool AgentAccessGuard::isSecret(const VelmoraItem& item) {
    if (flaggedSensitive(item) || holdsSecret(item.content)) return true;
    if (item.preview.text == item.content) return false;
    return holdsSecret(item.preview.text);
}

std::string AgentAccessGuard::serve(const VelmoraItem& item, Tool tool) const {
    auto [text, masked] = redaction(item);
    audit(tool, "served", "ok",
          {{"items_served", std::int64_t{1}}, {"secrets_redacted", std::int64_t{masked ? 1 : 0}}});
    // A structured binding is not moved implicitly on return, so without std::move the text would
    // be copied.
    return std::move(text);
}

std::vector<std::string> AgentAccessGuard::serve(const std::vector<VelmoraItem>& items, Tool tool) const {
    std::vector<std::string> texts;
    texts.reserve(items.size());
    std::int64_t masked = 0;
    for (const auto& item : items) {
        auto [text, wasMasked] = redaction(item);
        if (wasMasked) ++masked;
        texts.push_back(std::move(text));
    }
    // One entry covers the whole list: three clips of which one was masked give items_served 3 and
    // secrets_redacted 1. An empty list is still audited, with zero counts.
    audit(tool, "served", "ok",
          {{"items_served", static_cast<std::int64_t>(items.size())}, {"secrets_redacted", masked}});
    return texts;
}

void AgentAccessGuard::logAction(Tool tool, ActionDecision decision, const Detail& detail) const {
    audit(tool, decisionText(decision), reasonText(decision), detail);
}

void AgentAccessGuard::audit(Tool tool, std::string_view decision, std::string_view reason, const Detail& extra) const {
    std::map<std::string, std::string> details{{"surface", "app_intent"},
                                               {"tool", std::string(rawValue(tool))},
                                               {"decision", std::string(decision)},
                                               {"reason", std::string(reason)}};
    // Extra values are written last, so one named "surface", "tool", "decision" or "reason" would
    // replace the value set above; callers need other keys.
    for (const auto& [key, value] : extra) details[key] = guardDetailText(value);
    // A missing audit log does not stop the action; the gap is reported in the ordinary log
    // instead.
    if (!environment_.audit) {
        logger_.error("No audit log: the {} decision of {} was not recorded", {pub(decision), pub(rawValue(tool))});
        return;
    }
    environment_.audit(details);
}

AgentAccessError::AgentAccessError(AgentAccessGuard::DenialReason reason)
    : std::runtime_error(description(reason)), reason_(reason) {}

std::string AgentAccessError::description(AgentAccessGuard::DenialReason reason) {
    if (reason == AgentAccessGuard::DenialReason::adminPolicy) {
        return "Your organization has turned off scripts and AI-agent access in Velmora.";
    }
    // The guard reads the switch at every request: turning it on takes effect at once.
    return "Scripts and AI agents are turned off in Velmora. Turn on Allow scripts and AI agents in Settings › "
           "Privacy to use them.";
}

} // namespace velmora
