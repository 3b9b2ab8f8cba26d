#include "app/model/OperationType.hpp"

namespace velmora {

namespace {

constexpr std::array<std::string_view, 7> operationNames = {"capture",  "encrypt", "decrypt", "store",
                                                            "retrieve", "search",  "delete"};

} // namespace

std::string_view rawValue(OperationType type) { return operationNames.at(static_cast<std::size_t>(type)); }

template <>
std::optional<OperationType> fromRawValue<OperationType>(std::string_view raw) {
    for (OperationType type : allOperationTypes) {
        if (rawValue(type) == raw) {
            return type;
        }
    }
    return std::nullopt;
}

} // namespace velmora
