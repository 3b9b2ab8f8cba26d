/*
 * Runs a small D-Bus service on a bus of its own and does the service's half of the key agreement,
 * so that a client can be led through sessions, prompts and refusals. A test starts a PrivateBus,
 * gives its address to a SecretServiceStandIn and checks ready() before a client connects. A
 * worker thread then takes each method call, records its name and answers as StandInBehaviour
 * says. OpenSession has to come before GetSecret, because it creates the ServiceSessionSide whose
 * key encrypts the secret. The record is shared between the worker and the test, so a mutex guards
 * it and callers get a copy.
 */
#pragma once

// The service's side of the encrypted session, written from the algorithm's
// definition with OpenSSL calls of its own (not the seam's), and a stand-in
// Secret Service on a private bus that the seam's prompts and refusals are
// tested against.
#include "platform/foundation/Bytes.hpp"

#include <dbus/dbus.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Handed to posix_spawnp so that the daemon gets the environment of the test.
extern char** environ;

namespace velmora::testing {

// The AES-128 key the service derives: HKDF-SHA256 (no salt, no info) of the
// shared secret written as 128 big-endian bytes.
inline Bytes serviceSessionKey(const Bytes& sharedSecret) {
    // The smart pointer frees the context on each way out, the early return included.
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr),
                                                                       EVP_PKEY_CTX_free);
    Bytes key(16);
    // Goes in as the room in the buffer and comes out as the bytes written. HKDF produces as many
    // bytes as are asked for, here the 16 of an AES-128 key.
    std::size_t length = key.size();
    // The context must be initialised for deriving before the digest and the input key can be set.
    // The chain stops at the first step that fails, and the result is then empty.
    if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
        EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) != 1 ||
        EVP_PKEY_CTX_set1_hkdf_key(context.get(), sharedSecret.data(), static_cast<int>(sharedSecret.size())) != 1 ||
        EVP_PKEY_derive(context.get(), key.data(), &length) != 1)
        return {};
    return key;
}

// The service's half of one session: its key pair, and the key agreed with a client's public key.
class ServiceSessionSide {
public:
    // `acceptShared` may refuse a shared secret (to look for one with a leading zero byte); the
    // exponent is drawn again until it accepts.
    explicit ServiceSessionSide(const Bytes& clientPublic,
                                const std::function<bool(const Bytes&)>& acceptShared = nullptr) {
        // The group is the 1024-bit prime p with the generator 2. The client's number is used as
        // it comes, with no range check on this side.
        BIGNUM* p = BN_get_rfc2409_prime_1024(nullptr);
        BIGNUM* y = BN_new();
        BIGNUM* publicKey = BN_new();
        BIGNUM* shared = BN_new();
        BIGNUM* client = BN_bin2bn(clientPublic.data(), static_cast<int>(clientPublic.size()), nullptr);
        BIGNUM* two = BN_new();
        BN_CTX* context = BN_CTX_new();
        BN_set_word(two, 2);
        // Both powers are worked out again for each new y, so the public key and the shared secret
        // that leave the loop belong to the same exponent.
        for (;;) {
            BN_rand_range(y, p);
            BN_mod_exp(publicKey, two, y, p, context);
            BN_mod_exp(shared, client, y, p, context);
            sharedSecret_.assign(128, 0);
            // Pads on the left to the full width. A secret that fits in 127 bytes becomes 00
            // followed by those bytes; without the zero the key derivation would see a different
            // input and the two sides would get different keys.
            BN_bn2binpad(shared, sharedSecret_.data(), 128);
            if (!acceptShared || acceptShared(sharedSecret_)) break;
        }
        // Unlike the shared secret, this is sized to the number itself, so now and then it is
        // shorter than 128 bytes.
        publicKey_.assign(static_cast<std::size_t>(BN_num_bytes(publicKey)), 0);
        BN_bn2bin(publicKey, publicKey_.data());
        // Derived after the loop, when sharedSecret_ holds the accepted value.
        key_ = serviceSessionKey(sharedSecret_);
        for (BIGNUM* n : {p, y, publicKey, shared, client, two}) BN_free(n);
        BN_CTX_free(context);
    }

    // Its public key, big-endian without leading zeros (clients must take either form).
    const Bytes& publicKey() const { return publicKey_; }
    const Bytes& sharedSecret() const { return sharedSecret_; }
    const Bytes& key() const { return key_; }

    // AES-128-CBC with PKCS#7 padding under `iv`, or its inverse; empty when it fails.
    Bytes crypt(bool encrypt, const Bytes& iv, const Bytes& input) const {
        std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                               EVP_CIPHER_CTX_free);
        // Padding adds between 1 and 16 bytes, so one extra block is room enough: 16 bytes of
        // input become 32.
        Bytes output(input.size() + 16);
        int written = 0;
        int last = 0;
        if (EVP_CipherInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key_.data(), iv.data(), encrypt ? 1 : 0) != 1 ||
            EVP_CipherUpdate(context.get(), output.data(), &written, input.data(), static_cast<int>(input.size())) != 1 ||
            EVP_CipherFinal_ex(context.get(), output.data() + written, &last) != 1)
            return {};
        // Cuts the buffer to what was really written. Decrypting 32 bytes that hold a 17-byte text
        // gives 16 bytes from the update and 1 from the final call, which checks and removes the
        // padding.
        output.resize(static_cast<std::size_t>(written + last));
        return output;
    }

private:
    Bytes publicKey_;
    Bytes sharedSecret_;
    Bytes key_;
};

// A private bus of its own: a dbus-daemon started for the test and stopped with it.
class PrivateBus {
public:
    // Does not throw when a step fails: address_ stays empty, and callers have to check for that.
    PrivateBus() {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        // The daemon inherits the write end under the same descriptor number, so the number can
        // simply be put in its arguments.
        const std::string printAddress = "--print-address=" + std::to_string(pipeFds[1]);
        // The test session's bus configuration when there is one (it starts none of the host's
        // services on demand), else the system's session configuration.
        const char* sessionConfig = std::getenv("VELMORA_SESSION_BUS_CONFIG");
        const std::string configFile =
            sessionConfig != nullptr && *sessionConfig != '\0' ? std::string("--config-file=") + sessionConfig
                                                                 : std::string("--session");
        const char* argv[] = {"dbus-daemon", configFile.c_str(), "--nofork", printAddress.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child has no use for the read end and would otherwise hold it open for as long as it
        // runs.
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        // The result is an error number, not -1 with errno. pid_ is set back because its value is
        // not defined after a failed spawn.
        if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The daemon must be left as the only holder of the write end. If this copy stayed open, a
        // daemon that died before printing its address would never cause an end of file, and the
        // read below would wait for ever.
        close(pipeFds[1]);
        char buffer[512];
        ssize_t length = 0;
        // The daemon writes its address, ending in a line break, once it listens.
        while (pid_ > 0 && (address_.empty() || address_.back() != '\n') &&
               (length = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
            address_.append(buffer, static_cast<std::size_t>(length));
        close(pipeFds[0]);
        while (!address_.empty() && address_.back() == '\n') address_.pop_back();
    }
    ~PrivateBus() {
        // The check matters beyond tidiness: kill with a pid of -1 would signal every process the
        // user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waits until the daemon has really ended and collects it, so no zombie is left
            // behind.
            waitpid(pid_, nullptr, 0);
        }
    }
    // A copy would hold the same pid and stop the same daemon a second time.
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the daemon did not start.
    const std::string& address() const { return address_; }

private:
    // Stays -1 while there is no daemon to stop.
    pid_t pid_ = -1;
    std::string address_;
};

// How the stand-in answers.
struct StandInBehaviour {
    // OpenSession refuses every algorithm with NotSupported, as a service without encryption does.
    bool refuseSessions = false;
    // Unlock answers with a prompt; the prompt completes dismissed or with the item unlocked,
    // or never answers and the service leaves the bus instead.
    enum class PromptAnswer { dismissed, unlocked, serviceLeaves } promptAnswer = PromptAnswer::unlocked;
    // The one item there is (locked), its attributes and its secret (sent encrypted).
    std::map<std::string, std::string> attributes;
    std::string secret;
};

// What the stand-in was asked, for the tests to check.
struct StandInRecord {
    // Noted before the algorithm is judged, so refused ones are listed too.
    std::vector<std::string> algorithms;  // of every OpenSession
    std::vector<std::string> methods;     // every method called, by name
};

// A Secret Service on a private bus: one locked item in one collection, with a prompt to unlock it.
class SecretServiceStandIn {
public:
    // These three paths are handed out in replies and signals. Incoming calls are told apart by
    // method name alone; the path they are addressed to is not compared.
    static constexpr const char* itemPath = "/org/freedesktop/secrets/collection/login/1";
    static constexpr const char* promptPath = "/org/freedesktop/secrets/prompt/p1";
    static constexpr const char* sessionPath = "/org/freedesktop/secrets/session/s1";

    SecretServiceStandIn(const std::string& address, StandInBehaviour behaviour) : behaviour_(std::move(behaviour)) {
        DBusError error;
        dbus_error_init(&error);
        // A private connection is not shared with other libdbus users in the process, so the
        // destructor may close it.
        bus_ = dbus_connection_open_private(address.c_str(), &error);
        // Registering gives the connection its unique name and has to come before a well-known
        // name is requested. DO_NOT_QUEUE makes the request fail at once when the name is taken,
        // instead of waiting in line for it.
        if (bus_ == nullptr || !dbus_bus_register(bus_, &error) ||
            dbus_bus_request_name(bus_, "org.freedesktop.secrets", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) !=
                DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
            // A name that is already owned is reported by the return value and sets no error, so
            // the message can be null here.
            std::fprintf(stderr, "stand-in: %s\n", error.message != nullptr ? error.message : "no bus");
            dbus_error_free(&error);
            return;
        }
        // Losing the bus should end the serve loop and not the whole test process.
        dbus_connection_set_exit_on_disconnect(bus_, FALSE);
        ready_ = true;
        // Started last, when the name is owned and ready_ is set. Calls that arrive before the
        // thread runs wait in the connection's queue.
        thread_ = std::thread([this] { serve(); });
    }
    ~SecretServiceStandIn() {
        // The worker sees the flag after at most about 20 ms of waiting, or once it has finished
        // its current messages. It must be joined before the connection is closed, because it uses
        // bus_ without a lock.
        stop_ = true;
        // Not joinable when the constructor gave up early and no thread was started.
        if (thread_.joinable()) thread_.join();
        if (bus_ != nullptr) {
            dbus_connection_close(bus_);
            dbus_connection_unref(bus_);
        }
    }
    SecretServiceStandIn(const SecretServiceStandIn&) = delete;
    SecretServiceStandIn& operator=(const SecretServiceStandIn&) = delete;

    bool ready() const { return ready_; }
    StandInRecord record() {
        // The worker may still be adding entries, so the copy is made under the lock.
        std::lock_guard lock(mutex_);
        return record_;
    }

private:
    void serve() {
        // Waits up to 20 ms for traffic, so that stop_ is looked at regularly, and returns false
        // once the connection is lost.
        while (!stop_ && dbus_connection_read_write(bus_, 20)) {
            // One read can bring in several messages, so the queue is emptied before waiting
            // again.
            while (DBusMessage* message = dbus_connection_pop_message(bus_)) {
                // The bus itself sends signals such as NameAcquired; those are dropped without an
                // answer.
                if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL) answer(message);
                dbus_message_unref(message);
                // Checked after the message is released. Anything still queued stays unanswered,
                // as it would with a service that has gone.
                if (left_) return;
            }
        }
    }

    // Takes over the caller's reference: sending keeps its own, so the message is released here.
    // The flush writes it out before the worker goes on. Signals are sent through here as well.
    void reply(DBusMessage* reply) {
        dbus_connection_send(bus_, reply, nullptr);
        dbus_connection_flush(bus_);
        dbus_message_unref(reply);
    }
    void fail(DBusMessage* call, const char* name, const char* text) { reply(dbus_message_new_error(call, name, text)); }

    static void appendBytes(DBusMessageIter* iter, const Bytes& bytes) {
        DBusMessageIter array;
        dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "y", &array);
        const std::uint8_t* data = bytes.data();
        // libdbus wants the address of the pointer to the data, not the pointer itself, which is
        // why data is a variable. The array has to be closed before the outer iterator is used
        // again.
        dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(bytes.size()));
        dbus_message_iter_close_container(iter, &array);
    }
    // An empty list still writes an array of type "ao", which the reply signatures need.
    static void appendPaths(DBusMessageIter* iter, const std::vector<const char*>& paths) {
        DBusMessageIter array;
        dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "o", &array);
        for (const char* path : paths) dbus_message_iter_append_basic(&array, DBUS_TYPE_OBJECT_PATH, &path);
        dbus_message_iter_close_container(iter, &array);
    }

    void answer(DBusMessage* call) {
        const std::string member = dbus_message_get_member(call);
        {
            // Recorded before the answer goes out, so a client that has its reply can count on the
            // call being in the record.
            std::lock_guard lock(mutex_);
            record_.methods.push_back(member);
        }
        DBusMessageIter iter;
        dbus_message_iter_init(call, &iter);
        if (member == "OpenSession") {
            const char* algorithm = "";
            dbus_message_iter_get_basic(&iter, &algorithm);
            {
                std::lock_guard lock(mutex_);
                record_.algorithms.emplace_back(algorithm);
            }
            // An algorithm other than the encrypted one is refused even when sessions are allowed,
            // so a client that asked for an unencrypted session would fail here.
            if (behaviour_.refuseSessions || std::string(algorithm) != "dh-ietf1024-sha256-aes128-cbc-pkcs7")
                return fail(call, DBUS_ERROR_NOT_SUPPORTED, "Algorithm is not supported");
            dbus_message_iter_next(&iter);
            DBusMessageIter variant;
            DBusMessageIter array;
            // The client's public key is a byte array inside a variant, hence the two steps down.
            dbus_message_iter_recurse(&iter, &variant);
            dbus_message_iter_recurse(&variant, &array);
            const std::uint8_t* data = nullptr;
            int length = 0;
            dbus_message_iter_get_fixed_array(&array, &data, &length);
            // The bytes belong to the message, so they are copied. A second OpenSession replaces
            // the earlier session and its key.
            session_.emplace(Bytes(data, data + length));
            DBusMessage* out = dbus_message_new_method_return(call);
            DBusMessageIter outIter;
            DBusMessageIter outVariant;
            dbus_message_iter_init_append(out, &outIter);
            dbus_message_iter_open_container(&outIter, DBUS_TYPE_VARIANT, "ay", &outVariant);
            // The reply carries the service's public key first and the session's path second; the
            // client needs the key to reach the same shared secret.
            appendBytes(&outVariant, session_->publicKey());
            dbus_message_iter_close_container(&outIter, &outVariant);
            const char* path = sessionPath;
            dbus_message_iter_append_basic(&outIter, DBUS_TYPE_OBJECT_PATH, &path);
            return reply(out);
        }
        if (member == "SearchItems" || member == "Unlock") {
            DBusMessage* out = dbus_message_new_method_return(call);
            DBusMessageIter outIter;
            dbus_message_iter_init_append(out, &outIter);
            // The first list is empty for both methods: SearchItems has no unlocked items to
            // report, and Unlock has unlocked nothing without a prompt.
            appendPaths(&outIter, {});
            if (member == "SearchItems") {
                // The second list holds the locked matches. The item is given for any search, as
                // the attributes asked for are not looked at.
                appendPaths(&outIter, {itemPath});
            } else {
                // A real prompt path tells the client that it must call Prompt and wait for the
                // Completed signal.
                const char* path = promptPath;
                dbus_message_iter_append_basic(&outIter, DBUS_TYPE_OBJECT_PATH, &path);
            }
            return reply(out);
        }
        if (member == "Prompt") {
            // The call is answered first and the outcome follows as a signal, so a client has to
            // be listening for Completed before it calls Prompt.
            reply(dbus_message_new_method_return(call));
            if (behaviour_.promptAnswer == StandInBehaviour::PromptAnswer::serviceLeaves) {
                // Giving up the name is what the client notices: the bus announces that the owner
                // has changed, although the connection itself stays open until the destructor.
                dbus_bus_release_name(bus_, "org.freedesktop.secrets", nullptr);
                left_ = true;
                return;
            }
            const bool dismissedValue = behaviour_.promptAnswer == StandInBehaviour::PromptAnswer::dismissed;
            DBusMessage* signal = dbus_message_new_signal(promptPath, "org.freedesktop.Secret.Prompt", "Completed");
            DBusMessageIter outIter;
            DBusMessageIter variant;
            dbus_message_iter_init_append(signal, &outIter);
            // A D-Bus boolean is 32 bits wide and is read through a pointer, so a C++ bool would
            // be too small here.
            const dbus_bool_t dismissed = dismissedValue ? TRUE : FALSE;
            dbus_message_iter_append_basic(&outIter, DBUS_TYPE_BOOLEAN, &dismissed);
            dbus_message_iter_open_container(&outIter, DBUS_TYPE_VARIANT, "ao", &variant);
            // A dismissed prompt has unlocked nothing, so its list is empty; otherwise it names
            // the one item.
            appendPaths(&variant, dismissedValue ? std::vector<const char*>{} : std::vector<const char*>{itemPath});
            dbus_message_iter_close_container(&outIter, &variant);
            return reply(signal);
        }
        if (member == "Get") {
            // Every Get is answered with the attributes; the name of the property asked for is not
            // read.
            DBusMessage* out = dbus_message_new_method_return(call);
            DBusMessageIter outIter;
            DBusMessageIter variant;
            DBusMessageIter array;
            dbus_message_iter_init_append(out, &outIter);
            dbus_message_iter_open_container(&outIter, DBUS_TYPE_VARIANT, "a{ss}", &variant);
            // The variant takes the full type "a{ss}", while opening the array takes only the type
            // of its elements.
            dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "{ss}", &array);
            for (const auto& [name, value] : behaviour_.attributes) {
                DBusMessageIter entry;
                const char* n = name.c_str();
                const char* v = value.c_str();
                // Dictionary entries and structs take no signature of their own, so null is
                // passed.
                dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
                dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &n);
                dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &v);
                dbus_message_iter_close_container(&array, &entry);
            }
            dbus_message_iter_close_container(&variant, &array);
            dbus_message_iter_close_container(&outIter, &variant);
            return reply(out);
        }
        // Without a session there is no key to encrypt with, and the call falls through to the
        // error at the end.
        if (member == "GetSecret" && session_) {
            // A new random IV for each reply; it travels beside the ciphertext, as the client
            // cannot decrypt without it.
            Bytes iv(16);
            RAND_bytes(iv.data(), 16);
            const Bytes sealed = session_->crypt(true, iv, Bytes(behaviour_.secret.begin(), behaviour_.secret.end()));
            DBusMessage* out = dbus_message_new_method_return(call);
            DBusMessageIter outIter;
            DBusMessageIter secret;
            dbus_message_iter_init_append(out, &outIter);
            // The order of the fields is fixed by the Secret Service protocol: session path,
            // parameters (here the IV), value and content type.
            dbus_message_iter_open_container(&outIter, DBUS_TYPE_STRUCT, nullptr, &secret);
            const char* path = sessionPath;
            const char* type = "text/plain";
            dbus_message_iter_append_basic(&secret, DBUS_TYPE_OBJECT_PATH, &path);
            appendBytes(&secret, iv);
            appendBytes(&secret, sealed);
            dbus_message_iter_append_basic(&secret, DBUS_TYPE_STRING, &type);
            dbus_message_iter_close_container(&outIter, &secret);
            return reply(out);
        }
        // Unknown calls get an error at once, so the client does not have to wait for a timeout.
        fail(call, DBUS_ERROR_UNKNOWN_METHOD, "not served by the stand-in");
    }

    StandInBehaviour behaviour_;
    DBusConnection* bus_ = nullptr;
    bool ready_ = false;
    // Atomic because the destructor sets it on one thread while the worker reads it on another.
    std::atomic<bool> stop_{false};
    // Set and read by the worker alone, so a plain bool will do; the same holds for session_
    // below.
    bool left_ = false;
    std::optional<ServiceSessionSide> session_;
    std::mutex mutex_;
    StandInRecord record_;
    // Declared last, so the other members exist before a thread can be assigned to it.
    std::thread thread_;
};

} // namespace velmora::testing
