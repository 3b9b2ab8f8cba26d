// The encrypted session secrets cross the bus in, checked against the service's
// side written apart, and what the seam does with prompts and with a service
// that refuses the session, against a stand-in service on a private bus.
#include "platform/keychain/SecretServiceKeychainSeam.hpp"
#include "platform/keychain/SecretServiceTransport.hpp"

#include "SecretServiceStandIn.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace velmora {
namespace {

using testing::ServiceSessionSide;

std::string text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

Bytes bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

TEST(SecretSessionTransportTest, TheServiceSideDecryptsWhatTheClientSealsAndTheClientOpensWhatTheServiceSends) {
    // One client key pair serves both cases below; each case agrees a new cipher with a new
    // service side.
    auto client = SecretSessionKeyPair::generate();
    ASSERT_TRUE(client);
    // 128 bytes are the 1024 bits of the group's prime.
    EXPECT_EQ(client->publicKey().size(), 128U);
    // A shared secret whose first byte is zero is still 128 bytes into the key derivation; one
    // without is the common case.
    struct Case {
        const char* name;
        bool leadingZero;
    };
    for (const Case& c : {Case{"any shared secret", false}, Case{"shared secret with a leading zero byte", true}}) {
        SCOPED_TRACE(c.name);
        // The service side draws exponents until this accepts the shared secret. About one secret
        // in 256 starts with a zero byte, so the second case takes some hundreds of draws at most
        // times, not one.
        const ServiceSessionSide service(client->publicKey(), [&](const Bytes& shared) {
            return !c.leadingZero || shared.front() == 0;
        });
        auto cipher = client->agree(service.publicKey());
        ASSERT_TRUE(cipher);
        // The lengths sit around the block size of 16: 15 bytes seal to 16, 16 bytes to 32, 17
        // bytes to 32, and 1000 bytes to 1008. The empty text still gives one full block of
        // padding.
        const std::vector<std::string> plains = {"",       "a", "fifteen bytes..", "sixteen bytes..!",
                                                 "seventeen bytes..", std::string(1000, 'x')};
        for (const std::string& plain : plains) {
            SCOPED_TRACE(plain.size());
            auto sealed = cipher->seal(plain);
            ASSERT_TRUE(sealed);
            EXPECT_EQ(sealed->iv.size(), 16U);
            EXPECT_EQ(sealed->ciphertext.size(), (plain.size() / 16 + 1) * 16) << "PKCS#7 always pads";
            EXPECT_EQ(text(service.crypt(false, sealed->iv, sealed->ciphertext)), plain);

            // The other direction uses an IV picked here, so the client can only succeed by using
            // the IV it is handed.
            const Bytes iv(16, 7);
            EXPECT_EQ(cipher->open(iv, service.crypt(true, iv, bytes(plain))), plain);
        }
    }
}

TEST(SecretSessionTransportTest, EachSecretHasAnIVOfItsOwn) {
    auto client = SecretSessionKeyPair::generate();
    ASSERT_TRUE(client);
    // The temporary service side lives until the end of this statement, so the reference to its
    // public key holds for the whole of the agree call.
    auto cipher = client->agree(ServiceSessionSide(client->publicKey()).publicKey());
    ASSERT_TRUE(cipher);
    auto first = cipher->seal("the same secret");
    auto second = cipher->seal("the same secret");
    ASSERT_TRUE(first && second);
    // Under CBC an equal key, IV and text would give an equal ciphertext, and anyone watching the
    // bus could tell that two secrets match.
    EXPECT_NE(first->iv, second->iv);
    EXPECT_NE(first->ciphertext, second->ciphertext);
}

TEST(SecretSessionTransportTest, PublicKeysOutsideTheGroupAreRefused) {
    auto client = SecretSessionKeyPair::generate();
    ASSERT_TRUE(client);
    BIGNUM* p = BN_get_rfc2409_prime_1024(nullptr);
    // Returns p shifted by a small offset, as big-endian bytes. The word functions of OpenSSL take
    // unsigned amounts, so a negative offset is turned round and subtracted.
    const auto near = [&](long offset) {
        BIGNUM* n = BN_dup(p);
        if (offset < 0) BN_sub_word(n, static_cast<BN_ULONG>(-offset));
        else BN_add_word(n, static_cast<BN_ULONG>(offset));
        Bytes out(static_cast<std::size_t>(BN_num_bytes(n)));
        BN_bn2bin(n, out.data());
        BN_free(n);
        return out;
    };
    struct Case {
        const char* name;
        Bytes key;
    };
    // Zero, one and p - 1 would force the shared secret to one of very few values, whatever the
    // private exponent. p and p + 1 are zero and one again modulo p. The key {0, 0, 1} shows that
    // the number counts, not its length in bytes.
    const std::vector<Case> cases = {
        {"empty", {}},           {"zero", {0}},          {"one", {0, 0, 1}},
        {"p - 1", near(-1)},     {"p", near(0)},         {"p + 1", near(1)},
        {"longer than any key of the group", Bytes(300, 0xff)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(client->agree(c.key));
    }
    // The upper edge from the inside: without it, a client that refused every key would pass the
    // loop above.
    EXPECT_TRUE(client->agree(near(-2))) << "p - 2 is a key of the group";
    BN_free(p);
}

TEST(SecretSessionTransportTest, WhatDoesNotDecryptToPaddedTextIsRefused) {
    // The bytes not listed are zero. The raw OpenSSL call below uses the same key and the same IV,
    // so its block differs from a sealed one in the padding alone.
    const std::array<std::uint8_t, 16> key{1, 2, 3};
    const SecretSessionCipher cipher(key);
    auto sealed = cipher.seal("secret");
    ASSERT_TRUE(sealed);
    // One block of zeros encrypted without padding decrypts to a last byte of 0: no valid padding.
    Bytes unpadded(16);
    {
        EVP_CIPHER_CTX* context = EVP_CIPHER_CTX_new();
        int written = 0;
        const Bytes zeros(16, 0);
        EVP_EncryptInit_ex(context, EVP_aes_128_cbc(), nullptr, key.data(), sealed->iv.data());
        EVP_CIPHER_CTX_set_padding(context, 0);
        // The input is exactly one block, so this call writes all 16 bytes; leaving out the final
        // call means no padding block follows.
        EVP_EncryptUpdate(context, unpadded.data(), &written, zeros.data(), 16);
        EVP_CIPHER_CTX_free(context);
    }
    struct Case {
        const char* name;
        Bytes iv;
        Bytes ciphertext;
    };
    // Each case spoils one thing and keeps the rest valid. "secret" is 6 bytes and seals to one
    // block of 16, so the cut ciphertext has 15.
    const std::vector<Case> cases = {
        {"an IV that is not 16 bytes", Bytes(8, 0), sealed->ciphertext},
        {"no ciphertext", sealed->iv, {}},
        {"a ciphertext cut short of a block", sealed->iv, Bytes(sealed->ciphertext.begin(), sealed->ciphertext.end() - 1)},
        {"a block without padding", sealed->iv, unpadded},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(cipher.open(c.iv, c.ciphertext));
    }
    // The untouched pair still opens, so the refusals above come from the spoiled input and not
    // from the cipher or its key.
    EXPECT_EQ(cipher.open(sealed->iv, sealed->ciphertext), "secret");
}

// --- against a stand-in service ------------------------------------------------

struct Scenario {
    const char* name;
    testing::StandInBehaviour behaviour;
    // Passed on in the query; it decides whether a locked item may lead to a prompt.
    bool allowsInteraction;
    KeychainStatus expected;
    // The methods the seam must have called, in order, and those it must not have.
    std::vector<std::string> called;
    // Looked for anywhere in the record, whatever the order.
    std::vector<std::string> notCalled;
};

std::map<std::string, std::string> standInAttributes() {
    return {{"xdg:schema", "com.velmora.Keychain"}, {"service", "com.velmora.tests"}, {"account", "key"},
            {"home", "login"}, {"access-group", "group"}, {"synchronizable", "true"}};
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Whether the seam's read answers as the scenario says and called what it should; what is
// wrong goes to stderr.
bool readAnswersAsTheScenarioSays(const Scenario& scenario) {
    testing::PrivateBus bus;
    if (bus.address().empty()) {
        std::fprintf(stderr, "no private bus\n");
        return false;
    }
    // Has to happen before the seam makes its first connection, or the seam would talk to the bus
    // of the surrounding session.
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);
    testing::SecretServiceStandIn service(bus.address(), scenario.behaviour);
    if (!service.ready()) return false;
    bool ok = true;
    {
        // The seam lives in this inner block, so it is gone before the record is taken.
        SecretServiceKeychainSeam seam;
        const KeychainQuery query{"com.velmora.tests", "key", KeychainHome::login, scenario.allowsInteraction};
        const auto result = seam.read(query);
        if (result.status != scenario.expected) {
            std::fprintf(stderr, "read answered %s\n", keychainStatusName(result.status).c_str());
            ok = false;
        }
        if (scenario.expected == KeychainStatus::success) {
            // The item is tested first, as the rest of the expression reads through it.
            const bool right = result.item && result.item->data == bytes("hello, keyring") &&
                               result.item->accessGroup == "group" && result.item->synchronizable;
            if (!right) std::fprintf(stderr, "read the wrong item back\n");
            ok = ok && right;
        }
        if (scenario.behaviour.refuseSessions) {
            // Every call refuses the same way; none falls back to secrets in the clear.
            KeychainItem item;
            item.query = query;
            const bool allRefused = seam.add(item) == KeychainStatus::notAvailable &&
                                    seam.update(query, {1}) == KeychainStatus::notAvailable &&
                                    seam.remove(query) == KeychainStatus::notAvailable &&
                                    seam.attributes(query).status == KeychainStatus::notAvailable &&
                                    seam.accounts(query.service, query.home).status == KeychainStatus::notAvailable;
            if (!allRefused) std::fprintf(stderr, "a call with the session refused did not answer notAvailable\n");
            ok = ok && allRefused;
        }
    }
    const auto record = service.record();
    // A fallback to another algorithm would show up here even if the read gave the expected
    // status. An empty list passes, but every scenario also demands an OpenSession call.
    for (const auto& algorithm : record.algorithms) {
        if (algorithm != "dh-ietf1024-sha256-aes128-cbc-pkcs7") {
            std::fprintf(stderr, "asked for the session algorithm %s\n", algorithm.c_str());
            ok = false;
        }
    }
    std::size_t next = 0;
    // Looks for the expected calls as a subsequence, so other calls may come in between. With
    // OpenSession and SearchItems expected, the record OpenSession, Get, SearchItems moves next
    // from 0 to 1, leaves it, then moves it to 2, which passes.
    for (const auto& method : record.methods) {
        if (next < scenario.called.size() && method == scenario.called[next]) ++next;
    }
    if (next != scenario.called.size()) {
        std::fprintf(stderr, "did not call %s in order\n", scenario.called[next].c_str());
        ok = false;
    }
    for (const auto& method : scenario.notCalled) {
        if (contains(record.methods, method)) {
            std::fprintf(stderr, "called %s\n", method.c_str());
            ok = false;
        }
    }
    return ok;
}

// Runs in the child of a death test, as the bus address is read once per process. The bus and
// the stand-in are gone before the exit: the daemon must not keep the test's pipe open.
[[noreturn]] void readAgainstTheStandIn(const Scenario& scenario) {
    std::exit(readAnswersAsTheScenarioSays(scenario) ? 0 : 1);
}

TEST(SecretServiceKeychainSeamStandInTest, PromptsAndRefusedSessionsAnswerAsTheKeychainDoes) {
    using Answer = testing::StandInBehaviour::PromptAnswer;
    // The last value is the secret in the stored base64 form. The success check compares the
    // decoded data with "hello, keyring".
    const auto behaviour = [](bool refuse, Answer answer) {
        return testing::StandInBehaviour{refuse, answer, standInAttributes(), "aGVsbG8sIGtleXJpbmc="};
    };
    const std::vector<Scenario> scenarios = {
        {"the unlock prompt completes: the item is read through the encrypted session",
         behaviour(false, Answer::unlocked), true, KeychainStatus::success,
         {"OpenSession", "SearchItems", "Unlock", "Prompt", "Get", "GetSecret"}, {}},
        {"the unlock prompt is dismissed", behaviour(false, Answer::dismissed), true, KeychainStatus::userCanceled,
         {"OpenSession", "SearchItems", "Unlock", "Prompt"}, {"GetSecret"}},
        {"locked, and the query allows no prompt", behaviour(false, Answer::unlocked), false,
         KeychainStatus::interactionNotAllowed, {"OpenSession", "SearchItems"}, {"Unlock", "Prompt", "GetSecret"}},
        {"the service leaves the bus while its prompt is open", behaviour(false, Answer::serviceLeaves), true,
         KeychainStatus::notAvailable, {"OpenSession", "SearchItems", "Unlock", "Prompt"}, {"GetSecret"}},
        {"the service refuses the encrypted session", behaviour(true, Answer::unlocked), true,
         KeychainStatus::notAvailable, {"OpenSession"}, {"SearchItems", "GetSecret"}},
    };
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // In the threadsafe style the child runs this test again up to its own death test, which it
    // finds by counting. The scenarios must therefore come in the same order on each run.
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        EXPECT_EXIT(readAgainstTheStandIn(scenario), ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace velmora
