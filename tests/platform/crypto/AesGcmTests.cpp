#include "CryptoTestSupport.hpp"

#include "platform/crypto/AesGcm.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace cryptotest;

struct GcmVector {
    const char* name;
    std::string key;
    std::string nonce;
    std::string plaintext;
    std::string associatedData;
    std::string ciphertext;
    std::string tag;
};

const std::string gcmKey = "feffe9928665731c6d6a8f9467308308";
const std::string gcmNonce = "cafebabefacedbaddecaf888";
const std::string gcmPlaintext60 =
    "d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657"
    "ba637b39";
const std::string gcmPlaintext64 = gcmPlaintext60 + "1aafd255";
const std::string gcmAssociatedData = "feedfacedeadbeeffeedfacedeadbeefabaddad2";

// Test cases 3, 4 and 13-16 from McGrew and Viega, "The Galois/Counter Mode of Operation (GCM)".
const std::vector<GcmVector>& gcmVectors() {
    static const std::vector<GcmVector> vectors = {
        {"AES-128 case 3", gcmKey, gcmNonce, gcmPlaintext64, "",
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0a"
         "ac973d58e091473f5985",
         "4d5c2af327cd64a62cf35abd2ba6fab4"},
        {"AES-128 case 4", gcmKey, gcmNonce, gcmPlaintext60, gcmAssociatedData,
         "42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e21d514b25466931c7d8f6a5aac84aa051ba30b396a0a"
         "ac973d58e091",
         "5bc94fbc3221a5db94fae95ae7121a47"},
        {"AES-256 case 13", std::string(64, '0'), std::string(24, '0'), "", "", "",
         "530f8afbc74536b9a963b4f1c4cb738b"},
        {"AES-256 case 14", std::string(64, '0'), std::string(24, '0'), std::string(32, '0'), "",
         "cea7403d4d606b6e074ec5d3baf39d18", "d0d1c8a799996bf0265b98b5d48ab919"},
        {"AES-256 case 15", gcmKey + gcmKey, gcmNonce, gcmPlaintext64, "",
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba"
         "7a0abcc9f662898015ad",
         "b094dac5d93471bdec1a502270e3cc6c"},
        {"AES-256 case 16", gcmKey + gcmKey, gcmNonce, gcmPlaintext60, gcmAssociatedData,
         "522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b1056828838c5f61e6393ba"
         "7a0abcc9f662",
         "76fc6ece0f4e1768cddf8853bb2d551b"},
    };
    return vectors;
}

TEST(AesGcmTest, KnownAnswersSealAndOpen) {
    for (const auto& vector : gcmVectors()) {
        SCOPED_TRACE(vector.name);
        const SymmetricKey key(fromHex(vector.key));
        const Bytes associatedData = fromHex(vector.associatedData);
        const auto box =
            AesGcm::seal(fromHex(vector.plaintext), key, AesGcm::Nonce(fromHex(vector.nonce)), associatedData);
        EXPECT_EQ(toHex(box.nonce().bytes()), vector.nonce);
        EXPECT_EQ(toHex(box.ciphertext()), vector.ciphertext);
        EXPECT_EQ(toHex(box.tag()), vector.tag);
        EXPECT_EQ(toHex(box.combined()), vector.nonce + vector.ciphertext + vector.tag);

        const auto parsed = AesGcm::SealedBox::fromCombined(fromHex(vector.nonce + vector.ciphertext + vector.tag));
        EXPECT_EQ(toHex(AesGcm::open(parsed, key, associatedData)), vector.plaintext);
    }
}

// A sealed box of case 16 with one part changed.
struct Tampering {
    const char* name;
    std::function<void(Bytes& nonce, Bytes& ciphertext, Bytes& tag, Bytes& associatedData)> change;
};

TEST(AesGcmTest, AnyChangeMakesOpeningFailWithAuthenticationFailure) {
    const GcmVector& vector = gcmVectors()[5];
    const SymmetricKey key(fromHex(vector.key));
    const std::vector<Tampering> tamperings = {
        {"first ciphertext bit", [](Bytes&, Bytes& c, Bytes&, Bytes&) { c.front() ^= 0x01; }},
        {"last ciphertext bit", [](Bytes&, Bytes& c, Bytes&, Bytes&) { c.back() ^= 0x80; }},
        {"ciphertext truncated", [](Bytes&, Bytes& c, Bytes&, Bytes&) { c.pop_back(); }},
        {"ciphertext extended", [](Bytes&, Bytes& c, Bytes&, Bytes&) { c.push_back(0); }},
        {"tag bit", [](Bytes&, Bytes&, Bytes& t, Bytes&) { t[7] ^= 0x10; }},
        {"nonce bit", [](Bytes& n, Bytes&, Bytes&, Bytes&) { n[11] ^= 0x01; }},
        {"associated data bit", [](Bytes&, Bytes&, Bytes&, Bytes& a) { a[0] ^= 0x01; }},
        {"associated data dropped", [](Bytes&, Bytes&, Bytes&, Bytes& a) { a.clear(); }},
    };
    for (const auto& tampering : tamperings) {
        SCOPED_TRACE(tampering.name);
        Bytes nonce = fromHex(vector.nonce);
        Bytes ciphertext = fromHex(vector.ciphertext);
        Bytes tag = fromHex(vector.tag);
        Bytes associatedData = fromHex(vector.associatedData);
        tampering.change(nonce, ciphertext, tag, associatedData);
        const AesGcm::SealedBox box(AesGcm::Nonce(nonce), ciphertext, tag);
        try {
            AesGcm::open(box, key, associatedData);
            ADD_FAILURE() << "tampered box opened";
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.code(), CryptoError::Code::authenticationFailure);
        }
    }
}

TEST(AesGcmTest, WrongKeyFailsToOpen) {
    const SymmetricKey key = SymmetricKey::random();
    const auto box = AesGcm::seal(bytesOf("clip"), key);
    for (const SymmetricKey& other : {SymmetricKey::random(), SymmetricKey::random(128)}) {
        try {
            AesGcm::open(box, other);
            ADD_FAILURE() << "opened with another key";
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.code(), CryptoError::Code::authenticationFailure);
        }
    }
}

TEST(AesGcmTest, RoundTripsForEveryKeySizeAndSize) {
    for (std::size_t bits : {128, 192, 256}) {
        const SymmetricKey key = SymmetricKey::random(bits);
        for (std::size_t size : {0, 1, 15, 16, 17, 4096}) {
            SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(size) + " bytes");
            const Bytes plaintext = Random::bytes(size);
            const Bytes associatedData = bytesOf("velmora.test.aad.v1");
            const auto box = AesGcm::seal(plaintext, key, std::nullopt, associatedData);
            EXPECT_EQ(box.ciphertext().size(), size);
            EXPECT_EQ(AesGcm::open(box, key, associatedData), plaintext);
            EXPECT_EQ(AesGcm::open(AesGcm::SealedBox::fromCombined(box.combined()), key, associatedData), plaintext);
        }
    }
}

// Each thread seals and opens through a context of its own that is used
// again: a failed open, another key size or another thread must leave no
// trace in the next result.
TEST(AesGcmTest, ReusedContextsGiveEachCallAFreshStart) {
    const Bytes plaintext = bytesOf("a clip of some length, to span more than one block");
    const Bytes associatedData = bytesOf("velmora.test.aad.v1");
    const auto roundTrips = [&] {
        for (std::size_t bits : {256, 128, 192, 256}) {
            const SymmetricKey key = SymmetricKey::random(bits);
            const auto box = AesGcm::seal(plaintext, key, std::nullopt, associatedData);
            Bytes tampered = box.combined();
            tampered.back() ^= 0x01;
            try {
                AesGcm::open(AesGcm::SealedBox::fromCombined(tampered), key, associatedData);
                return false;
            } catch (const CryptoError& error) {
                if (error.code() != CryptoError::Code::authenticationFailure) return false;
            }
            if (AesGcm::open(box, key, associatedData) != plaintext) return false;
        }
        return true;
    };
    EXPECT_TRUE(roundTrips());
    std::vector<std::thread> threads;
    std::vector<int> passed(4, 0);
    for (std::size_t i = 0; i < passed.size(); ++i) {
        threads.emplace_back([&, i] {
            bool all = true;
            for (int round = 0; round < 50; ++round) all = all && roundTrips();
            passed[i] = all ? 1 : 0;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(passed, std::vector<int>(passed.size(), 1));
}

TEST(AesGcmTest, EverySealDrawsAFreshNonce) {
    const SymmetricKey key = SymmetricKey::random();
    const Bytes plaintext = bytesOf("the same text");
    const auto first = AesGcm::seal(plaintext, key);
    const auto second = AesGcm::seal(plaintext, key);
    EXPECT_NE(first.nonce().bytes(), second.nonce().bytes());
    EXPECT_NE(first.ciphertext(), second.ciphertext());
    EXPECT_NE(first.tag(), second.tag());
}

TEST(AesGcmTest, MalformedPartsAreRefusedWithTheirOwnErrors) {
    auto codeOf = [](const std::function<void()>& body) -> std::optional<CryptoError::Code> {
        try {
            body();
        } catch (const CryptoError& error) {
            return error.code();
        }
        return std::nullopt;
    };
    using Code = CryptoError::Code;
    EXPECT_EQ(codeOf([] { AesGcm::Nonce(Bytes(11)); }), Code::invalidNonce);
    EXPECT_EQ(codeOf([] { AesGcm::Nonce(Bytes(13)); }), Code::invalidNonce);
    EXPECT_EQ(codeOf([] { AesGcm::Nonce(Bytes{}); }), Code::invalidNonce);
    EXPECT_EQ(codeOf([] { AesGcm::SealedBox(AesGcm::Nonce(), {}, Bytes(15)); }), Code::invalidParameter);
    EXPECT_EQ(codeOf([] { AesGcm::SealedBox(AesGcm::Nonce(), {}, Bytes(17)); }), Code::invalidParameter);
    EXPECT_EQ(codeOf([] { AesGcm::SealedBox::fromCombined(Bytes(27)); }), Code::invalidParameter);
    EXPECT_EQ(codeOf([] { AesGcm::SealedBox::fromCombined(Bytes(28)); }), std::nullopt);
    EXPECT_TRUE(AesGcm::SealedBox::fromCombined(Bytes(28)).ciphertext().empty());
}

// The detached form keeps ciphertext and tag apart; it must agree with the
// combined box and refuse what the box refuses.
TEST(AesGcmDetachedTest, AgreesWithTheSealedBoxAndChecksItsInputs) {
    const SymmetricKey key = SymmetricKey::random();
    const AesGcm::Nonce nonce;
    const Bytes plaintext = bytesOf("a payload of some length");
    const Bytes associatedData = bytesOf("VE02label");

    const auto sealed = AesGcm::sealDetached(plaintext, key, nonce, associatedData);
    const auto box = AesGcm::SealedBox::fromCombined(AesGcm::seal(plaintext, key, nonce, associatedData).combined());
    EXPECT_EQ(sealed.ciphertext, box.ciphertext());
    EXPECT_EQ(sealed.tag, box.tag());
    EXPECT_EQ(AesGcm::openDetached(box.ciphertext(), box.tag(), nonce, key, associatedData), plaintext);

    try {
        AesGcm::openDetached(sealed.ciphertext, Bytes(15, 0), nonce, key, associatedData);
        ADD_FAILURE() << "a 15-byte tag was accepted";
    } catch (const CryptoError& error) {
        EXPECT_EQ(error.code(), CryptoError::Code::invalidParameter);
    }
    EXPECT_THROW(AesGcm::openDetached(sealed.ciphertext, sealed.tag, nonce, key, bytesOf("VE02labe1")), CryptoError);
}

} // namespace
} // namespace velmora

namespace velmora {
namespace {

// A plaintext sealed in pieces gives the one-piece result, however it is cut:
// on block boundaries, inside blocks, with empty pieces, or not at all.
TEST(AesGcmPieceSealerTest, AnyCuttingGivesTheOnePieceCiphertextAndTag) {
    const SymmetricKey key = SymmetricKey::random();
    const AesGcm::Nonce nonce;
    const Bytes associatedData = bytesOf("VE02label");
    Bytes plaintext(1000);
    for (std::size_t i = 0; i < plaintext.size(); ++i) plaintext[i] = static_cast<std::uint8_t>(i * 31 + 7);
    const auto whole = AesGcm::sealDetached(plaintext, key, nonce, associatedData);

    const std::vector<std::pair<const char*, std::vector<std::size_t>>> cuttings{
        {"one piece", {1000}},
        {"block boundaries", {16, 16, 32, 936}},
        {"inside blocks", {1, 15, 17, 3, 964}},
        {"empty pieces", {0, 500, 0, 500, 0}},
        {"byte by byte", std::vector<std::size_t>(1000, 1)},
    };
    for (const auto& [name, cutting] : cuttings) {
        SCOPED_TRACE(name);
        AesGcm::PieceSealer sealer(key, nonce, associatedData);
        Bytes ciphertext;
        std::size_t offset = 0;
        for (const std::size_t length : cutting) {
            sealer.update(std::span<const std::uint8_t>(plaintext).subspan(offset, length), ciphertext);
            offset += length;
        }
        ASSERT_EQ(offset, plaintext.size());
        EXPECT_EQ(ciphertext, whole.ciphertext);
        EXPECT_EQ(sealer.finish(), whole.tag);
    }

    AesGcm::PieceSealer empty(key, nonce, associatedData);
    EXPECT_EQ(empty.finish(), AesGcm::sealDetached({}, key, nonce, associatedData).tag);
}

} // namespace
} // namespace velmora
