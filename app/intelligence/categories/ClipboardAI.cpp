#include "app/intelligence/categories/ClipboardAI.hpp"

#include "app/intelligence/ClipStructuralClassifier.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "app/security/secrets/GatedPattern.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <array>
#include <optional>
#include <utility>

namespace velmora {

namespace {

constexpr std::size_t heuristicsCodeDetectorCharacters = 5'000;

PatternRequirement colourBytes() {
    PatternRequirement requirement(4);
    requirement.asciiBytes = "#0123456789abcdefABCDEFrgbahsl(),.%";
    return requirement;
}

PatternRequirement phoneDigits() {
    PatternRequirement requirement(10);
    requirement.digitsOrWide = 10;
    return requirement;
}

// The colour shapes the structural classifier answers "Other" for, an e-mail address
// and a ten-digit telephone number, in that order.
const std::array<GatedPattern, 3>& heuristicPatterns() {
    static const std::array<GatedPattern, 3> patterns{{
        {R"(^(?:#[0-9A-Fa-f]{3}|#[0-9A-Fa-f]{6}|#[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|rgba?\(\s*\d{1,3}\s*,\s*\d{1,3}\s*,\s*\d{1,3}(?:\s*,\s*[0-9.]+\s*)?\)|hsla?\(\s*\d{1,3}\s*,\s*\d{1,3}%\s*,\s*\d{1,3}%(?:\s*,\s*[0-9.]+\s*)?\))$)",
         colourBytes()},
        {R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,64})", PatternRequirement(6, {{"@"}, {"."}})},
        {R"(\b\d{3}[-.]?\d{3}[-.]?\d{4}\b)", phoneDigits()},
    }};
    return patterns;
}

constexpr std::size_t colourPattern = 0;
constexpr std::size_t emailPattern = 1;
constexpr std::size_t phonePattern = 2;

bool heuristicsStartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

bool heuristicsContains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

SmartCategory ClipboardAI::categorizeContent(std::string_view text) {
    if (ContentClassifier::isCode(Text::prefix(text, heuristicsCodeDetectorCharacters))) {
        return {SmartCategory::Code{detectProgrammingLanguage(text)}};
    }
    if (const std::optional<UrlComponents> url = UrlComponents::parse(text); url && url->scheme) {
        return {SmartCategory::Link{categorizeLinkType(url->normalizedHost().value_or(""))}};
    }
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (heuristicPatterns()[colourPattern].finds(trimmed)) return {SmartCategory::Color{}};
    if (ClipStructuralClassifier::isJSONDocument(trimmed)) return {SmartCategory::StructuredData{}};
    if (ClipStructuralClassifier::isShellCommand(trimmed)) {
        SmartCategory::CommandKind kind = SmartCategory::CommandKind::other;
        if (heuristicsStartsWith(text, "git")) {
            kind = SmartCategory::CommandKind::git;
        } else if (heuristicsStartsWith(text, "docker")) {
            kind = SmartCategory::CommandKind::docker;
        } else if (heuristicsStartsWith(text, "npm")) {
            kind = SmartCategory::CommandKind::npm;
        }
        return {SmartCategory::Command{kind}};
    }
    if (heuristicPatterns()[emailPattern].finds(text))
        return {SmartCategory::Contact{SmartCategory::ContactKind::email}};
    if (heuristicPatterns()[phonePattern].finds(text))
        return {SmartCategory::Contact{SmartCategory::ContactKind::phone}};
    return {SmartCategory::Text{categorizeTextType(text)}};
}

std::size_t ClipboardAI::_test_patternCount() { return heuristicPatterns().size(); }

bool ClipboardAI::_test_patternAdmits(std::size_t index, std::string_view text) {
    return heuristicPatterns().at(index).holds().admits(text);
}

bool ClipboardAI::_test_patternFinds(std::size_t index, std::string_view text) {
    return heuristicPatterns().at(index).searches(text);
}

std::string ClipboardAI::detectProgrammingLanguage(std::string_view text) {
    if (heuristicsContains(text, "func ") && heuristicsContains(text, "->")) return "Swift";
    if (heuristicsContains(text, "def ") && heuristicsContains(text, ":")) return "Python";
    if (heuristicsContains(text, "function ") || heuristicsContains(text, "const ")) return "JavaScript";
    if (heuristicsContains(text, "public class")) return "Java";
    if (heuristicsContains(text, "#include")) return "C/C++";
    return "Code";
}

SmartCategory::LinkType ClipboardAI::categorizeLinkType(const std::string& lowercasedHost) {
    if (heuristicsContains(lowercasedHost, "youtube") || heuristicsContains(lowercasedHost, "vimeo")) {
        return SmartCategory::LinkType::video;
    }
    if (heuristicsContains(lowercasedHost, "twitter") || heuristicsContains(lowercasedHost, "facebook")) {
        return SmartCategory::LinkType::social;
    }
    if (heuristicsContains(lowercasedHost, "github") || heuristicsContains(lowercasedHost, "docs")) {
        return SmartCategory::LinkType::developer;
    }
    return SmartCategory::LinkType::webpage;
}

SmartCategory::TextType ClipboardAI::categorizeTextType(std::string_view text) {
    if (heuristicsContains(text, "- [ ]") || heuristicsContains(text, "- [x]"))
        return SmartCategory::TextType::checklist;
    if (heuristicsStartsWith(text, "-") || heuristicsStartsWith(text, "\u2022")) return SmartCategory::TextType::list;
    // More than 100 characters: the first 101 leave something over, or not.
    if (heuristicsContains(text, "\n\n") && Text::prefix(text, 100).size() < text.size()) {
        return SmartCategory::TextType::article;
    }
    return SmartCategory::TextType::plain;
}

} // namespace velmora
