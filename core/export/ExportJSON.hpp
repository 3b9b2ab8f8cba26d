#pragma once

// JSON helpers shared by the archive's .cpp files; not for other headers.

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace velmora {
struct ExportItem;
}

namespace velmora::ExportJSON {

// Parses one JSON object; ExportCodingError otherwise.
nlohmann::json parseObject(std::span<const std::uint8_t> json);
// Compact, sorted keys, "/" unescaped, UTF-8; ExportCodingError for text that is not UTF-8.
std::string dump(const nlohmann::json& value);

nlohmann::json dateValue(Date date);
nlohmann::json dataValue(const Bytes& bytes);

// Required values: present, not null, of the right JSON type.
std::string requiredString(const nlohmann::json& object, std::string_view key);
std::int64_t requiredInt(const nlohmann::json& object, std::string_view key);
bool requiredBool(const nlohmann::json& object, std::string_view key);
Date requiredDate(const nlohmann::json& object, std::string_view key);
Bytes requiredData(const nlohmann::json& object, std::string_view key);

// Optional values: absent or null give nothing; the wrong type throws.
const nlohmann::json* optionalValue(const nlohmann::json& object, std::string_view key);
std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view key);
std::optional<bool> optionalBool(const nlohmann::json& object, std::string_view key);
std::optional<Date> optionalDate(const nlohmann::json& object, std::string_view key);
std::optional<Bytes> optionalData(const nlohmann::json& object, std::string_view key);

Date dateFrom(const nlohmann::json& value, std::string_view key);
Bytes dataFrom(const nlohmann::json& value, std::string_view key);

// An item from a decoded record object; ExportCodingError when a field is wrong.
ExportItem itemFromObject(const nlohmann::json& object);

} // namespace velmora::ExportJSON
