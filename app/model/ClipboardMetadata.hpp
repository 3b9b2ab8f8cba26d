#pragma once

#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

// The descriptive record that travels beside a clip's content.
class ClipboardMetadata {
public:
    // Takes every field in order; originDeviceID goes through the device-id normaliser.
    ClipboardMetadata(std::string identifier, std::string contentType, Date timestamp, std::int64_t size,
                      std::string checksum, std::int64_t accessCount, std::optional<Date> lastAccessed,
                      std::optional<std::string> sourceApplication,
                      std::optional<std::string> sourceBundleIdentifier, std::optional<std::string> category,
                      std::optional<std::string> language, std::optional<bool> hasSensitiveData,
                      std::optional<std::string> originDeviceID);

    // The clip record's id.
    std::string identifier;
    // Raw value of the payload's primary content type, kept as any text.
    std::string contentType;
    Date timestamp;
    std::int64_t size = 0;
    std::string checksum;
    std::int64_t accessCount = 0;
    std::optional<Date> lastAccessed;
    std::optional<std::string> sourceApplication;
    std::optional<std::string> sourceBundleIdentifier;
    std::optional<std::string> category;
    std::optional<std::string> language;
    std::optional<bool> hasSensitiveData;
    // Normalised when built by the initialiser; kept as stored when read from JSON.
    std::optional<std::string> originDeviceID;

    // A copy with `category` replaced, rebuilt through the initialiser (so the origin
    // device id is normalised again).
    ClipboardMetadata withCategory(std::optional<std::string> newCategory) const;

    // Optional keys only when present. Reading has no fallbacks: a missing required key
    // or any mistyped value throws DecodingError.
    Json toJson() const;
    static ClipboardMetadata fromJson(const Json& value, const std::string& path = "");

private:
    struct Unnormalized {};
    ClipboardMetadata(Unnormalized) {}
};

} // namespace velmora
