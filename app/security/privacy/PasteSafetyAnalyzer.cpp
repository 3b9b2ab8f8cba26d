/*
 * Inspects text for three independent paste hazards and returns one finding for each that applies.
 * analyze scans for two sets of code points through containsScalarOf, then asks
 * looksLikeAutoRunCommand, and appends its findings in that fixed order. The remaining functions
 * translate a finding's kind to text and back.
 */
#include "app/security/privacy/PasteSafetyAnalyzer.hpp"

#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

// Compared with the first word of a pasted line. The array length must change with the list: too
// many words do not compile, too few leave empty entries.
constexpr std::array<std::string_view, 28> commandWords{
    "sudo", "curl", "wget", "bash",   "sh",        "zsh",      "rm",        "chmod", "chown",  "kill",
    "dd",   "eval", "ssh",  "scp",    "git",       "npm",      "pip",       "pip3",  "brew",   "docker",
    "osascript", "defaults", "launchctl", "nc", "python", "python3", "ruby", "perl",
};

// The set is ordered, so its first element is the smallest and one comparison tells whether ASCII
// is sought. The sets used here begin at 0x061C and 0x200B, so both take the shortcut.
bool containsScalarOf(std::string_view text, const std::set<char32_t>& scalars) {
    // With none of the scalars in ASCII, an ASCII byte is passed over without decoding: it is a
    // character of its own, and no decoding takes it into the sequence before it, so every other
    // character still starts where the decoding of the whole text starts it.
    const bool asciiLookedFor = !scalars.empty() && *scalars.begin() < 0x80;
    // There is no increment in the loop header: a skipped ASCII byte advances i by one, and
    // nextCodePoint moves it past a decoded character.
    for (std::size_t i = 0; i < text.size();) {
        if (!asciiLookedFor && static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        if (scalars.contains(Text::nextCodePoint(text, i))) return true;
    }
    return false;
}

} // namespace

// Covers the embeddings, overrides and isolates with their terminators, and the Arabic letter
// mark. Built on first use and shared by reference.
const std::set<char32_t>& PasteSafetyAnalyzer::bidiScalars() {
    static const std::set<char32_t> scalars{0x202A, 0x202B, 0x202C, 0x202D, 0x202E,
                                            0x2066, 0x2067, 0x2068, 0x2069, 0x061C};
    return scalars;
}

const std::set<char32_t>& PasteSafetyAnalyzer::invisibleScalars() {
    static const std::set<char32_t> scalars{0x200B, 0x200C, 0x200D, 0x2060, 0xFEFF};
    return scalars;
}

std::vector<PasteSafetyAnalyzer::Risk> PasteSafetyAnalyzer::analyze(std::string_view text) {
    static constexpr std::string_view bidiDetail = "Contains Unicode bidirectional control characters (Trojan Source / "
                                                   "CVE-2021-42574) that can hide or reorder text.";
    static constexpr std::string_view invisibleDetail =
        "Contains zero-width / invisible characters that can conceal content.";
    static constexpr std::string_view autoRunDetail =
        "Looks like a shell command ending in a newline — pasting into a terminal would run it immediately.";
    std::vector<Risk> risks;
    if (text.empty()) return risks;
    const auto add = [&risks](RiskKind kind, std::string_view detail) {
        Risk risk;
        risk.kind = kind;
        risk.detail.assign(detail.data(), detail.size());
        risks.push_back(std::move(risk));
    };
    if (containsScalarOf(text, bidiScalars())) add(RiskKind::bidiControl, bidiDetail);
    if (containsScalarOf(text, invisibleScalars())) add(RiskKind::invisibleCharacter, invisibleDetail);
    if (looksLikeAutoRunCommand(text)) add(RiskKind::autoRunCommand, autoRunDetail);
    return risks;
}

bool PasteSafetyAnalyzer::looksLikeAutoRunCommand(std::string_view text) {
    // The final line break is what would start the command: "rm x" stops here, while "rm x\n" goes
    // on to the word checks.
    if (!text.ends_with('\n') && !text.ends_with('\r')) return false;
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    // Trimming has removed the ending, so a newline still present is an inner one; only
    // single-line text is judged here.
    if (trimmed.empty() || trimmed.find('\n') != std::string::npos) return false;
    const std::size_t start = trimmed.find_first_not_of(' ');
    std::string_view first;
    if (start != std::string::npos) {
        const std::size_t end = trimmed.find(' ', start);
        // first is a view into trimmed and valid only as long as it. For "sudo rm x" the space is
        // at 4, giving "sudo".
        first = std::string_view(trimmed).substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    // The whole word must match, so "git" counts and "github" does not.
    if (std::find(commandWords.begin(), commandWords.end(), first) != commandWords.end()) return true;
    // Catches a download piped to a shell behind another first word, such as "env curl u | sh".
    // The parts are plain substrings, tested without regard to their order.
    const bool fetches = trimmed.find("curl ") != std::string::npos || trimmed.find("wget ") != std::string::npos;
    return fetches && trimmed.find('|') != std::string::npos && trimmed.find("sh") != std::string::npos;
}

std::string_view rawValue(PasteSafetyAnalyzer::RiskKind kind) {
    switch (kind) {
    case PasteSafetyAnalyzer::RiskKind::bidiControl: return "bidiControl";
    case PasteSafetyAnalyzer::RiskKind::invisibleCharacter: return "invisibleCharacter";
    case PasteSafetyAnalyzer::RiskKind::autoRunCommand: return "autoRunCommand";
    }
    return {};
}

template <>
std::optional<PasteSafetyAnalyzer::RiskKind> fromRawValue<PasteSafetyAnalyzer::RiskKind>(std::string_view raw) {
    using R = PasteSafetyAnalyzer::RiskKind;
    // A new kind must be added to this list as well, or its text will not be recognised.
    return memberWithRawValue<R>(std::array{R::bidiControl, R::invisibleCharacter, R::autoRunCommand}, raw);
}

} // namespace velmora
