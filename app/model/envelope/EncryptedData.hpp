#pragma once

#include "app/model/envelope/EncryptionMetadata.hpp"
#include "app/model/json/Json.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class JsonObjectReader;

// A sealed envelope: AES-256-GCM ciphertext with its nonce, tag, key-derivation salt,
// optional clear associated data and header. Sealing and opening live elsewhere; this
// is the record and its JSON form.
struct EncryptedData {
    Bytes ciphertext;
    Bytes nonce;
    Bytes tag;
    Bytes salt;
    Date timestamp;
    std::optional<Bytes> associatedData;
    EncryptionMetadata metadata;

    // "associatedData" only when present; every other key always.
    Json toJson() const;
    std::string encode() const;
    // encode()'s text handed to `sink` in order, a bounded piece at a time: the
    // ciphertext's Base64 is never held whole.
    void encodeInPieces(const std::function<void(std::string_view)>& sink) const;

    // Every key but "associatedData" is required; throws DecodingError on a missing,
    // mistyped or unknown-valued key. Lengths and versions are not checked here.
    static EncryptedData fromJson(const Json& value, const std::string& path = "");
    static EncryptedData decode(std::string_view text);

private:
    static EncryptedData fromReader(const JsonObjectReader& reader);
};

} // namespace velmora
