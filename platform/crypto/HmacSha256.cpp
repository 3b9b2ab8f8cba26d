/*
 * Computes HMAC-SHA256 with OpenSSL's EVP_MAC interface, in pieces or in one call. Construction
 * runs start, which binds key and digest to a context; update feeds it, and finalize returns the
 * code and rewinds the context under the same key. The static functions run that sequence on a
 * temporary object, and the validity checks recompute the code before comparing. Objects share the
 * fetched algorithm but own their contexts.
 */
#include "platform/crypto/HmacSha256.hpp"

#include "platform/crypto/ConstantTime.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/SymmetricKey.hpp"

namespace velmora {

namespace {

EVP_MAC* hmacAlgorithm() {
    // Fetched on first use, with initialization guarded against concurrent callers. If the fetch
    // throws, the static stays uninitialized and the next call tries again.
    static const std::unique_ptr<EVP_MAC, OpenSslDeleter<&EVP_MAC_free>> algorithm = [] {
        EVP_MAC* fetched = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
        if (fetched == nullptr) throw CryptoError::openSslFailure("HMAC fetch");
        return std::unique_ptr<EVP_MAC, OpenSslDeleter<&EVP_MAC_free>>(fetched);
    }();
    return algorithm.get();
}

} // namespace

HmacSha256::HmacSha256(std::span<const std::uint8_t> key) { start(key); }

HmacSha256::HmacSha256(const SymmetricKey& key) {
    key.withUnsafeBytes([this](std::span<const std::uint8_t> bytes) { start(bytes); });
}

void HmacSha256::start(std::span<const std::uint8_t> key) {
    context_.reset(EVP_MAC_CTX_new(hmacAlgorithm()));
    if (!context_) throw CryptoError::openSslFailure("HMAC context");
    // A mutable array because the OSSL_PARAM constructor takes a non-const pointer; the size 0
    // below makes it measure the string itself.
    char digestName[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digestName, 0),
        OSSL_PARAM_construct_end(),
    };
    // A null key would mean "keep the previous key", so an empty key still
    // needs a valid pointer.
    static const std::uint8_t emptyKey = 0;
    const std::uint8_t* keyData = key.empty() ? &emptyKey : key.data();
    if (EVP_MAC_init(context_.get(), keyData, key.size(), params) != 1) {
        throw CryptoError::openSslFailure("HMAC init");
    }
}

void HmacSha256::update(std::span<const std::uint8_t> data) {
    // An empty span may hold a null pointer and adds nothing to the code, so OpenSSL is not
    // called.
    if (data.empty()) return;
    if (EVP_MAC_update(context_.get(), data.data(), data.size()) != 1) {
        throw CryptoError::openSslFailure("HMAC update");
    }
}

HmacSha256::Mac HmacSha256::finalize() {
    Mac mac;
    std::size_t length = 0;
    // The second init passes a null key, which keeps the current key and digest and only restarts
    // the computation. If that restart fails, the call throws and the finished code is dropped.
    if (EVP_MAC_final(context_.get(), mac.data(), &length, mac.size()) != 1 || length != macSize ||
        EVP_MAC_init(context_.get(), nullptr, 0, nullptr) != 1) {
        throw CryptoError::openSslFailure("HMAC final");
    }
    return mac;
}

HmacSha256::Mac HmacSha256::authenticationCode(std::span<const std::uint8_t> data,
                                               std::span<const std::uint8_t> key) {
    HmacSha256 hmac(key);
    hmac.update(data);
    return hmac.finalize();
}

HmacSha256::Mac HmacSha256::authenticationCode(std::span<const std::uint8_t> data, const SymmetricKey& key) {
    HmacSha256 hmac(key);
    hmac.update(data);
    return hmac.finalize();
}

bool HmacSha256::isValidAuthenticationCode(std::span<const std::uint8_t> mac, std::span<const std::uint8_t> data,
                                           std::span<const std::uint8_t> key) {
    // A truncated code is rejected too, since the comparison requires equal lengths.
    return constantTimeEquals(mac, authenticationCode(data, key));
}

bool HmacSha256::isValidAuthenticationCode(std::span<const std::uint8_t> mac, std::span<const std::uint8_t> data,
                                           const SymmetricKey& key) {
    return constantTimeEquals(mac, authenticationCode(data, key));
}

} // namespace velmora
