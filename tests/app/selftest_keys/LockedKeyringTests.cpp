/*
 * Runs the self-test key checks against the session's Secret Service keyring while its default
 * collection is locked, and expects failures that carry status -25308 instead of a wait on a
 * prompt. A guard object locks the collection over D-Bus in its constructor and unlocks it in its
 * destructor, so the block around it marks the locked stretch. After that block the same
 * environment is used again: a sweep must find no leftovers and the basic probe must pass. Without
 * a usable keyring the test is skipped.
 */
#include "app/selftest/NonInteractiveKeychainItems.hpp"
#include "app/selftest/SelfTestKeyProbes.hpp"
#include "platform/keychain/KeychainTestSupport.hpp"
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include "tests/app/selftest_keys/SelfTestKeysSupport.hpp"

#include <gio/gio.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace velmora {
namespace {

using testing::makeFront;
using testing::RecordingReporter;

// Locks the session keyring's default collection for as long as it lives,
// then unlocks it again with its password (the private session's is empty),
// without any prompt.
class LockedSessionKeyring {
public:
    // Each early return leaves locked_ false, so a caller has to ask locked() before relying on
    // the lock.
    LockedSessionKeyring() {
        bus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (bus_ == nullptr) return;
        GVariant* alias = call("org.freedesktop.Secret.Service", "ReadAlias", g_variant_new("(s)", "default"));
        if (alias == nullptr) return;
        const gchar* path = nullptr;
        // &o lends a pointer into alias, so the path is copied into collection_ before alias is
        // released.
        g_variant_get(alias, "(&o)", &path);
        collection_ = path;
        g_variant_unref(alias);
        const gchar* paths[] = {collection_.c_str()};
        GVariant* locked =
            call("org.freedesktop.Secret.Service", "Lock", g_variant_new("(@ao)", g_variant_new_objv(paths, 1)));
        if (locked != nullptr) {
            g_variant_unref(locked);
            locked_ = true;
        }
    }
    // Unlocking goes over bus_, so the connection is released after it.
    ~LockedSessionKeyring() {
        if (locked_) unlock();
        if (bus_ != nullptr) g_object_unref(bus_);
    }
    // A copy would unlock a second time and release the same connection reference twice.
    LockedSessionKeyring(const LockedSessionKeyring&) = delete;
    LockedSessionKeyring& operator=(const LockedSessionKeyring&) = delete;

    bool locked() const { return locked_; }

private:
    // Returns a reply the caller must unref, or null after recording a test failure that names the
    // method. A floating arguments variant is consumed by the call, so callers do not release it.
    // The wait is limited to 5000 ms.
    GVariant* call(const char* interface, const char* method, GVariant* arguments) {
        GError* error = nullptr;
        GVariant* reply =
            g_dbus_connection_call_sync(bus_, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface, method,
                                        arguments, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
        if (error != nullptr) {
            ADD_FAILURE() << method << ": " << error->message;
            g_error_free(error);
        }
        return reply;
    }
    void unlock() {
        // The daemon's own master-password call needs a session on this connection.
        GVariant* opened = call("org.freedesktop.Secret.Service", "OpenSession",
                                g_variant_new("(sv)", "plain", g_variant_new_string("")));
        if (opened == nullptr) return;
        GVariant* output = nullptr;
        const gchar* session = nullptr;
        // v hands out a new reference in output, released below; &o only borrows session from
        // opened, so opened has to outlive the loop.
        g_variant_get(opened, "(v&o)", &output, &session);
        // scripts/with-session gives the daemon an empty line as the password: with or without its line end.
        bool unlocked = false;
        // A refused candidate is expected here, so its error is dropped instead of going through
        // call(), which would fail the test. Only the refusal of both counts as a failure.
        for (const char* password : {"@ay [byte 0x0a]", "@ay []"}) {
            // The first round parses (%o, (%o, @ay [], @ay [byte 0x0a], 'text/plain')): the
            // collection, then a secret made of session, parameters, value and content type. The
            // @ay prefix is needed because an empty array has no type of its own.
            const std::string text = std::string("(%o, (%o, @ay [], ") + password + ", 'text/plain'))";
            GError* error = nullptr;
            GVariant* done = g_dbus_connection_call_sync(
                bus_, "org.freedesktop.secrets", "/org/freedesktop/secrets",
                "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface", "UnlockWithMasterPassword",
                g_variant_new_parsed(text.c_str(), collection_.c_str(), session), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000,
                nullptr, &error);
            if (error != nullptr) g_error_free(error);
            if (done != nullptr) {
                g_variant_unref(done);
                unlocked = true;
                break;
            }
        }
        // A non-fatal check, so the two releases below still run.
        EXPECT_TRUE(unlocked) << "the session keyring could not be unlocked again";
        g_variant_unref(output);
        g_variant_unref(opened);
    }

    GDBusConnection* bus_ = nullptr;
    std::string collection_;
    bool locked_ = false;
};

TEST(SelfTestKeyProbesSecretServiceTest, ALockedKeyringFailsTheChecksWithItsStatusWithoutPrompting) {
    if (const auto reason = testing::keyringUnavailableReason()) GTEST_SKIP() << *reason;
    auto seamItems = std::make_shared<KeychainSeamItems>(std::make_shared<SecretServiceKeychainSeam>());
    auto front = makeFront(seamItems);
    SelfTestKeyProbes::Environment environment;
    environment.keychain = front.get();
    environment.makeKeychain = [seamItems] { return makeFront(seamItems); };
    environment.items = std::make_shared<NonInteractiveKeychainItems>(seamItems);
    environment.signedApplicationIdentifier = std::string("com.velmora.app");
    // Sealing keeps the bytes as they are, so a failed check comes from the keyring and not from
    // encryption.
    environment.seal = [](const Bytes& bytes) {
        EncryptedData sealed;
        sealed.ciphertext = bytes;
        return sealed;
    };
    environment.open = [](const EncryptedData& sealed) { return sealed.ciphertext; };

    RecordingReporter reporter;
    {
        LockedSessionKeyring lock;
        ASSERT_TRUE(lock.locked());
        // Nobody answers a prompt here: a check that asked for one would wait and fail, not pass.
        SelfTestKeyProbes::runAll(reporter, environment);
    }
    using ::testing::Contains;
    EXPECT_THAT(
        reporter.lines,
        Contains("❌ SELFTEST: Keychain probe write/read threw: Keychain authentication deferred (status: -25308)"));
    EXPECT_THAT(reporter.lines,
                Contains("❌ SELFTEST: Vault Key copy not written to the data-protection keychain: -25308"));
    EXPECT_THAT(reporter.lines, Contains("❌ SELFTEST: The biometric opt-in marker was added under its no-constraint "
                                         "access control (add -25308)"));
    EXPECT_THAT(reporter.lines, Contains("❌ SELFTEST: Data-protection key move probe threw: Keychain authentication "
                                         "deferred (status: -25308)"));

    // Unlocked again, the keyring holds nothing of the run, and a run passes.
    EXPECT_EQ(SelfTestKeyProbes::sweepLeftovers(environment), 0);
    // A fresh reporter, since the first one already counts the failures of the locked run.
    RecordingReporter unlocked;
    SelfTestKeyProbes::assertKeychainProbe(unlocked, environment);
    EXPECT_EQ(unlocked.failures, 0) << ::testing::PrintToString(unlocked.lines);
}

} // namespace
} // namespace velmora
