#include "platform/keychain/SecretServiceKeychainSeam.hpp"

#include "platform/foundation/Logger.hpp"

#include <libsecret/secret.h>

#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

namespace {

const Logger& secretServiceKeychainSeamLogger() {
    static const Logger log("SecretServiceKeychainSeam");
    return log;
}

const SecretSchema* keychainSchema() {
    static const SecretSchema schema = [] {
        SecretSchema s{};
        s.name = "com.velmora.Keychain";
        s.flags = SECRET_SCHEMA_NONE;
        s.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[2] = {"home", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[3] = {"access-group", SECRET_SCHEMA_ATTRIBUTE_STRING};
        s.attributes[4] = {"synchronizable", SECRET_SCHEMA_ATTRIBUTE_BOOLEAN};
        return s;
    }();
    return &schema;
}

// The secret's text form; the stored value is nothing but this text.
constexpr const char* kContentType = "text/plain";

struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T>
using ObjectPtr = std::unique_ptr<T, ObjectUnref>;

struct ErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

// A list of items that owns a reference to each.
class ItemList {
public:
    ItemList() = default;
    ItemList(const ItemList&) = delete;
    ItemList& operator=(const ItemList&) = delete;
    ~ItemList() { g_list_free_full(items_, g_object_unref); }

    GList** out() { return &items_; }
    GList* get() const { return items_; }
    SecretItem* first() const { return SECRET_ITEM(items_->data); }
    bool empty() const { return items_ == nullptr; }

private:
    GList* items_ = nullptr;
};

// Maps a failure of libsecret or D-Bus to the keychain's status, logging it.
// Nothing of the query or the secret is in these messages.
KeychainStatus statusFor(const GError* error, std::string_view step) {
    KeychainStatus status = KeychainStatus::notAvailable;
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
        case SECRET_ERROR_IS_LOCKED: status = KeychainStatus::interactionNotAllowed; break;
        case SECRET_ERROR_NO_SUCH_OBJECT: status = KeychainStatus::itemNotFound; break;
        case SECRET_ERROR_ALREADY_EXISTS: status = KeychainStatus::duplicateItem; break;
        default: break;
        }
    } else if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
        status = KeychainStatus::userCanceled;
    } else if (g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_ACCESS_DENIED)) {
        status = KeychainStatus::authFailed;
    }
    secretServiceKeychainSeamLogger().error("Secret Service {} failed ({} {}): {} -> {}",
                   {pub(step), pub(g_quark_to_string(error->domain)), pub(error->code), priv(error->message),
                    pub(keychainStatusName(status))});
    return status;
}

ObjectPtr<SecretService> connect(KeychainStatus& status) {
    GError* raw = nullptr;
    ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &raw));
    ErrorPtr error(raw);
    if (error) {
        // Whatever stopped the connection, there is no keyring to talk to.
        secretServiceKeychainSeamLogger().error("Secret Service unreachable ({} {}): {}",
                       {pub(g_quark_to_string(error->domain)), pub(error->code), priv(error->message)});
        status = KeychainStatus::notAvailable;
        return nullptr;
    }
    status = KeychainStatus::success;
    return service;
}

void insert(GHashTable* table, const char* name, std::string_view value) {
    g_hash_table_insert(table, g_strdup(name), g_strndup(value.data(), value.size()));
}

AttributesPtr searchAttributes(const KeychainQuery& query) {
    AttributesPtr table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    insert(table.get(), "service", query.service);
    insert(table.get(), "account", query.account);
    insert(table.get(), "home", keychainHomeTag(query.home));
    return table;
}

AttributesPtr storedAttributes(const KeychainItem& item) {
    AttributesPtr table = searchAttributes(item.query);
    if (item.accessGroup) insert(table.get(), "access-group", *item.accessGroup);
    insert(table.get(), "synchronizable", item.synchronizable ? "true" : "false");
    return table;
}

void wipe(std::string& text) {
    explicit_bzero(text.data(), text.size());
    text.clear();
}

ValuePtr secretValue(const Bytes& data) {
    gchar* encoded = g_base64_encode(data.data(), data.size());
    ValuePtr value(secret_value_new(encoded, static_cast<gssize>(std::strlen(encoded)), kContentType));
    explicit_bzero(encoded, std::strlen(encoded));
    g_free(encoded);
    return value;
}

bool isCanonicalBase64(std::string_view text) {
    if (text.size() % 4 != 0) return false;
    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    for (std::size_t i = 0; i < text.size() - padding; ++i) {
        const char c = text[i];
        const bool valid = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                           c == '/';
        if (!valid) return false;
    }
    return true;
}

std::optional<Bytes> decodeSecret(SecretValue* value) {
    gsize length = 0;
    const gchar* stored = secret_value_get(value, &length);
    std::string text(stored, length);
    if (!isCanonicalBase64(text)) {
        wipe(text);
        return std::nullopt;
    }
    gsize decodedLength = 0;
    guchar* decoded = g_base64_decode(text.c_str(), &decodedLength);
    wipe(text);
    Bytes data(decoded, decoded + decodedLength);
    explicit_bzero(decoded, decodedLength);
    g_free(decoded);
    return data;
}

// Every item of the query, locked ones included.
KeychainStatus find(SecretService* service, const KeychainQuery& query, ItemList& found) {
    AttributesPtr attributes = searchAttributes(query);
    GError* raw = nullptr;
    *found.out() = secret_service_search_sync(service, keychainSchema(), attributes.get(), SECRET_SEARCH_ALL, nullptr,
                                              &raw);
    ErrorPtr error(raw);
    if (error) return statusFor(error.get(), "search");
    return found.empty() ? KeychainStatus::itemNotFound : KeychainStatus::success;
}

// Unlocks the locked ones among `objects` (items or collections) when the
// query allows a prompt; a dismissed prompt leaves them locked.
KeychainStatus ensureUnlocked(SecretService* service, GList* objects, bool allowsInteraction) {
    GList* locked = nullptr;
    for (GList* node = objects; node != nullptr; node = node->next) {
        const bool isLocked = SECRET_IS_ITEM(node->data) ? secret_item_get_locked(SECRET_ITEM(node->data))
                                                         : secret_collection_get_locked(SECRET_COLLECTION(node->data));
        if (isLocked) locked = g_list_prepend(locked, node->data);
    }
    if (locked == nullptr) return KeychainStatus::success;
    const guint lockedCount = g_list_length(locked);
    if (!allowsInteraction) {
        g_list_free(locked);
        return KeychainStatus::interactionNotAllowed;
    }
    GList* unlocked = nullptr;
    GError* raw = nullptr;
    const gint count = secret_service_unlock_sync(service, locked, nullptr, &unlocked, &raw);
    ErrorPtr error(raw);
    g_list_free(locked);
    g_list_free_full(unlocked, g_object_unref);
    if (error) return statusFor(error.get(), "unlock");
    if (count < 0 || static_cast<guint>(count) < lockedCount) {
        secretServiceKeychainSeamLogger().notice("Secret Service unlock was dismissed");
        return KeychainStatus::userCanceled;
    }
    return KeychainStatus::success;
}

// The collection new items go to, made when there is none and the user may be asked.
KeychainStatus defaultCollection(SecretService* service, bool allowsInteraction, ObjectPtr<SecretCollection>& collection) {
    GError* raw = nullptr;
    collection.reset(secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                                      nullptr, &raw));
    ErrorPtr error(raw);
    if (error) return statusFor(error.get(), "default collection");
    if (collection) return KeychainStatus::success;
    // No keyring yet: making one asks the user for its password.
    if (!allowsInteraction) return KeychainStatus::interactionNotAllowed;
    collection.reset(secret_collection_create_sync(service, "Login", SECRET_COLLECTION_DEFAULT,
                                                   SECRET_COLLECTION_CREATE_NONE, nullptr, &raw));
    error.reset(raw);
    if (error) return statusFor(error.get(), "create collection");
    return collection ? KeychainStatus::success : KeychainStatus::userCanceled;
}

std::optional<std::string> attributeValue(GHashTable* attributes, const char* name) {
    const auto* value = static_cast<const gchar*>(g_hash_table_lookup(attributes, name));
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// Finds every item matching a validated query, unlocks them and applies
// `change` to each, stopping at the first failure. `what` names the change in the log.
KeychainStatus changeEachItem(const KeychainQuery& query, const char* what,
                              const std::function<void(SecretItem*, GError**)>& change) {
    KeychainStatus status = KeychainStatus::notAvailable;
    auto service = connect(status);
    if (!service) return status;

    ItemList items;
    if (status = find(service.get(), query, items); status != KeychainStatus::success) return status;
    if (status = ensureUnlocked(service.get(), items.get(), query.allowsInteraction); status != KeychainStatus::success)
        return status;
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        GError* raw = nullptr;
        change(SECRET_ITEM(node->data), &raw);
        ErrorPtr error(raw);
        if (error) return statusFor(error.get(), what);
    }
    return KeychainStatus::success;
}

} // namespace

KeychainStatus SecretServiceKeychainSeam::add(const KeychainItem& item) {
    if (auto status = validate(item); status != KeychainStatus::success) return status;
    KeychainStatus status = KeychainStatus::notAvailable;
    auto service = connect(status);
    if (!service) return status;

    ItemList existing;
    status = find(service.get(), item.query, existing);
    if (status == KeychainStatus::success) return KeychainStatus::duplicateItem;
    if (status != KeychainStatus::itemNotFound) return status;

    ObjectPtr<SecretCollection> collection;
    status = defaultCollection(service.get(), item.query.allowsInteraction, collection);
    if (status != KeychainStatus::success) return status;
    GList single{collection.get(), nullptr, nullptr};
    status = ensureUnlocked(service.get(), &single, item.query.allowsInteraction);
    if (status != KeychainStatus::success) return status;

    AttributesPtr attributes = storedAttributes(item);
    ValuePtr value = secretValue(item.data);
    GError* raw = nullptr;
    ObjectPtr<SecretItem> created(secret_item_create_sync(collection.get(), keychainSchema(), attributes.get(),
                                                          item.query.service.c_str(), value.get(),
                                                          SECRET_ITEM_CREATE_NONE, nullptr, &raw));
    ErrorPtr error(raw);
    if (error) return statusFor(error.get(), "create item");
    return KeychainStatus::success;
}

KeychainStatus SecretServiceKeychainSeam::update(const KeychainQuery& query, const Bytes& newData) {
    if (auto status = validate(query); status != KeychainStatus::success) return status;
    ValuePtr value = secretValue(newData);
    return changeEachItem(query, "set secret", [&](SecretItem* item, GError** error) {
        secret_item_set_secret_sync(item, value.get(), nullptr, error);
    });
}

KeychainReadResult SecretServiceKeychainSeam::lookup(const KeychainQuery& query, bool withData) {
    if (auto status = validate(query); status != KeychainStatus::success) return {status, std::nullopt};
    KeychainStatus status = KeychainStatus::notAvailable;
    auto service = connect(status);
    if (!service) return {status, std::nullopt};

    ItemList items;
    if (status = find(service.get(), query, items); status != KeychainStatus::success) return {status, std::nullopt};
    SecretItem* found = items.first();
    GList single{found, nullptr, nullptr};
    if (status = ensureUnlocked(service.get(), &single, query.allowsInteraction); status != KeychainStatus::success)
        return {status, std::nullopt};

    KeychainItem item;
    item.query = query;
    AttributesPtr attributes(secret_item_get_attributes(found));
    item.accessGroup = attributeValue(attributes.get(), "access-group");
    item.synchronizable = attributeValue(attributes.get(), "synchronizable") == "true";
    if (!withData) return {KeychainStatus::success, std::move(item)};

    GError* raw = nullptr;
    secret_item_load_secret_sync(found, nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return {statusFor(error.get(), "load secret"), std::nullopt};
    ValuePtr value(secret_item_get_secret(found));
    std::optional<Bytes> data = value ? decodeSecret(value.get()) : std::nullopt;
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
    return changeEachItem(query, "delete item", [](SecretItem* item, GError** error) {
        secret_item_delete_sync(item, nullptr, error);
    });
}

KeychainListResult SecretServiceKeychainSeam::accounts(const std::string& service, KeychainHome home) {
    if (auto status = validate(KeychainQuery{service, "", home, false}); status != KeychainStatus::success) {
        return {status, {}};
    }
    KeychainStatus status = KeychainStatus::notAvailable;
    auto connection = connect(status);
    if (!connection) return {status, {}};
    AttributesPtr attributes(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    insert(attributes.get(), "service", service);
    insert(attributes.get(), "home", keychainHomeTag(home));
    ItemList items;
    GError* raw = nullptr;
    *items.out() = secret_service_search_sync(connection.get(), keychainSchema(), attributes.get(), SECRET_SEARCH_ALL,
                                              nullptr, &raw);
    ErrorPtr error(raw);
    if (error) return {statusFor(error.get(), "search"), {}};
    KeychainListResult result{KeychainStatus::success, {}};
    for (GList* node = items.get(); node != nullptr; node = node->next) {
        AttributesPtr stored(secret_item_get_attributes(SECRET_ITEM(node->data)));
        if (auto account = attributeValue(stored.get(), "account")) result.accounts.push_back(std::move(*account));
    }
    return result;
}

} // namespace velmora
