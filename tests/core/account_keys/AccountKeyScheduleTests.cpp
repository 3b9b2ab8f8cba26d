/*
 * Pins the account key schedule to fixed vectors and checks the stored forms of wrapped keys and
 * recovery keys. One chain runs through the constants: password and email give the password part,
 * secret and email give the secret part, their XOR is the version-2 master key, and auth hash and
 * KEK are derived from that. The schedule test feeds each derived value into the next step, so an
 * early mismatch also shows up further down. The wrap tests start from the KEK constant instead
 * and do not depend on the derivation. The helpers turn hex into keys and back, and turn a thrown
 * AccountCryptoError into a value that can be compared.
 */
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountKDFInfo.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/keys/PasswordKeys.hpp"
#include "platform/crypto/AesGcm.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Hex.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Computed outside this code base with Python: Argon2id from the cryptography
// package (m = 19456 KiB, t = 2, p = 1, 32 bytes), HKDF-SHA256 written out with
// hmac/hashlib (RFC 5869, an empty salt as 32 zero bytes), AES-GCM from the
// cryptography package.
constexpr const char* scheduleEmail = "alice.example+vault@example.com";
// Input of the password part, and through it of the later vectors except the secret part and the
// recovery KEK. A new password, secret or email means computing the dependent hex values again
// outside the code under test.
constexpr const char* schedulePassword = "correct horse battery staple";
constexpr const char* scheduleSecret = "23456789ABCDEFGHJKLMNPQRST";
// Version 1 derives its auth hash and KEK straight from this value. Version 2 uses it only as one
// side of the XOR.
constexpr const char* passwordPartHex = "96fedf522e34752d707d7a509829de278a3557d4b9015eb8263dfc3c29c32b1a";
constexpr const char* authHashV1Hex = "d02e950f24a2f190924bf00ecd0b6083669c898a02a31ab114ed8f52c24f1393";
constexpr const char* kekV1Hex = "46d9e28029434121dd82eaba3c87fc768b92d2557d5b550034c8fd73e309626e";
constexpr const char* secretPartHex = "964e14b343eeb09d224656981879d387a34d7e1aa552cfe23c916005d4a062fa";
// Byte-wise XOR of passwordPartHex and secretPartHex: 96 ^ 96 = 00, then f2 ^ 4d = bf, then a2 ^
// a1 = 03, and so on.
constexpr const char* masterKeyV2Hex = "00b8abba112b2505e8f29e677d2dccb7d8e109601fc80aca1e0dae9bb5142bce";
constexpr const char* authHashV2Hex = "3513c4eb02a846055276c73a81cd044090378a39ac2a6f063132fa4c20ad04c4";
constexpr const char* kekV2Hex = "45fe54c03f765fb04f28772f0a85cf1d91f68125578103e105716d8de20ca659";
// Recovery Key = bytes 00 01 … 1f.
constexpr const char* recoveryKEKHex = "9c6f2f2b914439a88bfd0a95aaf3f71a5a8696494ed1942f840ef896831219e9";
// Vault key = 32 × a5, sealed under kekV2 with nonce 00 01 … 0b, account id below, epoch 7.
constexpr const char* wrappedCiphertextHex = "1fb28a94a3b9b5925c8a7117564796f24a4def7124313302c81a637321c161af";
// The 16-byte GCM tag is kept apart from the ciphertext. The ciphertext is as long as the 32-byte
// vault key, since GCM adds no padding.
constexpr const char* wrappedTagHex = "65af6573b37df0069e4de6aafd6372cd";
constexpr const char* accountID = "0f8fad5b-d9cb-469f-a165-70867728950e";

// The key's bytes are read inside the callback and only the hex text leaves it, so no view of the
// key outlives the call.
std::string hexOf(const SymmetricKey& key) {
    return key.withUnsafeBytes([](std::span<const std::uint8_t> bytes) { return lowerHex(bytes); });
}

Bytes bytesFromHex(std::string_view hex) {
    Bytes bytes;
    // Takes two digits per byte, the high half first: "a5" gives 10 * 16 + 5 = 165. The i + 1
    // bound keeps hex[i + 1] in range, so an odd last digit is dropped. Digits are not checked
    // here; pass well-formed constants.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(hexDigitValue(hex[i]) * 16 + hexDigitValue(hex[i + 1])));
    }
    return bytes;
}

SymmetricKey keyFromHex(std::string_view hex) { return SymmetricKey(bytesFromHex(hex)); }

// The parentheses in Bytes(size, byte) ask for size copies of byte; braces would ask for a list of
// two elements.
SymmetricKey repeatedKey(std::uint8_t byte, std::size_t size = 32) { return SymmetricKey(Bytes(size, byte)); }

// A fixed nonce makes a wrap reproducible, which a comparison with a vector needs. It belongs in
// tests only, because GCM must not see one nonce twice under the same key with different data.
AesGcm::Nonce countingNonce() {
    Bytes bytes;
    for (std::uint8_t i = 0; i < 12; ++i) bytes.push_back(i);
    return AesGcm::Nonce(bytes);
}

// Returns a copy of the error so that kind and diagnostic can be compared after the call. Empty
// means the body returned normally; an exception of another type is not caught here and reaches
// the test runner.
std::optional<AccountCryptoError> errorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const AccountCryptoError& error) {
        return error;
    }
    return std::nullopt;
}

// The labels are compared with literals because a changed label changes what is derived from it,
// and a vault key wrapped under the old KEK would no longer open. They must also differ from each
// other: HKDF gives the same output for the same key and label, so two purposes sharing one would
// share a value.
TEST(AccountKeyScheduleTest, LabelsArePinnedAndDistinct) {
    const std::vector<std::string_view> labels{
        AccountKDFInfo::auth,
        AccountKDFInfo::wrap,
        AccountKDFInfo::recovery,
        AccountKDFInfo::authV2,
        AccountKDFInfo::wrapV2,
        AccountKDFInfo::secretKeyV2,
        AccountCrypto::possessionKeyLabel,
        AccountCrypto::deletionCancelPrefix,
        AccountCrypto::iCloudBackupOnPrefix,
        AccountCrypto::sessionReauthPrefix,
        AccountCrypto::passwordResetPrefix,
        AccountSecretKey::tagLabel,
    };
    const std::vector<std::string_view> expected{
        "velmora.account.auth.v1",
        "velmora.account.wrap.v1",
        "velmora.account.recovery.v1",
        "velmora.account.auth.v2",
        "velmora.account.wrap.v2",
        "velmora.account.secret-key.v2",
        "velmora.account.possession-key.v2",
        "velmora.account.deletion-cancel.v1",
        "velmora.account.icloud-backup-on.v1",
        "velmora.account.session-reauth.v1",
        "velmora.account.password-reset.v1",
        "velmora.account.secret-key-tag.v1",
    };
    EXPECT_EQ(labels, expected);
    // Starting j at i + 1 visits each pair once: 12 labels make 12 * 11 / 2 = 66 comparisons.
    for (std::size_t i = 0; i < labels.size(); ++i) {
        for (std::size_t j = i + 1; j < labels.size(); ++j) EXPECT_NE(labels[i], labels[j]);
    }
}

TEST(AccountKeyScheduleTest, VersionOneAndTwoSchedulesMatchTheVectors) {
    const Argon2idKDF kdf;
    // Argon2id runs once here; both schedules below continue from this one result.
    const SymmetricKey passwordPart = kdf.deriveMasterKey(schedulePassword, AccountKDFParams::forLogin(scheduleEmail));
    EXPECT_EQ(hexOf(passwordPart), passwordPartHex);
    // The text form has to be exactly the lower-case hex of deriveAuthHash, so both are held
    // against the same vector.
    EXPECT_EQ(AccountCrypto::authHashString(passwordPart), authHashV1Hex);
    EXPECT_EQ(lowerHex(AccountCrypto::deriveAuthHash(passwordPart)), authHashV1Hex);
    EXPECT_EQ(hexOf(AccountCrypto::deriveStretchedKEK(passwordPart)), kekV1Hex);

    // The address comes with blanks, capitals and a line break on purpose. secretPart has to
    // normalise it before use, or the same user typing the address differently would end up with
    // another master key.
    const SymmetricKey secretPart = AccountSecretKey::secretPart(scheduleSecret, "  ALICE.example+vault@example.com\n");
    EXPECT_EQ(hexOf(secretPart), secretPartHex);
    const SymmetricKey masterKey = AccountCrypto::masterKeyV2(passwordPart, secretPart);
    EXPECT_EQ(hexOf(masterKey), masterKeyV2Hex);
    EXPECT_EQ(AccountCrypto::authHashStringV2(masterKey), authHashV2Hex);
    EXPECT_EQ(hexOf(AccountCrypto::deriveStretchedKEKV2(masterKey)), kekV2Hex);

    // PasswordKeys picks the KEK label by version: below 2 the version-1 label.
    EXPECT_EQ(hexOf(PasswordKeys{AccountKDFParams::forLogin(scheduleEmail), passwordPart}.kek()), kekV1Hex);
    EXPECT_EQ(hexOf(PasswordKeys{AccountKDFParams::forLoginV2(scheduleEmail), masterKey}.kek()), kekV2Hex);
    // The choice of label is a threshold and not a match on 2: version 3 also gets the version-2
    // label and so the same KEK.
    AccountKDFParams versionThree = AccountKDFParams::forLoginV2(scheduleEmail);
    versionThree.version = 3;
    EXPECT_EQ(hexOf(PasswordKeys{versionThree, masterKey}.kek()), kekV2Hex);

    // The recovery KEK comes from the recovery key alone. Neither password, email nor secret
    // enters it, so it stays the same when those change.
    Bytes recoveryBytes;
    for (std::uint8_t i = 0; i < 32; ++i) recoveryBytes.push_back(i);
    EXPECT_EQ(hexOf(AccountCrypto::deriveRecoveryKEK(SymmetricKey(recoveryBytes))), recoveryKEKHex);
}

// The key is random, so the test checks properties instead of values: 32 bytes become 64 digits,
// and one key gives different hashes under the two version labels.
TEST(AccountKeyScheduleTest, AuthHashesAreLowerHexAndDifferByVersion) {
    const SymmetricKey key = AccountCrypto::generateVaultKey();
    const std::string v1 = AccountCrypto::authHashString(key);
    const std::string v2 = AccountCrypto::authHashStringV2(key);
    for (const std::string& hash : {v1, v2}) {
        EXPECT_EQ(hash.size(), 64u);
        // find_first_not_of returns npos only if no character lies outside the set, so a single
        // upper-case digit fails the check.
        EXPECT_EQ(hash.find_first_not_of("0123456789abcdef"), std::string::npos) << hash;
    }
    EXPECT_NE(v1, v2);
    EXPECT_NE(AccountCrypto::generateVaultKey(), AccountCrypto::generateRecoveryKey());
}

// The salt has to be equal for each accepted way of typing an address, or login would derive a
// different password part. Trimming touches the ends only; a blank inside makes another address.
TEST(AccountKeyScheduleTest, LoginSaltTrimsAndLowerCasesButKeepsInnerBlanks) {
    EXPECT_EQ(AccountCrypto::loginSalt("  Alice@Example.COM\n"), AccountCrypto::loginSalt("alice@example.com"));
    EXPECT_NE(AccountCrypto::loginSalt("alice @example.com"), AccountCrypto::loginSalt("alice@example.com"));
    // Unicode lower-casing, not ASCII only.
    EXPECT_EQ(AccountCrypto::loginSalt("\u00C9MILE@example.com"), AccountCrypto::loginSalt("\u00E9mile@example.com"));
}

TEST(AccountKeyScheduleTest, MasterKeyV2IsByteWiseXor) {
    // Equal parts cancel out, 5C ^ 5C = 00, while F0 ^ 0F = FF sets each bit. The length check
    // below means that both parts need 32 bytes to give a 32-byte master key.
    const SymmetricKey key = repeatedKey(0x5C);
    EXPECT_EQ(AccountCrypto::masterKeyV2(key, key), repeatedKey(0));
    EXPECT_EQ(AccountCrypto::masterKeyV2(repeatedKey(0xF0), repeatedKey(0x0F)), repeatedKey(0xFF));
    // As long as the shorter key.
    EXPECT_EQ(AccountCrypto::masterKeyV2(repeatedKey(0xF0), repeatedKey(0x0F, 16)).byteCount(), 16u);
}

TEST(AccountKeyScheduleTest, AssociatedDataIsTheIdThenTheEpochBigEndian) {
    // "a" is the byte 61 and epoch 1 is padded to 00 00 00 01. With no separator, the fixed width
    // of the epoch is what keeps the two apart: the last four bytes are the epoch and what
    // precedes them is the id.
    EXPECT_EQ(AccountCrypto::aad("a", 1), (Bytes{0x61, 0, 0, 0, 1}));
    EXPECT_EQ(AccountCrypto::aad("Ab", 0x01020304), (Bytes{0x41, 0x62, 1, 2, 3, 4}));
    // An empty id is accepted and leaves just the epoch, here at its largest 32-bit value.
    EXPECT_EQ(AccountCrypto::aad("", 0xFFFFFFFF), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(AccountKeyScheduleTest, WrapMatchesTheVectorAndOpensAgain) {
    const SymmetricKey kek = keyFromHex(kekV2Hex);
    const SymmetricKey vaultKey = repeatedKey(0xA5);
    // The first argument is the key being sealed and the second the key that seals it. Both are
    // SymmetricKey, so swapping them would still compile; the vector catches it.
    const AccountCrypto::WrappedKey wrapped = AccountCrypto::wrapVaultKey(vaultKey, kek, accountID, 7, countingNonce());
    EXPECT_EQ(lowerHex(wrapped.ciphertext), wrappedCiphertextHex);
    EXPECT_EQ(lowerHex(wrapped.tag), wrappedTagHex);
    // Nonce and epoch travel inside the wrapped key, so unwrapping needs only the KEK and the
    // account id besides it.
    EXPECT_EQ(lowerHex(wrapped.nonce), "000102030405060708090a0b");
    EXPECT_EQ(wrapped.epoch, 7u);
    EXPECT_EQ(AccountCrypto::unwrapVaultKey(wrapped, kek, accountID), vaultKey);

    // The default nonce is fresh for every wrap.
    const auto first = AccountCrypto::wrapVaultKey(vaultKey, kek, accountID, 1);
    const auto second = AccountCrypto::wrapVaultKey(vaultKey, kek, accountID, 1);
    EXPECT_NE(first.nonce, second.nonce);
    EXPECT_EQ(first.nonce.size(), 12u);
}

// A box that does not authenticate reports unwrapFailed whatever the cause, since GCM cannot tell
// a wrong key from changed data. Only a box that opens and then holds a key of the wrong length is
// malformed.
TEST(AccountKeyScheduleTest, UnwrapTellsAWrongKeyOrChangedDataFromAMalformedKey) {
    const SymmetricKey kek = AccountCrypto::generateVaultKey();
    const SymmetricKey vaultKey = AccountCrypto::generateVaultKey();
    const AccountCrypto::WrappedKey wrapped = AccountCrypto::wrapVaultKey(vaultKey, kek, accountID, 3);

    // A case edits copies of the box, the account id or the key in place. What it leaves alone
    // stays as sealed, so the failure comes from that edit.
    struct Case {
        const char* name;
        std::function<void(AccountCrypto::WrappedKey&, std::string&, SymmetricKey&)> change;
    };
    // Epoch and account id are not encrypted but are bound in as associated data: 4 instead of 3
    // gives other bytes and the tag no longer matches. The id counts byte for byte, so upper case
    // fails too, and callers must use one spelling for wrapping and unwrapping. Cut tags and
    // nonces have to end in the same error as a wrong key.
    const std::vector<Case> cases{
        {"epoch changed", [](auto& w, auto&, auto&) { w.epoch = 4; }},
        {"another account", [](auto&, auto& id, auto&) { id = "1f8fad5b-d9cb-469f-a165-70867728950e"; }},
        {"account id in upper case", [](auto&, auto& id, auto&) { id = "0F8FAD5B-D9CB-469F-A165-70867728950E"; }},
        {"wrong key", [](auto&, auto&, auto& k) { k = AccountCrypto::generateVaultKey(); }},
        {"ciphertext changed", [](auto& w, auto&, auto&) { w.ciphertext[0] ^= 1; }},
        {"tag changed", [](auto& w, auto&, auto&) { w.tag[15] ^= 1; }},
        {"tag cut", [](auto& w, auto&, auto&) { w.tag.resize(12); }},
        {"nonce cut to 8 bytes", [](auto& w, auto&, auto&) { w.nonce.resize(8); }},
        {"nothing at all", [](auto& w, auto&, auto&) { w = {}; }},
    };
    for (const Case& c : cases) {
        AccountCrypto::WrappedKey changed = wrapped;
        std::string id = accountID;
        SymmetricKey key = kek;
        c.change(changed, id, key);
        const auto error = errorOf([&] { AccountCrypto::unwrapVaultKey(changed, key, id); });
        // Stops before *error would read an empty optional.
        ASSERT_TRUE(error.has_value()) << c.name;
        EXPECT_EQ(*error, AccountCryptoError::unwrapFailed()) << c.name;
    }

    // A box that authenticates but holds 16 bytes.
    const AesGcm::Nonce nonce;
    // Sealed directly with the right KEK, id and epoch, so authentication succeeds and only the
    // length check is left to refuse it.
    const Bytes shortKey(16, 7);
    const AesGcm::Detached sealed = AesGcm::sealDetached(shortKey, kek, nonce, AccountCrypto::aad(accountID, 2));
    // The closing 2 has to equal the epoch in the associated data above; otherwise the box would
    // fail to authenticate and the length check would not be reached.
    const AccountCrypto::WrappedKey shortBox{sealed.ciphertext, Bytes(nonce.bytes().begin(), nonce.bytes().end()),
                                             Bytes(sealed.tag.begin(), sealed.tag.end()), 2};
    const auto error = errorOf([&] { AccountCrypto::unwrapVaultKey(shortBox, kek, accountID); });
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code(), AccountCryptoError::Code::malformed);
    EXPECT_EQ(error->diagnostic(), "vault key length 16");
}

TEST(AccountKeyScheduleTest, WrappedKeyJSONRoundTripsAndRequiresEveryKey) {
    // The fixed nonce also fixes its Base64 text: 12 bytes make 12 / 3 * 4 = 16 characters, with
    // no padding needed.
    const AccountCrypto::WrappedKey wrapped =
        AccountCrypto::wrapVaultKey(repeatedKey(0xA5), keyFromHex(kekV2Hex), accountID, 7, countingNonce());
    const std::string json = wrapped.encodedJSON();
    EXPECT_EQ(AccountCrypto::WrappedKey::decodeJSON(json), wrapped);
    EXPECT_EQ(AccountCrypto::WrappedKey::fromProfileText(wrapped.profileText()), wrapped);
    // Standard Base64 with padding in the stored form.
    EXPECT_NE(json.find("\"nonce\":\"AAECAwQFBgcICQoL\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"epoch\":7"), std::string::npos) << json;

    // Any key order, extra keys ignored.
    const std::string reordered = R"({"extra":true,"epoch":7,"tag":")" + Base64::encode(wrapped.tag) +
                                  R"(","nonce":"AAECAwQFBgcICQoL","ciphertext":")" +
                                  Base64::encode(wrapped.ciphertext) + R"("})";
    EXPECT_EQ(AccountCrypto::WrappedKey::decodeJSON(reordered), wrapped);

    // Each text has one defect, so the diagnostic can be matched exactly. The epoch is tried just
    // outside its range on both sides: -1, and 4294967296, which is 2^32. The diagnostics name the
    // field but do not quote its content.
    const std::vector<std::pair<std::string, std::string>> refused{
        {R"({"ciphertext":"AA==","nonce":"AA==","tag":"AA=="})", "wrapped-key decode: missing epoch"},
        {R"({"nonce":"AA==","tag":"AA==","epoch":1})", "wrapped-key decode: missing ciphertext"},
        {R"({"ciphertext":"A","nonce":"AA==","tag":"AA==","epoch":1})", "wrapped-key decode: ciphertext is not Base64"},
        {R"({"ciphertext":"AA==","nonce":"AA==","tag":"AA==","epoch":-1})",
         "wrapped-key decode: epoch is not an unsigned 32-bit number"},
        {R"({"ciphertext":"AA==","nonce":"AA==","tag":"AA==","epoch":4294967296})",
         "wrapped-key decode: epoch is not an unsigned 32-bit number"},
        {"[1,2]", "wrapped-key decode: not a JSON object"},
    };
    for (const auto& [text, diagnostic] : refused) {
        const auto error = errorOf([&] { AccountCrypto::WrappedKey::decodeJSON(text); });
        ASSERT_TRUE(error.has_value()) << text;
        EXPECT_EQ(*error, AccountCryptoError::malformed(diagnostic)) << text;
    }
    // An empty optional is unequal to an error, so this comparison also fails when nothing is
    // thrown.
    EXPECT_EQ(errorOf([] { AccountCrypto::WrappedKey::fromProfileText("not base64!"); }),
              AccountCryptoError::malformed("wrapped-key base64"));
}

TEST(AccountKeyScheduleTest, RecoveryKeyHexRoundTripsAndRefusesAnythingElse) {
    const SymmetricKey key = AccountCrypto::generateRecoveryKey();
    const std::string hex = AccountCrypto::recoveryKeyHex(key);
    EXPECT_EQ(hex.size(), 64u);
    EXPECT_EQ(AccountCrypto::recoveryKeyFromHex(hex), key);
    std::string upper = hex;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(AccountCrypto::recoveryKeyFromHex(" \n" + upper + "\t"), key);
    // In order: 63 digits, 65 digits, a letter outside hex, nothing, and a blank in the middle.
    // Blanks are accepted only around the key, and the five cases share one diagnostic.
    for (const std::string& bad :
         {hex.substr(1), hex + "0", hex.substr(0, 63) + "g", std::string(), hex.substr(0, 32) + " " + hex.substr(32)}) {
        EXPECT_EQ(errorOf([&] { AccountCrypto::recoveryKeyFromHex(bad); }),
                  AccountCryptoError::malformed("recovery key hex"))
            << bad;
    }
}

TEST(AccountCryptoErrorTest, TextsAndEquality) {
    using Code = AccountCryptoError::Code;
    EXPECT_EQ(AccountCryptoError::malformed("a"), AccountCryptoError::malformed("a"));
    // The diagnostic is part of equality, which is why the tests above can compare whole errors
    // and not just codes.
    EXPECT_NE(AccountCryptoError::malformed("a"), AccountCryptoError::malformed("b"));
    EXPECT_EQ(AccountCryptoError::unwrapFailed(), AccountCryptoError(Code::unwrapFailed));
    EXPECT_NE(AccountCryptoError(Code::emailUnavailable), AccountCryptoError(Code::noVaultEnrolled));

    const AccountCryptoError malformed = AccountCryptoError::malformed("vault key length 16");
    EXPECT_STREQ(malformed.what(), "Your account's stored key material is not in a format this app understands.");
    // The general text must not carry the technical detail; that is available through diagnostic()
    // alone.
    EXPECT_EQ(std::string(malformed.what()).find("vault key length"), std::string::npos);
    EXPECT_EQ(malformed.recoverySuggestion(), "Use your Emergency Kit recovery key to restore access.");
    EXPECT_STREQ(AccountCryptoError::unwrapFailed().what(),
                 "Couldn't unlock your vault key \u2014 the master password is probably wrong.");
    // These overloads give the texts for a bare code, without an error object.
    EXPECT_EQ(AccountCryptoError::recoverySuggestion(Code::passwordAlreadyEnrolled),
              "Use Change Password instead, or Forgot Password if you don't remember it.");
    EXPECT_EQ(AccountCryptoError::description(Code::noVaultEnrolled),
              "This account hasn't finished setting up \u2014 it doesn't have a master password yet.");
}

} // namespace
} // namespace velmora
