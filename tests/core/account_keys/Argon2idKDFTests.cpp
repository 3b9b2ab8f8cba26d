/*
 * Runs Argon2idKDF and AccountKDFParams through inputs at and around their limits and compares the
 * exact diagnostics. The derivation tests start from lightParams, change a field or two and then
 * either derive a key or catch an AccountCryptoError, whose diagnostic shows which check spoke
 * first. That order matters: the inputs' own checks come before the library is opened, and the
 * library's own limits come last. The parameter tests need no derivation; they compare default
 * values, salts and JSON text directly.
 */
#include "core/account/keys/AccountCrypto.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/AccountKDFParams.hpp"
#include "core/account/keys/Argon2idKDF.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {
namespace {

// Cheap parameters for the tests that are not about the account defaults.
AccountKDFParams lightParams(std::size_t saltSize = 16) {
    // makeDefault supplies one lane and 32 output bytes, which stay as they are. Only the two
    // costs drop, from 19456 KiB and 2 iterations to 64 KiB and 1, so that a test can derive
    // several keys quickly.
    AccountKDFParams params = AccountKDFParams::makeDefault(Bytes(saltSize, 0x11));
    params.argon2.memoryKiB = 64;
    params.argon2.iterations = 1;
    return params;
}

// Turns a derivation into a value a table can compare: nullopt when a key came out, otherwise the
// diagnostic. The error code is checked here too, so each refusal passing through must be
// malformed. Another exception type is not caught and fails the calling test.
std::optional<std::string> refusal(std::string_view password, const AccountKDFParams& params) {
    try {
        Argon2idKDF().deriveMasterKey(password, params);
        return std::nullopt;
    } catch (const AccountCryptoError& error) {
        EXPECT_EQ(error.code(), AccountCryptoError::Code::malformed);
        return error.diagnostic();
    }
}

TEST(Argon2idKDFTest, RefusesInputsInTheDocumentedOrder) {
    struct Case {
        const char* name;
        std::string password;
        // Receives a fresh lightParams, so a row states just what differs from parameters that are
        // accepted.
        std::function<void(AccountKDFParams&)> change;
        std::optional<std::string> expected;
    };
    // Rows come in pairs around a limit: a salt of 7 bytes fails and 8 passes, 15 output bytes
    // fail and 16 pass, 7 KiB fails and 8 passes. The first row breaks two rules at once, and the
    // expected text shows that the password is looked at before the salt. The memory field must be
    // signed and wider than 32 bits, or -1 and 1LL << 32 would not reach the range checks as
    // written.
    const std::vector<Case> cases{
        {"empty password before a short salt", "", [](auto& p) { p.argon2.salt.resize(3); }, "argon2 empty password"},
        {"7-byte salt", "pw", [](auto& p) { p.argon2.salt.resize(7); }, "argon2 salt < 8 bytes"},
        {"8-byte salt", "pw", [](auto& p) { p.argon2.salt.resize(8); }, std::nullopt},
        {"15 output bytes", "pw", [](auto& p) { p.argon2.outputBytes = 15; }, "argon2 output < 16 bytes"},
        {"16 output bytes", "pw", [](auto& p) { p.argon2.outputBytes = 16; }, std::nullopt},
        {"memory 7 KiB", "pw", [](auto& p) { p.argon2.memoryKiB = 7; }, "argon2 params below minimum"},
        {"no iterations", "pw", [](auto& p) { p.argon2.iterations = 0; }, "argon2 params below minimum"},
        {"no lanes", "pw", [](auto& p) { p.argon2.parallelism = 0; }, "argon2 params below minimum"},
        {"negative memory", "pw", [](auto& p) { p.argon2.memoryKiB = -1; }, "argon2 params below minimum"},
        {"memory beyond 32 bits", "pw", [](auto& p) { p.argon2.memoryKiB = 1LL << 32; }, "argon2 params above maximum"},
        {"memory 8 KiB, one lane", "pw", [](auto& p) { p.argon2.memoryKiB = 8; }, std::nullopt},
        // Passes the own checks; the library needs 8 KiB per lane.
        {"memory 8 KiB, two lanes", "pw",
         [](auto& p) {
             // Two lanes need 2 * 8 = 16 KiB, so 8 KiB is enough for the check on memory alone but
             // too little for the library, whose message and error number are passed on.
             p.argon2.memoryKiB = 8;
             p.argon2.parallelism = 2;
         },
         "argon2id failed: Memory cost is too small (-14)"},
    };
    for (const Case& c : cases) {
        AccountKDFParams params = lightParams();
        c.change(params);
        // An expected nullopt means that the derivation has to succeed, so the accepted side of a
        // limit is tested by the same line as the refused side.
        EXPECT_EQ(refusal(c.password, params), c.expected) << c.name;
    }
}

// libargon2 is opened with the first derivation: one that cannot be had is
// refused after the inputs' own checks, and no key comes out.
TEST(Argon2idKDFTest, RefusesWithoutAUsableLibrary) {
    // Two different failures: the first name cannot be loaded at all, while the second loads but
    // does not have the Argon2 functions.
    const struct {
        const char* library;
        const char* says;
    } cases[] = {
        {"libvelmora-absent-argon2.so.1",
         "argon2id is not available: libvelmora-absent-argon2.so.1 could not be loaded"},
        {"libc.so.6", "argon2id is not available: libc.so.6 lacks a function this program calls"},
    };
    for (const auto& c : cases) {
        // Built outside the try block: constructing with an unusable name must not throw, as the
        // library is opened later.
        const Argon2idKDF kdf(c.library);
        try {
            kdf.deriveMasterKey("pw", lightParams());
            ADD_FAILURE() << c.library << " gave a key";
        } catch (const AccountCryptoError& error) {
            EXPECT_EQ(error.code(), AccountCryptoError::Code::malformed) << c.library;
            // rfind with position 0 tests for a prefix, so the diagnostic may go on with further
            // detail after the expected words.
            EXPECT_EQ(error.diagnostic().rfind(c.says, 0), 0u) << error.diagnostic();
        }
        // The 7-byte salt is refused with its own message although the library is unusable as
        // well, which shows that the input checks do not depend on the library.
        AccountKDFParams refused = lightParams(7);
        try {
            kdf.deriveMasterKey("pw", refused);
            ADD_FAILURE() << c.library << " gave a key";
        } catch (const AccountCryptoError& error) {
            EXPECT_EQ(error.diagnostic(), "argon2 salt < 8 bytes") << c.library;
        }
    }
}

// The key size is the output length times eight: 16 bytes give 128 bits and 32 give 256.
TEST(Argon2idKDFTest, OutputLengthGivesTheKeySize) {
    AccountKDFParams params = lightParams();
    params.argon2.outputBytes = 16;
    EXPECT_EQ(Argon2idKDF().deriveMasterKey("pw", params).bitCount(), 128u);
    params.argon2.outputBytes = 32;
    EXPECT_EQ(Argon2idKDF().deriveMasterKey("pw", params).bitCount(), 256u);
    // Lengths that are no key size are refused before the derivation runs.
    params.argon2.outputBytes = 20;
    // 20 bytes pass the 16-byte minimum, so this refusal comes from a separate check on key sizes.
    EXPECT_EQ(refusal("pw", params), "argon2 output length 20 is not a key size");
}

TEST(Argon2idKDFTest, PasswordBytesAreTakenWithoutNormalisation) {
    const Argon2idKDF kdf;
    const AccountKDFParams params = lightParams();
    // Both spellings look the same on screen, but in UTF-8 the first is 5 bytes and the second 6,
    // because the accent is a code point of its own. Normalising either one would change the key
    // derived from it.
    const SymmetricKey composed = kdf.deriveMasterKey("caf\u00E9", params);
    const SymmetricKey decomposed = kdf.deriveMasterKey("cafe\u0301", params);
    EXPECT_NE(composed, decomposed);
    // Deriving again gives the same key, so the difference above comes from the password bytes
    // alone.
    EXPECT_EQ(kdf.deriveMasterKey("caf\u00E9", params), composed);
    // Version and hash name are not consulted.
    AccountKDFParams relabelled = params;
    relabelled.version = 2;
    relabelled.kdfHash = "anything";
    EXPECT_EQ(kdf.deriveMasterKey("caf\u00E9", relabelled), composed);
}

TEST(AccountKDFParamsTest, AccountDefaults) {
    // The spaces and capitals are deliberate: the salt check below uses the trimmed, lower-case
    // address and still has to match.
    const AccountKDFParams v1 = AccountKDFParams::forLogin(" Bob@Example.org ");
    const AccountKDFParams v2 = AccountKDFParams::forLoginV2("bob@example.org");
    EXPECT_EQ(v1.version, 1);
    EXPECT_EQ(v2.version, 2);
    EXPECT_EQ(v1.argon2, v2.argon2);
    EXPECT_EQ(v1.kdfHash, "HKDF-SHA256");
    EXPECT_EQ(v1.argon2.memoryKiB, 19456);
    EXPECT_EQ(v1.argon2.iterations, 2);
    EXPECT_EQ(v1.argon2.parallelism, 1);
    EXPECT_EQ(v1.argon2.outputBytes, 32);
    const AccountCrypto::LoginSalt salt = AccountCrypto::loginSalt("bob@example.org");
    EXPECT_EQ(v1.argon2.salt, Bytes(salt.begin(), salt.end()));
    // With the version set back to 1 the two sets compare equal, so the version is the only
    // difference that equality sees between them.
    AccountKDFParams differentVersion = v2;
    differentVersion.version = 1;
    EXPECT_EQ(differentVersion, v1);

    const AccountKDFParams custom = AccountKDFParams::makeDefault(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    EXPECT_EQ(custom.version, 1);
    EXPECT_EQ(custom.argon2.salt, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(AccountKDFParamsTest, JSONRoundTripsAndRequiresEveryKey) {
    const AccountKDFParams params = AccountKDFParams::makeDefault(Bytes{1, 2, 3, 4, 5, 6, 7, 8});
    const std::string json = params.encodedJSON();
    // Compared as exact text, so key order and the absence of spaces are fixed too. The salt is
    // Base64: the bytes 1 to 8 become AQIDBAUGBwg=.
    EXPECT_EQ(json, R"({"version":1,"argon2":{"memoryKiB":19456,"iterations":2,"parallelism":1,)"
                    R"("salt":"AQIDBAUGBwg=","outputBytes":32},"kdfHash":"HKDF-SHA256"})");
    EXPECT_EQ(AccountKDFParams::decodeJSON(json), params);

    // The hash name and the ranges are not checked when decoding.
    const AccountKDFParams odd = AccountKDFParams::decodeJSON(
        R"({"kdfHash":"X","version":9,"argon2":{"memoryKiB":1,"iterations":0,"parallelism":0,"salt":"","outputBytes":1}})");
    // Values that deriveMasterKey would refuse, such as 1 KiB of memory, still decode, and the
    // keys may come in another order than the encoder writes. A caller cannot take decoded
    // parameters as being in range.
    EXPECT_EQ(odd.kdfHash, "X");
    EXPECT_EQ(odd.argon2.memoryKiB, 1);

    // The third text has a wrong version type and an empty argon2 object, yet the version is
    // reported, so it is read before the contents of argon2.
    const std::vector<std::pair<std::string, std::string>> refused{
        {R"({"version":1,"argon2":{"memoryKiB":1,"iterations":1,"parallelism":1,"salt":"","outputBytes":1}})",
         "kdf params decode: missing kdfHash"},
        {R"({"version":1,"kdfHash":"H","argon2":{"memoryKiB":1,"iterations":1,"parallelism":1,"outputBytes":1}})",
         "kdf params decode: missing salt"},
        {R"({"version":"1","kdfHash":"H","argon2":{}})", "kdf params decode: version is not an integer"},
        {"nonsense", "kdf params decode: not a JSON object"},
    };
    for (const auto& [text, diagnostic] : refused) {
        try {
            AccountKDFParams::decodeJSON(text);
            // Without this line a text that decodes would pass unnoticed, since the comparison
            // sits in the catch block.
            ADD_FAILURE() << "decoded " << text;
        } catch (const AccountCryptoError& error) {
            EXPECT_EQ(error.diagnostic(), diagnostic) << text;
        }
    }
}

} // namespace
} // namespace velmora
