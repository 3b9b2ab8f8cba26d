#pragma once

#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// Remembers that a copied clip's text was rewritten: how often, on which device, when,
// and whether this device adopted a rewrite from another device and has shown it yet.
struct ClipEditRecord {
    std::int64_t count = 0;
    std::string deviceID;
    Date editedAt;
    // When this device took over a rewrite made elsewhere; absent for a local rewrite.
    std::optional<Date> adoptedAt;
    // When the adopted rewrite was first shown here.
    std::optional<Date> seenAt;

    // An adopted rewrite not yet shown to the user.
    bool marksPeerRewrite() const { return adoptedAt.has_value() && !seenAt.has_value(); }
    // "Edited", or "Edited on another computer" for an adopted rewrite.
    std::string_view detailLabel() const;

    // All five fields; the device id by canonical equivalence, dates as exact instants.
    bool operator==(const ClipEditRecord& other) const;

    // "adoptedAt" and "seenAt" only when present; the other keys are required.
    Json toJson() const;
    static ClipEditRecord fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
