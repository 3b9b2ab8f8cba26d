#include "CryptoTestSupport.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Ed25519.hpp"
#include "platform/crypto/X25519.hpp"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <string>

namespace velmora {
namespace {

using namespace cryptotest;

std::string sharedHex(std::string_view scalar, std::string_view u) {
    const auto key = X25519::PrivateKey::fromRawRepresentation(fromHex(scalar));
    return toHex(key.sharedSecretFromKeyAgreement(X25519::PublicKey::fromRawRepresentation(fromHex(u))));
}

TEST(X25519Test, Rfc7748ScalarMultiplicationVectors) {
    EXPECT_EQ(sharedHex("a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
                        "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c"),
              "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552");
    // The input u-coordinate has its top bit set, which must be ignored.
    EXPECT_EQ(sharedHex("4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
                        "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493"),
              "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957");
}

TEST(X25519Test, Rfc7748IteratedVector) {
    // k = u = 9; each step: k, u = X25519(k, u), k.
    std::string k = "0900000000000000000000000000000000000000000000000000000000000000";
    std::string u = k;
    for (int i = 1; i <= 1000; ++i) {
        std::string next = sharedHex(k, u);
        u = k;
        k = next;
        if (i == 1) {
            EXPECT_EQ(k, "422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079");
        }
    }
    EXPECT_EQ(k, "684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51");
}

TEST(X25519Test, Rfc7748DiffieHellman) {
    const auto alice = X25519::PrivateKey::fromRawRepresentation(
        fromHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    const auto bob = X25519::PrivateKey::fromRawRepresentation(
        fromHex("5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb"));
    EXPECT_EQ(toHex(alice.publicKey().rawRepresentation()),
              "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a");
    EXPECT_EQ(toHex(bob.publicKey().rawRepresentation()),
              "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f");
    const std::string shared = "4a5d9d5ba4ce2de1728e3bf480350f25e07e21c947d19e3376f09b3c1e161742";
    EXPECT_EQ(toHex(alice.sharedSecretFromKeyAgreement(bob.publicKey())), shared);
    EXPECT_EQ(toHex(bob.sharedSecretFromKeyAgreement(alice.publicKey())), shared);
    EXPECT_EQ(toHex(alice.rawRepresentation()), "77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a");
}

TEST(X25519Test, GeneratedKeysAgreeAndDiffer) {
    const auto a = X25519::PrivateKey::generate();
    const auto b = X25519::PrivateKey::generate();
    EXPECT_NE(toHex(a.rawRepresentation()), toHex(b.rawRepresentation()));
    EXPECT_TRUE(a.sharedSecretFromKeyAgreement(b.publicKey()) == b.sharedSecretFromKeyAgreement(a.publicKey()));
    const auto restored = X25519::PrivateKey::fromRawRepresentation(a.rawRepresentation());
    EXPECT_EQ(restored.publicKey().rawRepresentation(), a.publicKey().rawRepresentation());
}

TEST(X25519Test, LowOrderPeerKeysThatGiveAnAllZeroSecretAreRejected) {
    const auto key = X25519::PrivateKey::generate();
    const std::vector<std::string> lowOrderPoints = {
        "0000000000000000000000000000000000000000000000000000000000000000",
        "0100000000000000000000000000000000000000000000000000000000000000",
        "e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800",
        "ecffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff7f",
    };
    for (const auto& point : lowOrderPoints) {
        SCOPED_TRACE(point);
        try {
            key.sharedSecretFromKeyAgreement(X25519::PublicKey::fromRawRepresentation(fromHex(point)));
            ADD_FAILURE() << "all-zero secret accepted";
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.code(), CryptoError::Code::invalidPublicKey);
        }
    }
}

TEST(X25519Test, WrongSizedKeysAreRefused) {
    for (std::size_t size : {0, 31, 33}) {
        SCOPED_TRACE(size);
        try {
            X25519::PublicKey::fromRawRepresentation(Bytes(size, 9));
            ADD_FAILURE();
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.code(), CryptoError::Code::invalidPublicKey);
        }
        try {
            X25519::PrivateKey::fromRawRepresentation(Bytes(size, 9));
            ADD_FAILURE();
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.code(), CryptoError::Code::invalidKeySize);
        }
    }
}

struct Ed25519Vector {
    const char* name;
    std::string secret;
    std::string publicKey;
    Bytes message;
    std::string signature;
};

Bytes sha512(std::string_view text) {
    Bytes digest(64);
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest.data(), &length, EVP_sha512(), nullptr);
    return digest;
}

const std::vector<Ed25519Vector>& rfc8032Vectors() {
    static const std::vector<Ed25519Vector> vectors = {
        {"test 1", "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60",
         "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a", {},
         "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
         "24655141438e7a100b"},
        {"test 2", "4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb",
         "3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c", fromHex("72"),
         "92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613d0f11d8c387b2eaeb4302a"
         "eeb00d291612bb0c00"},
        {"test 3", "c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7",
         "fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025", fromHex("af82"),
         "6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760984dc6594a7c15e9716ed2"
         "8dc027beceea1ec40a"},
        {"SHA(abc)", "833fe62409237b9d62ec77587520911e9a759cec1d19755b7da901b96dca3d42",
         "ec172b93ad5e563bf4932c70e1245034c35467ef2efd4d64ebf819683467e2bf", sha512("abc"),
         "dc2a4459e7369633a52b1bf277839a00201009a3efbf3ecb69bea2186c26b58909351fc9ac90b3ecfdfbc7c66431e0303dca179c138ac1"
         "7ad9bef1177331a704"},
    };
    return vectors;
}

TEST(Ed25519Test, Rfc8032KnownAnswers) {
    for (const auto& vector : rfc8032Vectors()) {
        SCOPED_TRACE(vector.name);
        const auto key = Ed25519::PrivateKey::fromRawRepresentation(fromHex(vector.secret));
        EXPECT_EQ(toHex(key.publicKey().rawRepresentation()), vector.publicKey);
        EXPECT_EQ(toHex(key.signature(vector.message)), vector.signature);
        EXPECT_EQ(toHex(key.rawRepresentation()), vector.secret);

        const auto publicKey = Ed25519::PublicKey::fromRawRepresentation(fromHex(vector.publicKey));
        EXPECT_TRUE(publicKey.isValidSignature(fromHex(vector.signature), vector.message));
    }
}

TEST(Ed25519Test, AlteredMessageSignatureOrKeyDoesNotVerify) {
    const Ed25519Vector& vector = rfc8032Vectors()[2];
    const auto publicKey = Ed25519::PublicKey::fromRawRepresentation(fromHex(vector.publicKey));
    const Bytes signature = fromHex(vector.signature);

    Bytes message = vector.message;
    message[0] ^= 0x01;
    EXPECT_FALSE(publicKey.isValidSignature(signature, message));
    Bytes extended = vector.message;
    extended.push_back(0);
    EXPECT_FALSE(publicKey.isValidSignature(signature, extended));
    for (std::size_t index : {0, 31, 32, 63}) {
        Bytes altered = signature;
        altered[index] ^= 0x04;
        EXPECT_FALSE(publicKey.isValidSignature(altered, vector.message)) << "byte " << index;
    }
    EXPECT_FALSE(publicKey.isValidSignature(std::span(signature).first(63), vector.message));
    EXPECT_FALSE(publicKey.isValidSignature({}, vector.message));

    const auto otherKey = Ed25519::PublicKey::fromRawRepresentation(fromHex(rfc8032Vectors()[1].publicKey));
    EXPECT_FALSE(otherKey.isValidSignature(signature, vector.message));
}

TEST(Ed25519Test, GeneratedKeySignsAndVerifies) {
    const auto key = Ed25519::PrivateKey::generate();
    const Bytes message = bytesOf("pairing transcript");
    const Bytes signature = key.signature(message);
    EXPECT_EQ(signature.size(), Ed25519::signatureSize);
    EXPECT_TRUE(key.publicKey().isValidSignature(signature, message));
    EXPECT_FALSE(Ed25519::PrivateKey::generate().publicKey().isValidSignature(signature, message));
}

TEST(Ed25519Test, WrongSizedKeysAreRefused) {
    EXPECT_THROW(Ed25519::PrivateKey::fromRawRepresentation(Bytes(31)), CryptoError);
    EXPECT_THROW(Ed25519::PrivateKey::fromRawRepresentation(Bytes(64)), CryptoError);
    EXPECT_THROW(Ed25519::PublicKey::fromRawRepresentation(Bytes(33)), CryptoError);
}

} // namespace
} // namespace velmora
