#pragma once

#include "app/model/ClipboardMetadata.hpp"
#include "app/model/json/Json.hpp"
#include "app/model/SensitivityLevel.hpp"
#include "app/model/UniformType.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <map>
#include <string>
#include <vector>

namespace velmora {

struct ClipboardData;

// The validation-time view of a fresh capture: its representations keyed by uniform type,
// a metadata record and a sensitivity level. Lives only in memory during validation.
struct ClipboardContent {
    Uuid id;
    Date timestamp;
    std::vector<UniformType> dataTypes;
    std::map<UniformType, Bytes> content;
    ClipboardMetadata metadata;
    SensitivityLevel sensitivityLevel = SensitivityLevel::publicLevel;

    // The view of a payload: one type per content type (text, rtf, html, image, file in
    // set order), the text, RTF, HTML and image bytes that are present, and a fresh
    // metadata record whose size is the sum of those byte counts.
    static ClipboardContent derived(const ClipboardData& data, Date now);

    // Every key is required. Identifiers the type table does not know are dropped, from
    // "dataTypes" and from "content" (with their bytes).
    Json toJson() const;
    static ClipboardContent fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
