#include "core/account/keys/Argon2idKDF.hpp"

#include "core/account/keys/AccountCryptoError.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/foundation/ProgramLibrary.hpp"

#include <argon2.h>


#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace velmora {

namespace {

bool fitsArgon2Word(std::int64_t value) { return value <= std::numeric_limits<std::uint32_t>::max(); }

struct Argon2Functions {
    decltype(&::argon2id_hash_raw) hash = nullptr;
    decltype(&::argon2_error_message) describe = nullptr;
};

// Both functions of `library`, or none with `failure` saying why. The library
// stays loaded once opened; a second open only finds it again.
std::optional<Argon2Functions> argon2Functions(const std::string& library, std::string& failure) {
    void* handle = ProgramLibrary::openSystemLibrary(library, failure);
    if (handle == nullptr) return std::nullopt;
    Argon2Functions functions;
    if (!ProgramLibrary::resolve(handle, "argon2id_hash_raw", functions.hash) ||
        !ProgramLibrary::resolve(handle, "argon2_error_message", functions.describe)) {
        failure = library + " lacks a function this program calls";
        return std::nullopt;
    }
    return functions;
}

} // namespace

Argon2idKDF::Argon2idKDF() : Argon2idKDF("libargon2.so.1") {}

Argon2idKDF::Argon2idKDF(std::string library) : library_(std::move(library)) {}

SymmetricKey Argon2idKDF::deriveMasterKey(std::string_view password, const AccountKDFParams& params) const {
    const AccountKDFParams::Argon2Params& argon = params.argon2;
    if (password.empty()) throw AccountCryptoError::malformed("argon2 empty password");
    if (argon.salt.size() < 8) throw AccountCryptoError::malformed("argon2 salt < 8 bytes");
    if (argon.outputBytes < 16) throw AccountCryptoError::malformed("argon2 output < 16 bytes");
    if (argon.memoryKiB < 8 || argon.iterations < 1 || argon.parallelism < 1) {
        throw AccountCryptoError::malformed("argon2 params below minimum");
    }
    if (!fitsArgon2Word(argon.memoryKiB) || !fitsArgon2Word(argon.iterations) || !fitsArgon2Word(argon.parallelism) ||
        !fitsArgon2Word(argon.outputBytes) || password.size() > std::numeric_limits<std::uint32_t>::max() ||
        argon.salt.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw AccountCryptoError::malformed("argon2 params above maximum");
    }
    // Keys are 128, 192 or 256 bits long; refuse other lengths before paying
    // for the derivation.
    if (argon.outputBytes != 16 && argon.outputBytes != 24 && argon.outputBytes != 32) {
        throw AccountCryptoError::malformed("argon2 output length " + std::to_string(argon.outputBytes) +
                                            " is not a key size");
    }

    std::string failure;
    const auto argon2 = argon2Functions(library_, failure);
    if (!argon2) throw AccountCryptoError::malformed("argon2id is not available: " + failure);

    // The password is read in place, so no copy of it is left behind; the
    // output lives in storage that is wiped when it is released.
    SecureBytes output(static_cast<std::size_t>(argon.outputBytes));
    const int result =
        argon2->hash(static_cast<std::uint32_t>(argon.iterations), static_cast<std::uint32_t>(argon.memoryKiB),
                     static_cast<std::uint32_t>(argon.parallelism), password.data(), password.size(), argon.salt.data(),
                     argon.salt.size(), output.data(), output.size());
    if (result != ARGON2_OK) {
        throw AccountCryptoError::malformed(std::string("argon2id failed: ") + argon2->describe(result) + " (" +
                                            std::to_string(result) + ")");
    }
    return SymmetricKey(std::move(output));
}

} // namespace velmora
