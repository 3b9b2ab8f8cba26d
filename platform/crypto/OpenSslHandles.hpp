#pragma once

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

#include <memory>

namespace velmora {

// Owning handles for the OpenSSL objects used by the crypto layer.
template <auto Free>
struct OpenSslDeleter {
    template <typename T>
    void operator()(T* object) const noexcept { Free(object); }
};

using CipherContextHandle = std::unique_ptr<EVP_CIPHER_CTX, OpenSslDeleter<&EVP_CIPHER_CTX_free>>;
using DigestContextHandle = std::unique_ptr<EVP_MD_CTX, OpenSslDeleter<&EVP_MD_CTX_free>>;
using MacContextHandle = std::unique_ptr<EVP_MAC_CTX, OpenSslDeleter<&EVP_MAC_CTX_free>>;
using KdfContextHandle = std::unique_ptr<EVP_KDF_CTX, OpenSslDeleter<&EVP_KDF_CTX_free>>;
using PkeyContextHandle = std::unique_ptr<EVP_PKEY_CTX, OpenSslDeleter<&EVP_PKEY_CTX_free>>;
using PkeyHandle = std::unique_ptr<EVP_PKEY, OpenSslDeleter<&EVP_PKEY_free>>;
using BignumHandle = std::unique_ptr<BIGNUM, OpenSslDeleter<&BN_free>>;
using EcdsaSignatureHandle = std::unique_ptr<ECDSA_SIG, OpenSslDeleter<&ECDSA_SIG_free>>;

// Keys are immutable once built, so copies of a key object share one EVP_PKEY.
using SharedPkey = std::shared_ptr<EVP_PKEY>;

inline SharedPkey sharePkey(PkeyHandle key) { return SharedPkey(key.release(), OpenSslDeleter<&EVP_PKEY_free>()); }

} // namespace velmora
