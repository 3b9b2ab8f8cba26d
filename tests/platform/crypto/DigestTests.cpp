/*
 * Checks SHA-256 and HMAC-SHA256 against fixed answers and against themselves when fed in pieces.
 * Two vector tables, built on first use and shared by reference, supply the inputs; results are
 * turned into hex and compared as text. Some tests pick table rows by position, so the order of
 * the rows is part of the contract. The streaming tests keep one object across several messages
 * and so depend on finalize putting it back to its starting state.
 */
#include "CryptoTestSupport.hpp"

#include "platform/crypto/HmacSha256.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

using namespace cryptotest;

// The digest is compared as a string with the output of toHex, so it has to be written in the same
// lower-case form, 64 digits for 32 bytes.
struct DigestVector {
    const char* name;
    Bytes message;
    std::string digest;
};

// Append new rows at the end: the streaming test takes row 0 as "abc", row 1 as the empty message
// and row 2 as the 56-byte one.
const std::vector<DigestVector>& sha256Vectors() {
    static const std::vector<DigestVector> vectors = {
        {"abc", bytesOf("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"empty", {}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"448-bit", bytesOf("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    };
    return vectors;
}

TEST(Sha256Test, KnownAnswers) {
    for (const auto& vector : sha256Vectors()) {
        SCOPED_TRACE(vector.name);
        EXPECT_EQ(toHex(Sha256::hash(vector.message)), vector.digest);
    }
}

// The message has 56 bytes, so split runs from 0 to 56 and both ends feed one empty piece. 56
// bytes plus the 0x80 marker and the 8-byte length make 65, one more than a 64-byte block, so the
// padding spills into a second block.
TEST(Sha256Test, IncrementalHashingMatchesOneShotAtEverySplitAndStartsOverAfterFinalize) {
    const DigestVector& vector = sha256Vectors()[2];
    const std::span<const std::uint8_t> message(vector.message);
    // Declared outside the loop on purpose: each round after the first starts from whatever
    // finalize left behind.
    Sha256 hasher;
    for (std::size_t split = 0; split <= message.size(); ++split) {
        hasher.update(message.first(split));
        hasher.update(message.subspan(split));
        ASSERT_EQ(toHex(hasher.finalize()), vector.digest) << "split at " << split;
    }
    hasher.update(bytesOf("abc"));
    EXPECT_EQ(toHex(hasher.finalize()), sha256Vectors()[0].digest);
    // No update came before this call, so the result must be the digest of the empty message and
    // not that of "abc" again.
    EXPECT_EQ(toHex(hasher.finalize()), sha256Vectors()[1].digest);
}

// Key and data are raw bytes, while mac is hex text that may stop before the full 64 digits.
struct HmacVector {
    const char* name;
    Bytes key;
    Bytes data;
    std::string mac; // a prefix of the full code where the vector is truncated
};

const std::vector<HmacVector>& rfc4231Vectors() {
    static const std::vector<HmacVector> vectors = {
        {"case 1", repeated(0x0b, 20), bytesOf("Hi There"),
         "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"case 2", bytesOf("Jefe"), bytesOf("what do ya want for nothing?"),
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {"case 3", repeated(0xaa, 20), repeated(0xdd, 50),
         "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {"case 4", fromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), repeated(0xcd, 50),
         "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {"case 5 (truncated to 128 bits)", repeated(0x0c, 20), bytesOf("Test With Truncation"),
         "a3b6167473100ee06e0c796c2955552b"},
        {"case 6", repeated(0xaa, 131), bytesOf("Test Using Larger Than Block-Size Key - Hash Key First"),
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {"case 7", repeated(0xaa, 131),
         bytesOf("This is a test using a larger than block-size key and a larger than block-size data. The key "
                 "needs to be hashed before being used by the HMAC algorithm."),
         "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    return vectors;
}

TEST(HmacSha256Test, Rfc4231KnownAnswers) {
    for (const auto& vector : rfc4231Vectors()) {
        SCOPED_TRACE(vector.name);
        const std::string oneShot = toHex(HmacSha256::authenticationCode(vector.data, vector.key));
        // Only as many digits as the vector has are compared. Case 5 gives 32 digits, so the first
        // 16 of the 32 bytes are checked.
        EXPECT_EQ(oneShot.substr(0, vector.mac.size()), vector.mac);

        HmacSha256 incremental(vector.key);
        const std::span<const std::uint8_t> data(vector.data);
        // Cutting at a third gives uneven pieces: the 8 bytes of "Hi There" go in as 2 and 6.
        incremental.update(data.first(data.size() / 3));
        incremental.update(data.subspan(data.size() / 3));
        // Compared with the one-shot code and not with vector.mac, so that the truncated case is
        // checked over its full length too.
        EXPECT_EQ(toHex(incremental.finalize()), oneShot);
    }
}

// The first finalize must drop the earlier message but keep the key; if either went wrong, the
// second code would not be that of case 2.
TEST(HmacSha256Test, FinalizeStartsOverWithTheSameKey) {
    const HmacVector& vector = rfc4231Vectors()[1];
    HmacSha256 hmac(vector.key);
    hmac.update(bytesOf("something else first"));
    hmac.finalize();
    hmac.update(vector.data);
    EXPECT_EQ(toHex(hmac.finalize()), vector.mac);
}

TEST(HmacSha256Test, ValidationAcceptsOnlyTheExactFullCode) {
    const HmacVector& vector = rfc4231Vectors()[0];
    const Bytes mac = fromHex(vector.mac);
    EXPECT_TRUE(HmacSha256::isValidAuthenticationCode(mac, vector.data, vector.key));

    Bytes flipped = mac;
    // Changes one bit in the last of the 32 bytes, which a comparison that stops early would miss.
    flipped[31] ^= 0x80;
    Bytes otherData = vector.data;
    otherData[0] ^= 0x01;
    // One more 0x0b than the 20-byte key of case 1. HMAC pads short keys with zeros, so the extra
    // non-zero byte makes a different key.
    const Bytes otherKey = repeated(0x0b, 21);
    EXPECT_FALSE(HmacSha256::isValidAuthenticationCode(flipped, vector.data, vector.key));
    EXPECT_FALSE(HmacSha256::isValidAuthenticationCode(mac, otherData, vector.key));
    EXPECT_FALSE(HmacSha256::isValidAuthenticationCode(mac, vector.data, otherKey));
    // The 16 bytes are a correct prefix, yet must be refused: a shortened code does not count as a
    // match.
    EXPECT_FALSE(HmacSha256::isValidAuthenticationCode(std::span(mac).first(16), vector.data, vector.key));
    // An empty code must fail as well, although a comparison over zero bytes would find no
    // difference.
    EXPECT_FALSE(HmacSha256::isValidAuthenticationCode({}, vector.data, vector.key));
}

TEST(HmacSha256Test, SymmetricKeyAndRawKeyAgree) {
    const SymmetricKey key = SymmetricKey::random();
    // The bytes are copied inside the callback, so raw owns its data and does not rely on the span
    // afterwards.
    const Bytes raw = key.withUnsafeBytes([](std::span<const std::uint8_t> b) { return Bytes(b.begin(), b.end()); });
    const Bytes data = bytesOf("frame");
    const auto mac = HmacSha256::authenticationCode(data, key);
    EXPECT_EQ(mac, HmacSha256::authenticationCode(data, raw));
    EXPECT_TRUE(HmacSha256::isValidAuthenticationCode(mac, data, key));
}

TEST(HmacSha256Test, EmptyKeyAndEmptyMessageAreValidInputs) {
    // HMAC-SHA256("", "") — a well-known value.
    EXPECT_EQ(toHex(HmacSha256::authenticationCode({}, std::span<const std::uint8_t>{})),
              "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad");
}

} // namespace
} // namespace velmora
