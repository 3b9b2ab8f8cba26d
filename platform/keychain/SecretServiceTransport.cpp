#include "platform/keychain/SecretServiceTransport.hpp"

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <utility>

namespace velmora {

namespace {

// Bytes of the 1024-bit prime: every public key and shared secret is written with this many.
constexpr int kPrimeBytes = 128;
constexpr int kBlockBytes = 16;

struct BignumFree {
    void operator()(BIGNUM* n) const { BN_clear_free(n); }
};
using BignumPtr = std::unique_ptr<BIGNUM, BignumFree>;
struct ContextFree {
    void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};
struct KdfFree {
    void operator()(EVP_KDF* k) const { EVP_KDF_free(k); }
};
struct KdfContextFree {
    void operator()(EVP_KDF_CTX* c) const { EVP_KDF_CTX_free(c); }
};

BignumPtr prime() { return BignumPtr(BN_get_rfc2409_prime_1024(nullptr)); }

void wipeKeyMaterial(Bytes& bytes) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

// `n` as exactly kPrimeBytes big-endian bytes, leading zeros kept.
Bytes padded(const BIGNUM* n) {
    Bytes out(kPrimeBytes);
    if (BN_bn2binpad(n, out.data(), kPrimeBytes) != kPrimeBytes) return {};
    return out;
}

std::optional<std::array<std::uint8_t, 16>> hkdfSha256(const Bytes& sharedSecret) {
    std::unique_ptr<EVP_KDF, KdfFree> kdf(EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_HKDF, nullptr));
    if (!kdf) return std::nullopt;
    std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(EVP_KDF_CTX_new(kdf.get()));
    if (!context) return std::nullopt;
    char digest[] = "SHA256";
    // No salt: HKDF then extracts under a key of zeros, as RFC 5869 says for an absent salt.
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, const_cast<std::uint8_t*>(sharedSecret.data()),
                                          sharedSecret.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(""), 0),
        OSSL_PARAM_construct_end(),
    };
    std::array<std::uint8_t, 16> key{};
    if (EVP_KDF_derive(context.get(), key.data(), key.size(), params) != 1) {
        OPENSSL_cleanse(key.data(), key.size());
        return std::nullopt;
    }
    return key;
}

} // namespace

SecretSessionCipher::~SecretSessionCipher() {
    OPENSSL_cleanse(key_.data(), key_.size());
}

std::optional<SealedSecret> SecretSessionCipher::seal(std::string_view plain) const {
    SealedSecret sealed;
    sealed.iv.resize(kBlockBytes);
    if (RAND_bytes(sealed.iv.data(), kBlockBytes) != 1) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key_.data(), sealed.iv.data()) != 1)
        return std::nullopt;
    sealed.ciphertext.resize(plain.size() + kBlockBytes);
    int written = 0;
    int last = 0;
    if (EVP_EncryptUpdate(context.get(), sealed.ciphertext.data(), &written,
                          reinterpret_cast<const unsigned char*>(plain.data()), static_cast<int>(plain.size())) != 1 ||
        EVP_EncryptFinal_ex(context.get(), sealed.ciphertext.data() + written, &last) != 1)
        return std::nullopt;
    sealed.ciphertext.resize(static_cast<std::size_t>(written + last));
    return sealed;
}

std::optional<std::string> SecretSessionCipher::open(const Bytes& iv, const Bytes& ciphertext) const {
    if (iv.size() != kBlockBytes || ciphertext.empty() || ciphertext.size() % kBlockBytes != 0) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key_.data(), iv.data()) != 1)
        return std::nullopt;
    std::string plain(ciphertext.size(), '\0');
    int written = 0;
    int last = 0;
    const bool ok = EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plain.data()), &written,
                                      ciphertext.data(), static_cast<int>(ciphertext.size())) == 1 &&
                    EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plain.data()) + written,
                                        &last) == 1;
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    OPENSSL_cleanse(plain.data() + written + last, plain.size() - static_cast<std::size_t>(written + last));
    plain.resize(static_cast<std::size_t>(written + last));
    return plain;
}

std::unique_ptr<SecretSessionKeyPair> SecretSessionKeyPair::generate() {
    BignumPtr p = prime();
    BignumPtr range(BN_new());
    BignumPtr x(BN_secure_new());
    BignumPtr y(BN_new());
    BignumPtr generator(BN_new());
    std::unique_ptr<BN_CTX, ContextFree> context(BN_CTX_secure_new());
    if (!p || !range || !x || !y || !generator || !context) return nullptr;
    // The private exponent is uniform in [2, p-2].
    if (BN_sub(range.get(), p.get(), BN_value_one()) != 1 || BN_sub_word(range.get(), 2) != 1 ||
        BN_priv_rand_range(x.get(), range.get()) != 1 || BN_add_word(x.get(), 2) != 1 ||
        BN_set_word(generator.get(), 2) != 1)
        return nullptr;
    BN_set_flags(x.get(), BN_FLG_CONSTTIME);
    if (BN_mod_exp_mont_consttime(y.get(), generator.get(), x.get(), p.get(), context.get(), nullptr) != 1)
        return nullptr;
    Bytes privateKey = padded(x.get());
    Bytes publicKey = padded(y.get());
    if (privateKey.empty() || publicKey.empty()) return nullptr;
    return std::unique_ptr<SecretSessionKeyPair>(new SecretSessionKeyPair(std::move(privateKey), std::move(publicKey)));
}

SecretSessionKeyPair::~SecretSessionKeyPair() {
    wipeKeyMaterial(privateKey_);
}

std::unique_ptr<SecretSessionCipher> SecretSessionKeyPair::agree(const Bytes& peerPublicKey) const {
    if (peerPublicKey.empty() || peerPublicKey.size() > static_cast<std::size_t>(kPrimeBytes) * 2) return nullptr;
    BignumPtr p = prime();
    BignumPtr pMinusOne(BN_new());
    BignumPtr peer(BN_bin2bn(peerPublicKey.data(), static_cast<int>(peerPublicKey.size()), nullptr));
    BignumPtr x(BN_secure_new());
    BignumPtr shared(BN_secure_new());
    std::unique_ptr<BN_CTX, ContextFree> context(BN_CTX_secure_new());
    if (!p || !pMinusOne || !peer || !x || !shared || !context) return nullptr;
    if (BN_sub(pMinusOne.get(), p.get(), BN_value_one()) != 1) return nullptr;
    // 1 < peer < p-1: anything else forces the shared secret to a value an eavesdropper knows.
    if (BN_cmp(peer.get(), BN_value_one()) <= 0 || BN_cmp(peer.get(), pMinusOne.get()) >= 0) return nullptr;
    if (BN_bin2bn(privateKey_.data(), static_cast<int>(privateKey_.size()), x.get()) == nullptr) return nullptr;
    BN_set_flags(x.get(), BN_FLG_CONSTTIME);
    if (BN_mod_exp_mont_consttime(shared.get(), peer.get(), x.get(), p.get(), context.get(), nullptr) != 1)
        return nullptr;
    Bytes secret = padded(shared.get());
    if (secret.empty()) return nullptr;
    auto key = hkdfSha256(secret);
    wipeKeyMaterial(secret);
    if (!key) return nullptr;
    auto cipher = std::make_unique<SecretSessionCipher>(*key);
    OPENSSL_cleanse(key->data(), key->size());
    return cipher;
}

} // namespace velmora
