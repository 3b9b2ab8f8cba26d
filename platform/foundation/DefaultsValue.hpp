/*
 * Wraps a variant whose arrays and dictionaries hold further values of the same type, so one value
 * can be a whole tree. The implicit constructors choose the alternative from the argument's type.
 */
#pragma once

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

namespace velmora {

// One value held by UserDefaults: a truth value, an integer, a double, a text,
// bytes, a date, or an array or dictionary of such values.
class DefaultsValue {
public:
    using Array = std::vector<DefaultsValue>;
    using Dictionary = std::map<std::string, DefaultsValue>;
    using Storage = std::variant<bool, std::int64_t, double, std::string, Bytes, Date, Array, Dictionary>;

    DefaultsValue(bool value) : storage_(value) {}
    // Integers of any width are stored as int64_t, so an int 5 equals a long 5.
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    DefaultsValue(T value) : storage_(static_cast<std::int64_t>(value)) {}
    DefaultsValue(double value) : storage_(value) {}
    DefaultsValue(std::string value) : storage_(std::move(value)) {}
    // Without this overload a literal would convert to bool and be stored as true. The pointer
    // must not be null.
    DefaultsValue(const char* value) : storage_(std::string(value)) {}
    DefaultsValue(Bytes value) : storage_(std::move(value)) {}
    DefaultsValue(Date value) : storage_(value) {}
    DefaultsValue(Array value) : storage_(std::move(value)) {}
    DefaultsValue(Dictionary value) : storage_(std::move(value)) {}

    const Storage& storage() const { return storage_; }

    template <typename T>
    bool is() const { return std::holds_alternative<T>(storage_); }
    // Null when another alternative is held; otherwise it points into this value.
    template <typename T>
    const T* getIf() const { return std::get_if<T>(&storage_); }

    // The alternatives must match too: integer 1 differs from double 1.0 and from true.
    bool operator==(const DefaultsValue& other) const { return storage_ == other.storage_; }

private:
    Storage storage_;
};

} // namespace velmora
