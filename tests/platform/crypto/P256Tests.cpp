/*
 * Tests P-256 keys and signatures against OpenSSL used directly, so that a mistake shared by
 * signing and verifying in the tested code cannot hide. Signatures and keys pass in both
 * directions: those made by OpenSSL are parsed and verified by P256, and those made by P256 are
 * verified by OpenSSL. Further tests feed damaged encodings and expect a specific CryptoError
 * code. Parsing and verification fail differently: a bad encoding throws, while a well-formed
 * signature that does not match gives false.
 */
#include "CryptoTestSupport.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/P256.hpp"

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

namespace velmora {
namespace {

using namespace cryptotest;

// A key made and used with OpenSSL directly, independent of the code under test.
class OpenSslSigner {
public:
    // The curve can be chosen so that a test can obtain a valid key of the wrong kind. A null
    // result from key generation throws, so a constructed signer always holds a key.
    explicit OpenSslSigner(const char* curve = "P-256") : key_(EVP_EC_gen(curve), EVP_PKEY_free) {
        if (!key_) throw std::runtime_error("key generation failed");
    }

    // Calls EVP_DigestSign twice: with a null buffer it reports the largest possible size, then it
    // signs and stores the real size in length.
    Bytes signDer(std::span<const std::uint8_t> message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        std::size_t length = 0;
        EVP_DigestSignInit_ex(context.get(), nullptr, "SHA256", nullptr, nullptr, key_.get(), nullptr);
        EVP_DigestSign(context.get(), nullptr, &length, message.data(), message.size());
        Bytes signature(length);
        if (EVP_DigestSign(context.get(), signature.data(), &length, message.data(), message.size()) != 1) {
            throw std::runtime_error("signing failed");
        }
        // DER integers vary in length, so the signature is often shorter than the reported
        // maximum. Unused bytes left at the end would count as trailing data when parsed.
        signature.resize(length);
        return signature;
    }

    bool verifyDer(std::span<const std::uint8_t> signature, std::span<const std::uint8_t> message) const {
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
        EVP_DigestVerifyInit_ex(context.get(), nullptr, "SHA256", nullptr, nullptr, key_.get(), nullptr);
        return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) ==
               1;
    }

    // The uncompressed point takes 65 bytes: the prefix 04, then 32 bytes each for x and y.
    Bytes x963() const {
        Bytes point(65);
        std::size_t length = 0;
        EVP_PKEY_get_octet_string_param(key_.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size(), &length);
        point.resize(length);
        return point;
    }

    Bytes subjectPublicKeyInfo() const {
        Bytes der(static_cast<std::size_t>(i2d_PUBKEY(key_.get(), nullptr)));
        // i2d_PUBKEY moves the pointer it is given past the bytes it wrote, so it gets a separate
        // cursor. The call with a null output above only measures the length.
        unsigned char* cursor = der.data();
        i2d_PUBKEY(key_.get(), &cursor);
        return der;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

// r ‖ s from a DER signature, decoded with OpenSSL.
Bytes rawFromDer(std::span<const std::uint8_t> der) {
    // The decoder advances this pointer, which is why it is a copy.
    const unsigned char* cursor = der.data();
    std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)> signature(
        d2i_ECDSA_SIG(nullptr, &cursor, static_cast<long>(der.size())), ECDSA_SIG_free);
    Bytes raw(64);
    // Pads with zeros on the left to exactly 32 bytes. Without the padding an r with a leading
    // zero byte would come out shorter, and the halves would no longer sit at offsets 0 and 32.
    BN_bn2binpad(ECDSA_SIG_get0_r(signature.get()), raw.data(), 32);
    BN_bn2binpad(ECDSA_SIG_get0_s(signature.get()), raw.data() + 32, 32);
    return raw;
}

// Runs body and returns the code of the CryptoError it throws, or nullopt if it returns normally.
// As nullopt equals no code, a comparison with an expected code also fails when bad input was
// accepted. Exceptions of other types pass through to the test framework.
template <typename Body>
std::optional<CryptoError::Code> errorCodeOf(Body&& body) {
    try {
        body();
    } catch (const CryptoError& error) {
        return error.code();
    }
    return std::nullopt;
}

TEST(P256Test, VerifiesOpenSslSignaturesInRawAndDerFormWithKeysInBothEncodings) {
    const OpenSslSigner signer;
    const Bytes message = bytesOf("device enrolment request");
    const Bytes der = signer.signDer(message);

    // The same checks run on the key read from the bare point and on the one read from DER, so the
    // two parsers must lead to equivalent keys.
    for (const auto& key : {P256::PublicKey::fromX963Representation(signer.x963()),
                            P256::PublicKey::fromDerRepresentation(signer.subjectPublicKeyInfo())}) {
        EXPECT_TRUE(key.isValidSignature(P256::Signature::fromDerRepresentation(der), message));
        EXPECT_TRUE(key.isValidSignature(P256::Signature::fromRawRepresentation(rawFromDer(der)), message));

        Bytes tampered = message;
        tampered.back() ^= 0x01;
        EXPECT_FALSE(key.isValidSignature(P256::Signature::fromDerRepresentation(der), tampered));
        Bytes alteredSignature = rawFromDer(der);
        // Byte 40 lies in the second half, so s is changed and r stays intact.
        alteredSignature[40] ^= 0x01;
        EXPECT_FALSE(key.isValidSignature(P256::Signature::fromRawRepresentation(alteredSignature), message));
        // Zero is outside the allowed range for r and s, which starts at 1. The raw form has the
        // right length and is therefore parsed; the refusal comes from verification, as false and
        // not as an exception.
        EXPECT_FALSE(key.isValidSignature(P256::Signature::fromRawRepresentation(Bytes(64, 0)), message));

        // Whichever encoding the key came from, both exports must reproduce OpenSSL's bytes.
        EXPECT_EQ(key.x963Representation(), signer.x963());
        EXPECT_EQ(key.derRepresentation(), signer.subjectPublicKeyInfo());
    }

    // The signature is genuine but belongs to another key.
    const OpenSslSigner otherSigner;
    EXPECT_FALSE(P256::PublicKey::fromX963Representation(otherSigner.x963())
                     .isValidSignature(P256::Signature::fromDerRepresentation(der), message));
}

TEST(P256Test, OwnSignaturesVerifyHereAndWithOpenSsl) {
    const auto key = P256::PrivateKey::generate();
    const Bytes message = bytesOf("export manifest");
    const auto signature = key.signature(message);
    EXPECT_TRUE(key.publicKey().isValidSignature(signature, message));
    EXPECT_EQ(signature.rawRepresentation().size(), 64u);
    // Decoding the DER form with OpenSSL must give the raw form, so both describe the same r and
    // s.
    EXPECT_EQ(rawFromDer(signature.derRepresentation()), signature.rawRepresentation());

    // Check the DER signature and the exported key with plain OpenSSL.
    const Bytes spki = key.publicKey().derRepresentation();
    const unsigned char* cursor = spki.data();
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> openSslKey(
        d2i_PUBKEY(nullptr, &cursor, static_cast<long>(spki.size())), EVP_PKEY_free);
    // Stops here on a null key, since the verification below needs one.
    ASSERT_TRUE(openSslKey);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    EVP_DigestVerifyInit_ex(context.get(), nullptr, "SHA256", nullptr, nullptr, openSslKey.get(), nullptr);
    const Bytes der = signature.derRepresentation();
    // EVP_DigestVerify returns 1 only for a match; 0 and negative values mean a mismatch or an
    // error, so the result must not be tested as a plain truth value.
    EXPECT_EQ(EVP_DigestVerify(context.get(), der.data(), der.size(), message.data(), message.size()), 1);
}

TEST(P256Test, SignatureEncodingsRoundTrip) {
    // Small r and s exercise the padding of raw form and the short DER integers.
    Bytes raw(64, 0);
    // Big-endian halves: byte 31 is the lowest byte of r and byte 63 that of s, so r = 1 and s =
    // 128.
    raw[31] = 0x01;
    raw[63] = 0x80;
    const auto signature = P256::Signature::fromRawRepresentation(raw);
    // r becomes 02 01 01. In s the top bit of 80 is set, which would make the integer negative, so
    // a zero byte goes in front: 02 02 00 80. Together that is 3 + 4 = 7 bytes, hence 30 07.
    // Reading it back must drop the extra zero and restore the padding.
    EXPECT_EQ(toHex(signature.derRepresentation()), "3007020101020200" "80");
    EXPECT_EQ(P256::Signature::fromDerRepresentation(signature.derRepresentation()).rawRepresentation(), raw);
}

TEST(P256Test, MalformedSignaturesAreRefused) {
    const OpenSslSigner signer;
    const Bytes der = signer.signDer(bytesOf("x"));
    Bytes trailing = der;
    trailing.push_back(0);
    Bytes truncated(der.begin(), der.end() - 1);
    using Code = CryptoError::Code;
    // The non-minimal case writes 1 as 00 01, although one byte is enough. The negative case has
    // 80 without a leading zero, which DER reads as -128. Tag 04 in the last case is an octet
    // string.
    const std::vector<std::pair<const char*, Bytes>> badDer = {
        {"empty", {}},
        {"trailing byte", trailing},
        {"truncated", truncated},
        {"non-minimal integer", fromHex("300802020001020200" "80")},
        {"negative integer", fromHex("3006020101020180")},
        {"integer longer than 32 bytes", fromHex("3027020101022201" + std::string(66, '0'))},
        {"not a sequence", fromHex("0400")},
    };
    for (const auto& [name, bytes] : badDer) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorCodeOf([&] { P256::Signature::fromDerRepresentation(bytes); }), Code::invalidSignatureEncoding);
    }
    // 63 and 65 are the neighbours of the only valid size. 72 is the longest a P-256 signature can
    // be in DER, so a DER signature of that size handed over as raw is refused.
    for (std::size_t size : {0, 63, 65, 72}) {
        SCOPED_TRACE(size);
        EXPECT_EQ(errorCodeOf([&] { P256::Signature::fromRawRepresentation(Bytes(size, 1)); }),
                  Code::invalidSignatureEncoding);
    }
}

TEST(P256Test, InvalidPublicKeysAreRefused) {
    const OpenSslSigner signer;
    const Bytes point = signer.x963();

    Bytes offCurve = point;
    // Only two values of y fit a given x, so changing the lowest bit of y leaves the curve while
    // prefix and length stay correct.
    offCurve.back() ^= 0x01;
    Bytes compressedPrefix = point;
    // Prefix 02 announces a compressed point of 33 bytes, which contradicts the 65 bytes present.
    compressedPrefix[0] = 0x02;
    Bytes identity(65, 0);
    using Code = CryptoError::Code;
    const std::vector<std::pair<const char*, Bytes>> badPoints = {
        {"off the curve", offCurve},
        {"wrong prefix", compressedPrefix},
        {"all zero", identity},
        {"too short", Bytes(point.begin(), point.end() - 1)},
        {"compressed form", Bytes(point.begin(), point.begin() + 33)},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : badPoints) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorCodeOf([&] { P256::PublicKey::fromX963Representation(bytes); }), Code::invalidPublicKey);
    }

    Bytes spkiWithTrailingByte = signer.subjectPublicKeyInfo();
    spkiWithTrailingByte.push_back(0);
    // The P-384 key is well-formed DER, so it must be refused for its curve and not for its
    // syntax. The raw point starts with 04, which DER would read as an octet string where a
    // sequence is expected.
    const std::vector<std::pair<const char*, Bytes>> badDer = {
        {"P-384 key", OpenSslSigner("P-384").subjectPublicKeyInfo()},
        {"trailing byte", spkiWithTrailingByte},
        {"raw point instead of DER", point},
        {"empty", {}},
    };
    for (const auto& [name, bytes] : badDer) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorCodeOf([&] { P256::PublicKey::fromDerRepresentation(bytes); }), Code::invalidPublicKey);
    }
}

} // namespace
} // namespace velmora
