#pragma once

#include "app/model/json/RawValue.hpp"

#include <array>
#include <string_view>

namespace velmora {

// A kind of timed operation. The raw value is the member name ("delete" for deleteOperation).
enum class OperationType { capture, encrypt, decrypt, store, retrieve, search, deleteOperation };

inline constexpr std::array<OperationType, 7> allOperationTypes = {
    OperationType::capture,  OperationType::encrypt, OperationType::decrypt,        OperationType::store,
    OperationType::retrieve, OperationType::search,  OperationType::deleteOperation,
};

std::string_view rawValue(OperationType type);
template <>
std::optional<OperationType> fromRawValue<OperationType>(std::string_view raw);

} // namespace velmora
