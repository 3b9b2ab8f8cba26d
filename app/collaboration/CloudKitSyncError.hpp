#pragma once

#include "app/collaboration/CloudKitSyncErrorType.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"

#include <exception>
#include <string>

namespace velmora {

// One recorded failure of collaboration cloud work. It is itself an error:
// what() is its description.
class CloudKitSyncError : public std::exception {
public:
    CloudKitSyncError() = default;
    CloudKitSyncError(Uuid id, CloudKitSyncErrorType type, std::string description, Date timestamp);

    Uuid id;
    CloudKitSyncErrorType type = CloudKitSyncErrorType::saveFailed;
    std::string description;
    Date timestamp;

    const char* what() const noexcept override { return description.c_str(); }

    // {"id", "type", "description", "timestamp"} in that order: the id as UUID
    // text, the type as its case name, the timestamp in the records' date form.
    Json toJson() const;
    // Throws DecodingError when a key is missing or of the wrong kind, or the
    // type names no case; other keys are ignored.
    static CloudKitSyncError fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
