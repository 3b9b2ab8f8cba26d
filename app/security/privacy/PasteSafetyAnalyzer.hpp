#pragma once

#include "app/model/json/RawValue.hpp"

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Names the ways pasting a text could be dangerous: bidirectional controls that
// reorder what a reader sees ("Trojan Source"), invisible characters that hide
// content, and a one-line shell command ending in a newline, which a terminal
// would run at once.
struct PasteSafetyAnalyzer {
    enum class RiskKind { bidiControl, invisibleCharacter, autoRunCommand };

    struct Risk {
        RiskKind kind = RiskKind::bidiControl;
        std::string detail;
        bool operator==(const Risk&) const = default;
    };

    static const std::set<char32_t>& bidiScalars();
    static const std::set<char32_t>& invisibleScalars();

    // At most one risk per kind, in the order bidiControl, invisibleCharacter,
    // autoRunCommand; empty for a safe or empty text.
    static std::vector<Risk> analyze(std::string_view text);

private:
    static bool looksLikeAutoRunCommand(std::string_view text);
};

std::string_view rawValue(PasteSafetyAnalyzer::RiskKind kind);
template <>
std::optional<PasteSafetyAnalyzer::RiskKind> fromRawValue<PasteSafetyAnalyzer::RiskKind>(std::string_view raw);

} // namespace velmora
