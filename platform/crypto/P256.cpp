/*
 * Provides ECDSA signatures over prime256v1 with SHA-256, and converts keys and signatures between
 * fixed-size and DER forms. A Signature holds r and s as two 32-byte big-endian numbers, while
 * OpenSSL works in DER, so signing parses OpenSSL's output and verifying encodes it again. Both
 * public key parsers finish in checkedPublicKey, so a PublicKey holds a checked point and exports
 * it uncompressed. Malformed input throws invalidPublicKey or invalidSignatureEncoding rather than
 * an internal failure.
 */
#include "platform/crypto/P256.hpp"

#include "platform/crypto/CryptoError.hpp"

#include <openssl/err.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace velmora {

namespace {

constexpr char curveName[] = "prime256v1";
constexpr std::size_t coordinateSize = 32;

// Tests the key type first, then the curve, since an EC key may use another group. A group name
// too long for the buffer makes the query fail and so counts as a different curve.
bool isP256Key(EVP_PKEY* key) {
    if (EVP_PKEY_is_a(key, "EC") != 1) return false;
    char group[64] = {};
    std::size_t length = 0;
    return EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &length) == 1 &&
           std::strcmp(group, curveName) == 0;
}

// Checks the point (on the curve, not at infinity) and fixes the export form
// to uncompressed, whatever form the key came in.
SharedPkey checkedPublicKey(PkeyHandle key) {
    PkeyContextHandle context(EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr));
    if (!context || EVP_PKEY_public_check(context.get()) != 1) {
        // The cause is reported as invalidPublicKey, so OpenSSL's entries are dropped lest a later
        // failure on this thread pick them up.
        ERR_clear_error();
        throw CryptoError::invalidPublicKey();
    }
    // Done before sharing, because shared keys are treated as immutable. A key parsed from a
    // compressed point could otherwise export 33 bytes and fail the length check in
    // x963Representation.
    if (EVP_PKEY_set_utf8_string_param(key.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, "uncompressed") != 1) {
        throw CryptoError::openSslFailure("P-256 point format");
    }
    return sharePkey(std::move(key));
}

Bytes derFromSignature(const ECDSA_SIG* signature) {
    // With a null output i2d only reports the length; the second call writes.
    const int length = i2d_ECDSA_SIG(signature, nullptr);
    if (length <= 0) throw CryptoError::openSslFailure("P-256 signature encoding");
    Bytes der(static_cast<std::size_t>(length));
    // i2d advances the pointer it is given, so it gets a copy and der keeps its start.
    unsigned char* cursor = der.data();
    if (i2d_ECDSA_SIG(signature, &cursor) != length) throw CryptoError::openSslFailure("P-256 signature encoding");
    return der;
}

} // namespace

P256::Signature P256::Signature::fromRawRepresentation(std::span<const std::uint8_t> bytes) {
    // Only the length is checked here. Numbers out of range, such as r = 0, are accepted and make
    // isValidSignature return false later.
    if (bytes.size() != rawSize) throw CryptoError::invalidSignatureEncoding();
    Signature signature;
    std::copy(bytes.begin(), bytes.end(), signature.raw_.begin());
    return signature;
}

P256::Signature P256::Signature::fromDerRepresentation(std::span<const std::uint8_t> bytes) {
    const unsigned char* cursor = bytes.data();
    EcdsaSignatureHandle parsed(d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(bytes.size())));
    // d2i leaves the cursor after the last byte it parsed, so a cursor short of the end means
    // trailing bytes, which are refused.
    if (!parsed || cursor != bytes.data() + bytes.size()) {
        ERR_clear_error();
        throw CryptoError::invalidSignatureEncoding();
    }
    const BIGNUM* r = ECDSA_SIG_get0_r(parsed.get());
    const BIGNUM* s = ECDSA_SIG_get0_s(parsed.get());
    // BN_bn2binpad below drops the sign and cannot fit more than 32 bytes, so both cases are
    // refused first. BN_num_bytes ignores leading zeros: a 33-byte DER integer 00 ff ... counts as
    // 32 and passes.
    if (BN_is_negative(r) || BN_is_negative(s) || BN_num_bytes(r) > static_cast<int>(coordinateSize) ||
        BN_num_bytes(s) > static_cast<int>(coordinateSize)) {
        throw CryptoError::invalidSignatureEncoding();
    }
    // Only the one canonical encoding is accepted, so a signature cannot be
    // re-encoded into a second valid form.
    const Bytes canonical = derFromSignature(parsed.get());
    if (!std::equal(canonical.begin(), canonical.end(), bytes.begin(), bytes.end())) {
        throw CryptoError::invalidSignatureEncoding();
    }
    Signature signature;
    // Pads on the left with zeros to the full width, so r = 5 becomes 31 zero bytes and 05, and s
    // always starts at offset 32.
    if (BN_bn2binpad(r, signature.raw_.data(), coordinateSize) != static_cast<int>(coordinateSize) ||
        BN_bn2binpad(s, signature.raw_.data() + coordinateSize, coordinateSize) != static_cast<int>(coordinateSize)) {
        throw CryptoError::openSslFailure("P-256 signature decoding");
    }
    return signature;
}

// The length varies with the values: DER drops leading zeros, so r = 5 takes 02 01 05, and adds a
// zero byte when the top bit is set.
Bytes P256::Signature::derRepresentation() const {
    EcdsaSignatureHandle signature(ECDSA_SIG_new());
    BignumHandle r(BN_bin2bn(raw_.data(), coordinateSize, nullptr));
    BignumHandle s(BN_bin2bn(raw_.data() + coordinateSize, coordinateSize, nullptr));
    // ECDSA_SIG_set0 takes over r and s only on success; until then the handles still free them.
    if (!signature || !r || !s || ECDSA_SIG_set0(signature.get(), r.get(), s.get()) != 1) {
        throw CryptoError::openSslFailure("P-256 signature encoding");
    }
    // The signature owns r and s now.
    r.release();
    s.release();
    return derFromSignature(signature.get());
}

P256::PublicKey P256::PublicKey::fromX963Representation(std::span<const std::uint8_t> bytes) {
    // The size test comes first, so an empty span is never indexed. The 0x04 prefix marks an
    // uncompressed point, x followed by y; compressed forms are refused.
    if (bytes.size() != x963Size || bytes[0] != 0x04) throw CryptoError::invalidPublicKey();
    PkeyContextHandle context(EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr));
    if (!context || EVP_PKEY_fromdata_init(context.get()) != 1) throw CryptoError::openSslFailure("P-256 public key");
    char group[] = "prime256v1";
    // The parameter constructor wants a non-const pointer, so the input is copied; the copy must
    // live until EVP_PKEY_fromdata returns.
    Bytes point(bytes.begin(), bytes.end());
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, group, 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY* key = nullptr;
    if (EVP_PKEY_fromdata(context.get(), &key, EVP_PKEY_PUBLIC_KEY, params) != 1) {
        ERR_clear_error();
        throw CryptoError::invalidPublicKey();
    }
    return PublicKey(checkedPublicKey(PkeyHandle(key)));
}

P256::PublicKey P256::PublicKey::fromDerRepresentation(std::span<const std::uint8_t> bytes) {
    const unsigned char* cursor = bytes.data();
    PkeyHandle key(d2i_PUBKEY(nullptr, &cursor, static_cast<long>(bytes.size())));
    // The null test must precede isP256Key, which hands the key to OpenSSL. The cursor test
    // refuses bytes after the encoded key.
    if (!key || cursor != bytes.data() + bytes.size() || !isP256Key(key.get())) {
        ERR_clear_error();
        throw CryptoError::invalidPublicKey();
    }
    return PublicKey(checkedPublicKey(std::move(key)));
}

Bytes P256::PublicKey::x963Representation() const {
    Bytes point(x963Size);
    std::size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length) !=
            1 ||
        length != x963Size) {
        throw CryptoError::openSslFailure("P-256 public key export");
    }
    return point;
}

Bytes P256::PublicKey::derRepresentation() const {
    const int length = i2d_PUBKEY(key_.get(), nullptr);
    if (length <= 0) throw CryptoError::openSslFailure("P-256 public key export");
    Bytes der(static_cast<std::size_t>(length));
    unsigned char* cursor = der.data();
    if (i2d_PUBKEY(key_.get(), &cursor) != length) throw CryptoError::openSslFailure("P-256 public key export");
    return der;
}

bool P256::PublicKey::isValidSignature(const Signature& signature, std::span<const std::uint8_t> data) const {
    const Bytes der = signature.derRepresentation();
    DigestContextHandle context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit_ex(context.get(), nullptr, "SHA256", nullptr, nullptr, key_.get(), nullptr) != 1) {
        throw CryptoError::openSslFailure("P-256 verify init");
    }
    // A mismatch and an OpenSSL error both give false; the queue is cleared next so neither leaks
    // into a later error message.
    const bool valid = EVP_DigestVerify(context.get(), der.data(), der.size(), data.data(), data.size()) == 1;
    ERR_clear_error();
    return valid;
}

P256::PrivateKey P256::PrivateKey::generate() {
    EVP_PKEY* key = EVP_EC_gen(curveName);
    if (key == nullptr) throw CryptoError::openSslFailure("P-256 key generation");
    return PrivateKey(sharePkey(PkeyHandle(key)));
}

P256::PublicKey P256::PrivateKey::publicKey() const {
    // Exporting the point and importing it again gives a separate EVP_PKEY without the private
    // number, and sends it through the same checks as an outside key.
    Bytes point(PublicKey::x963Size);
    std::size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length) !=
            1 ||
        length != PublicKey::x963Size) {
        throw CryptoError::openSslFailure("P-256 public key export");
    }
    return PublicKey::fromX963Representation(point);
}

P256::Signature P256::PrivateKey::signature(std::span<const std::uint8_t> data) const {
    DigestContextHandle context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit_ex(context.get(), nullptr, "SHA256", nullptr, nullptr, key_.get(), nullptr) != 1) {
        throw CryptoError::openSslFailure("P-256 sign init");
    }
    std::size_t length = 0;
    // With a null buffer this only reports the largest possible DER size, 72 bytes for this curve;
    // nothing is signed yet.
    if (EVP_DigestSign(context.get(), nullptr, &length, data.data(), data.size()) != 1) {
        throw CryptoError::openSslFailure("P-256 sign");
    }
    Bytes der(length);
    if (EVP_DigestSign(context.get(), der.data(), &length, data.data(), data.size()) != 1) {
        throw CryptoError::openSslFailure("P-256 sign");
    }
    // The real signature is often shorter than that bound, for instance 70 or 71 bytes. Without
    // the cut, fromDerRepresentation would see the leftover zeros as trailing bytes and throw.
    der.resize(length);
    return Signature::fromDerRepresentation(der);
}

} // namespace velmora
