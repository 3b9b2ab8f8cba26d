/*
 * Builds the password-stretching settings for an account and converts them to and from their JSON
 * text. The factories share one helper and differ in version and salt. Decoding walks the document
 * key by key, and each missing or mistyped member ends in the same malformed error with its own
 * reason.
 */
#include "core/account/keys/AccountKDFParams.hpp"

#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace velmora {

namespace {

[[noreturn]] void kdfParamsDecodeFailure(const std::string& reason) {
    throw AccountCryptoError::malformed("kdf params decode: " + reason);
}

// The result refers into the given object, so that object must outlive it; decodeJSON keeps the
// parsed document in a local for this.
const nlohmann::json& kdfParamsMember(const nlohmann::json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end()) kdfParamsDecodeFailure(std::string("missing ") + name);
    return *found;
}

std::int64_t kdfParamsInteger(const nlohmann::json& object, const char* name) {
    const nlohmann::json& value = kdfParamsMember(object, name);
    // A number written as 2.0 or as the string "2" is refused here, while a negative integer
    // passes.
    if (!value.is_number_integer()) kdfParamsDecodeFailure(std::string(name) + " is not an integer");
    return value.get<std::int64_t>();
}

// kdfHash is not set here and keeps its initial value from the struct. The default memory of 19456
// KiB is 19 MiB.
AccountKDFParams accountDefaults(std::int64_t version, Bytes salt) {
    AccountKDFParams params;
    params.version = version;
    params.argon2.memoryKiB = AccountKDFParams::defaultMemoryKiB;
    params.argon2.iterations = AccountKDFParams::defaultIterations;
    params.argon2.parallelism = AccountKDFParams::defaultParallelism;
    params.argon2.salt = std::move(salt);
    params.argon2.outputBytes = AccountKDFParams::defaultOutputBytes;
    return params;
}

Bytes loginSaltBytes(std::string_view email) {
    const AccountCrypto::LoginSalt salt = AccountCrypto::loginSalt(email);
    return Bytes(salt.begin(), salt.end());
}

} // namespace

// The salt comes from the trimmed, lower-cased address, so capitals or surrounding spaces typed at
// login still give the same parameters.
AccountKDFParams AccountKDFParams::forLogin(std::string_view email) {
    return accountDefaults(1, loginSaltBytes(email));
}

AccountKDFParams AccountKDFParams::forLoginV2(std::string_view email) {
    return accountDefaults(2, loginSaltBytes(email));
}

AccountKDFParams AccountKDFParams::makeDefault(Bytes salt) { return accountDefaults(1, std::move(salt)); }

std::string AccountKDFParams::encodedJSON() const {
    // The ordered type writes keys in the order they are inserted here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json argon;
    argon["memoryKiB"] = argon2.memoryKiB;
    argon["iterations"] = argon2.iterations;
    argon["parallelism"] = argon2.parallelism;
    argon["salt"] = Base64::encode(argon2.salt);
    argon["outputBytes"] = argon2.outputBytes;
    nlohmann::ordered_json object;
    object["version"] = version;
    object["argon2"] = std::move(argon);
    object["kdfHash"] = kdfHash;
    return object.dump();
}

AccountKDFParams AccountKDFParams::decodeJSON(std::string_view json) {
    const std::optional<nlohmann::json> object = JSONReading::parseIfValid(json);
    // The type check comes first because the member lookups below expect an object; an array or a
    // bare number is valid JSON but stops here.
    if (!object || !object->is_object()) kdfParamsDecodeFailure("not a JSON object");
    AccountKDFParams params;
    params.version = kdfParamsInteger(*object, "version");
    const nlohmann::json& argon = kdfParamsMember(*object, "argon2");
    if (!argon.is_object()) kdfParamsDecodeFailure("argon2 is not an object");
    params.argon2.memoryKiB = kdfParamsInteger(argon, "memoryKiB");
    params.argon2.iterations = kdfParamsInteger(argon, "iterations");
    params.argon2.parallelism = kdfParamsInteger(argon, "parallelism");
    const nlohmann::json& salt = kdfParamsMember(argon, "salt");
    if (!salt.is_string()) kdfParamsDecodeFailure("salt is not a string");
    std::optional<Bytes> saltBytes = Base64::decode(salt.get_ref<const std::string&>());
    if (!saltBytes) kdfParamsDecodeFailure("salt is not Base64");
    params.argon2.salt = std::move(*saltBytes);
    params.argon2.outputBytes = kdfParamsInteger(argon, "outputBytes");
    const nlohmann::json& hash = kdfParamsMember(*object, "kdfHash");
    if (!hash.is_string()) kdfParamsDecodeFailure("kdfHash is not a string");
    // Any string is accepted as the hash name; it is not compared with hkdfSHA256 here.
    params.kdfHash = hash.get<std::string>();
    return params;
}

} // namespace velmora
