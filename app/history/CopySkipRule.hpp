#pragma once

#include "app/model/json/RawValue.hpp"

#include <optional>
#include <string_view>

namespace velmora {

// Why a copy was skipped by a rule (listed in this order).
enum class CopySkipRule {
    paused,
    ignoreNextCopy,
    dontSaveList,
    markedBySourceApp,
    password,
    secret,
    shortSelection,
    rapidCopy,
    whitespaceOnly,
};

std::string_view rawValue(CopySkipRule rule);
template <>
std::optional<CopySkipRule> fromRawValue<CopySkipRule>(std::string_view raw);
// The words of the status menu's title; empty for `paused`, which has no title.
std::string_view skipRuleWords(CopySkipRule rule);

} // namespace velmora
