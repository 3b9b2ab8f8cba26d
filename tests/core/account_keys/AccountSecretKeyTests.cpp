/*
 * Pins the written form of a secret key, which is V1, a six-symbol tag derived from the address
 * and 26 secret symbols. The tests follow a key from random bytes through symbols, generate and
 * format to its canonical text, and back through parse and normalized, which also check it against
 * an address. Fixed vectors hold the tag and the login salt in place, because a changed derivation
 * would make existing keys look like another account's. The last test covers the error texts and
 * the support address that callers pass into them.
 */
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "core/account/keys/AccountSecretKeyError.hpp"
#include "core/account/service/AccountSupportContact.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Code = AccountSecretKeyError::Code;

// Computed outside this code base: salt = SHA-256("alice.example+vault@example.com"),
// digest = SHA-256("velmora.account.secret-key-tag.v1" || 0x00 || salt) with the openssl
// command-line tool, then the bytes below 248 taken mod 31 into the alphabet.
constexpr const char* vectorEmail = "alice.example+vault@example.com";
// Lower-case hex of the 32-byte digest, compared with the output of lowerHex.
constexpr const char* vectorSalt = "5423f643ea3622d1ecca31cdebe7dec5543b7e928bf31aa46ee6cd0974fa38f0";
constexpr const char* vectorTag = "WAMHEX";
constexpr const char* otherEmail = "bob@example.org";
constexpr const char* otherTag = "FHSRWH";

// A fixed secret of 26 alphabet symbols.
constexpr const char* secret = "23456789ABCDEFGHJKLMNPQRST";
// Made of 2 + 6 + 26 = 34 symbols and six dashes, 40 characters in all. It must match vectorTag
// and secret, since tests compare it with the result of formatting those two.
const std::string canonical = "V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRST";

// Turns the thrown code into a value that a table can compare; nullopt means the text was
// accepted. Exceptions of other types pass through and fail the test.
std::optional<Code> parseError(const std::string& text, const std::string& email) {
    try {
        AccountSecretKey::parse(text, email);
        return std::nullopt;
    } catch (const AccountSecretKeyError& error) {
        return error.code();
    }
}

TEST(AccountSecretKeyTest, TagOfAFixedAddressIsPinned) {
    // The label is part of the hashed input, so changing it changes the tags, and keys already
    // handed out would be refused.
    EXPECT_EQ(AccountSecretKey::tagLabel, "velmora.account.secret-key-tag.v1");
    EXPECT_EQ(AccountSecretKey::accountTag(vectorEmail), vectorTag);
    EXPECT_EQ(AccountSecretKey::accountTag(otherEmail), otherTag);
    // The tag depends only on the trimmed, lower-cased address.
    EXPECT_EQ(AccountSecretKey::accountTag("  Alice.Example+Vault@EXAMPLE.com\n"), vectorTag);
}

TEST(AccountSecretKeyTest, LoginSaltIsTheDigestOfTheCanonicalAddress) {
    // SHA-256 of "alice.example+vault@example.com" (openssl dgst -sha256).
    EXPECT_EQ(lowerHex(AccountCrypto::loginSalt(" Alice.Example+vault@Example.COM\t")), vectorSalt);
    // Guards against a salt that ignores its input.
    EXPECT_NE(lowerHex(AccountCrypto::loginSalt(otherEmail)), vectorSalt);
}

TEST(AccountSecretKeyTest, FormatsGroupsAndCutsOrPadsTheSecret) {
    // format places symbols by position and does not insist on a full secret. As the short case
    // below shows, fewer than 26 symbols leave a text with a trailing dash that is too short to
    // parse, so callers must supply all 26.
    EXPECT_EQ(AccountSecretKey::format(vectorTag, secret), canonical);
    EXPECT_EQ(canonical.size(), 40u);
    // 20 symbols: groups of 6, 5, 5, 4 and an empty last group.
    EXPECT_EQ(AccountSecretKey::format("TAGTAG", "23456789ABCDEFGHJKLM"), "V1-TAGTAG-234567-89ABC-DEFGH-JKLM-");
    // 30 symbols: the last four are dropped.
    EXPECT_EQ(AccountSecretKey::format("TAGTAG", std::string(secret) + "VWXY"), "V1-TAGTAG-234567-89ABC-DEFGH-JKLMN-PQRST");
}

TEST(AccountSecretKeyTest, AcceptsFreeWritingOfTheSameKey) {
    // Separators are dropped before positions are counted, so dashes may even split the tag or
    // join it to the secret, as in the fourth spelling. The no-break space takes two bytes in
    // UTF-8, so a check of single ASCII blanks would not catch it.
    const std::vector<std::string> spellings{
        canonical,
        "v1-wamhex-234567-89abc-defgh-jklmn-pqrst",
        "V1WAMHEX23456789ABCDEFGHJKLMNPQRST",
        "V1-WAM-HEX2-3456789ABCDEF-GHJKLMNPQRST",
        "V1 WAMHEX 234567\n89ABC\tDEFGH JKLMN PQRST",
        "  \n" + canonical + " \r\n",
        "V1\u00A0WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRST", // no-break space
    };
    for (const auto& text : spellings) {
        // parse returns only the 26 secret symbols, without version and tag, while normalized
        // rebuilds the full 40 characters.
        EXPECT_EQ(AccountSecretKey::parse(text, vectorEmail), secret) << text;
        EXPECT_EQ(AccountSecretKey::normalized(text, vectorEmail), canonical) << text;
    }
    // The address may be written differently too.
    EXPECT_EQ(AccountSecretKey::parse(canonical, " ALICE.example+vault@example.com "), secret);
}

TEST(AccountSecretKeyTest, RejectsWhatIsNoSecretKeyBeforeAskingWhoseItIs) {
    struct Case {
        std::string text;
        Code expected;
    };
    // Symbols outside the alphabet are refused and not mapped to a lookalike, and a surplus symbol
    // is an error here although format cuts it off. The last two rows fix the order of the checks:
    // with a foreign tag and a valid secret the answer is anotherAccount, but one bad symbol turns
    // it into notASecretKey.
    const std::vector<Case> cases{
        {"V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRS0", Code::notASecretKey},  // 0 is not in the alphabet
        {"V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRS1", Code::notASecretKey},
        {"V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRSI", Code::notASecretKey},
        {"V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRSO", Code::notASecretKey},
        {"V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRSU", Code::notASecretKey},
        {"V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRS_", Code::notASecretKey},
        {"V1-WAMHEX-234567-89ABC-DEFGH-JKLMN.PQRST", Code::notASecretKey}, // a dot is not a separator
        {"V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRS\u0422", Code::notASecretKey}, // Cyrillic Т, not mapped
        {"V2-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRST", Code::notASecretKey},
        {"V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRS", Code::notASecretKey},    // 33 symbols
        {"V1-WAMHEX-234567-89ABC-DEFGH-JKLMN-PQRST2", Code::notASecretKey},  // 35 symbols
        {std::string(64, 'a'), Code::notASecretKey},                         // a recovery key
        {"", Code::notASecretKey},
        // Well formed, but made for another account; with a bad symbol it is still not a key.
        {"V1-FHSRWH-234567-89ABC-DEFGH-JKLMN-PQRST", Code::anotherAccount},
        {"V1-FHSRWH-234567-89ABC-DEFGH-JKLMN-PQRS0", Code::notASecretKey},
    };
    for (const auto& c : cases) EXPECT_EQ(parseError(c.text, vectorEmail), c.expected) << c.text;
    // The same mismatch from the other side: the key is unchanged and the address differs.
    EXPECT_EQ(parseError(canonical, otherEmail), Code::anotherAccount);
}

TEST(AccountSecretKeyTest, SymbolsSkipBiasedBytesAndStopAtTheCount) {
    // A count of zero gives an empty string even though usable bytes are there.
    EXPECT_EQ(AccountSecretKey::symbols(std::vector<std::uint8_t>{1, 2, 3}, 0), "");
    // 0 → '2', 30 → 'Z', 31 → '2' again, 247 → 247 mod 31 = 30 → 'Z'; 248 and 255 are skipped.
    EXPECT_EQ(AccountSecretKey::symbols(std::vector<std::uint8_t>{0, 248, 30, 255, 31, 247}, 10), "2Z2Z");
    // 8 and 9 give 'A' and 'B'; the two bytes left over are ignored.
    EXPECT_EQ(AccountSecretKey::symbols(std::vector<std::uint8_t>{8, 9, 10, 11}, 2), "AB");
    // 248 is 8 × 31, so each symbol stands for eight of the accepted byte values; keeping 248 to
    // 255 would favour the first eight symbols. When the bytes run out the result is simply
    // shorter than asked, so the caller has to check its length.
    EXPECT_EQ(AccountSecretKey::symbols(std::vector<std::uint8_t>(40, 250), 26), "");
}

TEST(AccountSecretKeyTest, GenerateDrawsFurtherBatchesUntilTheSecretIsComplete) {
    // First batch: 20 usable bytes and 12 rejected ones; second batch fills the rest.
    std::vector<Bytes> batches;
    // Filled with 255, which is rejected, so only the bytes overwritten next can count.
    Bytes first(32, 255);
    // Bytes 0 to 19 give the first 20 symbols of the alphabet, '2' to 'M', which leaves six to
    // draw.
    for (std::size_t i = 0; i < 20; ++i) first[i] = static_cast<std::uint8_t>(i);
    batches.push_back(first);
    batches.push_back(Bytes(32, 40)); // 40 mod 31 = 9 → 'B'
    std::vector<std::size_t> requested;
    // Hands out the batches in order and records the sizes asked for. It needs a batch left for
    // each request, and the test supplies two.
    const auto random = [&](std::size_t n) {
        requested.push_back(n);
        Bytes next = batches.front();
        batches.erase(batches.begin());
        return next;
    };
    const std::string key = AccountSecretKey::generate(vectorEmail, random);
    // The second request is again for 32 bytes although six symbols are missing; the surplus is
    // dropped.
    EXPECT_EQ(requested, (std::vector<std::size_t>{32, 32}));
    // The secret is the 20 symbols from the first batch followed by six times 'B' from the second.
    EXPECT_EQ(key, "V1-WAMHEX-234567-89ABC-DEFGH-JKLMB-BBBBB");
    EXPECT_EQ(AccountSecretKey::normalized(key, vectorEmail), key);
}

TEST(AccountSecretKeyTest, GeneratedKeysAreCanonicalAndDiffer) {
    const std::string a = AccountSecretKey::generate(vectorEmail);
    // No source is passed here, so the default one is used. With 31^26 possible secrets, two equal
    // draws are not a practical concern.
    const std::string b = AccountSecretKey::generate(vectorEmail);
    EXPECT_EQ(a.size(), 40u);
    EXPECT_EQ(AccountSecretKey::normalized(a, vectorEmail), a);
    EXPECT_EQ(AccountSecretKey::parse(a, vectorEmail).size(), 26u);
    EXPECT_NE(a, b);
}

TEST(AccountSecretKeyErrorTest, TextsAndTheConfiguredSupportAddress) {
    const AccountSecretKeyError error(Code::notASecretKey);
    EXPECT_STREQ(error.what(), "That isn't a Secret Key. Yours starts with V1- and is on your Emergency Kit.");
    // The support address is handed in by the caller, and this text does not use it, so an empty
    // one is fine. The static forms below give the same texts from a code alone.
    EXPECT_EQ(error.recoverySuggestion(""), "Check it against your Emergency Kit. Dashes and spaces don't matter.");
    EXPECT_EQ(AccountSecretKeyError::description(Code::anotherAccount), "That Secret Key belongs to another account.");
    EXPECT_EQ(AccountSecretKeyError::recoverySuggestion(Code::notKept, "x"), "Try again.");

    auto defaults = UserDefaults::makeInMemory();
    EXPECT_EQ(AccountSupportContact::email(*defaults), "support@velmora.app");
    // Blank but not empty, so a plain test for an empty string would let it through.
    defaults->set(AccountSupportContact::settingKey, "  \n");
    EXPECT_EQ(AccountSupportContact::email(*defaults), "support@velmora.app") << "a blank setting is no address";
    defaults->set(AccountSupportContact::settingKey, "help@example.org");
    // Follows a configured address from the settings into the text shown to the user.
    EXPECT_EQ(AccountSecretKeyError::recoverySuggestion(Code::versionMismatch, AccountSupportContact::email(*defaults)),
              "If you were resetting your password, request a new code and recover again with your Emergency Kit's "
              "Recovery Key. Otherwise, contact help@example.org before you change anything on this account.");
}

} // namespace
} // namespace velmora
