/*
 * Checks the calculations behind device pairing: the six-digit code, the transcript that both
 * sides hash, and the frame key and short digest derived from it. A transcript joins the label,
 * the code and both parties; deriveMaterial() combines it with the key agreement, and finalize()
 * does both steps and adds the peer's id. Known vectors pin the exact bytes, and calls made from
 * each side in turn show that both arrive at the same values. The helpers rebuild the byte layout
 * on their own, so an error in the production encoding cannot hide in the expected value.
 */
#include "app/sync/MultipeerPairing.hpp"
#include "platform/crypto/CryptoError.hpp"
#include "platform/crypto/Sha256.hpp"
#include "platform/foundation/Hex.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Coordinator = MultipeerPairingCoordinator;
using Party = Coordinator::Party;

// Reads two digits a time, so "77" becomes 7 * 16 + 7 = 119. An odd digit at the end is dropped
// without an error, and an empty text gives no bytes.
Bytes cryptoTestHex(std::string_view hex) {
    Bytes out;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        out.push_back(static_cast<std::uint8_t>(hexDigitValue(hex[index]) * 16 + hexDigitValue(hex[index + 1])));
    }
    return out;
}

// Four length bytes, highest first, then the content: "042917" becomes 00 00 00 06 and its six
// characters. Only the last length byte is filled in, so the text must be shorter than 256 bytes.
Bytes cryptoTestLp(std::string_view text) {
    Bytes out{0, 0, 0, static_cast<std::uint8_t>(text.size())};
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Fills in two length bytes, so it is right up to 65,535 bytes, far more than an encoded party
// needs.
Bytes cryptoTestLp(const Bytes& bytes) {
    Bytes out{0, 0, static_cast<std::uint8_t>(bytes.size() >> 8), static_cast<std::uint8_t>(bytes.size())};
    out.insert(out.end(), bytes.begin(), bytes.end());
    return out;
}

// Counts upward from the first value and wraps from 255 to 0. The two salts below, 0x00 to 0x0f
// and 0x10 to 0x1f, share no byte, so a swap of the two sides would show.
Bytes cryptoTestRange(std::uint8_t from, std::size_t count) {
    Bytes out(count);
    for (std::size_t index = 0; index < count; ++index) out[index] = static_cast<std::uint8_t>(from + index);
    return out;
}

// Fixed inputs whose outputs were worked out independently of this code base
// (X25519 and RFC 5869 HKDF in another implementation).
struct PairingVector {
    X25519::PrivateKey advertiserKey = X25519::PrivateKey::fromRawRepresentation(
        cryptoTestHex("77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a"));
    X25519::PrivateKey browserKey = X25519::PrivateKey::fromRawRepresentation(
        cryptoTestHex("5dab087e624a8a4b79e17f8b83800ee66f3b1292618b6fd1c2f8be27ff88e0eb"));
    std::string code = "042917";
    // The parties are initialised from the two keys, and members are initialised in the order of
    // declaration, so the keys must stay above them.
    Party advertiser{Coordinator::publicKeyData(advertiserKey), cryptoTestRange(0x00, 16), "advertiser-host"};
    Party browser{Coordinator::publicKeyData(browserKey), cryptoTestRange(0x10, 16), "browser-host"};
};

// Both sides must use the same values or they cannot pair: the transcript label, for example, is
// itself part of the hashed bytes, so two builds with different labels would get different keys
// and digests.
TEST(MultipeerPairingCoordinatorTest, LabelsAndConstantsArePinned) {
    EXPECT_EQ(Coordinator::transcriptLabel, "velmora.pairing.transcript.v2");
    EXPECT_EQ(Coordinator::frameKeyLabel, "velmora.pairing.frame-key.v2");
    EXPECT_EQ(Coordinator::sasLabel, "velmora.pairing.sas.v2");
    EXPECT_EQ(Coordinator::protocolVersion, 2);
    EXPECT_EQ(Coordinator::sasDigestLength, 6);
    EXPECT_EQ(Coordinator::sessionSecretLength, 32);
    EXPECT_EQ(Coordinator::saltLength, 16);
    EXPECT_EQ(Coordinator::publicKeyLength, 32);
}

TEST(MultipeerPairingCoordinatorTest, PairingCodesAreSixDigitsWithLeadingZeros) {
    struct Case {
        std::uint32_t value;
        const char* code;
    };
    // The code is the value modulo 1,000,000, padded to six digits. So 1,000,042 leaves 42 and
    // gives "000042", and 0xFFFFFFFF, which is 4,294,967,295, gives "967295".
    const std::vector<Case> cases{
        {0, "000000"},         {99'999, "099999"},    {999'999, "999999"},
        {1'000'000, "000000"}, {1'000'042, "000042"}, {0xFFFFFFFFu, "967295"},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Coordinator::pairingCode(entry.value), entry.code) << entry.value;
    }
    std::set<std::string> drawn;
    for (int round = 0; round < 64; ++round) {
        const std::string code = Coordinator::generatePairingCode();
        EXPECT_TRUE(Coordinator::isValidPairingCode(code)) << code;
        drawn.insert(code);
    }
    // A single distinct code in 64 draws would mean a constant and not chance. A few repeats are
    // possible, so the test does not ask for 64 different codes.
    EXPECT_GT(drawn.size(), 1u) << "the code must come from the random source";
    EXPECT_EQ(Coordinator::generateSalt().size(), 16u);
    EXPECT_NE(Coordinator::generateSalt(), Coordinator::generateSalt());
}

TEST(MultipeerPairingCoordinatorTest, ValidPairingCodesAreExactlySixAsciiDigits) {
    // Leading zeros are valid and count towards the length, so a code has to be kept as text; as a
    // number, "042917" would lose a digit.
    for (const char* good : {"000000", "123456", "999999", "042917"}) {
        EXPECT_TRUE(Coordinator::isValidPairingCode(good)) << good;
    }
    // Six full-width digits, then six Arabic-Indic digits: digits, but not ASCII.
    for (const char* bad : {"", "12345", "1234567", "12345a", " 12345", "12 345", "１２３４５６", "٠١٢٣٤٥", "-12345"}) {
        EXPECT_FALSE(Coordinator::isValidPairingCode(bad)) << bad;
    }
}

TEST(MultipeerPairingCoordinatorTest, SasHexAndDigestComparison) {
    // Each byte gives two lower-case digits, so 0x0A keeps its leading zero and six bytes make
    // twelve characters.
    EXPECT_EQ(Coordinator::sasHex({0x0A, 0xFF, 0x00, 0x01, 0x9C, 0x30}), "0aff00019c30");
    EXPECT_EQ(Coordinator::sasHex({}), "");

    const Bytes digest{1, 2, 3, 4, 5, 6};
    struct Case {
        const char* name;
        Bytes a;
        Bytes b;
        bool equal;
    };
    // Different lengths compare as unequal, but two empty digests are equal. Equality alone
    // therefore does not show that a digest was received; its length has to be checked separately.
    const std::vector<Case> cases{
        {"same", digest, digest, true},
        {"both empty", {}, {}, true},
        {"prefix of other length", digest, {1, 2, 3, 4, 5}, false},
        {"last byte differs", digest, {1, 2, 3, 4, 5, 7}, false},
        {"first byte differs", digest, {0, 2, 3, 4, 5, 6}, false},
        {"empty against six", {}, digest, false},
    };
    for (const auto& entry : cases) {
        EXPECT_EQ(Coordinator::sasDigestsEqual(entry.a, entry.b), entry.equal) << entry.name;
    }
}

TEST(MultipeerPairingCoordinatorTest, PartyEncodingAndTranscriptHaveTheFixedLayout) {
    const PairingVector vector;
    // Key, salt and device id follow each other, each behind its own length: 0x20 is 32, 0x10 is
    // 16 and 0x0f is the 15 characters of "advertiser-host". The lengths keep the borders clear,
    // so bytes cannot move from one field to the next without changing the encoding.
    EXPECT_EQ(lowerHex(vector.advertiser.encoded()), "00000020"
                                                     "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"
                                                     "00000010"
                                                     "000102030405060708090a0b0c0d0e0f"
                                                     "0000000f"
                                                     "616476657274697365722d686f7374");

    // The advertiser's key starts with 0x85, the browser's with 0xa8: the advertiser sorts first.
    Bytes expected = cryptoTestLp(std::string_view("velmora.pairing.transcript.v2"));
    const Bytes code = cryptoTestLp(std::string_view("042917"));
    expected.insert(expected.end(), code.begin(), code.end());
    // An encoded party gets one more length in front of it as a whole, on top of those of its
    // fields.
    for (const Party* party : {&vector.advertiser, &vector.browser}) {
        const Bytes encoded = cryptoTestLp(party->encoded());
        expected.insert(expected.end(), encoded.begin(), encoded.end());
    }
    const Bytes fromAdvertiser = Coordinator::transcript(vector.code, vector.advertiser, vector.browser);
    // Each side names itself first, so the arguments arrive in opposite order. Sorting by public
    // key is what gives both the same bytes.
    const Bytes fromBrowser = Coordinator::transcript(vector.code, vector.browser, vector.advertiser);
    EXPECT_EQ(fromAdvertiser, expected);
    EXPECT_EQ(fromBrowser, fromAdvertiser);
    // 4 + 29 for the label, 4 + 6 for the code, 4 + 75 for the advertiser and 4 + 72 for the
    // browser add up to 198.
    EXPECT_EQ(fromAdvertiser.size(), 198u);
    EXPECT_EQ(lowerHex(Sha256::hash(fromAdvertiser)),
              "cb553db07436e89ea68551facf8ffdab96b5107ec51a568b4983971bec5af347");
}

TEST(MultipeerPairingCoordinatorTest, TranscriptOrdersPartiesByUnsignedBytes) {
    // 0x80 is negative as a signed char: a signed comparison would put it first.
    const Party high{Bytes(32, 0x80), Bytes(16, 0), "x"};
    const Party low{Bytes(32, 0x01), Bytes(16, 0), "x"};
    const Bytes transcript = Coordinator::transcript("000000", high, low);
    // The lengths and contents up to the first party: 4 + 29 + 4 + 6 + 4 = 47. Four more bytes
    // hold the length of its key, so the key's first byte is at 51.
    const std::size_t firstPartyAt = 4 + Coordinator::transcriptLabel.size() + 4 + 6 + 4;
    ASSERT_GT(transcript.size(), firstPartyAt + 4);
    EXPECT_EQ(transcript[firstPartyAt + 4], 0x01);
    EXPECT_EQ(transcript, Coordinator::transcript("000000", low, high));
    // Identical parties: the order does not matter.
    EXPECT_EQ(Coordinator::transcript("000000", low, low).size(), transcript.size());
}

TEST(MultipeerPairingCoordinatorTest, DerivationMatchesTheVectorOnBothSides) {
    const PairingVector vector;
    const Bytes transcript = Coordinator::transcript(vector.code, vector.advertiser, vector.browser);
    // Each side joins its own private key with the other's public key. The agreement gives both
    // the same secret, and the shared transcript does the rest.
    const auto advertiserSide = Coordinator::deriveMaterial(vector.advertiserKey, vector.browser.publicKey, transcript);
    const auto browserSide = Coordinator::deriveMaterial(vector.browserKey, vector.advertiser.publicKey, transcript);
    EXPECT_EQ(lowerHex(advertiserSide.frameKey), "00e552454b4a8be94d6677e4d325bf537df06844e6f027dd5253d0dcb5e7070e");
    EXPECT_EQ(lowerHex(advertiserSide.sasDigest), "4c5cbb0fe477");
    EXPECT_EQ(advertiserSide, browserSide);

    const auto result =
        Coordinator::finalize("browser-peer", vector.code, vector.advertiserKey, vector.advertiser, vector.browser);
    EXPECT_EQ(result.peerID, "browser-peer");
    EXPECT_EQ(result.sessionSecret, advertiserSide.frameKey);
    EXPECT_EQ(result.sasDigest, advertiserSide.sasDigest);
    // The same pairing seen from the browser: key and parties change places, and the peer id is
    // the one thing in the result that differs.
    const auto mirrored =
        Coordinator::finalize("advertiser-peer", vector.code, vector.browserKey, vector.browser, vector.advertiser);
    EXPECT_EQ(mirrored.sessionSecret, result.sessionSecret);
    EXPECT_EQ(Coordinator::sasHex(mirrored.sasDigest), "4c5cbb0fe477");
}

TEST(MultipeerPairingCoordinatorTest, EveryInputChangesBothOutputs) {
    const PairingVector base;
    const auto reference = Coordinator::finalize("p", base.code, base.advertiserKey, base.advertiser, base.browser);
    struct Case {
        const char* name;
        void (*change)(PairingVector&);
    };
    // The keys stay as they are in each case, so the secret from the key agreement is the same
    // throughout. A changed result can only come from the transcript, which shows that the code,
    // salts and ids are really bound into both outputs.
    const std::vector<Case> cases{
        {"one digit of the code", [](PairingVector& v) { v.code = "042918"; }},
        {"one bit of the advertiser's salt", [](PairingVector& v) { v.advertiser.salt[15] ^= 0x01; }},
        {"one bit of the browser's salt", [](PairingVector& v) { v.browser.salt[0] ^= 0x80; }},
        {"one character of the advertiser's id", [](PairingVector& v) { v.advertiser.deviceID[0] = 'A'; }},
        {"one character of the browser's id", [](PairingVector& v) { v.browser.deviceID.back() = 'T'; }},
    };
    for (const auto& entry : cases) {
        PairingVector changed;
        entry.change(changed);
        const auto result =
            Coordinator::finalize("p", changed.code, changed.advertiserKey, changed.advertiser, changed.browser);
        EXPECT_NE(result.sessionSecret, reference.sessionSecret) << entry.name;
        EXPECT_NE(result.sasDigest, reference.sasDigest) << entry.name;
    }
}

TEST(MultipeerPairingCoordinatorTest, MalformedRemoteKeysAreRefused) {
    const PairingVector vector;
    const Bytes transcript = Coordinator::transcript(vector.code, vector.advertiser, vector.browser);
    // Nothing, one byte too few and one too many around the required 32. The length is refused
    // with the coordinator's own error type, which lets a caller tell it from an error of the
    // crypto layer.
    for (std::size_t length : {0u, 31u, 33u}) {
        EXPECT_THROW(Coordinator::deriveMaterial(vector.advertiserKey, Bytes(length, 7), transcript),
                     Coordinator::KeyAgreementFailure)
            << length;
    }
    EXPECT_TRUE(Coordinator::KeyAgreementFailure::malformedRemotePublicKey() ==
                Coordinator::KeyAgreementFailure::malformedRemotePublicKey());
    // A low-order point is refused by the key agreement itself, and that error passes unchanged.
    EXPECT_THROW(Coordinator::deriveMaterial(vector.advertiserKey, Bytes(32, 0), transcript), CryptoError);
}

} // namespace
} // namespace velmora
