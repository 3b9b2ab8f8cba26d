/*
 * Builds one side of an encrypted session from OpenSSL primitives. SecretSessionKeyPair::generate
 * draws the private exponent and computes the public value; once the other side's public value
 * arrives, agree checks it, raises it to the private exponent and turns the result into a
 * SecretSessionCipher, whose seal and open then handle single secrets. Big numbers become byte
 * strings through padded, so both sides can feed equal-length input to the key derivation.
 * Failures come back as null, nullopt or empty Bytes.
 */
#include "platform/keychain/SecretServiceTransport.hpp"

#include "platform/crypto/Hkdf.hpp"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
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

BignumPtr prime() { return BignumPtr(BN_get_rfc2409_prime_1024(nullptr)); }

// The cleanse has to come before clear(), which only sets the size to zero and leaves the old
// bytes in the buffer.
void wipeKeyMaterial(Bytes& bytes) {
    OPENSSL_cleanse(bytes.data(), bytes.size());
    bytes.clear();
}

// `n` as exactly kPrimeBytes big-endian bytes, leading zeros kept.
Bytes padded(const BIGNUM* n) {
    Bytes out(kPrimeBytes);
    // BN_bn2binpad reports an error if the number needs more than 128 bytes; callers see that as
    // an empty result. A 127-byte number gets one zero byte in front, without which the two sides
    // could derive different keys.
    if (BN_bn2binpad(n, out.data(), kPrimeBytes) != kPrimeBytes) return {};
    return out;
}

// The session key: HKDF-SHA256 of the shared secret with no salt (extracted under a key of zeros,
// as RFC 5869 says for an absent salt) and no info.
std::array<std::uint8_t, 16> sessionKey(const Bytes& sharedSecret) {
    const SecureBytes derived = Hkdf::derive(sharedSecret, {}, {}, 16);
    std::array<std::uint8_t, 16> key{};
    std::copy(derived.begin(), derived.end(), key.begin());
    return key;
}

} // namespace

SecretSessionCipher::~SecretSessionCipher() {
    OPENSSL_cleanse(key_.data(), key_.size());
}

std::optional<SealedSecret> SecretSessionCipher::seal(std::string_view plain) const {
    SealedSecret sealed;
    sealed.iv.resize(kBlockBytes);
    // A fresh IV keeps secrets with equal beginnings from giving equal ciphertext under the one
    // session key.
    if (RAND_bytes(sealed.iv.data(), kBlockBytes) != 1) return std::nullopt;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key_.data(), sealed.iv.data()) != 1)
        return std::nullopt;
    // Padding adds 1 to 16 bytes, so this is the upper bound. For 20 bytes of text the buffer is
    // 36: Update writes 16, Final 16 more, and the resize below cuts it to 32.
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
    // Update may already have written decrypted blocks before Final rejects the padding.
    if (!ok) {
        OPENSSL_cleanse(plain.data(), plain.size());
        return std::nullopt;
    }
    // Wiped before the resize, which shortens the string without clearing what lies past its new
    // end.
    OPENSSL_cleanse(plain.data() + written + last, plain.size() - static_cast<std::size_t>(written + last));
    plain.resize(static_cast<std::size_t>(written + last));
    return plain;
}

std::unique_ptr<SecretSessionKeyPair> SecretSessionKeyPair::generate() {
    BignumPtr p = prime();
    // Will hold p-3, the exclusive upper bound of the random draw; adding 2 afterwards shifts the
    // result into place. With p = 23 the bound is 20, the draw is 0 to 19 and x is 2 to 21, which
    // is p-2.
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
    // Up to 256 bytes are taken so that extra leading zeros do not matter; the range check below
    // looks at the number, not its length.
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
    std::array<std::uint8_t, 16> key = sessionKey(secret);
    // Each form of the secret is wiped once the next one is made. The cipher copies the key, so
    // the local array can be cleansed too.
    wipeKeyMaterial(secret);
    auto cipher = std::make_unique<SecretSessionCipher>(key);
    OPENSSL_cleanse(key.data(), key.size());
    return cipher;
}

} // namespace velmora
