/*
 * Tests the handling of secrets in memory, along with key sizes, comparison, random bytes and
 * error descriptions. The wipe tests hook an observer into SecureBytes that records the address,
 * size and content of blocks as they are released; a test notes the address of a buffer while it
 * is alive and looks it up later. That record is one static list, emptied before each fixture
 * test, and the earlier observer is put back afterwards. The remaining tests need no fixture.
 */
#include "CryptoTestSupport.hpp"

#include "platform/crypto/ConstantTime.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <gtest/gtest.h>

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace velmora {
namespace {

using namespace cryptotest;

// The address serves only to recognise the block. It must not be read through later, as the
// storage may be gone by then.
struct WipedBlock {
    const std::uint8_t* address;
    std::size_t size;
    bool allZero;
};

// The observer receives just a pointer and a size, so it has to find the list through a static and
// not through the fixture.
std::vector<WipedBlock>& wipedBlocks() {
    static std::vector<WipedBlock> blocks;
    return blocks;
}

// The content is examined here, during the callback, because this is the moment when the block is
// known to be readable. Only the verdict is kept.
void recordWipe(const std::uint8_t* data, std::size_t size) {
    wipedBlocks().push_back({data, size, std::all_of(data, data + size, [](std::uint8_t b) { return b == 0; })});
}

// Watches every block SecureBytes lets go of while the fixture is alive.
class SecureStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Emptied before the observer goes in, so that records of an earlier test cannot match an
        // address the allocator hands out again.
        wipedBlocks().clear();
        previous_ = SecureBytes::setWipeObserver(recordWipe);
    }
    void TearDown() override { SecureBytes::setWipeObserver(previous_); }

    // Returns a copy of the first record with this address, or nullopt if there is none. Being a
    // copy, it stays valid when later wipes make the vector grow.
    static std::optional<WipedBlock> wipeOf(const std::uint8_t* address) {
        for (const WipedBlock& block : wipedBlocks()) {
            if (block.address == address) return block;
        }
        return std::nullopt;
    }

private:
    SecureBytes::WipeObserver previous_ = nullptr;
};

TEST(SecureZeroTest, ZeroesExactlyTheGivenRange) {
    std::uint8_t buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    secureZero(buffer + 2, 4);
    // Offsets 2 to 5 become zero; 01 02 before and 07 08 after them must survive.
    EXPECT_EQ(toHex(buffer), "0102000000000708");
    // A null pointer is allowed when the length is zero, and a zero length must leave a real
    // buffer untouched.
    secureZero(nullptr, 0);
    secureZero(buffer, 0);
    EXPECT_EQ(buffer[0], 1);
}

TEST_F(SecureStorageTest, BytesAreWipedWhenDestroyedReassignedAndCleared) {
    const Bytes secret = fromHex("00112233445566778899aabbccddeeff");
    const std::uint8_t* destroyedAddress;
    {
        // The inner block ends the lifetime of the object before its address is looked up.
        SecureBytes bytes(secret);
        destroyedAddress = bytes.data();
    }
    auto destroyed = wipeOf(destroyedAddress);
    ASSERT_TRUE(destroyed.has_value());
    EXPECT_TRUE(destroyed->allZero);
    // At least the size of the secret and not exactly it, since the storage may be larger than its
    // content.
    EXPECT_GE(destroyed->size, secret.size());

    SecureBytes copyTarget(secret);
    const std::uint8_t* copiedOver = copyTarget.data();
    const SecureBytes shorter(fromHex("0102"));
    // The new content is 2 bytes and the old one 16. Writing over the start of the old block would
    // leave 14 secret bytes behind, so the test demands a wipe of at least the full 16.
    copyTarget = shorter;
    auto afterCopy = wipeOf(copiedOver);
    ASSERT_TRUE(afterCopy.has_value());
    EXPECT_TRUE(afterCopy->allZero);
    EXPECT_GE(afterCopy->size, secret.size());
    EXPECT_EQ(toHex(copyTarget), "0102");

    SecureBytes moveTarget(secret);
    const std::uint8_t* movedOver = moveTarget.data();
    // Move assignment gives up the old block of the target, which has to be wiped just as in a
    // copy.
    moveTarget = SecureBytes(fromHex("03"));
    ASSERT_TRUE(wipeOf(movedOver).has_value());
    EXPECT_TRUE(wipeOf(movedOver)->allZero);
    EXPECT_EQ(toHex(moveTarget), "03");

    SecureBytes cleared(secret);
    const std::uint8_t* clearedAddress = cleared.data();
    cleared.clear();
    EXPECT_TRUE(cleared.empty());
    ASSERT_TRUE(wipeOf(clearedAddress).has_value());
    EXPECT_TRUE(wipeOf(clearedAddress)->allZero);
    // Clearing an already empty buffer must be harmless.
    cleared.clear();
    EXPECT_TRUE(cleared.empty());
}

TEST_F(SecureStorageTest, MovedFromBufferHandsOverItsStorageWithoutACopy) {
    SecureBytes source(fromHex("a0a1a2a3"));
    const std::uint8_t* address = source.data();
    SecureBytes target(std::move(source));
    // The same address shows that the storage changed hands. No wipe may have been recorded, as
    // the block is still in use by target.
    EXPECT_EQ(target.data(), address);
    EXPECT_FALSE(wipeOf(address).has_value());
    EXPECT_EQ(toHex(target), "a0a1a2a3");
}

TEST_F(SecureStorageTest, SymmetricKeyStorageIsWipedOnDestruction) {
    const std::uint8_t* keyAddress;
    std::size_t keySize;
    {
        const SymmetricKey key = SymmetricKey::random();
        // Address and size are carried out of the callback for the later lookup; the bytes
        // themselves are not read again.
        key.withUnsafeBytes([&](std::span<const std::uint8_t> bytes) {
            keyAddress = bytes.data();
            keySize = bytes.size();
        });
        // The key is still alive at this point, so a record here would mean that it had lost its
        // storage too early.
        EXPECT_FALSE(wipeOf(keyAddress).has_value());
    }
    auto wiped = wipeOf(keyAddress);
    ASSERT_TRUE(wiped.has_value());
    EXPECT_TRUE(wiped->allZero);
    EXPECT_EQ(wiped->size, keySize);
}

TEST_F(SecureStorageTest, RejectedKeyBytesAreWipedToo) {
    SecureBytes tooShort(fromHex("0001020304"));
    const std::uint8_t* address = tooShort.data();
    // Five bytes are no valid key size. The variable tooShort is still in scope at the checks
    // below, so the wipe must come from the failed construction, which has to take over the
    // storage before it throws.
    EXPECT_THROW(SymmetricKey{std::move(tooShort)}, CryptoError);
    ASSERT_TRUE(wipeOf(address).has_value());
    EXPECT_TRUE(wipeOf(address)->allZero);
}

TEST(SymmetricKeyTest, AcceptsOnlyAesKeySizes) {
    for (std::size_t bits : {128, 192, 256}) {
        SCOPED_TRACE(bits);
        EXPECT_EQ(SymmetricKey::random(bits).bitCount(), bits);
        const SymmetricKey fromBytes(Bytes(bits / 8, 0x42));
        EXPECT_EQ(fromBytes.bitCount(), bits);
        EXPECT_EQ(fromBytes.byteCount(), bits / 8);
    }
    // Covers sizes below, between and above the valid ones, including 129, 255 and 257, which are
    // not whole bytes.
    for (std::size_t bits : {0, 8, 64, 120, 129, 255, 257, 384, 512}) {
        SCOPED_TRACE(bits);
        try {
            SymmetricKey::random(bits);
            ADD_FAILURE() << "random key accepted";
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.code(), CryptoError::Code::invalidKeySize);
        }
        // A byte array cannot express a partial byte: 129 / 8 is 16 and 257 / 8 is 32 in integer
        // division, both valid key lengths that would rightly be accepted.
        if (bits % 8 == 0) {
            try {
                SymmetricKey key{Bytes(bits / 8, 0x42)};
                ADD_FAILURE() << "key bytes accepted";
            } catch (const CryptoError& error) {
                EXPECT_EQ(error.code(), CryptoError::Code::invalidKeySize);
            }
        }
    }
}

TEST(SymmetricKeyTest, KeepsItsBytesAndComparesByValue) {
    const Bytes raw = fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const SymmetricKey key(raw);
    EXPECT_EQ(key.withUnsafeBytes([](std::span<const std::uint8_t> b) { return toHex(b); }),
              toHex(raw));

    const SymmetricKey same(raw);
    Bytes flipped = raw;
    flipped.back() ^= 0x01;
    const SymmetricKey differentLastBit(flipped);
    // The first 16 bytes agree with the longer key, so equality has to take the length into
    // account.
    const SymmetricKey shorterPrefix(std::span<const std::uint8_t>(raw).first(16));
    EXPECT_TRUE(key == same);
    EXPECT_FALSE(key == differentLastBit);
    EXPECT_FALSE(key == shorterPrefix);

    SymmetricKey copy = key;
    EXPECT_TRUE(copy == key);
    EXPECT_FALSE(SymmetricKey::random() == SymmetricKey::random());
}

TEST(ConstantTimeEqualsTest, ComparesContentAndLength) {
    const Bytes a = fromHex("0102030405");
    EXPECT_TRUE(constantTimeEquals(a, fromHex("0102030405")));
    // The differences sit in the last byte here and in the first byte on the next line, so both
    // ends must be looked at.
    EXPECT_FALSE(constantTimeEquals(a, fromHex("0102030406")));
    EXPECT_FALSE(constantTimeEquals(a, fromHex("8102030405")));
    EXPECT_FALSE(constantTimeEquals(a, fromHex("01020304")));
    EXPECT_FALSE(constantTimeEquals(a, {}));
    EXPECT_TRUE(constantTimeEquals({}, {}));
}

TEST(RandomTest, DeliversTheRequestedNumberOfUnpredictableBytes) {
    EXPECT_TRUE(Random::bytes(0).empty());
    const Bytes first = Random::bytes(32);
    const Bytes second = Random::bytes(32);
    EXPECT_EQ(first.size(), 32u);
    // Two honest draws of 32 bytes coincide with a chance of 1 in 2^256, so a failure points to a
    // broken source and not to bad luck. The same holds for the comparison with zeros.
    EXPECT_NE(first, second);
    EXPECT_NE(first, Bytes(32, 0));
}

TEST(CryptoErrorTest, EveryCaseHasItsOwnDescription) {
    // Position 5 must remain the invalidParameter entry, as the last check looks for its text
    // there. Note that openSslFailure pairs with the code internalFailure.
    const std::vector<std::pair<CryptoError, CryptoError::Code>> cases = {
        {CryptoError::invalidKeySize(), CryptoError::Code::invalidKeySize},
        {CryptoError::invalidNonce(), CryptoError::Code::invalidNonce},
        {CryptoError::authenticationFailure(), CryptoError::Code::authenticationFailure},
        {CryptoError::invalidPublicKey(), CryptoError::Code::invalidPublicKey},
        {CryptoError::invalidSignatureEncoding(), CryptoError::Code::invalidSignatureEncoding},
        {CryptoError::invalidParameter("rounds must be at least 1"), CryptoError::Code::invalidParameter},
        {CryptoError::openSslFailure("test"), CryptoError::Code::internalFailure},
    };
    std::vector<std::string> descriptions;
    for (const auto& [error, code] : cases) {
        EXPECT_EQ(error.code(), code);
        EXPECT_FALSE(std::string(error.what()).empty());
        descriptions.emplace_back(error.what());
    }
    // adjacent_find compares neighbours only, so equal texts must first be brought together by
    // sorting. Getting end back means that no two are the same.
    std::sort(descriptions.begin(), descriptions.end());
    EXPECT_EQ(std::adjacent_find(descriptions.begin(), descriptions.end()), descriptions.end());
    EXPECT_NE(std::string(cases[5].first.what()).find("rounds must be at least 1"), std::string::npos);
}

TEST(CryptoErrorTest, InternalFailureCarriesAndClearsOpenSslErrors) {
    // Make OpenSSL record a real error: an unknown digest name.
    EXPECT_EQ(EVP_MD_fetch(nullptr, "NO-SUCH-DIGEST", nullptr), nullptr);
    // Peeking leaves the error in the queue. Without a queued error the checks below would prove
    // nothing, so the test stops.
    ASSERT_NE(ERR_peek_error(), 0u);

    const CryptoError error = CryptoError::openSslFailure("digest lookup");
    const std::string description = error.what();
    EXPECT_EQ(error.code(), CryptoError::Code::internalFailure);
    EXPECT_NE(description.find("digest lookup"), std::string::npos);
    // This word comes from OpenSSL's own reason text and not from the argument, so it shows that
    // the queued error went into the description.
    EXPECT_NE(description.find("unsupported"), std::string::npos) << description;
    // Zero means an empty queue. An error left there could be taken for the cause of a later,
    // unrelated failure on this thread.
    EXPECT_EQ(ERR_peek_error(), 0u);
}

} // namespace
} // namespace velmora
