#pragma once

#include "app/model/json/RawValue.hpp"

#include <optional>
#include <string_view>

namespace velmora {

// Why a copy was not saved (listed in this order).
enum class CopyFailure { encryptionKeyUnavailable, rateLimited, unreadable, storeFailed, historyWriteFailed };

std::string_view rawValue(CopyFailure failure);
template <>
std::optional<CopyFailure> fromRawValue<CopyFailure>(std::string_view raw);
// "too many copies in a short time", ...
std::string_view failureReasonWords(CopyFailure failure);

} // namespace velmora
