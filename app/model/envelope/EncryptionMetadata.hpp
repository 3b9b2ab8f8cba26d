#pragma once

#include "app/model/envelope/EncryptionAlgorithm.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <string>

namespace velmora {

// The header of a sealed envelope. Only keyId and version matter for opening; the rest
// describes the envelope.
struct EncryptionMetadata {
    EncryptionAlgorithm algorithm = EncryptionAlgorithm::aes256GCM;
    std::string keyId;
    Bytes nonce;
    Bytes authTag;
    // 1: key derived with PBKDF2 (read only); 2: key derived with HKDF.
    std::int64_t version = 2;
    Date creationDate;

    // All six keys are always written and required when read.
    Json toJson() const;
    static EncryptionMetadata fromJson(const Json& value, const std::string& path = "");
};

} // namespace velmora
