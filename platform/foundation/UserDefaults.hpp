#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/foundation/DefaultsStore.hpp"
#include "platform/foundation/DefaultsValue.hpp"
#include "platform/foundation/KeyedObservers.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/Mutex.hpp"

namespace velmora {

// Typed settings. Values are loaded from the store once, at construction, and the
// store is saved after every change; a failed save is logged and the value stays
// in effect for this run.
//
// Reads convert the way the platform's settings do:
// - boolForKey: a truth value as is; a number is true when not 0; a text is true
//   for "YES" or "true" in any letter case, or when it starts with a non-zero
//   integer ("1", " 12"); anything else or missing is false;
// - integerForKey: a number, a double truncated towards zero (clamped to the
//   integer range, NaN is 0); true/false are 1/0; a text by its leading integer
//   ("12" and "12.7" are 12, "abc" is 0); anything else or missing is 0;
// - doubleForKey: a number; true/false are 1/0; a text by its leading number;
//   anything else or missing is 0.0;
// - stringForKey: a text; an integer or double as its decimal text ("12", "0.5",
//   "3" for 3.0); true/false as "1"/"0"; anything else or missing is nullopt;
// - dataForKey, dateForKey, arrayForKey, dictionaryForKey: only a value of that kind;
// - stringArrayForKey: an array whose elements are all texts.
//
// Thread-safe. Observers are called after a change of their key (a set to an
// equal value is no change), synchronously on the thread that made the change,
// with no lock held, so they may read and write settings themselves. Each call
// carries the value of the write that caused it; with writers on several threads
// calls for one key may arrive in a different order than the writes took effect.
class UserDefaults {
public:
    // Called with the new value; nullopt when the key was removed.
    using Observer = std::function<void(const std::optional<DefaultsValue>&)>;

    explicit UserDefaults(std::unique_ptr<DefaultsStore> store);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // Settings kept in memory only.
    static std::unique_ptr<UserDefaults> makeInMemory(DefaultsValue::Dictionary initialValues = {});

    std::optional<DefaultsValue> objectForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;
    std::int64_t integerForKey(const std::string& key) const;
    double doubleForKey(const std::string& key) const;
    std::optional<std::string> stringForKey(const std::string& key) const;
    std::optional<Bytes> dataForKey(const std::string& key) const;
    std::optional<Date> dateForKey(const std::string& key) const;
    std::optional<DefaultsValue::Array> arrayForKey(const std::string& key) const;
    std::optional<DefaultsValue::Dictionary> dictionaryForKey(const std::string& key) const;
    std::optional<std::vector<std::string>> stringArrayForKey(const std::string& key) const;

    void set(const std::string& key, DefaultsValue value);
    void removeObject(const std::string& key);

    // All values currently set.
    DefaultsValue::Dictionary dictionaryRepresentation() const;

    // Whether an administrator's managed preferences fix the key. This desktop
    // reads no managed preferences: no key is forced unless a managed layer
    // has named its keys with setForcedKeys(). Naming a key only reports it as
    // forced; values are still read from and written to this store.
    bool objectIsForcedForKey(const std::string& key) const;
    void setForcedKeys(std::set<std::string> keys);

    // Until the token goes, `observer` hears each change of `key`. The token is not to be dropped
    // under a lock the observer takes (see KeyedObservers).
    [[nodiscard]] ObservationToken observe(std::string key, Observer observer);

private:
    void change(const std::string& key, std::optional<DefaultsValue> value);

    mutable Mutex mutex_;
    std::unique_ptr<DefaultsStore> store_ GUARDED_BY(mutex_);
    DefaultsValue::Dictionary values_ GUARDED_BY(mutex_);
    std::set<std::string> forcedKeys_ GUARDED_BY(mutex_);
    KeyedObservers<const std::optional<DefaultsValue>&> observers_;
};

} // namespace velmora
