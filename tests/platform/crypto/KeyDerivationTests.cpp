/*
 * Checks HKDF and PBKDF2 against published vectors, against each other's building blocks and at
 * the limits of their parameters. For HKDF the one-call derive is held to the result of extract
 * followed by expand, and extract to a plain HMAC. Refused parameters must surface as CryptoError,
 * in most places with the invalidParameter code. One test runs derivations on several threads at
 * once and gathers the outcome in an atomic counter that is read after the threads are joined.
 */
#include "CryptoTestSupport.hpp"

#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/crypto/Pbkdf2.hpp"
#include "platform/crypto/SymmetricKey.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using namespace cryptotest;

// Counts upwards from first, one step per byte: range(0xf0, 10) is f0 to f9. The longest run from
// a high start, range(0xb0, 80), ends exactly at ff; a longer one would wrap to 00.
Bytes range(std::uint8_t first, std::size_t count) {
    Bytes bytes(count);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// The length is in bytes and the expected values are in hex, so okm has twice as many digits as
// length says: 84 for 42.
struct HkdfVector {
    const char* name;
    Bytes ikm;
    Bytes salt;
    Bytes info;
    std::size_t length;
    std::string prk;
    std::string okm;
};

// Row 0 also feeds the prefix and range tests, which rely on its okm being longer than 32 bytes.
const std::vector<HkdfVector>& rfc5869Vectors() {
    static const std::vector<HkdfVector> vectors = {
        {"case 1", repeated(0x0b, 22), range(0x00, 13), range(0xf0, 10), 42,
         "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
         "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf34007208d5b887185865"},
        {"case 2 (long inputs)", range(0x00, 80), range(0x60, 80), range(0xb0, 80), 82,
         "06a6b88c5853361a06104c9ceb35b45cef760014904671014a193f40c15fc244",
         "b11e398dc80327a1c8e7f78c596a49344f012eda2d4efad8a050cc4c19afa97c59045a99cac7827271cb41c65e590e09da3275600c2f"
         "09b8367793a9aca3db71cc30c58179ec3e87c14c01d5c1f3434f1d87"},
        {"case 3 (empty salt and info)", repeated(0x0b, 22), {}, {}, 42,
         "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
         "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d9d201395faa4b61a96c8"},
    };
    return vectors;
}

TEST(HkdfTest, Rfc5869KnownAnswers) {
    for (const auto& vector : rfc5869Vectors()) {
        SCOPED_TRACE(vector.name);
        const SecureBytes prk = Hkdf::extract(vector.ikm, vector.salt);
        EXPECT_EQ(toHex(prk), vector.prk);
        // Expands the prk computed just above, so a wrong extract shows up here too; the next line
        // reaches the same okm in a single call.
        EXPECT_EQ(toHex(Hkdf::expand(prk, vector.info, vector.length)), vector.okm);
        EXPECT_EQ(toHex(Hkdf::derive(vector.ikm, vector.salt, vector.info, vector.length)), vector.okm);
    }
}

// HKDF output is a chain of 32-byte hashes cut to length, so asking for less must not change the
// bytes that remain. One byte is 2 hex digits and 32 bytes are 64, the whole first hash.
TEST(HkdfTest, ShorterOutputIsAPrefixOfLongerOutput) {
    const HkdfVector& vector = rfc5869Vectors()[0];
    EXPECT_EQ(toHex(Hkdf::derive(vector.ikm, vector.salt, vector.info, 1)), vector.okm.substr(0, 2));
    EXPECT_EQ(toHex(Hkdf::derive(vector.ikm, vector.salt, vector.info, 32)), vector.okm.substr(0, 64));
}

TEST(HkdfTest, EmptyInputKeyMaterialIsExtractedLikeAnyOther) {
    // PRK = HMAC(salt, IKM) by definition.
    const Bytes salt = range(0x00, 13);
    // The salt is the HMAC key and the key material is the message, so the empty argument comes
    // first here, the reverse of what the roles suggest.
    const auto expected = HmacSha256::authenticationCode({}, salt);
    EXPECT_EQ(toHex(Hkdf::extract({}, salt)), toHex(expected));
}

TEST(HkdfTest, OutputLengthOutsideTheHkdfRangeIsRefused) {
    const HkdfVector& vector = rfc5869Vectors()[0];
    // The block counter of HKDF is a single byte that starts at 1, which allows 255 hashes of 32
    // bytes: 255 * 32 = 8160.
    EXPECT_EQ(Hkdf::derive(vector.ikm, vector.salt, vector.info, Hkdf::maximumOutputLength).size(), 8160u);
    // The lengths just outside the range on either side: 0 and 8161.
    for (std::size_t length : {std::size_t{0}, Hkdf::maximumOutputLength + 1}) {
        SCOPED_TRACE(length);
        try {
            Hkdf::derive(vector.ikm, vector.salt, vector.info, length);
            // Reached only when derive did not throw.
            ADD_FAILURE() << "derive accepted";
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.code(), CryptoError::Code::invalidParameter);
        }
        EXPECT_THROW(Hkdf::expand(fromHex(vector.prk), vector.info, length), CryptoError);
    }
}

// Each thread derives with a context of its own that outlives the call: no
// derivation may see another's key, salt or state, on its own thread or any other.
TEST(HkdfTest, InterleavedDerivationsOnManyThreadsKeepTheKnownAnswers) {
    // Filling the table before the threads start means that they share finished, read-only data.
    const auto& vectors = rfc5869Vectors();
    std::atomic<int> mismatches = 0;
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (std::size_t round = 0; round < 200; ++round) {
                // The offset t makes the threads work on different vectors at the same time:
                // thread 1 goes through cases 2, 3, 1, 2 and so on. Each thread also changes key,
                // salt and length from one round to the next, so leftovers of the previous round
                // would show.
                const HkdfVector& vector = vectors[(t + round) % vectors.size()];
                const bool agrees = toHex(Hkdf::extract(vector.ikm, vector.salt)) == vector.prk &&
                                    toHex(Hkdf::expand(fromHex(vector.prk), vector.info, vector.length)) == vector.okm &&
                                    toHex(Hkdf::derive(vector.ikm, vector.salt, vector.info, vector.length)) == vector.okm;
                // Threads only count failures; the assertion is made once, on the main thread.
                if (!agrees) ++mismatches;
            }
        });
    }
    // Joining has to come before the read of mismatches and before the locals captured by
    // reference go out of scope.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// Short derivations (salt up to a block, input key up to 55 bytes, info up to
// 54, one hash of output) take a shorter road than extract and expand; on both
// sides of each limit the result is the one the two steps give.
TEST(HkdfTest, DeriveAgreesWithExtractThenExpandOnEitherSideOfTheShortDerivationLimits) {
    // HMAC uses a key of up to 64 bytes as it stands and hashes a longer one first, so 64 and 65
    // take different paths.
    for (const std::size_t saltSize : {0, 13, 32, 64, 65}) {
        // A final SHA-256 block has room for 55 message bytes, since 55 + 1 marker byte + 8 length
        // bytes = 64. With 56 a further block is needed.
        for (const std::size_t ikmSize : {0, 32, 55, 56}) {
            // Expand appends a one-byte counter to info, so the limit is one lower than for the
            // key material: 54 + 1 = 55.
            for (const std::size_t infoSize : {0, 28, 54, 55}) {
                // 32 is one full hash; 33 needs a second round, which also takes the first hash as
                // input.
                for (const std::size_t length : {1, 16, 32, 33}) {
                    // The three starting values keep the inputs free of shared bytes even at their
                    // largest sizes, so mixing up two arguments changes the result.
                    const Bytes salt = range(0x10, saltSize);
                    const Bytes ikm = range(0x80, ikmSize);
                    const Bytes info = range(0xc0, infoSize);
                    const std::string expected = toHex(Hkdf::expand(Hkdf::extract(ikm, salt), info, length));
                    EXPECT_EQ(toHex(Hkdf::derive(ikm, salt, info, length)), expected)
                        << "salt " << saltSize << ", ikm " << ikmSize << ", info " << infoSize << ", length " << length;
                }
            }
        }
    }
}

// Without a length deriveKey gives 32 bytes, hence 256 bits.
TEST(HkdfTest, DeriveKeyMatchesDeriveOnTheKeyBytes) {
    const Bytes raw = range(0x20, 32);
    const SymmetricKey master(raw);
    const Bytes salt = range(0x00, 32);
    const Bytes info = bytesOf("velmora.test.derive.v1");
    const SymmetricKey derived = Hkdf::deriveKey(master, salt, info);
    EXPECT_EQ(derived.bitCount(), 256u);
    EXPECT_TRUE(derived == SymmetricKey(Hkdf::derive(raw, salt, info, 32)));
    EXPECT_EQ(Hkdf::deriveKey(master, salt, info, 16).bitCount(), 128u);
    // 20 bytes is a length HKDF itself can deliver, but 160 bits is no AES key size, so the
    // refusal concerns the key and not the derivation.
    EXPECT_THROW(Hkdf::deriveKey(master, salt, info, 20), CryptoError);
}

// Password and salt are the same for each vector and stand in the test itself.
struct Pbkdf2Vector {
    Pbkdf2::PseudoRandomFunction function;
    std::uint32_t rounds;
    std::size_t length;
    std::string output;
};

TEST(Pbkdf2Test, PublishedPasswordSaltVectors) {
    using enum Pbkdf2::PseudoRandomFunction;
    const std::vector<Pbkdf2Vector> vectors = {
        {hmacSha512, 1, 64,
         "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252c02d470a285a0501bad999bfe943c08f050235d7d68b1da"
         "55e63f73b60a57fce"},
        {hmacSha512, 2, 64,
         "e1d9c16aa681708a45f5c7c4e215ceb66e011a2e9f0040713f18aefdb866d53cf76cab2868a39b9f7840edce4fef5a82be67335c77a6068"
         "e04112754f27ccf4e"},
        {hmacSha512, 4096, 64,
         "d197b1b33db0143e018b12f3d1d1479e6cdebdcc97c5c0f87f6902e072f457b5143f30602641b3d55cd335988cb36b84376060ecd532e03"
         "9b742a239434af2d5"},
        {hmacSha256, 1, 32, "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {hmacSha256, 2, 32, "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {hmacSha256, 4096, 32, "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
    };
    for (const auto& vector : vectors) {
        // The vectors have no names, so the expected output identifies the failing one.
        SCOPED_TRACE(vector.output);
        EXPECT_EQ(toHex(Pbkdf2::derive(vector.function, bytesOf("password"), bytesOf("salt"), vector.rounds,
                                       vector.length)),
                  vector.output);
    }
    // A shorter output is the prefix of the longer one.
    EXPECT_EQ(toHex(Pbkdf2::derive(hmacSha512, bytesOf("password"), bytesOf("salt"), 1, 32)),
              vectors[0].output.substr(0, 64));
}

TEST(Pbkdf2Test, ZeroRoundsOrZeroLengthIsRefused) {
    using enum Pbkdf2::PseudoRandomFunction;
    // Only the first pair spells out its type; the other two are converted to it. Beyond the two
    // zero cases, 0x80000000 is 2147483648, one more than a signed 32-bit integer holds, and must
    // be refused in the same way.
    for (auto [rounds, length] : {std::pair<std::uint32_t, std::size_t>{0, 32}, {1, 0}, {0x80000000u, 32}}) {
        SCOPED_TRACE(rounds);
        try {
            Pbkdf2::derive(hmacSha512, bytesOf("password"), bytesOf("salt"), rounds, length);
            ADD_FAILURE() << "derive accepted";
        } catch (const CryptoError& error) {
            EXPECT_EQ(error.code(), CryptoError::Code::invalidParameter);
        }
    }
}

// With an empty salt the HMAC message is just the four-byte block number 00000001. One round and
// 32 bytes of output mean a single HMAC with nothing to combine, so the key must equal it exactly.
TEST(Pbkdf2Test, EmptyPasswordAndSaltAreAccepted) {
    const SecureBytes key =
        Pbkdf2::derive(Pbkdf2::PseudoRandomFunction::hmacSha256, {}, {}, 1, 32);
    // PBKDF2 with one round is HMAC(password, salt ‖ INT(1)).
    const auto expected = HmacSha256::authenticationCode(fromHex("00000001"), std::span<const std::uint8_t>{});
    EXPECT_EQ(toHex(key), toHex(expected));
}

} // namespace
} // namespace velmora
