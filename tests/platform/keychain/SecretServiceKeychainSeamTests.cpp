// What only the Secret Service seam does: how items sit in the keyring and
// what it answers without one. The shared behaviour is in the contract tests.
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include "KeychainTestSupport.hpp"

#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <cstdlib>
#include <string>

namespace velmora {
namespace {

// The attributes the seam stores, as another Secret Service client sees them.
const SecretSchema* storedSchema() {
    // Built once, on the first call. The empty braces zero the whole struct, so the entry after
    // "home" has a null name, which is where libsecret stops reading attributes. With
    // SECRET_SCHEMA_NONE the schema name takes part in the match as well.
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.velmora.Keychain";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"home", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return s;
    }();
    return &schema;
}

class SecretServiceKeychainSeamTest : public ::testing::Test {
protected:
    // A skip here keeps the test body from running, but TearDown still runs.
    void SetUp() override {
        if (auto reason = testing::keyringUnavailableReason()) GTEST_SKIP() << *reason;
    }
    void TearDown() override {
        // A test may have stored its item under either home, so both are cleared. Errors are
        // dropped on purpose: there is often nothing to clear, and after a skip there may be no
        // keyring to ask.
        for (auto home : {"login", "data-protection"}) {
            secret_password_clear_sync(storedSchema(), nullptr, nullptr, "service", service_.c_str(), "account",
                                       "key", "home", home, nullptr);
        }
    }

    // An empty result stands for both "no such item" and a failed lookup. The failed lookup also
    // records a test failure, so a comparison with nullopt cannot hide it.
    std::optional<std::string> storedText(const char* home) {
        GError* error = nullptr;
        gchar* text = secret_password_lookup_sync(storedSchema(), nullptr, &error, "service", service_.c_str(),
                                                  "account", "key", "home", home, nullptr);
        if (error != nullptr) {
            ADD_FAILURE() << "lookup failed: " << error->message;
            g_error_free(error);
        }
        if (text == nullptr) return std::nullopt;
        std::string result(text);
        // The text has been copied by now; memory from libsecret has to go back through its own
        // free function.
        secret_password_free(text);
        return result;
    }

    SecretServiceKeychainSeam seam_;
    std::string service_ = testing::uniqueTestService();
};

TEST_F(SecretServiceKeychainSeamTest, KeyringIsReachable) {
    // With VELMORA_KEYRING_AVAILABLE set, a keyring that cannot be reached is a failure, not a skip.
    const auto result = seam_.read({service_, "key", KeychainHome::login, false});
    EXPECT_EQ(result.status, KeychainStatus::itemNotFound) << keychainStatusName(result.status);
}

TEST_F(SecretServiceKeychainSeamTest, ItemsAreStoredUnderTheSchemaWithTheirHomeAndBase64Data) {
    KeychainItem item;
    item.query = {service_, "key", KeychainHome::dataProtection, false};
    item.data = {0x00, 0xff, 0x10, 'k'};
    ASSERT_EQ(seam_.add(item), KeychainStatus::success);

    // The bytes 00 ff 10 6b encode as "AP8Q" for the first three and "aw==" for the last. The
    // leading zero byte would cut the data short if it were handled as a C string.
    EXPECT_EQ(storedText("data-protection"), "AP8Qaw==");
    // The same service and account under the other home must find nothing, which shows that the
    // home is part of the item's identity.
    EXPECT_EQ(storedText("login"), std::nullopt);
}

TEST_F(SecretServiceKeychainSeamTest, StoredTextThatIsNotBase64ReadsAsADecodeError) {
    // The three texts break different rules: characters outside the alphabet, a pad after a
    // complete group of four, and a pad in front of a data character. Each store replaces the one
    // before, as the attributes are the same.
    for (const char* stored : {"not base64!", "QUJD=", "QU=D"}) {
        SCOPED_TRACE(stored);
        GError* error = nullptr;
        ASSERT_TRUE(secret_password_store_sync(storedSchema(), SECRET_COLLECTION_DEFAULT, "test", stored, nullptr,
                                               &error, "service", service_.c_str(), "account", "key", "home", "login",
                                               nullptr));
        const auto result = seam_.read({service_, "key", KeychainHome::login, false});
        EXPECT_EQ(result.status, KeychainStatus::decode);
        EXPECT_FALSE(result.item);
        EXPECT_EQ(seam_.attributes({service_, "key", KeychainHome::login, false}).status, KeychainStatus::success)
            << "the item is there, only its data is unreadable";
    }
}

// Runs in the child of a death test: exits 0 when every call answers notAvailable.
[[noreturn]] void callEveryOperationWithoutASessionBus() {
    // Set before the seam exists, so that its first connection attempt already meets the dead
    // address.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmora-tests/bus", 1);
    SecretServiceKeychainSeam seam;
    const KeychainQuery query{"com.velmora.tests.keychain.unavailable", "key", KeychainHome::login, false};
    KeychainItem item;
    item.query = query;
    const bool allNotAvailable = seam.add(item) == KeychainStatus::notAvailable &&
                                 seam.read(query).status == KeychainStatus::notAvailable &&
                                 seam.attributes(query).status == KeychainStatus::notAvailable &&
                                 seam.update(query, {}) == KeychainStatus::notAvailable &&
                                 seam.remove(query) == KeychainStatus::notAvailable;
    std::exit(allNotAvailable ? 0 : 1);
}

TEST(SecretServiceKeychainSeamUnavailableTest, NoSessionBusAnswersNotAvailable) {
    // A fresh process, so no connection made by another test is reused.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(callEveryOperationWithoutASessionBus(), ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace velmora
