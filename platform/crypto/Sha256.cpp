/*
 * Computes SHA-256 through OpenSSL, either in one call or over a context that update() feeds and
 * finalize() closes and rearms. Both ways share one fetched algorithm object, and a failing
 * OpenSSL call is thrown as a CryptoError.
 */
#include "platform/crypto/Sha256.hpp"

#include "platform/crypto/CryptoError.hpp"

namespace velmora {

namespace {

// Fetched on first use and kept for the process, as a fetch is costly. If the fetch throws, the
// static stays unset and the next call tries again.
const EVP_MD* sha256Algorithm() {
    static const std::unique_ptr<EVP_MD, OpenSslDeleter<&EVP_MD_free>> algorithm = [] {
        EVP_MD* fetched = EVP_MD_fetch(nullptr, "SHA256", nullptr);
        if (fetched == nullptr) throw CryptoError::openSslFailure("SHA-256 fetch");
        return std::unique_ptr<EVP_MD, OpenSslDeleter<&EVP_MD_free>>(fetched);
    }();
    return algorithm.get();
}

} // namespace

Sha256::Digest Sha256::hash(std::span<const std::uint8_t> data) {
    Digest digest;
    unsigned int length = 0;
    if (EVP_Digest(data.data(), data.size(), digest.data(), &length, sha256Algorithm(), nullptr) != 1 ||
        length != digestSize) {
        throw CryptoError::openSslFailure("SHA-256");
    }
    return digest;
}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex2(context_.get(), sha256Algorithm(), nullptr) != 1) {
        throw CryptoError::openSslFailure("SHA-256 init");
    }
}

void Sha256::update(std::span<const std::uint8_t> data) {
    // Empty input leaves the digest unchanged, so a null data pointer never reaches OpenSSL.
    if (data.empty()) return;
    if (EVP_DigestUpdate(context_.get(), data.data(), data.size()) != 1) {
        throw CryptoError::openSslFailure("SHA-256 update");
    }
}

Sha256::Digest Sha256::finalize() {
    Digest digest;
    unsigned int length = 0;
    // Initialising with a null algorithm reuses the one already set, which makes the context ready
    // for the next message.
    if (EVP_DigestFinal_ex(context_.get(), digest.data(), &length) != 1 || length != digestSize ||
        EVP_DigestInit_ex2(context_.get(), nullptr, nullptr) != 1) {
        throw CryptoError::openSslFailure("SHA-256 final");
    }
    return digest;
}

} // namespace velmora
