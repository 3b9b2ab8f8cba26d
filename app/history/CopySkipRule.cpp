/*
 * Keeps a name and a menu wording for each skip rule in one constant table, and answers three
 * lookups by scanning it from the front. The name converts both ways, through rawValue and
 * fromRawValue, so a raw string must stay unique in the table: the first match wins.
 */
#include "app/history/CopySkipRule.hpp"

#include <array>

namespace velmora {


namespace {

struct SkipRuleEntry {
    CopySkipRule rule;
    std::string_view raw;
    std::string_view words;
};

// A rule added to the enum needs a row here and the size raised with it; without a row, its name
// and words come back empty and nothing fails to compile.
constexpr std::array<SkipRuleEntry, 9> skipRules{{
    {CopySkipRule::paused, "paused", ""},
    {CopySkipRule::ignoreNextCopy, "ignoreNextCopy", "Don't Save Next Copy was on"},
    {CopySkipRule::dontSaveList, "dontSaveList", "the app is on Don't Save Copies from These Apps"},
    {CopySkipRule::markedBySourceApp, "markedBySourceApp", "the app marked it private or temporary"},
    {CopySkipRule::password, "password", "Don't save passwords is on"},
    {CopySkipRule::secret, "secret", "Don't store in history is on"},
    {CopySkipRule::shortSelection, "shortSelection", "Ignore short selections is on"},
    {CopySkipRule::rapidCopy, "rapidCopy", "Ignore rapid copies is on"},
    {CopySkipRule::whitespaceOnly, "whitespaceOnly", "it was only spaces or blank lines"},
}};

} // namespace

std::string_view rawValue(CopySkipRule rule) {
    for (const auto& entry : skipRules) {
        if (entry.rule == rule) return entry.raw;
    }
    return {};
}

template <>
std::optional<CopySkipRule> fromRawValue<CopySkipRule>(std::string_view raw) {
    for (const auto& entry : skipRules) {
        if (entry.raw == raw) return entry.rule;
    }
    return std::nullopt;
}

std::string_view skipRuleWords(CopySkipRule rule) {
    for (const auto& entry : skipRules) {
        if (entry.rule == rule) return entry.words;
    }
    return {};
}

} // namespace velmora
