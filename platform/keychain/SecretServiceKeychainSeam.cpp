/*
 * Stores, reads, changes and deletes keychain items through the Secret Service on the D-Bus
 * session bus, with each secret encrypted for the session of the connection that carries it. A
 * public operation validates its input, leases a connection from a pool, searches for items by
 * their attributes, unlocks them where it has to and then makes the call that does the work. Calls
 * block the calling thread, and when the service answers with a prompt the same connection waits
 * for the user. Failures come back as a KeychainStatus, and a connection on which a call failed is
 * closed instead of being pooled again. The pool's mutex guards only the idle list, so threads
 * wait for the service independently of each other.
 */
#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/keychain/SecretServiceTransport.hpp"
#include "platform/runtime/Mutex.hpp"

#include <dbus/dbus.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

namespace {

// The logger is built on first use; threads that arrive together wait for that one construction,
// as the language requires for a local static.
const Logger& secretServiceKeychainSeamLogger() {
    static const Logger log("SecretServiceKeychainSeam");
    return log;
}

constexpr const char* kBusName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
constexpr const char* kItemInterface = "org.freedesktop.Secret.Item";
constexpr const char* kPromptInterface = "org.freedesktop.Secret.Prompt";
constexpr const char* kSessionInterface = "org.freedesktop.Secret.Session";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
// The object path that stands for "none" in the service's answers (no prompt, no collection).
constexpr const char* kNoObject = "/";

// Items carry their schema's name in this attribute, and searches match it, as
// every Secret Service client that names a schema does.
constexpr const char* kSchemaAttribute = "xdg:schema";
constexpr const char* kSchemaName = "com.velmora.Keychain";
// The secret's text form; the stored value is nothing but this text.
constexpr const char* kContentType = "text/plain";

// Idle connections kept for the next calls; more threads at once open more and close the surplus.
constexpr std::size_t kIdleConnections = 4;

using Attributes = std::map<std::string, std::string>;

// Lets MessagePtr own one reference to a message, so early returns release it too. unique_ptr
// skips the deleter for a null pointer, which is why the result of a libdbus call can be wrapped
// before it is checked.
struct MessageUnref {
    void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using MessagePtr = std::unique_ptr<DBusMessage, MessageUnref>;

// An error the bus or the service answered: its D-Bus name and its message.
struct BusError {
    // The name decides what happens, as statusFor() and open() compare it; the message only goes
    // to the log.
    std::string name;
    std::string message;
};

// Overwrites the characters before clearing, in that order because clear() sets size() to 0 and
// nothing would then be overwritten. explicit_bzero is used since a plain memset on a buffer that
// is not read again may be optimized away.
void wipe(std::string& text) {
    explicit_bzero(text.data(), text.size());
    text.clear();
}

void wipe(Bytes& bytes) {
    explicit_bzero(bytes.data(), bytes.size());
    bytes.clear();
}

// Maps a failure the service or the bus answered to the keychain's status, logging it.
// Nothing of the query or the secret is in these messages.
KeychainStatus statusFor(const BusError& error, std::string_view step) {
    // Whatever is not matched below stays notAvailable, for instance a timeout, a missing service
    // or a lost bus.
    KeychainStatus status = KeychainStatus::notAvailable;
    if (error.name == "org.freedesktop.Secret.Error.IsLocked") {
        // The same status unlock() gives when the query forbids a prompt, so callers see one
        // answer for "locked and nobody may be asked".
        status = KeychainStatus::interactionNotAllowed;
    } else if (error.name == "org.freedesktop.Secret.Error.NoSuchObject") {
        status = KeychainStatus::itemNotFound;
    } else if (error.name == "org.freedesktop.Secret.Error.AlreadyExists") {
        status = KeychainStatus::duplicateItem;
    } else if (error.name == DBUS_ERROR_ACCESS_DENIED) {
        status = KeychainStatus::authFailed;
    }
    secretServiceKeychainSeamLogger().error("Secret Service {} failed ({}): {} -> {}",
                                            {pub(step), pub(error.name), priv(error.message),
                                             pub(keychainStatusName(status))});
    return status;
}

// Gives a reply of the wrong shape an error name of its own so that it is logged like any other
// failure. The name matches none of the cases in statusFor(), so the result is notAvailable.
KeychainStatus malformedReply(std::string_view step) {
    return statusFor({"org.freedesktop.DBus.Error.InvalidArgs", "the reply's arguments are not of the expected types"},
                     step);
}

// --- writing arguments ---------------------------------------------------------

bool appendString(DBusMessageIter* iter, int type, const std::string& text) {
    // libdbus wants the address of the char pointer, not the pointer itself, and copies the text
    // into the message, so `text` need not outlive the call.
    const char* value = text.c_str();
    return dbus_message_iter_append_basic(iter, type, &value);
}

bool appendBytes(DBusMessageIter* iter, const Bytes& bytes) {
    DBusMessageIter array;
    if (!dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &array)) return false;
    const std::uint8_t* data = bytes.data();
    // The block is copied in one step; again the address of the data pointer is passed, and the
    // length is counted in elements, here bytes.
    const bool ok = dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(bytes.size()));
    // The close comes first in the expression so that the array is closed even when the append
    // failed; the result is true only when both worked.
    return dbus_message_iter_close_container(iter, &array) && ok;
}

bool appendStringMap(DBusMessageIter* iter, const Attributes& attributes) {
    DBusMessageIter array;
    // The element signature is fixed when the array is opened, so an empty map still goes out as a
    // well-typed, empty a{ss}.
    if (!dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{ss}", &array)) return false;
    bool ok = true;
    for (const auto& [name, value] : attributes) {
        DBusMessageIter entry;
        ok = ok && dbus_message_iter_open_container(&array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
             appendString(&entry, DBUS_TYPE_STRING, name) && appendString(&entry, DBUS_TYPE_STRING, value) &&
             dbus_message_iter_close_container(&array, &entry);
    }
    return dbus_message_iter_close_container(iter, &array) && ok;
}

bool appendObjectPaths(DBusMessageIter* iter, const std::vector<std::string>& paths) {
    DBusMessageIter array;
    if (!dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, DBUS_TYPE_OBJECT_PATH_AS_STRING, &array)) return false;
    bool ok = true;
    // After one failed append `ok` stays false and the && skips the remaining paths; the array is
    // still closed below.
    for (const auto& path : paths) ok = ok && appendString(&array, DBUS_TYPE_OBJECT_PATH, path);
    return dbus_message_iter_close_container(iter, &array) && ok;
}

// A secret as the service takes it: (session, parameters, value, content type).
bool appendSecret(DBusMessageIter* iter, const std::string& session, const SealedSecret& sealed) {
    DBusMessageIter secret;
    if (!dbus_message_iter_open_container(iter, DBUS_TYPE_STRUCT, nullptr, &secret)) return false;
    // The order is all that tells the fields apart for the service: the iv and the ciphertext are
    // both plain byte arrays, and swapping them would still give a message of the right type.
    const bool ok = appendString(&secret, DBUS_TYPE_OBJECT_PATH, session) && appendBytes(&secret, sealed.iv) &&
                    appendBytes(&secret, sealed.ciphertext) && appendString(&secret, DBUS_TYPE_STRING, kContentType);
    return dbus_message_iter_close_container(iter, &secret) && ok;
}

// A{sv} entry whose value is a string.
bool appendStringProperty(DBusMessageIter* array, const std::string& name, const std::string& value) {
    DBusMessageIter entry;
    DBusMessageIter variant;
    // Containers are closed from the inside out, each into its own parent: the variant into the
    // entry, then the entry into the array.
    return dbus_message_iter_open_container(array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           appendString(&entry, DBUS_TYPE_STRING, name) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, DBUS_TYPE_STRING_AS_STRING, &variant) &&
           appendString(&variant, DBUS_TYPE_STRING, value) && dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(array, &entry);
}

// A{sv} entry whose value is a{ss}.
bool appendMapProperty(DBusMessageIter* array, const std::string& name, const Attributes& value) {
    DBusMessageIter entry;
    DBusMessageIter variant;
    // The variant's signature has to name exactly the type that appendStringMap() then writes into
    // it.
    return dbus_message_iter_open_container(array, DBUS_TYPE_DICT_ENTRY, nullptr, &entry) &&
           appendString(&entry, DBUS_TYPE_STRING, name) &&
           dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "a{ss}", &variant) &&
           appendStringMap(&variant, value) && dbus_message_iter_close_container(&entry, &variant) &&
           dbus_message_iter_close_container(array, &entry);
}

// --- reading arguments ---------------------------------------------------------

bool readString(DBusMessageIter* iter, int type, std::string& out) {
    // Past the last argument the type is DBUS_TYPE_INVALID, so a missing argument fails here just
    // as one of the wrong type does. On failure neither `out` nor the iterator has changed.
    if (dbus_message_iter_get_arg_type(iter) != type) return false;
    const char* value = nullptr;
    dbus_message_iter_get_basic(iter, &value);
    // `value` points into the message, so the text is copied here and stays valid after the
    // message is released.
    out = value;
    // Moving on after each read is what lets callers chain the read functions, one per argument,
    // in the order of the reply.
    dbus_message_iter_next(iter);
    return true;
}

bool readBool(DBusMessageIter* iter, bool& out) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_BOOLEAN) return false;
    // libdbus writes a dbus_bool_t, which is wider than a C++ bool, so reading straight into `out`
    // would write past it.
    dbus_bool_t value = FALSE;
    dbus_message_iter_get_basic(iter, &value);
    out = value != FALSE;
    dbus_message_iter_next(iter);
    return true;
}

// Into the array at `iter`, when its elements are of `elementType`.
bool enterArray(DBusMessageIter* iter, int elementType, DBusMessageIter& array) {
    // An empty array still declares its element type, so an empty list passes this check while,
    // say, an array of strings is refused where object paths are expected.
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_ARRAY ||
        dbus_message_iter_get_element_type(iter) != elementType)
        return false;
    dbus_message_iter_recurse(iter, &array);
    return true;
}

bool readBytes(DBusMessageIter* iter, Bytes& out) {
    DBusMessageIter array;
    if (!enterArray(iter, DBUS_TYPE_BYTE, array)) return false;
    const std::uint8_t* data = nullptr;
    int length = 0;
    // This yields a pointer into the message and a count, without a copy; the assign below makes
    // the copy. An empty array gives length 0 and leaves `out` empty.
    dbus_message_iter_get_fixed_array(&array, &data, &length);
    out.assign(data, data + length);
    dbus_message_iter_next(iter);
    return true;
}

// Appends to `out` without clearing it. unlock() relies on this to add the paths a prompt unlocked
// to those unlocked at once.
bool readObjectPaths(DBusMessageIter* iter, std::vector<std::string>& out) {
    DBusMessageIter array;
    if (!enterArray(iter, DBUS_TYPE_OBJECT_PATH, array)) return false;
    std::string path;
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_OBJECT_PATH) {
        readString(&array, DBUS_TYPE_OBJECT_PATH, path);
        out.push_back(path);
    }
    // Steps over the whole array in the outer iterator, so that the next read starts at the
    // argument behind it; search() reads two arrays in a row this way.
    dbus_message_iter_next(iter);
    return true;
}

bool readStringMap(DBusMessageIter* iter, Attributes& out) {
    DBusMessageIter array;
    if (!enterArray(iter, DBUS_TYPE_DICT_ENTRY, array)) return false;
    while (dbus_message_iter_get_arg_type(&array) == DBUS_TYPE_DICT_ENTRY) {
        DBusMessageIter entry;
        dbus_message_iter_recurse(&array, &entry);
        std::string name;
        std::string value;
        // A failure in the middle leaves the entries read so far in `out`, so its content counts
        // only when the function returned true.
        if (!readString(&entry, DBUS_TYPE_STRING, name) || !readString(&entry, DBUS_TYPE_STRING, value)) return false;
        out[name] = value;
        dbus_message_iter_next(&array);
    }
    dbus_message_iter_next(iter);
    return true;
}

// Steps into a variant; `inner` then reads its value.
bool readVariant(DBusMessageIter* iter, DBusMessageIter* inner) {
    if (dbus_message_iter_get_arg_type(iter) != DBUS_TYPE_VARIANT) return false;
    dbus_message_iter_recurse(iter, inner);
    // Only the outer iterator moves on; `inner` stays inside the variant and is usable as long as
    // the message lives.
    dbus_message_iter_next(iter);
    return true;
}

// --- the connection ------------------------------------------------------------

} // namespace

// One private connection to the session bus with its open encrypted session.
class SecretServiceConnection {
public:
    // Takes over the caller's reference to the bus connection: the destructor closes and releases
    // it.
    explicit SecretServiceConnection(DBusConnection* bus) : bus_(bus) {}
    ~SecretServiceConnection() {
        // open() sets session_ as its last step, so a connection that failed halfway has no
        // session to close here and just goes away.
        if (!session_.empty() && dbus_connection_get_is_connected(bus_)) {
            // The service drops the session when the connection goes anyway; closing says so first.
            MessagePtr close(dbus_message_new_method_call(kBusName, session_.c_str(), kSessionInterface, "Close"));
            if (close) {
                // Nobody is left to read an answer, so the service is told not to send one.
                dbus_message_set_no_reply(close.get(), TRUE);
                dbus_connection_send(bus_, close.get(), nullptr);
                // Sending only queues the message; without the flush, the close below could drop
                // it before it reached the bus.
                dbus_connection_flush(bus_);
            }
        }
        // A private connection has to be closed by its owner before the last reference is dropped;
        // releasing it while still open is an error in libdbus.
        dbus_connection_close(bus_);
        dbus_connection_unref(bus_);
    }
    SecretServiceConnection(const SecretServiceConnection&) = delete;
    SecretServiceConnection& operator=(const SecretServiceConnection&) = delete;

    // Connects to the session bus and opens the encrypted session; nothing, with the reason logged, when
    // the bus or the service cannot be reached or the service refuses the session.
    static std::unique_ptr<SecretServiceConnection> open();

    // Calls a method of the service and waits for its answer: the reply, or nothing with `error` set.
    // `arguments` appends the call's arguments. A connection that saw an error is not used again.
    MessagePtr call(const std::string& path, const char* interface, const char* method,
                    const std::function<bool(DBusMessageIter*)>& arguments, BusError& error);

    // Shows a prompt the service asked for and waits, however long the user takes, for its
    // Completed signal: success with the signal in `completed`, userCanceled when dismissed.
    KeychainStatus prompt(const std::string& path, std::string_view step, MessagePtr& completed);

    // The session's object path. It goes along with each secret sent or asked for, so that the
    // service knows which key to use.
    const std::string& session() const { return session_; }
    // Needs cipher_ to be set, which holds for each connection that open() returned.
    const SecretSessionCipher& cipher() const { return *cipher_; }
    // Whether the next call may use this connection.
    bool reusable() const { return !broken_ && dbus_connection_get_is_connected(bus_); }
    // Drops whatever arrived between calls (signals nobody waits for).
    void drain() {
        // Takes only messages already queued and releases each one as the loop goes round. Left
        // alone, they would pile up for as long as the connection is pooled.
        while (MessagePtr message{dbus_connection_pop_message(bus_)}) {
        }
    }

private:
    DBusConnection* bus_;
    std::string session_;
    std::unique_ptr<SecretSessionCipher> cipher_;
    // Once set it is not reset: the connection finishes its lease and is then destroyed by
    // giveBack().
    bool broken_ = false;
};

namespace {

// The name is null while no error is set, and a std::string must not be built from a null pointer.
std::string errorName(const DBusError& error) {
    return error.name != nullptr ? error.name : "";
}
std::string errorMessage(const DBusError& error) {
    return error.message != nullptr ? error.message : "";
}

} // namespace

MessagePtr SecretServiceConnection::call(const std::string& path, const char* interface, const char* method,
                                         const std::function<bool(DBusMessageIter*)>& arguments, BusError& error) {
    MessagePtr message(dbus_message_new_method_call(kBusName, path.c_str(), interface, method));
    if (!message) {
        broken_ = true;
        error = {DBUS_ERROR_NO_MEMORY, "the call could not be made"};
        return nullptr;
    }
    DBusMessageIter iter;
    dbus_message_iter_init_append(message.get(), &iter);
    // An empty function means a call without arguments, as deleteItem() makes it.
    if (arguments && !arguments(&iter)) {
        broken_ = true;
        error = {DBUS_ERROR_NO_MEMORY, "the call's arguments could not be written"};
        return nullptr;
    }
    DBusError raw;
    dbus_error_init(&raw);
    // Blocks until the reply, an error or libdbus's default timeout. An error reply arrives as
    // null with `raw` filled in, so a non-null reply is a real answer. Signals that come in during
    // the wait stay queued, which prompt() depends on.
    MessagePtr reply(dbus_connection_send_with_reply_and_block(bus_, message.get(), DBUS_TIMEOUT_USE_DEFAULT, &raw));
    if (!reply) {
        broken_ = true;
        // The texts belong to `raw`, so they are copied before it is freed.
        error = {errorName(raw), errorMessage(raw)};
        dbus_error_free(&raw);
        return nullptr;
    }
    return reply;
}

std::unique_ptr<SecretServiceConnection> SecretServiceConnection::open() {
    const Logger& log = secretServiceKeychainSeamLogger();
    DBusError raw;
    dbus_error_init(&raw);
    // Private, not the process's shared connection: prompt() and drain() take messages off the
    // queue, which on a shared connection would swallow those meant for others, and the destructor
    // closes the connection outright.
    DBusConnection* bus = dbus_bus_get_private(DBUS_BUS_SESSION, &raw);
    if (bus == nullptr) {
        // Whatever stopped the connection, there is no keyring to talk to.
        log.error("Secret Service unreachable ({}): {}", {pub(errorName(raw)), priv(errorMessage(raw))});
        dbus_error_free(&raw);
        return nullptr;
    }
    // A bus that goes away fails the calls under way; it never ends the program.
    dbus_connection_set_exit_on_disconnect(bus, FALSE);
    // From here on the object owns the bus connection, so each early return below also closes it.
    auto connection = std::make_unique<SecretServiceConnection>(bus);

    // A new key pair for each connection, so two pooled connections do not share a session key.
    auto keys = SecretSessionKeyPair::generate();
    if (!keys) {
        log.error("Secret Service session could not be opened: no key pair for the session could be made");
        return nullptr;
    }
    BusError error;
    // Sends the algorithm's name and our public key in a variant; the service answers with its own
    // public key, also in a variant, and the path of the new session.
    MessagePtr reply = connection->call(
        kServicePath, kServiceInterface, "OpenSession",
        [&](DBusMessageIter* iter) {
            DBusMessageIter variant;
            return appendString(iter, DBUS_TYPE_STRING, kSecretSessionAlgorithm) &&
                   dbus_message_iter_open_container(iter, DBUS_TYPE_VARIANT, "ay", &variant) &&
                   appendBytes(&variant, keys->publicKey()) && dbus_message_iter_close_container(iter, &variant);
        },
        error);
    if (!reply) {
        if (error.name == DBUS_ERROR_NOT_SUPPORTED) {
            // The plain session would send every secret readable on the bus: never asked for.
            log.error("Secret Service refused the encrypted session {} ({}): {}; no keyring is used without it",
                      {pub(kSecretSessionAlgorithm), pub(error.name), priv(error.message)});
        } else {
            log.error("Secret Service unreachable ({}): {}", {pub(error.name), priv(error.message)});
        }
        return nullptr;
    }
    DBusMessageIter iter;
    DBusMessageIter output;
    Bytes peerKey;
    std::string session;
    if (!dbus_message_iter_init(reply.get(), &iter) || !readVariant(&iter, &output) || !readBytes(&output, peerKey) ||
        !readString(&iter, DBUS_TYPE_OBJECT_PATH, session)) {
        log.error("Secret Service session could not be opened: its answer is not of the expected types");
        return nullptr;
    }
    // Both sides derive the session key from their own private key and the other's public key, so
    // the key itself never crosses the bus. A null cipher means the peer's key was not accepted.
    connection->cipher_ = keys->agree(peerKey);
    if (!connection->cipher_) {
        log.error("Secret Service session could not be opened: the service's public key is not valid");
        return nullptr;
    }
    connection->session_ = std::move(session);
    return connection;
}

KeychainStatus SecretServiceConnection::prompt(const std::string& path, std::string_view step,
                                               MessagePtr& completed) {
    // The rules go before the prompt is shown so that no answer can be missed; the daemon's going
    // away ends the wait.
    const std::string completedRule = std::string("type='signal',sender='") + kBusName + "',interface='" +
                                      kPromptInterface + "',member='Completed',path='" + path + "'";
    const std::string ownerRule = std::string("type='signal',sender='" DBUS_SERVICE_DBUS "',interface='"
                                              DBUS_INTERFACE_DBUS "',member='NameOwnerChanged',arg0='") +
                                  kBusName + "'";
    DBusError raw;
    dbus_error_init(&raw);
    // With an error argument, add_match waits for the bus to confirm the rule. Both rules are
    // therefore in force before the Prompt call goes out.
    dbus_bus_add_match(bus_, completedRule.c_str(), &raw);
    if (!dbus_error_is_set(&raw)) dbus_bus_add_match(bus_, ownerRule.c_str(), &raw);
    if (dbus_error_is_set(&raw)) {
        broken_ = true;
        const BusError error{errorName(raw), errorMessage(raw)};
        dbus_error_free(&raw);
        return statusFor(error, step);
    }
    // The connection may go back to the pool after a prompt, and rules left behind would keep
    // delivering signals to it. With a null error the removal is sent without waiting for an
    // answer.
    const auto removeRules = [&] {
        dbus_bus_remove_match(bus_, completedRule.c_str(), nullptr);
        dbus_bus_remove_match(bus_, ownerRule.c_str(), nullptr);
    };

    BusError error;
    // No window of ours to attach the prompt to: the empty window id.
    MessagePtr shown = call(
        path, kPromptInterface, "Prompt",
        [](DBusMessageIter* iter) { return appendString(iter, DBUS_TYPE_STRING, ""); }, error);
    if (!shown) {
        removeRules();
        return statusFor(error, step);
    }
    for (;;) {
        // The queue is emptied before the wait below, because a quick answer may already have been
        // queued while call() waited for its reply. Waiting first could then block for a signal
        // that has already come.
        while (MessagePtr message{dbus_connection_pop_message(bus_)}) {
            // The path is compared as well, so that a Completed signal of another prompt is not
            // taken for this one's answer.
            if (dbus_message_is_signal(message.get(), kPromptInterface, "Completed") &&
                path == dbus_message_get_path(message.get())) {
                removeRules();
                DBusMessageIter iter;
                // Completed carries two arguments: whether the prompt was dismissed, then a
                // variant with the result. Only the first is read here.
                bool dismissed = true;
                if (!dbus_message_iter_init(message.get(), &iter) || !readBool(&iter, dismissed)) {
                    broken_ = true;
                    return malformedReply(step);
                }
                if (dismissed) {
                    secretServiceKeychainSeamLogger().notice("Secret Service prompt to {} was dismissed", {pub(step)});
                    return KeychainStatus::userCanceled;
                }
                // Hands over the whole signal, because the type of the result depends on the call
                // that led to the prompt. Callers start a new iterator and step over the first
                // argument to reach it.
                completed = std::move(message);
                return KeychainStatus::success;
            }
            if (dbus_message_is_signal(message.get(), DBUS_INTERFACE_DBUS, "NameOwnerChanged")) {
                const char* name = nullptr;
                const char* before = nullptr;
                const char* after = nullptr;
                // The arguments are the name, its old owner and its new owner. For example
                // (org.freedesktop.secrets, ":1.42", "") says that the service has left with
                // nobody in its place, so Completed would not come; a change that names a new
                // owner does not end the wait.
                if (dbus_message_get_args(message.get(), nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before,
                                          DBUS_TYPE_STRING, &after, DBUS_TYPE_INVALID) &&
                    std::string_view(name) == kBusName && after[0] == '\0') {
                    broken_ = true;
                    removeRules();
                    return statusFor({DBUS_ERROR_SERVICE_UNKNOWN, "the service left the bus before answering"}, step);
                }
            }
            // libdbus itself queues this signal when the connection drops. The break leaves only
            // the inner loop; the check below then ends the wait.
            if (dbus_message_is_signal(message.get(), DBUS_INTERFACE_LOCAL, "Disconnected")) break;
        }
        // A timeout of -1 waits without limit for traffic. The rules are not removed on this path,
        // as the bus that held them is gone for this connection.
        if (!dbus_connection_get_is_connected(bus_) || !dbus_connection_read_write(bus_, -1)) {
            broken_ = true;
            return statusFor({DBUS_ERROR_DISCONNECTED, "the bus went away before the prompt was answered"}, step);
        }
    }
}

// Connections not in use, each with its session open.
class SecretServiceConnections {
public:
    // Makes libdbus set up its locks before the first connection is opened, since connections are
    // opened and used from several threads.
    SecretServiceConnections() { dbus_threads_init_default(); }

    // An idle connection, or a new one; nothing when none can be opened (the reason is logged).
    std::unique_ptr<SecretServiceConnection> take() {
        {
            // The lock ends with this block, before open() runs: opening talks to the bus and the
            // service, and other threads should not have to wait for that.
            MutexLock lock(mutex_);
            if (!idle_.empty()) {
                // The connection leaves the list while it is in use, so no two threads share one.
                auto connection = std::move(idle_.back());
                idle_.pop_back();
                return connection;
            }
        }
        return SecretServiceConnection::open();
    }

    void giveBack(std::unique_ptr<SecretServiceConnection> connection) {
        // Null comes from a lease that never got a connection. One that is broken or disconnected
        // is destroyed when the parameter goes out of scope, so a later call opens a fresh one.
        if (!connection || !connection->reusable()) return;
        // Done before locking, as this thread still is the connection's only user.
        connection->drain();
        MutexLock lock(mutex_);
        // If four are idle already, a fifth is not stored and is closed on return. The parameter
        // outlives the lock, so the closing happens after the mutex is released.
        if (idle_.size() < kIdleConnections) idle_.push_back(std::move(connection));
    }

private:
    Mutex mutex_;
    std::vector<std::unique_ptr<SecretServiceConnection>> idle_ GUARDED_BY(mutex_);
};

namespace {

// The connection one call uses, handed back when the call ends.
class Lease {
public:
    explicit Lease(SecretServiceConnections& pool) : pool_(pool), connection_(pool.take()) {}
    // Runs on each way out of a method, early failures included. The pool must outlive the lease,
    // which holds only a reference to it.
    ~Lease() { pool_.giveBack(std::move(connection_)); }
    Lease(const Lease&) = delete;
    Lease& operator=(const Lease&) = delete;

    // To be tested before operator*, which dereferences without a check; it is false when no
    // connection could be opened.
    explicit operator bool() const { return connection_ != nullptr; }
    SecretServiceConnection& operator*() const { return *connection_; }

private:
    SecretServiceConnections& pool_;
    std::unique_ptr<SecretServiceConnection> connection_;
};

// The attributes shared by all accounts of one service in one home. accounts() searches with just
// these, and the overload for a query adds the account to narrow the search to one entry.
Attributes searchAttributes(const std::string& service, KeychainHome home) {
    return {{kSchemaAttribute, kSchemaName}, {"service", service}, {"home", std::string(keychainHomeTag(home))}};
}

Attributes searchAttributes(const KeychainQuery& query) {
    Attributes attributes = searchAttributes(query.service, query.home);
    attributes["account"] = query.account;
    return attributes;
}

// Starts from the search attributes so that a stored item is found again by the same query. The
// extra ones do not hinder that, as a search matches items that have at least the attributes it
// names.
Attributes storedAttributes(const KeychainItem& item) {
    Attributes attributes = searchAttributes(item.query);
    // Without an access group the attribute is left out altogether, so lookup() reads it back as
    // no value, not as an empty string.
    if (item.accessGroup) attributes["access-group"] = *item.accessGroup;
    attributes["synchronizable"] = item.synchronizable ? "true" : "false";
    return attributes;
}

// The items a search found, unlocked ones first.
struct FoundItems {
    std::vector<std::string> unlocked;
    std::vector<std::string> locked;

    bool empty() const { return unlocked.empty() && locked.empty(); }
    // Prefers an unlocked item, so that a lookup need not prompt when one copy is readable
    // already. Must not be called when both lists are empty; find() rules that out by answering
    // itemNotFound.
    const std::string& first() const { return unlocked.empty() ? locked.front() : unlocked.front(); }
    bool isLocked(const std::string& path) const {
        for (const auto& each : locked)
            if (each == path) return true;
        return false;
    }
    std::vector<std::string> all() const {
        std::vector<std::string> paths = unlocked;
        paths.insert(paths.end(), locked.begin(), locked.end());
        return paths;
    }
};

// Every item with these attributes, locked ones included.
KeychainStatus search(SecretServiceConnection& connection, const Attributes& attributes, FoundItems& found) {
    BusError error;
    MessagePtr reply = connection.call(
        kServicePath, kServiceInterface, "SearchItems",
        [&](DBusMessageIter* iter) { return appendStringMap(iter, attributes); }, error);
    if (!reply) return statusFor(error, "search");
    DBusMessageIter iter;
    // The service answers with two lists of paths, the unlocked items first and the locked ones
    // second.
    if (!dbus_message_iter_init(reply.get(), &iter) || !readObjectPaths(&iter, found.unlocked) ||
        !readObjectPaths(&iter, found.locked))
        return malformedReply("search");
    return KeychainStatus::success;
}

KeychainStatus find(SecretServiceConnection& connection, const KeychainQuery& query, FoundItems& found) {
    if (auto status = search(connection, searchAttributes(query), found); status != KeychainStatus::success)
        return status;
    // Finding nothing is a successful search, so it becomes itemNotFound only here. accounts()
    // calls search() directly because an empty list is a proper answer there.
    return found.empty() ? KeychainStatus::itemNotFound : KeychainStatus::success;
}

// Unlocks `locked` (items or collections) when the query allows a prompt; a
// dismissed prompt leaves them locked.
KeychainStatus unlock(SecretServiceConnection& connection, const std::vector<std::string>& locked,
                      bool allowsInteraction) {
    // Checked before the permission to prompt, so a query that forbids interaction still succeeds
    // when nothing is locked.
    if (locked.empty()) return KeychainStatus::success;
    if (!allowsInteraction) return KeychainStatus::interactionNotAllowed;
    BusError error;
    MessagePtr reply = connection.call(
        kServicePath, kServiceInterface, "Unlock",
        [&](DBusMessageIter* iter) { return appendObjectPaths(iter, locked); }, error);
    if (!reply) return statusFor(error, "unlock");
    DBusMessageIter iter;
    std::vector<std::string> unlocked;
    std::string prompt;
    if (!dbus_message_iter_init(reply.get(), &iter) || !readObjectPaths(&iter, unlocked) ||
        !readString(&iter, DBUS_TYPE_OBJECT_PATH, prompt))
        return malformedReply("unlock");
    // What could be unlocked without the user is in `unlocked` already; a path other than "/"
    // means that the rest needs a prompt.
    if (prompt != kNoObject) {
        MessagePtr completed;
        const KeychainStatus status = connection.prompt(prompt, "unlock", completed);
        if (status != KeychainStatus::success) return status;
        DBusMessageIter result;
        DBusMessageIter value;
        // The prompt's result is its second argument, a variant with the paths it unlocked, which
        // are added to those from the reply.
        if (!dbus_message_iter_init(completed.get(), &result) || !dbus_message_iter_next(&result) ||
            !readVariant(&result, &value) || !readObjectPaths(&value, unlocked))
            return malformedReply("unlock");
    }
    // Compares how many were asked for with how many were unlocked in both steps. With three
    // locked items, one unlocked at once and two by the prompt, 3 < 3 is false and the call
    // succeeds; with only one from the prompt, 2 < 3 gives userCanceled.
    if (unlocked.size() < locked.size()) {
        secretServiceKeychainSeamLogger().notice("Secret Service unlock was dismissed");
        return KeychainStatus::userCanceled;
    }
    return KeychainStatus::success;
}

// `reply` is handed out together with `value` because the iterator points into that message: the
// caller must keep the reply alive while it reads the value.
KeychainStatus property(SecretServiceConnection& connection, const std::string& path, const char* interface,
                        const char* name, std::string_view step, MessagePtr& reply, DBusMessageIter& value) {
    BusError error;
    reply = connection.call(
        path, kPropertiesInterface, "Get",
        [&](DBusMessageIter* iter) {
            return appendString(iter, DBUS_TYPE_STRING, interface) && appendString(iter, DBUS_TYPE_STRING, name);
        },
        error);
    if (!reply) return statusFor(error, step);
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply.get(), &iter) || !readVariant(&iter, &value)) return malformedReply(step);
    return KeychainStatus::success;
}

KeychainStatus itemAttributes(SecretServiceConnection& connection, const std::string& path, Attributes& attributes) {
    MessagePtr reply;
    DBusMessageIter value;
    if (auto status = property(connection, path, kItemInterface, "Attributes", "attributes", reply, value);
        status != KeychainStatus::success)
        return status;
    return readStringMap(&value, attributes) ? KeychainStatus::success : malformedReply("attributes");
}

// The collection new items go to, made when there is none and the user may be asked; unlocked.
KeychainStatus defaultCollection(SecretServiceConnection& connection, bool allowsInteraction, std::string& collection) {
    BusError error;
    // The alias "default" leads to the collection the user's keyring uses for new items; the
    // answer is "/" when no collection has it.
    MessagePtr reply = connection.call(
        kServicePath, kServiceInterface, "ReadAlias",
        [](DBusMessageIter* iter) { return appendString(iter, DBUS_TYPE_STRING, "default"); }, error);
    if (!reply) return statusFor(error, "default collection");
    DBusMessageIter iter;
    if (!dbus_message_iter_init(reply.get(), &iter) || !readString(&iter, DBUS_TYPE_OBJECT_PATH, collection))
        return malformedReply("default collection");
    if (collection == kNoObject) {
        // No keyring yet: making one asks the user for its password.
        if (!allowsInteraction) return KeychainStatus::interactionNotAllowed;
        // Reassigning releases the ReadAlias reply that `iter` still points into, so the iterator
        // is set up anew before it is read again.
        reply = connection.call(
            kServicePath, kServiceInterface, "CreateCollection",
            [](DBusMessageIter* iter) {
                // The new collection is given the alias "default" at once, so the next ReadAlias
                // finds it and does not lead to a second one.
                DBusMessageIter properties;
                return dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &properties) &&
                       appendStringProperty(&properties, "org.freedesktop.Secret.Collection.Label", "Login") &&
                       dbus_message_iter_close_container(iter, &properties) &&
                       appendString(iter, DBUS_TYPE_STRING, "default");
            },
            error);
        if (!reply) return statusFor(error, "create collection");
        std::string prompt;
        if (!dbus_message_iter_init(reply.get(), &iter) || !readString(&iter, DBUS_TYPE_OBJECT_PATH, collection) ||
            !readString(&iter, DBUS_TYPE_OBJECT_PATH, prompt))
            return malformedReply("create collection");
        if (prompt != kNoObject) {
            MessagePtr completed;
            if (auto status = connection.prompt(prompt, "create collection", completed);
                status != KeychainStatus::success)
                return status;
            DBusMessageIter value;
            // When a prompt was needed, the path in the reply does not count: the real one comes
            // as the result in the prompt's Completed signal.
            collection.clear();
            if (!dbus_message_iter_init(completed.get(), &iter) || !dbus_message_iter_next(&iter) ||
                !readVariant(&iter, &value) || !readString(&value, DBUS_TYPE_OBJECT_PATH, collection))
                return malformedReply("create collection");
        }
        // Still no collection after all steps, with no prompt left to follow: taken as the user
        // having declined.
        if (collection == kNoObject) return KeychainStatus::userCanceled;
        return KeychainStatus::success;
    }
    MessagePtr lockedReply;
    DBusMessageIter value;
    if (auto status = property(connection, collection, kCollectionInterface, "Locked", "default collection",
                               lockedReply, value);
        status != KeychainStatus::success)
        return status;
    bool locked = false;
    if (!readBool(&value, locked)) return malformedReply("default collection");
    // An existing collection may be locked, and creating an item needs it open. Without permission
    // to prompt, unlock() answers interactionNotAllowed for a locked one.
    return locked ? unlock(connection, {collection}, allowsInteraction) : KeychainStatus::success;
}

// Runs the prompt a call answered with, when it did; `step` names the call in the log.
KeychainStatus followPrompt(SecretServiceConnection& connection, const std::string& prompt, std::string_view step) {
    if (prompt == kNoObject) return KeychainStatus::success;
    MessagePtr completed;
    // The result inside the signal is not needed here, only whether the user agreed, so
    // `completed` is dropped.
    return connection.prompt(prompt, step, completed);
}

// The secret's Base64 text encrypted for the session; nothing when the cipher fails.
std::optional<SealedSecret> sealedSecret(const SecretServiceConnection& connection, const Bytes& data) {
    // Any bytes, zeros included, become plain text this way and fit the declared content type: the
    // bytes 1, 2, 3 are stored as "AQID". lookup() undoes this with Base64::decode.
    std::string encoded = Base64::encode(data);
    auto sealed = connection.cipher().seal(encoded);
    // The encoded text is as sensitive as the data itself, so it is wiped as soon as it is
    // encrypted, whether or not that worked.
    wipe(encoded);
    if (!sealed) secretServiceKeychainSeamLogger().error("Secret Service secret could not be encrypted for the session");
    return sealed;
}

KeychainStatus createItem(SecretServiceConnection& connection, const std::string& collection, const KeychainItem& item) {
    // Encrypted for this connection's session, so the result can be sent only on this connection,
    // together with its session path.
    auto sealed = sealedSecret(connection, item.data);
    if (!sealed) return KeychainStatus::notAvailable;
    const Attributes attributes = storedAttributes(item);
    BusError error;
    MessagePtr reply = connection.call(
        collection, kCollectionInterface, "CreateItem",
        [&](DBusMessageIter* iter) {
            DBusMessageIter properties;
            // Tells the service not to replace an item with the same attributes. add() has
            // searched for one before it comes here and answers duplicateItem itself.
            const dbus_bool_t replace = FALSE;
            return dbus_message_iter_open_container(iter, DBUS_TYPE_ARRAY, "{sv}", &properties) &&
                   appendStringProperty(&properties, "org.freedesktop.Secret.Item.Label", item.query.service) &&
                   appendMapProperty(&properties, "org.freedesktop.Secret.Item.Attributes", attributes) &&
                   dbus_message_iter_close_container(iter, &properties) &&
                   appendSecret(iter, connection.session(), *sealed) &&
                   dbus_message_iter_append_basic(iter, DBUS_TYPE_BOOLEAN, &replace);
        },
        error);
    wipe(sealed->ciphertext);
    if (!reply) return statusFor(error, "create item");
    DBusMessageIter iter;
    std::string created;
    std::string prompt;
    if (!dbus_message_iter_init(reply.get(), &iter) || !readString(&iter, DBUS_TYPE_OBJECT_PATH, created) ||
        !readString(&iter, DBUS_TYPE_OBJECT_PATH, prompt))
        return malformedReply("create item");
    // The item's path in `created` is read only to reach the prompt behind it; later calls find
    // the item again by its attributes.
    return followPrompt(connection, prompt, "create item");
}

// Replaces only the secret. The attributes written by createItem() stay, so an update keeps the
// access group and the synchronizable flag.
KeychainStatus setSecret(SecretServiceConnection& connection, const std::string& item, const Bytes& data) {
    auto sealed = sealedSecret(connection, data);
    if (!sealed) return KeychainStatus::notAvailable;
    BusError error;
    MessagePtr reply = connection.call(
        item, kItemInterface, "SetSecret",
        [&](DBusMessageIter* iter) { return appendSecret(iter, connection.session(), *sealed); }, error);
    wipe(sealed->ciphertext);
    return reply ? KeychainStatus::success : statusFor(error, "set secret");
}

KeychainStatus deleteItem(SecretServiceConnection& connection, const std::string& item) {
    BusError error;
    MessagePtr reply = connection.call(item, kItemInterface, "Delete", nullptr, error);
    if (!reply) return statusFor(error, "delete item");
    DBusMessageIter iter;
    std::string prompt;
    if (!dbus_message_iter_init(reply.get(), &iter) || !readString(&iter, DBUS_TYPE_OBJECT_PATH, prompt))
        return malformedReply("delete item");
    // The service may ask for confirmation before it deletes; a dismissed prompt gives
    // userCanceled.
    return followPrompt(connection, prompt, "delete item");
}

// The item's secret, decrypted: its stored text, or a status.
KeychainStatus loadSecret(SecretServiceConnection& connection, const std::string& item, std::string& text) {
    BusError error;
    // Names our session so that the service encrypts the secret with the key that this
    // connection's cipher holds.
    MessagePtr reply = connection.call(
        item, kItemInterface, "GetSecret",
        [&](DBusMessageIter* iter) { return appendString(iter, DBUS_TYPE_OBJECT_PATH, connection.session()); }, error);
    if (!reply) return statusFor(error, "load secret");
    DBusMessageIter iter;
    DBusMessageIter secret;
    std::string session;
    Bytes iv;
    Bytes ciphertext;
    if (!dbus_message_iter_init(reply.get(), &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_STRUCT)
        return malformedReply("load secret");
    dbus_message_iter_recurse(&iter, &secret);
    // The struct's fields come in the same order as appendSecret() writes them: session, iv,
    // ciphertext. The session has to be read to get to the others.
    const bool read = readString(&secret, DBUS_TYPE_OBJECT_PATH, session) && readBytes(&secret, iv) &&
                      readBytes(&secret, ciphertext);
    if (!read) {
        wipe(ciphertext);
        return malformedReply("load secret");
    }
    auto plain = connection.cipher().open(iv, ciphertext);
    wipe(ciphertext);
    // The exchange itself worked but the content cannot be read, hence decode and not
    // notAvailable.
    if (!plain) {
        secretServiceKeychainSeamLogger().error("Secret Service secret could not be decrypted with the session's key");
        return KeychainStatus::decode;
    }
    text = std::move(*plain);
    return KeychainStatus::success;
}

// Keeps a missing attribute apart from one that is present but empty.
std::optional<std::string> attributeValue(const Attributes& attributes, const char* name) {
    auto found = attributes.find(name);
    if (found == attributes.end()) return std::nullopt;
    return found->second;
}

// Finds every item matching a validated query, unlocks them and applies
// `change` to each, stopping at the first failure.
KeychainStatus changeEachItem(SecretServiceConnections& pool, const KeychainQuery& query,
                              const std::function<KeychainStatus(SecretServiceConnection&, const std::string&)>& change) {
    Lease connection(pool);
    if (!connection) return KeychainStatus::notAvailable;
    FoundItems items;
    // With no match this returns itemNotFound, so updating or removing an absent item is reported
    // and does not pass as success.
    if (auto status = find(*connection, query, items); status != KeychainStatus::success) return status;
    // All locked items are unlocked before the first change, so a dismissed or forbidden prompt
    // leaves every item as it was.
    if (auto status = unlock(*connection, items.locked, query.allowsInteraction); status != KeychainStatus::success)
        return status;
    for (const auto& item : items.all()) {
        // Items changed before a failure stay changed: if the second of three fails, the first is
        // done and the third is not tried.
        if (auto status = change(*connection, item); status != KeychainStatus::success) return status;
    }
    return KeychainStatus::success;
}

} // namespace

SecretServiceKeychainSeam::SecretServiceKeychainSeam() : connections_(std::make_unique<SecretServiceConnections>()) {}

// Defaulted here because destroying the unique_ptr needs the complete SecretServiceConnections,
// which is defined in this file. Destroying the pool closes the idle connections.
SecretServiceKeychainSeam::~SecretServiceKeychainSeam() = default;

KeychainStatus SecretServiceKeychainSeam::add(const KeychainItem& item) {
    if (auto status = validate(item); status != KeychainStatus::success) return status;
    Lease connection(*connections_);
    if (!connection) return KeychainStatus::notAvailable;

    FoundItems existing;
    KeychainStatus status = find(*connection, item.query, existing);
    // Here finding something is the failure. Locked items are in the result too, so a duplicate is
    // noticed without unlocking anything.
    if (status == KeychainStatus::success) return KeychainStatus::duplicateItem;
    // Only itemNotFound lets the add go on; when the search itself failed, nothing is known about
    // duplicates and nothing is written.
    if (status != KeychainStatus::itemNotFound) return status;

    std::string collection;
    status = defaultCollection(*connection, item.query.allowsInteraction, collection);
    if (status != KeychainStatus::success) return status;
    return createItem(*connection, collection, item);
}

KeychainStatus SecretServiceKeychainSeam::update(const KeychainQuery& query, const Bytes& newData) {
    if (auto status = validate(query); status != KeychainStatus::success) return status;
    // The callback runs before changeEachItem() returns, so capturing newData by reference is
    // enough.
    return changeEachItem(*connections_, query, [&](SecretServiceConnection& connection, const std::string& item) {
        return setSecret(connection, item, newData);
    });
}

KeychainReadResult SecretServiceKeychainSeam::lookup(const KeychainQuery& query, bool withData) {
    if (auto status = validate(query); status != KeychainStatus::success) return {status, std::nullopt};
    Lease connection(*connections_);
    if (!connection) return {KeychainStatus::notAvailable, std::nullopt};

    FoundItems items;
    if (auto status = find(*connection, query, items); status != KeychainStatus::success) return {status, std::nullopt};
    const std::string found = items.first();
    // Only the chosen item is unlocked, not every match, so the user is asked for no more than
    // this lookup needs.
    if (items.isLocked(found)) {
        if (auto status = unlock(*connection, {found}, query.allowsInteraction); status != KeychainStatus::success)
            return {status, std::nullopt};
    }

    KeychainItem item;
    item.query = query;
    Attributes attributes;
    if (auto status = itemAttributes(*connection, found, attributes); status != KeychainStatus::success)
        return {status, std::nullopt};
    item.accessGroup = attributeValue(attributes, "access-group");
    // A missing attribute compares unequal to "true" and so counts as false.
    item.synchronizable = attributeValue(attributes, "synchronizable") == "true";
    // attributes() ends here: the secret is neither requested nor decrypted, and `data` stays
    // empty.
    if (!withData) return {KeychainStatus::success, std::move(item)};

    std::string text;
    if (auto status = loadSecret(*connection, found, text); status != KeychainStatus::success)
        return {status, std::nullopt};
    std::optional<Bytes> data = Base64::decode(text);
    // Wiped before the decoding result is checked, so the text is cleared on the failing path too.
    wipe(text);
    if (!data) {
        secretServiceKeychainSeamLogger().error("Secret Service item holds no readable data");
        return {KeychainStatus::decode, std::nullopt};
    }
    item.data = std::move(*data);
    return {KeychainStatus::success, std::move(item)};
}

KeychainReadResult SecretServiceKeychainSeam::read(const KeychainQuery& query) {
    return lookup(query, true);
}

KeychainReadResult SecretServiceKeychainSeam::attributes(const KeychainQuery& query) {
    return lookup(query, false);
}

KeychainStatus SecretServiceKeychainSeam::remove(const KeychainQuery& query) {
    if (auto status = validate(query); status != KeychainStatus::success) return status;
    return changeEachItem(*connections_, query, [](SecretServiceConnection& connection, const std::string& item) {
        return deleteItem(connection, item);
    });
}

// Lists by service and home without unlocking anything, so it never leads to a prompt. Only
// attributes are read, one call per item found.
KeychainListResult SecretServiceKeychainSeam::accounts(const std::string& service, KeychainHome home) {
    if (auto status = validate(KeychainQuery{service, "", home, false}); status != KeychainStatus::success) {
        return {status, {}};
    }
    Lease connection(*connections_);
    if (!connection) return {KeychainStatus::notAvailable, {}};
    FoundItems items;
    if (auto status = search(*connection, searchAttributes(service, home), items); status != KeychainStatus::success)
        return {status, {}};
    KeychainListResult result{KeychainStatus::success, {}};
    for (const auto& item : items.all()) {
        Attributes stored;
        // One unreadable item fails the whole listing, so a successful result is never a silently
        // shortened one.
        if (auto status = itemAttributes(*connection, item, stored); status != KeychainStatus::success)
            return {status, {}};
        // Items without an account attribute are passed over. Two stored items with the same
        // account give two entries, as nothing here removes duplicates.
        if (auto account = attributeValue(stored, "account")) result.accounts.push_back(std::move(*account));
    }
    return result;
}

} // namespace velmora
