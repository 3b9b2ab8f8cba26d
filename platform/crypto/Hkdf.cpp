#include "platform/crypto/Hkdf.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/OpenSslHandles.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <string>
#include <vector>

namespace velmora {

namespace {

EVP_KDF* hkdfAlgorithm() {
    static const std::unique_ptr<EVP_KDF, OpenSslDeleter<&EVP_KDF_free>> algorithm = [] {
        EVP_KDF* fetched = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
        if (fetched == nullptr) throw CryptoError::openSslFailure("HKDF fetch");
        return std::unique_ptr<EVP_KDF, OpenSslDeleter<&EVP_KDF_free>>(fetched);
    }();
    return algorithm.get();
}

// OpenSSL reads these buffers without changing them; its parameter API just
// is not const-correct.
void* mutableData(std::span<const std::uint8_t> bytes) {
    static std::uint8_t empty = 0;
    return bytes.empty() ? &empty : const_cast<std::uint8_t*>(bytes.data());
}

SecureBytes runHkdf(int mode, std::span<const std::uint8_t> key, std::span<const std::uint8_t> salt,
                    std::span<const std::uint8_t> info, std::size_t outputLength) {
    KdfContextHandle context(EVP_KDF_CTX_new(hkdfAlgorithm()));
    if (!context) throw CryptoError::openSslFailure("HKDF context");

    char digestName[] = "SHA256";
    std::vector<OSSL_PARAM> params{
        OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode),
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, mutableData(key), key.size()),
    };
    if (!salt.empty()) {
        params.push_back(OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT, mutableData(salt), salt.size()));
    }
    if (!info.empty()) {
        params.push_back(OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, mutableData(info), info.size()));
    }
    params.push_back(OSSL_PARAM_construct_end());

    SecureBytes output(outputLength);
    if (EVP_KDF_derive(context.get(), output.data(), output.size(), params.data()) != 1) {
        throw CryptoError::openSslFailure("HKDF");
    }
    return output;
}

void checkOutputLength(std::size_t outputLength) {
    if (outputLength == 0 || outputLength > Hkdf::maximumOutputLength) {
        throw CryptoError::invalidParameter("HKDF output length must be between 1 and 8160 bytes");
    }
}

} // namespace

SecureBytes Hkdf::extract(std::span<const std::uint8_t> inputKeyMaterial, std::span<const std::uint8_t> salt) {
    return runHkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, inputKeyMaterial, salt, {}, 32);
}

SecureBytes Hkdf::expand(std::span<const std::uint8_t> pseudoRandomKey, std::span<const std::uint8_t> info,
                         std::size_t outputLength) {
    checkOutputLength(outputLength);
    return runHkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, pseudoRandomKey, {}, info, outputLength);
}

SecureBytes Hkdf::derive(std::span<const std::uint8_t> inputKeyMaterial, std::span<const std::uint8_t> salt,
                         std::span<const std::uint8_t> info, std::size_t outputLength) {
    checkOutputLength(outputLength);
    return runHkdf(EVP_KDF_HKDF_MODE_EXTRACT_AND_EXPAND, inputKeyMaterial, salt, info, outputLength);
}

SymmetricKey Hkdf::deriveKey(const SymmetricKey& inputKeyMaterial, std::span<const std::uint8_t> salt,
                             std::span<const std::uint8_t> info, std::size_t outputByteCount) {
    if (outputByteCount != 16 && outputByteCount != 24 && outputByteCount != 32) {
        throw CryptoError::invalidKeySize();
    }
    return SymmetricKey(inputKeyMaterial.withUnsafeBytes(
        [&](std::span<const std::uint8_t> ikm) { return derive(ikm, salt, info, outputByteCount); }));
}

} // namespace velmora
